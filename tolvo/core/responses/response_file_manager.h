#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "common/json/ordered_json.h"
#include "core/clock.h"
#include "core/future.h"
#include "core/security/aes_gcm.h"

namespace tolvo {

// What a response file stores of one received response.
struct StoredResponse {
    int statusCode = 0;
    std::string statusMessage;
    std::map<std::string, std::vector<std::string>> headers;
    std::int64_t durationMs = 0;
    double sizeKb = 0;
    // A text body, a JSON value the HTTP layer decoded, or none.
    std::variant<std::monostate, std::string, tolvo::common::OrderedJson> body;
    // The body is only the beginning of the one sent: the transfer stopped at the size cap.
    bool bodyTruncated = false;
    // What went wrong when the exchange produced no status: stored with no status code (null)
    // and no body; `statusMessage` names the failure.
    std::optional<std::string> failure;
};

// The optional script outputs saved with a response.
struct ResponseExtras {
    std::optional<tolvo::common::OrderedJson> testResults;     // array of test-result JSON forms
    std::optional<tolvo::common::OrderedJson> consoleEntries;  // array of console-entry JSON forms
    std::optional<std::chrono::milliseconds> scriptDuration;
};

class ResponseTooLargeException : public std::runtime_error {
public:
    explicit ResponseTooLargeException(std::size_t estimatedSize);
    std::string toString() const { return std::string("ResponseTooLargeException: ") + what(); }
};

// The workspace keys that may decrypt older encrypted response files.
class ResponseKeySource {
public:
    virtual ~ResponseKeySource() = default;
    virtual bool hasKey(std::int64_t workspaceId) const = 0;
    virtual std::optional<Bytes> getKey(std::int64_t workspaceId) const = 0;
    virtual std::vector<std::int64_t> loadedWorkspaceIds() const = 0;
};

// Response files in the "responses" directory: "LUMO_V2", the metadata line
// and the body; metadata only above 10 MiB. Reads also plain JSON files and
// whole-file encrypted ones. Paths outside the directory are refused.
class ResponseFileManager {
public:
    static constexpr std::size_t kMaxFileSize = 10485760;

    ResponseFileManager(std::filesystem::path directory, const ResponseKeySource* keys = nullptr,
                        const Clock& clock = Clock::system());
    // The application's manager: <application data>/responses.
    static ResponseFileManager& shared(const ResponseKeySource* keys = nullptr);
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(ResponseFileManager* object);

    std::filesystem::path getResponsesDirectory() const;
    // "0_<milliseconds>.json", with "_<n>" added when that name is taken.
    std::string generateResponseFileName() const;

    // Throws ResponseTooLargeException (nothing written) or std::runtime_error on a write failure.
    std::filesystem::path saveResponse(const StoredResponse& response, const ResponseExtras& extras = {});
    std::filesystem::path saveResponseMetadataOnly(const StoredResponse& response, const ResponseExtras& extras = {});

    // The metadata map with "body" (absent when there is none); nothing on
    // any failure. Subsystems build their response record from it.
    Future<std::optional<tolvo::common::OrderedJson>> loadResponse(
        const std::filesystem::path& path, std::optional<std::int64_t> preferredWorkspaceId = std::nullopt);
    void deleteResponse(const std::filesystem::path& path);

    // Helpers of the background decoding, exposed for tests.
    static Result<std::string> decryptAesGcm(const std::string& content, const Bytes& key);
    static tolvo::common::OrderedJson splitCurrentFormat(const std::string& text);
    static tolvo::common::OrderedJson parseAndStringifyBody(const std::string& text);

private:
    tolvo::common::OrderedJson metadata(const StoredResponse& response, const ResponseExtras& extras,
                                        bool metadataOnly) const;
    std::filesystem::path writeNewFile(const std::string& content) const;
    bool insideDirectory(const std::filesystem::path& path) const;

    std::filesystem::path directory_;
    const ResponseKeySource* keys_;
    const Clock& clock_;
};

}  // namespace tolvo
