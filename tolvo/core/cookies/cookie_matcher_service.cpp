/*
 * Decides which stored cookies go with a request and in what order. getMatchingCookies filters a
 * list through shouldIncludeCookieInRequest, which combines the domain, path, secure and same-site
 * rules with the enabled and expiry state. Sorting is a separate step that the caller applies to
 * the result. No state is kept, and a URL that cannot be parsed is logged and matches no cookie.
 */
#include "core/cookies/cookie_matcher_service.h"

#include "core/cookies/cookie_log.h"
#include "core/cookies/cookie_url.h"

#include <algorithm>

namespace tolvo {
namespace {

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool cookiePathMatches(std::string cookiePath, std::string requestPath) {
    if (cookiePath.empty()) cookiePath = "/";
    if (requestPath.empty()) requestPath = "/";
    if (cookiePath == requestPath) return true;
    if (requestPath.rfind(cookiePath, 0) != 0) return false;
    // The prefix must end at a segment border: "/api" matches "/api/x" but not "/apix". The index
    // is in range because the request path starts with the cookie path and differs from it, so it
    // is longer.
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

bool CookieMatcherService::domainMatches(const std::string& cookieDomain, const std::string& host) {
    const std::string d = asciiLower(cookieDomain);
    const std::string h = asciiLower(host);
    if (d.empty() || h.empty()) return false;
    if (d == h) return true;
    if (d.front() == '.') {
        const std::string bare = d.substr(1);
        return h == bare || endsWith(h, "." + bare);
    }
    // The added dot keeps the match on a label border: "example.com" covers "a.example.com" but
    // not "badexample.com". A domain stored without a leading dot thus covers subdomains too.
    return endsWith(h, "." + d);
}

bool CookieMatcherService::pathMatches(const std::string& cookiePath, const std::string& requestPath) {
    return cookiePathMatches(cookiePath, requestPath);
}

bool CookieMatcherService::shouldIncludeCookieInRequest(const HttpCookieModel& cookie, const std::string& url,
                                                        bool isHttps) {
    const auto parts = parseCookieUrl(url);
    if (!parts) {
        cookie_log::matchingError("Cannot parse URL: " + url, "shouldIncludeCookieInRequest");
        return false;
    }
    if (!cookie.enabled || cookie.isExpired()) return false;
    return domainMatches(cookie.domain, parts->host) && pathMatches(cookie.path, parts->path) &&
           secureAttributeAllows(cookie.secure, isHttps) && sameSiteAllows(cookie.sameSite);
}

std::vector<HttpCookieModel> CookieMatcherService::getMatchingCookies(const std::vector<HttpCookieModel>& cookies,
                                                                      const std::string& url) {
    // Parsing here supplies the https flag and lets a bad URL be logged once instead of once per
    // cookie.
    const auto parts = parseCookieUrl(url);
    if (!parts) {
        cookie_log::matchingError("Cannot parse URL: " + url, "getMatchingCookies");
        return {};
    }
    std::vector<HttpCookieModel> kept;
    for (const auto& c : cookies)
        if (shouldIncludeCookieInRequest(c, url, parts->https())) kept.push_back(c);
    return kept;
}

std::vector<HttpCookieModel> CookieMatcherService::sortCookiesForRequest(const std::vector<HttpCookieModel>& cookies) {
    auto sorted = cookies;
    // Longer paths come first, then older cookies. The stable sort keeps the incoming order where
    // both are equal, so the result is repeatable.
    std::stable_sort(sorted.begin(), sorted.end(), [](const HttpCookieModel& a, const HttpCookieModel& b) {
        if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
        return a.createdAt < b.createdAt;
    });
    return sorted;
}

}  // namespace tolvo
