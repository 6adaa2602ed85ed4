#pragma once

#include "core/cookies/cookie_validation_service.h"
#include "core/cookies/i_cookie_repository.h"
#include "network/http_chain.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvo {

// Puts a workspace's cookie jar into the request chain: adds the Cookie header before a request
// leaves, stores the cookies of Set-Cookie answers, and does the same on every redirect hop the
// transport follows, so that each hop carries the cookies of the jar (those just set included).
class CookieInterceptor : public HttpInterceptor, public std::enable_shared_from_this<CookieInterceptor> {
public:
    static constexpr const char* workspaceIdKey = "workspaceId";
    // The Cookie header the caller set, before the jar added to it.
    static constexpr const char* callerCookieHeaderKey = "_cookieCallerHeader";
    // The Set-Cookie values of the redirect answers so far, one a line, earliest first.
    static constexpr const char* redirectSetCookiesKey = "_cookieRedirectSetCookies";

    explicit CookieInterceptor(std::shared_ptr<ICookieRepository> repository);

    void onRequest(HttpRequest& request) override;
    HttpResult onResponse(HttpResponse response) override;
    HttpResult onError(HttpError error) override;

    // The name=value pairs of a Cookie header, trimmed, empty ones left out.
    static std::vector<std::string> cookiePairs(const std::string& header);
    // The name=value pairs of the workspace's jar that a request to `url` carries, in the order the
    // Cookie header lists them.
    std::vector<std::string> jarPairs(const std::string& url, std::int64_t workspaceId) const;

    static std::vector<std::string> domainHierarchy(const std::string& host);
    static std::string defaultPath(const std::string& requestPath);
    // Parses one Set-Cookie value received from `host` for `requestPath`; nullopt when it is unusable.
    static std::optional<HttpCookieModel> parseSetCookieHeader(const std::string& header, const std::string& host,
                                                               const std::string& requestPath,
                                                               std::int64_t workspaceId);

private:
    void prepareRedirects(HttpRequest& request);
    void onRedirectHop(const HttpResponse& redirect, HttpRequest& next) const;
    void injectCookies(HttpRequest& request) const;
    std::vector<HttpCookieModel> findMatchingCookies(const std::string& url, std::int64_t workspaceId) const;
    void storeResponseCookies(const HttpResponse& response) const;
    void processCookie(const HttpCookieModel& cookie, const std::string& host) const;

    std::shared_ptr<ICookieRepository> repository_;
    CookieValidationService validator_{true, true};
    // For cookies a loopback server sets for itself, which the block list would refuse.
    CookieValidationService loopbackValidator_{true, false};
};

}  // namespace tolvo
