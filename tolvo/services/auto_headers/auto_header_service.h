#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cookies/i_cookie_repository.h"
#include "model/json_read.h"
#include "model/request_data.h"

namespace tolvo {

struct AutoHeaderConfig {
    bool enabled = true;
    std::string userAgent = "Tolvo/1.0.0";
    bool includeRequestId = true;
    bool includeCacheControl = true;
    bool includeAcceptEncoding = true;
    bool includeCookie = true;
    bool includeAuth = true;
    std::vector<std::pair<std::string, std::string>> customDefaults;

    bool operator==(const AutoHeaderConfig&) const = default;
    Json toJson() const;
};

// The automatic headers the request tab lists beside the user's own: a preview, never sent.
class AutoHeaderService {
public:
    static std::vector<Header> mergeHeaders(const std::vector<Header>& requestHeaders,
                                            const std::vector<Header>& generated);
    static std::vector<Header> generateAutoHeaders(const RequestData& request,
                                                   const std::optional<AutoHeaderConfig>& config,
                                                   ICookieRepository* cookies,
                                                   const std::vector<Header>& requestHeaders,
                                                   std::optional<std::int64_t> workspaceId);
    static std::string determineContentType(const Body& body);
    static std::int64_t calculateContentLength(const Body& body);
};

}  // namespace tolvo
