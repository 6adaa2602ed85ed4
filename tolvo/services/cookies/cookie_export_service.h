#pragma once

#include "core/cookies/i_cookie_repository.h"
#include "model/cookies/cookie_import_export_model.h"

#include <memory>

namespace tolvo {

// Writes one workspace's cookies as JSON or Netscape text, optionally into a file. Never throws.
class CookieExportService {
public:
    explicit CookieExportService(std::shared_ptr<ICookieRepository> repository) : repository_(std::move(repository)) {}

    CookieExportResult exportCookies(CookieExportFormat format, std::int64_t workspaceId);
    // Reports success only once the whole file is on disk.
    CookieExportResult exportToFile(const std::string& filePath, CookieExportFormat format, std::int64_t workspaceId);
    // "cookies_2025-03-07_09-05-02.json" from the local time.
    static std::string generateFileName(CookieExportFormat format);

    static std::string toJsonText(const std::vector<HttpCookieModel>& cookies);
    static std::string toNetscapeText(const std::vector<HttpCookieModel>& cookies);

private:
    std::shared_ptr<ICookieRepository> repository_;
};

// Writes `content` to a temporary file beside `path` and renames it over `path`; throws on failure.
void writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace tolvo
