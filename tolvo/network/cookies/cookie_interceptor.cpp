#include "network/cookies/cookie_interceptor.h"

#include "common/text/ascii_case.h"
#include "core/cookies/cookie_log.h"
#include "core/cookies/cookie_matcher_service.h"
#include "core/cookies/cookie_parser_service.h"
#include "core/cookies/cookie_url.h"

#include <algorithm>
#include <set>

namespace tolvo {
namespace {

std::optional<std::int64_t> workspaceIdOf(const HttpRequest& request) {
    const auto it = request.extra.find(CookieInterceptor::workspaceIdKey);
    if (it == request.extra.end()) return std::nullopt;
    if (const auto* id = std::get_if<std::int64_t>(&it->second)) return *id;
    return std::nullopt;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string stripOneDot(std::string domain) {
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    return domain;
}

// A host matches itself; a host name also matches a parent domain. An address only matches itself.
bool hostInDomain(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    return !isIpAddressHost(host) && endsWith(host, "." + domain);
}

// The interceptor's own filter, applied after the shared matcher's rule.
bool passesOwnFilter(const HttpCookieModel& c, const CookieUrl& url, CookieTime now) {
    if (!c.enabled) return false;
    if (c.expires && *c.expires < now) return false;
    if (c.secure && !url.https()) return false;
    if (!hostInDomain(url.host, stripOneDot(asciiLower(c.domain)))) return false;
    if (!cookiePathMatches(c.path, url.path)) return false;
    if (c.sameSite && asciiLower(*c.sameSite) == "none" && !c.secure) return false;
    return true;
}

std::vector<std::string> splitPairs(const std::string& header) {
    std::vector<std::string> pairs;
    for (const auto& p : splitOn(header, ';')) {
        auto t = trimCopy(p);
        if (!t.empty()) pairs.push_back(std::move(t));
    }
    return pairs;
}

}  // namespace

CookieInterceptor::CookieInterceptor(std::shared_ptr<ICookieRepository> repository)
    : repository_(std::move(repository)) {}

std::vector<std::string> CookieInterceptor::cookiePairs(const std::string& header) {
    return splitPairs(header);
}

std::vector<std::string> CookieInterceptor::jarPairs(const std::string& url, std::int64_t workspaceId) const {
    std::vector<std::string> pairs;
    for (const auto& c : findMatchingCookies(url, workspaceId)) pairs.push_back(c.name + "=" + c.value);
    return pairs;
}

void CookieInterceptor::onRequest(HttpRequest& request) {
    prepareRedirects(request);
    try {
        injectCookies(request);
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "cookie_injection");
    }
}

// The transport follows the redirects; the jar rides along on every hop. A final redirect answer
// (the hop limit reached, no location) is a response, not a failed status.
void CookieInterceptor::prepareRedirects(HttpRequest& request) {
    if (!request.followRedirects) return;
    request.beforeRedirectHop = [self = weak_from_this()](const HttpResponse& redirect, HttpRequest& next) {
        if (const auto interceptor = self.lock()) interceptor->onRedirectHop(redirect, next);
    };
    if (!request.statusAccepted(401))
        request.validateStatus = [](std::optional<int> status) { return status && *status < 400; };
}

void CookieInterceptor::onRedirectHop(const HttpResponse& redirect, HttpRequest& next) const {
    try {
        storeResponseCookies(redirect);
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "cookie_response_processing");
    }
    std::string chain;
    if (const auto it = next.extra.find(redirectSetCookiesKey); it != next.extra.end())
        if (const auto* text = std::get_if<std::string>(&it->second)) chain = *text;
    for (const auto& value : redirect.headers.values("set-cookie")) chain += value + "\n";
    if (!chain.empty()) next.extra[redirectSetCookiesKey] = chain;
    // The transport took the Cookie header off a hop to another host: the caller's pairs stay behind.
    if (!next.headers.has("cookie")) next.extra[callerCookieHeaderKey] = std::string();
    try {
        injectCookies(next);
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "cookie_injection");
    }
}

