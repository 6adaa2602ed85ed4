#pragma once

#include "core/cookies/cookie_text.h"
#include "model/cookies/http_cookie_model.h"

#include <string>
#include <vector>

namespace tolvo {

// The matching rules the jar shares: which stored cookies go with a request to a URL.
class CookieMatcherService {
public:
    static std::vector<HttpCookieModel> getMatchingCookies(const std::vector<HttpCookieModel>& cookies,
                                                           const std::string& url);
    static bool shouldIncludeCookieInRequest(const HttpCookieModel& cookie, const std::string& url, bool isHttps);
    // Longer path first, then earlier creation.
    static std::vector<HttpCookieModel> sortCookiesForRequest(const std::vector<HttpCookieModel>& cookies);
    static bool domainMatches(const std::string& cookieDomain, const std::string& host);
    static bool pathMatches(const std::string& cookiePath, const std::string& requestPath);
    static bool secureAttributeAllows(bool secure, bool isHttps) { return !secure || isHttps; }
    static bool sameSiteAllows(const std::optional<std::string>&) { return true; }
};

// RFC 6265 path-match, with an empty path on either side read as "/".
bool cookiePathMatches(std::string cookiePath, std::string requestPath);

}  // namespace tolvo
