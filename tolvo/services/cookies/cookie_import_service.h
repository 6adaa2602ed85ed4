#pragma once

#include "common/json/ordered_json.h"
#include "core/cookies/cookie_validation_service.h"
#include "core/cookies/i_cookie_repository.h"
#include "services/cookies/cookie_import_adapters.h"

#include <functional>
#include <memory>

namespace tolvo {

struct CookieImportResult {
    std::vector<HttpCookieModel> importedCookies;  // each with its stored id
    int totalProcessed = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<CookieValidationError> skipped;
    std::string format;
    CookieTime timestamp{};
    bool operator==(const CookieImportResult&) const = default;

    static CookieImportResult failure(std::string message, std::string format);
    tolvo::common::OrderedJson toJson() const;
};

// Brings cookies from files or pasted text into one workspace's jar. Never throws.
class CookieImportService {
public:
    static constexpr int batchSize = 100;
    // Called between batches so that a long import leaves room for the interface (10 ms by default).
    using Pause = std::function<void()>;

    explicit CookieImportService(std::shared_ptr<ICookieRepository> repository, Pause pause = {});

    CookieImportResult importFromContent(const std::string& content, CookieImportFormat format,
                                         std::int64_t workspaceId, const std::string& fileExtension = "");
    CookieImportResult importFromFile(const std::string& filePath, CookieImportFormat format, std::int64_t workspaceId);

private:
    std::shared_ptr<ICookieRepository> repository_;
    CookieValidationService validator_{true, true};
    Pause pause_;
};

// The whole file as text; throws when it cannot be read or is not UTF-8.
std::string readUtf8File(const std::string& path);

}  // namespace tolvo