std::vector<std::string> CookieInterceptor::domainHierarchy(const std::string& host) {
    std::vector<std::string> out{host};
    if (host.empty() || host.front() != '.') out.push_back("." + host);
    const auto labels = splitOn(host, '.');
    for (std::size_t i = 1; i + 1 < labels.size(); ++i) {
        std::string joined = labels[i];
        for (std::size_t j = i + 1; j < labels.size(); ++j) joined += "." + labels[j];
        out.push_back(joined);
        out.push_back("." + joined);
    }
    return out;
}

std::vector<HttpCookieModel> CookieInterceptor::findMatchingCookies(const std::string& url,
                                                                    std::int64_t workspaceId) const {
    try {
        const auto parts = parseCookieUrl(url);
        if (!parts) throw std::invalid_argument("Cannot parse URL: " + url);
        const auto candidates = repository_->getCookiesForDomains(domainHierarchy(parts->host), workspaceId);
        const bool ipv6 = parts->host.find(':') != std::string::npos;
        const std::string authority = ipv6 ? "[" + parts->host + "]" : parts->host;
        const std::string probe = (parts->https() ? "https://" : "http://") + authority + parts->path;
        auto matched = CookieMatcherService::getMatchingCookies(candidates, probe);
        const CookieTime now = cookieNow();
        std::erase_if(matched, [&](const HttpCookieModel& c) { return !passesOwnFilter(c, *parts, now); });
        std::stable_sort(matched.begin(), matched.end(), [](const HttpCookieModel& a, const HttpCookieModel& b) {
            if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
            return a.id.value_or(0) < b.id.value_or(0);
        });
        return matched;
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "find_matching_cookies");
        return {};
    }
}

// The caller's own Cookie header is kept aside on the first pass, so that a retry or a redirect
// follow-up of the same request rebuilds the header instead of adding the jar's pairs again.
void CookieInterceptor::injectCookies(HttpRequest& request) const {
    std::string callerHeader;
    if (const auto it = request.extra.find(callerCookieHeaderKey); it != request.extra.end()) {
        if (const auto* text = std::get_if<std::string>(&it->second)) callerHeader = *text;
    } else {
        callerHeader = request.headers.get("cookie").value_or("");
        request.extra[callerCookieHeaderKey] = callerHeader;
    }
    std::vector<std::string> pairs = splitPairs(callerHeader);
    if (const auto workspaceId = workspaceIdOf(request)) {
        std::set<std::string> present(pairs.begin(), pairs.end());
        for (auto& pair : jarPairs(request.url, *workspaceId))
            if (present.insert(pair).second) pairs.push_back(std::move(pair));
    }
    std::string header;
    for (const auto& p : pairs) header += (header.empty() ? "" : "; ") + p;
    if (header.empty())
        request.headers.remove("cookie");
    else if (header != callerHeader || !request.headers.has("cookie"))
        request.headers.set("Cookie", header);
}

HttpResult CookieInterceptor::onResponse(HttpResponse response) {
    try {
        storeResponseCookies(response);
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "cookie_response_processing");
    }
    // The final response lists the Set-Cookie values of the whole chain, earliest first.
    const auto chain = response.request.extra.find(redirectSetCookiesKey);
    if (chain != response.request.extra.end()) {
        if (const auto* text = std::get_if<std::string>(&chain->second); text && !text->empty()) {
            const auto own = response.headers.values("set-cookie");
            response.headers.remove("set-cookie");
            for (const auto& value : splitOn(*text, '\n'))
                if (!value.empty()) response.headers.add("set-cookie", value);
            for (const auto& value : own) response.headers.add("set-cookie", value);
        }
    }
    return response;
}

HttpResult CookieInterceptor::onError(HttpError error) {
    if (error.response) {
        try {
            storeResponseCookies(*error.response);
        } catch (const std::exception& e) {
            cookie_log::operationError(e.what(), "cookie_error_response_processing");
        }
    }
    return std::unexpected(std::move(error));
}

