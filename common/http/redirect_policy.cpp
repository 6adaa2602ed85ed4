/*
 * Works out one redirect hop at a time, with libcurl's URL API doing the parsing and resolving.
 * planRedirect turns the current URL, method, status and Location into a RedirectPlan, and
 * dropsHeader judges one header name against that plan, so the plan has to exist first. No state
 * is kept between calls, so counting hops against redirectsFollowed is up to the caller.
 */
#include "common/http/redirect_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "common/text/ascii_case.h"
#include "common/text/hex.h"

namespace tolvo::http_redirect {
namespace {

using common::asciiLower;
using common::asciiUpper;
using common::equalsIgnoringAsciiCase;

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// curl_url returns null when out of memory, so callers test the handle before using it.
UrlHandle newUrl() {
    return UrlHandle(curl_url(), &curl_url_cleanup);
}

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
    // libcurl allocates the text; it is copied so that curl_free can release it here.
    std::string out = text;
    curl_free(text);
    return out;
}

// Servers put spaces and raw UTF-8 into Location; they travel percent-encoded, as browsers send
// them. Control characters make the location unusable.
std::optional<std::string> encodedReference(const std::string& location) {
    std::string out;
    for (const unsigned char c : location) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
        // "%" passes through untouched, so escapes the server already wrote are not escaped twice:
        // "/a b%20c" becomes "/a%20b%20c".
        if (c == ' ' || c >= 0x80) {
            out += '%';
            out += common::hexUpper(std::string(1, static_cast<char>(c)));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

std::optional<Origin> originOf(const std::string& url) {
    auto handle = newUrl();
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    auto port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return Origin{asciiLower(*scheme), asciiLower(*host), *port};
}

bool isBodyHeader(std::string_view name) {
    for (const char* h : {"content-type", "content-encoding", "content-language", "content-location"})
        if (equalsIgnoringAsciiCase(name, h)) return true;
    return false;
}

}  // namespace

int redirectsFollowed(bool followRedirects, std::int64_t maxRedirects) {
    if (!followRedirects || maxRedirects < 1) return 0;
    // Clamped before narrowing: a limit of 5000000000 becomes 2147483647 instead of an unrelated
    // int.
    return static_cast<int>(std::min<std::int64_t>(maxRedirects, std::numeric_limits<int>::max()));
}

bool isFollowedStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool leavesOrigin(const std::string& fromUrl, const std::string& toUrl) {
    const auto from = originOf(fromUrl);
    const auto to = originOf(toUrl);
    // A URL that cannot be parsed counts as another origin, so credentials are dropped rather than
    // sent on.
    if (!from || !to) return true;
    return from->host != to->host || from->port != to->port || (from->scheme == "https" && to->scheme != "https");
}

std::optional<RedirectPlan> planRedirect(const std::string& fromUrl, std::string_view method, int status,
                                         const std::string& location) {
    const auto reference = encodedReference(location);
    if (!reference || reference->empty()) return std::nullopt;
    auto handle = newUrl();
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, fromUrl.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Set on a handle that holds the base URL, a relative reference resolves against it.
    if (curl_url_set(handle.get(), CURLUPART_URL, reference->c_str(), 0) != CURLUE_OK) return std::nullopt;
    // The fragment stays on the client's side.
    curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
    auto target = part(handle.get(), CURLUPART_URL);
    const auto scheme = part(handle.get(), CURLUPART_SCHEME);
    // libcurl may accept other schemes, such as ftp, so the resolved scheme is checked here.
    if (!target || !scheme || (asciiLower(*scheme) != "http" && asciiLower(*scheme) != "https")) return std::nullopt;

    RedirectPlan plan;
    plan.url = std::move(*target);
    plan.method = asciiUpper(method);
    // The status is not validated here: anything but 307 and 308 drops the body, so a POST
    // answered with 302 goes on as a bodiless GET.
    plan.keepsBody = status == 307 || status == 308;
    if (!plan.keepsBody && plan.method != "HEAD") plan.method = "GET";
    plan.leavesOrigin = leavesOrigin(fromUrl, plan.url);
    return plan;
}

bool isCredentialHeader(std::string_view name, const std::vector<std::string>& schemeHeaders) {
    for (const char* h : {"authorization", "proxy-authorization", "cookie", "x-api-key"})
        if (equalsIgnoringAsciiCase(name, h)) return true;
    if (asciiLower(name).starts_with("x-amz-")) return true;
    return std::any_of(schemeHeaders.begin(), schemeHeaders.end(),
                       [&](const std::string& h) { return equalsIgnoringAsciiCase(h, name); });
}

bool dropsHeader(std::string_view name, const RedirectPlan& plan, const std::vector<std::string>& schemeHeaders) {
    if (equalsIgnoringAsciiCase(name, "content-length")) return true;
    if (!plan.keepsBody && isBodyHeader(name)) return true;
    // Within the same origin, Host and credentials stay; the checks above apply wherever the hop
    // goes.
    if (!plan.leavesOrigin) return false;
    return equalsIgnoringAsciiCase(name, "host") || isCredentialHeader(name, schemeHeaders);
}

}  // namespace tolvo::http_redirect
