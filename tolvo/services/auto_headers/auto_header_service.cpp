/*
 * Works out the header rows a request gains when sent and merges them with the user's own rows.
 * generateAutoHeaders builds the list in a fixed order: authentication, cache policy, encoding,
 * host, body headers, cookies, then custom headers. Authentication and custom headers are added
 * without looking at the user's rows; most others first check for a manual row of the same name.
 * mergeHeaders is a separate step that drops generated rows already covered by an active one.
 */
#include "services/auto_headers/auto_header_service.h"

#include <algorithm>
#include <string_view>

#include "common/text/ascii_case.h"
#include "core/auth/jwt_generator.h"
#include "core/auth/signing_input.h"
#include "core/bytes.h"
#include "network/dio_settings_configurator.h"
#include "network/request_building.h"

namespace tolvo {
namespace {

// Kind "host" becomes "AutoHeaderType.host", while "custom" stays without the prefix.
Header autoHeader(const std::string& kind, std::string key, std::string value) {
    return Header::makeAuto(kind == "custom" ? kind : "AutoHeaderType." + kind, std::move(key), std::move(value));
}

// Gives no row while the scheme lacks its main input. Basic, bearer, API key, JWT and OAuth 2 show
// a real value; schemes that need a server challenge or a signature over the final request show a
// "pending" text.
std::optional<Header> authPreview(const Auth& a) {
    auto authorization = [](const std::string& kind, std::string value) {
        return autoHeader(kind, "Authorization", std::move(value));
    };
    switch (a.type) {
        case AuthType::basic: {
            // One filled field is enough: user "a" with no password encodes "a:" and gives "Basic
            // YTo=".
            if (a.username.empty() && a.password.empty()) return std::nullopt;
            const std::string pair = a.username + ":" + a.password;
            return authorization("authBasic", "Basic " + base64Encode(Bytes(pair.begin(), pair.end())));
        }
        case AuthType::bearer:
            if (a.token.empty()) return std::nullopt;
            return authorization("authBearer", "Bearer " + a.token);
        case AuthType::apiKey:
            // A key that is placed anywhere but in a header adds no row.
            if (a.apiKey.empty() || a.apiIn != "header") return std::nullopt;
            return autoHeader("authApiKey", a.apiKey, a.apiValue);
        case AuthType::jwt: {
            if (a.jwtSecret.empty()) return std::nullopt;
            // An empty payload is signed as an empty JSON object, so the token still has a valid
            // claims part.
            const auto r = JwtGenerator().generateToken(a.jwtAlgorithm, a.jwtSecretBase64,
                                                        a.jwtPayload.empty() ? "{}" : a.jwtPayload, a.jwtSecret);
            if (!r.success || !r.token) return std::nullopt;
            // The separating space comes only with a prefix; without one the value is the bare
            // token.
            return autoHeader("authJwt", a.jwtHeaderName.empty() ? "Authorization" : a.jwtHeaderName,
                              (a.jwtPrefix.empty() ? "" : a.jwtPrefix + " ") + *r.token);
        }
        case AuthType::oauth2:
            if (a.oauth2AccessToken.empty()) return std::nullopt;
            return authorization("authOAuth2", "Bearer " + a.oauth2AccessToken);
        case AuthType::digest:
            if (a.digestUsername.empty()) return std::nullopt;
            return authorization("authDigest", "Digest (pending challenge)");
        case AuthType::awsSigV4:
            if (a.awsSigV4AccessKey.empty()) return std::nullopt;
            return authorization("authAwsSigV4", "AWS4-HMAC-SHA256 (pending signing)");
        case AuthType::oauth1:
            if (a.oauth1ConsumerKey.empty()) return std::nullopt;
            return authorization("authOAuth1", "OAuth (pending signature)");
        case AuthType::hawk:
            if (a.hawkId.empty()) return std::nullopt;
            return authorization("authHawk", "Hawk (pending MAC)");
        case AuthType::ntlm:
            if (a.ntlmUsername.empty()) return std::nullopt;
            return authorization("authNtlm", "NTLM (pending challenge)");
        // Inheritance is not resolved here, so an inheriting request gets no authentication row.
        case AuthType::none:
        case AuthType::inheritFromParent:
            return std::nullopt;
    }
    // Reached only by a value outside the enumerators.
    return std::nullopt;
}

// An unparsable URL gives an empty host, which generateAutoHeaders takes as a reason to skip the
// cookies.
std::string hostOf(const std::string& url) {
    const auto parsed = parseSigningUrl(url);
    return parsed ? parsed->host : std::string();
}

std::string trim(const std::string& t) {
    const auto first = t.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks must stop here, since npos is no valid start for substr.
    // Otherwise "  a b\n" has first 2 and last 4, so 3 characters are kept: "a b".
    if (first == std::string::npos) return {};
    return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::vector<Header> AutoHeaderService::mergeHeaders(const std::vector<Header>& requestHeaders,
                                                    const std::vector<Header>& generated) {
    std::vector<Header> out = requestHeaders;
    // Compares with the user's rows only, not with rows already added, so two generated headers of
    // the same name both stay.
    for (const auto& g : generated) {
        const bool hidden = std::any_of(requestHeaders.begin(), requestHeaders.end(), [&](const Header& h) {
            // A switched-off row hides nothing, and "HOST" covers "Host".
            return h.active && common::asciiLower(h.key) == common::asciiLower(g.key);
        });
        if (!hidden) out.push_back(g);
    }
    return out;
}

// An empty result means there is no type to list. For form data the result is a display text, not
// a usable header value.
std::string AutoHeaderService::determineContentType(const Body& body) {
    switch (body.type) {
        case BodyType::none:
            return "";
        case BodyType::formData:
            return std::string(kFormDataContentType);
        case BodyType::urlEncoded:
            return "application/x-www-form-urlencoded";
        case BodyType::raw:
            return rawContentType(body.rawMode);
        case BodyType::binary:
            return "application/octet-stream";
        case BodyType::graphql:
            return "application/json";
    }
    return "";
}

// The cookie repository may be null and the workspace may be absent; either one only leaves out
// the cookie row.
std::vector<Header> AutoHeaderService::generateAutoHeaders(const RequestData& request,
                                                           const RequestSettingsModel& settings,
                                                           ICookieRepository* cookies,
                                                           const std::vector<Header>& requestHeaders,
                                                           std::optional<std::int64_t> workspaceId) {
    // A header row of the request's own goes in place of the one the transport or the settings
    // would write; the authentication and the settings' custom headers go in place of the row.
    const auto manual = [&](std::string_view name) {
        // The name must be passed in lower case, since only the row's key is lowered. A row with
        // an empty value does not count as the user's own.
        return std::any_of(requestHeaders.begin(), requestHeaders.end(), [&](const Header& h) {
            return !h.isAuto && h.active && !h.value.empty() && common::asciiLower(h.key) == name;
        });
    };
    std::vector<Header> out;
    if (auto auth = authPreview(request.auth)) out.push_back(std::move(*auth));
    const HttpHeaders cache = DioSettingsConfigurator().baseHeaders(settings);
    for (const auto& [name, value] : cache.entries())
        if (const std::string lower = common::asciiLower(name); !manual(lower))
            out.push_back(autoHeader(lower == "pragma" ? "pragma" : "cacheControl", name, value));
    // Needs compression switched on and at least one encoding on offer; an empty offer adds no
    // row.
    if (settings.performanceConfiguration.compressionEnabled && !manual("accept-encoding"))
        if (const std::string offered = offeredContentEncodings(); !offered.empty())
            out.push_back(autoHeader("acceptEncoding", "Accept-Encoding", offered));
    if (const std::string host = hostHeaderFor(cleanUrlText(request.url)); !host.empty() && !manual("host"))
        out.push_back(autoHeader("host", "Host", host));

    if (request.body.type != BodyType::none) {
        // Form data always goes with the boundary of its own parts, whatever the header rows say.
        const bool ownType = request.body.type != BodyType::formData && manual("content-type");
        // For form data ownType is false even with a manual row, so the generated type is listed
        // regardless.
        if (const std::string type = determineContentType(request.body); !ownType && !type.empty())
            out.push_back(autoHeader("contentType", "Content-Type", type));
        // The method is compared in upper case, so "head" also goes without a length. A length
        // that sentBodyLength cannot give leaves the row out.
        if (common::asciiUpper(request.method) != "HEAD" && !manual("content-length"))
            if (const auto length = sentBodyLength(request.body))
                out.push_back(autoHeader("contentLength", "Content-Length", std::to_string(*length)));
    }

    if (workspaceId && cookies && !hostOf(trim(request.url)).empty() && !manual("cookie")) {
        // A failing cookie read costs only this row; the rest of the list is still returned.
        try {
            if (const auto line = cookies->generateAutoHeaderCookies(trim(request.url), *workspaceId);
                line && !line->empty())
                out.push_back(autoHeader("cookie", "Cookie", *line));
        } catch (const std::exception&) {
        }
    }
    // Only the key has to be filled; a custom header with an empty value is still listed.
    for (const auto& h : settings.headerConfiguration.customHeaders)
        if (h.enabled && !h.key.empty()) out.push_back(autoHeader("custom", h.key, h.value));
    return out;
}

}  // namespace tolvo
