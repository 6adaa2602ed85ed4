#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

struct CurlExportAuth {
    std::string Type, Token, Username, Password, Header, APIKeyName, APIKeyValue, APIKeyIn;
};

struct CurlExportFormItem {
    std::string Key, Value, Type;
    bool Enabled = false;
};

struct CurlExportRequest {
    std::string Method;
    std::string URL;
    std::map<std::string, std::string> Headers;
    std::string Body;
    std::string Cookies;
    std::string BodyType;
    std::string BodyContentType;
    std::optional<CurlExportAuth> Auth;
    std::vector<CurlExportFormItem> FormData;
    bool Insecure = false;
};

struct CurlExportFlags {
    bool Pretty = false;
    bool Verbose = false;
    bool Timing = false;
};

struct CurlExportResult {
    std::string Curl;
};

Result<CurlExportRequest> ParseCurlExportRequest(std::string_view data);
CurlExportResult ExportCurl(const CurlExportRequest& request, const CurlExportFlags* flags = nullptr);

bool needsQuoting(std::string_view text);
std::string shellQuote(std::string_view text);
std::string formatPretty(const std::vector<std::string>& words);

}  // namespace tolvo::cli::convert
