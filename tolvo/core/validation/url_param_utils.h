#pragma once

#include <string>
#include <vector>

#include "model/request_rows.h"

namespace tolvo {

// Keeps a request's URL field and its params table in step, also for
// half-typed query strings and URLs holding {{variables}}.
struct UrlParamUtils {
    static std::vector<Param> extractParamsFromUrlIncludingPartial(const std::string& url);
    static std::string extractBaseUrl(const std::string& url);
    static std::string constructUrlWithParams(const std::string& baseUrl, const std::vector<Param>& params);
    // "&" as "%26", "#" as "%23"; {{...}} references copied unchanged.
    static std::string encodeQueryComponent(const std::string& text);
};

}  // namespace tolvo
