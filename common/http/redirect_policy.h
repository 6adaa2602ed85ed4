#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How both programs follow an HTTP redirect, one hop at a time: where the next hop goes, with
// which method and body, and which headers of the request it may carry. Credentials of every
// kind stay behind when the next hop leaves the server they were meant for.
namespace tolvo::http_redirect {

// 301, 302, 303, 307 and 308; other 3xx answers are final.
bool isFollowedStatus(int status);

// The most redirects a request follows, by its settings' "Maximum Redirects": the limit as set,
// 0 following none (the redirect's own answer is the answer), and none when the settings do not
// follow redirects at all. A limit below 0 follows none either.
int redirectsFollowed(bool followRedirects, std::int64_t maxRedirects);

struct RedirectPlan {
    std::string url;     // absolute http or https URL of the next hop
    std::string method;  // upper-case
    bool keepsBody = false;
    // The next hop reaches another host or port, or goes from https to http.
    bool leavesOrigin = false;
};

// The next hop of a request to `fromUrl` answered with `status` and `location`: 307 and 308 keep
// the method and body, 301, 302 and 303 turn into a GET without body (a HEAD stays a HEAD).
// nullopt when `location` does not resolve to an http or https URL.
std::optional<RedirectPlan> planRedirect(const std::string& fromUrl, std::string_view method, int status,
                                         const std::string& location);

// True when a hop from `fromUrl` to `toUrl` changes host or effective port, or downgrades https to http.
bool leavesOrigin(const std::string& fromUrl, const std::string& toUrl);

// Headers that carry a credential in any request: Authorization, Proxy-Authorization, Cookie,
// X-Api-Key, every X-Amz-* header of a signed request, and the auth scheme's own header names.
bool isCredentialHeader(std::string_view name, const std::vector<std::string>& schemeHeaders);

// True when the header must not go on to the next hop: credentials and Host when the hop leaves
// the origin, the body's headers when the body is dropped, and always Content-Length (the
// transport counts the body again).
bool dropsHeader(std::string_view name, const RedirectPlan& plan, const std::vector<std::string>& schemeHeaders);

}  // namespace tolvo::http_redirect
