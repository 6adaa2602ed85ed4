#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvo::cli::lumo {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

struct TestResult {
    std::string Name;
    bool Passed = false;
    std::optional<std::string> Error;
    double Duration = 0;  // seconds
    bool operator==(const TestResult&) const = default;
};

// An authentication as scripts write it: a kind ("bearer", "basic", "api-key", "jwt", "oauth2",
// "digest", "awsSigV4", "oauth1", "hawk", "ntlm", "none") and its fields.
struct ScriptAuth {
    std::string Type{};
    TextPairs Data{};
    bool operator==(const ScriptAuth&) const = default;
};

// The request as a request's scripts see it: the enabled headers and query parameters, the body
// as text with its kind, and the authentication, with the names the desktop application gives
// them.
struct ScriptRequest {
    std::string Url{};
    std::string Method{};
    TextPairs Headers{};
    TextPairs QueryParams{};
    std::optional<std::string> Body{};
    std::string BodyType = "none";
    std::string BodyContentType{};
    ScriptAuth Auth{"none", {}};
    bool IsAuthInherited = false;
    std::int64_t RequestId = 0;
    std::optional<std::int64_t> FolderId{};
    bool operator==(const ScriptRequest&) const = default;
};

// What the pre-request scripts of one request changed of it, merged over its scripts: a later
// script's value wins; a header or parameter a script removed is not sent, unless a later script
// sets it again.
struct RequestModifier {
    std::optional<std::string> URL{};
    std::optional<std::string> Method{};
    std::optional<std::string> Body{};
    TextPairs SetHeaders{};  // names compared without case
    std::vector<std::string> RemoveHeaders{};
    TextPairs SetParams{};  // names compared exactly
    std::vector<std::string> RemoveParams{};
    std::optional<std::string> BodyType{};  // "raw", "formData", "urlEncoded", "graphql" or "none"
    std::optional<std::string> BodyContentType{};
    std::optional<ScriptAuth> Auth{};
    // lumo.collectionAuth and lumo.folderAuth: the authentication of the request's collection
    // and folder, for the requests after this one that take theirs from there.
    std::optional<ScriptAuth> CollectionAuth{};
    std::optional<ScriptAuth> FolderAuth{};

    bool HasModifications() const {
        return URL || Method || Body || !SetHeaders.empty() || !RemoveHeaders.empty() || !SetParams.empty() ||
               !RemoveParams.empty() || BodyType || Auth;
    }
};

// The response as post-response scripts see it.
struct ResponseData {
    int StatusCode = 0;
    std::map<std::string, std::string> Headers{};
    std::string Body{};
    std::int64_t ResponseTime = 0;  // milliseconds
    std::int64_t Size = 0;
    std::string StatusText{};  // empty: the usual text of the code
};

}  // namespace tolvo::cli::lumo
