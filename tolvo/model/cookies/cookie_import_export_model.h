#pragma once

#include "common/json/ordered_json.h"
#include "model/cookies/http_cookie_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvo {

enum class CookieImportFormat { autoDetect, json, netscape, csv, postman, chrome };
std::string toString(CookieImportFormat format);  // the member name, "netscape"

struct ImportOptions {
    bool skipExpired = true;
    bool skipInvalid = false;
    bool replaceExisting = false;
    int batchSize = 100;
    bool validateCookies = true;
    std::optional<std::int64_t> workspaceId;

    tolvo::common::OrderedJson toJson() const;
};

// What an import adapter read from its input.
struct ParseResult {
    std::vector<HttpCookieModel> cookies;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

enum class CookieExportFormat { json, netscape };
std::string toString(CookieExportFormat format);

struct CookieExportOptions {
    bool includeExpired = false;
    bool includeDisabled = false;
    std::optional<std::string> domainFilter;
    std::optional<std::int64_t> workspaceId;
    bool includeHttpOnly = true;
    bool includeSecure = true;
    bool prettyFormat = true;

    bool operator==(const CookieExportOptions&) const = default;
    tolvo::common::OrderedJson toJson() const;
    // Enabled and not expired; the other fields take no part.
    bool shouldIncludeCookie(const HttpCookieModel& cookie) const { return cookie.enabled && !cookie.isExpired(); }
};

struct CookieExportResult {
    bool success = false;
    std::optional<std::string> filePath;
    std::optional<std::string> content;
    int cookieCount = 0;
    CookieExportFormat format = CookieExportFormat::json;
    CookieExportOptions options;
    std::optional<std::string> error;
    CookieTime timestamp{};
    bool operator==(const CookieExportResult&) const = default;

    static CookieExportResult failure(CookieExportFormat format, std::string error);
    tolvo::common::OrderedJson toJson() const;
};

}  // namespace tolvo
