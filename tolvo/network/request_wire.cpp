/*
 * Composes the URL a request goes out with from its URL text, its params and an API key meant for
 * the query. All variants pass through sendUrlsOf, so they cannot drift apart.
 */
#include "network/request_wire.h"

#include "core/validation/url_param_utils.h"
#include "network/request_authentication.h"
#include "network/request_building.h"

namespace tolvo {

std::string requestWireUrl(const RequestData& resolved, const Auth& auth) {
    return sendUrlsOf(resolved, auth).wire;
}

SendUrls sendUrlsOf(const RequestData& resolved, const Auth& auth) {
    const auto rows = UrlParamUtils::withQueryAsRows(cleanUrlText(resolved.url), resolved.params);
    std::string sent = UrlParamUtils::sendUrl(rows.base, rows.params);
    const auto wireParams = request_auth::withQueryAuth(auth, rows.params);
    // When the auth adds no param the lists are equal and `sent` is copied, which must happen
    // before the move below.
    std::string wire = wireParams == rows.params ? sent : UrlParamUtils::sendUrl(rows.base, wireParams);
    return {.sent = std::move(sent), .wire = std::move(wire)};
}

std::string requestWireUrlWithoutFragment(const RequestData& resolved, const Auth& auth) {
    std::string url = requestWireUrl(resolved, auth);
    // The fragment starts at the first "#": the query of the wire URL escapes every other one.
    if (const auto hash = url.find('#'); hash != std::string::npos) url.resize(hash);
    return url;
}

}  // namespace tolvo
