#include "model/cookies/cookie_import_export_model.h"
#include "common/json/ordered_json.h"
#include "model/cookies/optional_json.h"

namespace tolvo {

std::string toString(CookieImportFormat format) {
    switch (format) {
        case CookieImportFormat::autoDetect:
            return "autoDetect";
        case CookieImportFormat::json:
            return "json";
        case CookieImportFormat::netscape:
            return "netscape";
        case CookieImportFormat::csv:
            return "csv";
        case CookieImportFormat::postman:
            return "postman";
        case CookieImportFormat::chrome:
            return "chrome";
    }
    return "json";
}

std::string toString(CookieExportFormat format) {
    return format == CookieExportFormat::json ? "json" : "netscape";
}

tolvo::common::OrderedJson ImportOptions::toJson() const {
    return {{"skipExpired", skipExpired}, {"skipInvalid", skipInvalid},         {"replaceExisting", replaceExisting},
            {"batchSize", batchSize},     {"validateCookies", validateCookies}, {"workspaceId", orNull(workspaceId)}};
}

tolvo::common::OrderedJson CookieExportOptions::toJson() const {
    return {{"includeExpired", includeExpired},     {"includeDisabled", includeDisabled},
            {"domainFilter", orNull(domainFilter)}, {"workspaceId", orNull(workspaceId)},
            {"includeHttpOnly", includeHttpOnly},   {"includeSecure", includeSecure},
            {"prettyFormat", prettyFormat}};
}

CookieExportResult CookieExportResult::failure(CookieExportFormat format, std::string error) {
    CookieExportResult r;
    r.format = format;
    r.error = std::move(error);
    r.timestamp = cookieNow();
    return r;
}

tolvo::common::OrderedJson CookieExportResult::toJson() const {
    return {{"success", success},         {"filePath", orNull(filePath)},        {"content", orNull(content)},
            {"cookieCount", cookieCount}, {"format", toString(format)},          {"options", options.toJson()},
            {"error", orNull(error)},     {"timestamp", formatIsoUtc(timestamp)}};
}

}  // namespace tolvo