std::string CookieInterceptor::defaultPath(const std::string& requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') return "/";
    const auto last = requestPath.rfind('/');
    return last == 0 ? "/" : requestPath.substr(0, last);
}

std::optional<HttpCookieModel> CookieInterceptor::parseSetCookieHeader(const std::string& header,
                                                                       const std::string& host,
                                                                       const std::string& requestPath,
                                                                       std::int64_t workspaceId) {
    try {
        const auto pieces = splitOn(header, ';');
        const std::string first = trimCopy(pieces.front());
        const auto eq = first.find('=');
        if (eq == std::string::npos) return std::nullopt;
        HttpCookieModel c;
        c.name = trimCopy(first.substr(0, eq));
        c.value = trimCopy(first.substr(eq + 1));
        if (c.name.empty()) return std::nullopt;
        c.domain = host;
        c.path = defaultPath(requestPath);
        const CookieTime now = cookieNow();
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            const std::string piece = trimCopy(pieces[i]);
            const auto parts = splitOn(piece, '=');
            const std::string attribute = asciiLower(parts[0]);
            const std::optional<std::string> value = parts.size() > 1 ? std::optional(parts[1]) : std::nullopt;
            if (attribute == "domain" && value) {
                c.domain = stripOneDot(asciiLower(*value));
            } else if (attribute == "path" && value) {
                c.path = *value;
            } else if (attribute == "expires" && value) {
                c.expires = parseCookieExpiration(*value);
            } else if (attribute == "max-age" && value) {
                c.maxAge = parseWholeNumber(*value);
                if (c.maxAge) c.expires = addSecondsClamped(now, *c.maxAge);
            } else if (attribute == "secure") {
                c.secure = true;
            } else if (attribute == "httponly") {
                c.httpOnly = true;
            } else if (attribute == "samesite") {
                c.sameSite = value ? std::optional(asciiLower(*value)) : std::nullopt;
            }
        }
        const std::string domain = stripOneDot(c.domain);
        const bool hostOnly = domain == host;
        const bool parentDomain =
            !isIpAddressHost(host) && endsWith(host, "." + domain) && domain.find('.') != std::string::npos;
        if (!hostOnly && !parentDomain) {
            cookie_log::parseError("Invalid domain " + domain + " for request to " + host);
            return std::nullopt;
        }
        c.sessionCookie = !c.expires && !c.maxAge;
        c.enabled = true;
        c.workspaceId = workspaceId;
        c.createdAt = c.updatedAt = now;
        c.source = cookie_source::captured;
        return c;
    } catch (const std::exception& e) {
        cookie_log::parseError("Set-Cookie header parse error", e.what());
        return std::nullopt;
    }
}

void CookieInterceptor::storeResponseCookies(const HttpResponse& response) const {
    const auto values = response.headers.values("set-cookie");
    if (values.empty()) return;
    const auto workspaceId = workspaceIdOf(response.request);
    if (!workspaceId) return;
    try {
        const auto url = parseCookieUrl(response.request.url);
        if (!url) throw std::invalid_argument("Cannot parse URL: " + response.request.url);
        for (const auto& value : values) {
            try {
                if (const auto cookie = parseSetCookieHeader(value, url->host, url->path, *workspaceId))
                    processCookie(*cookie, url->host);
            } catch (const std::exception& e) {
                cookie_log::parseError("Set-Cookie header parsing failed", e.what());
            }
        }
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "response_cookie_processing");
        throw;
    }
}

void CookieInterceptor::processCookie(const HttpCookieModel& cookie, const std::string& host) const {
    try {
        // A local server's cookies for itself are kept and sent back, as browsers do.
        const bool ownLoopbackCookie = cookie.domain == host && isLoopbackHost(host);
        const auto& validator = ownLoopbackCookie ? loopbackValidator_ : validator_;
        if (!validator.validateCookie(cookie).isValid) return;
        repository_->saveCookie(cookie);
    } catch (const std::exception& e) {
        cookie_log::operationError(e.what(), "process_cookie");
    }
}

}  // namespace tolvo
