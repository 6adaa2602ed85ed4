#include "services/auto_headers/auto_header_service.h"

#include <mutex>
#include <random>

#include "common/text/ascii_case.h"
#include "core/auth/jwt_generator.h"
#include "core/auth/signing_input.h"
#include "core/bytes.h"
#include "model/uuid.h"
#include "network/request_building.h"

namespace tolvo {
namespace {

Header autoHeader(const std::string& kind, std::string key, std::string value) {
    return Header::makeAuto(kind == "custom" ? kind : "AutoHeaderType." + kind, std::move(key), std::move(value));
}

std::string generateBoundary() {
    static const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex mu;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard lock(mu);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string out;
    for (int i = 0; i < 16; ++i) out += alphabet[pick(generator)];
    return out;
}

std::optional<Header> authPreview(const Auth& a) {
    auto authorization = [](const std::string& kind, std::string value) {
        return autoHeader(kind, "Authorization", std::move(value));
    };
    switch (a.type) {
        case AuthType::basic: {
            if (a.username.empty() && a.password.empty()) return std::nullopt;
            const std::string pair = a.username + ":" + a.password;
            return authorization("authBasic", "Basic " + base64Encode(Bytes(pair.begin(), pair.end())));
        }
        case AuthType::bearer:
            if (a.token.empty()) return std::nullopt;
            return authorization("authBearer", "Bearer " + a.token);
        case AuthType::apiKey:
            if (a.apiKey.empty() || a.apiIn != "header") return std::nullopt;
            return autoHeader("authApiKey", a.apiKey, a.apiValue);
        case AuthType::jwt: {
            if (a.jwtSecret.empty()) return std::nullopt;
            const auto r = JwtGenerator().generateToken(a.jwtAlgorithm, a.jwtSecretBase64,
                                                        a.jwtPayload.empty() ? "{}" : a.jwtPayload, a.jwtSecret);
            if (!r.success || !r.token) return std::nullopt;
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
        case AuthType::none:
        case AuthType::inheritFromParent:
            return std::nullopt;
    }
    return std::nullopt;
}

bool mightBeCached(const RequestData& r) {
    return r.url.find('?') != std::string::npos || AutoHeaderService::determineContentType(r.body).find(
                                                       "application/x-www-form-urlencoded") != std::string::npos;
}

bool hasBody(const RequestData& r) {
    const std::string m = common::asciiUpper(r.method);
    return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE" || r.body.type != BodyType::none;
}

std::string hostOf(const std::string& url) {
    const auto parsed = parseSigningUrl(url);
    return parsed ? parsed->host : std::string();
}

std::string trim(const std::string& t) {
    const auto first = t.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

Json AutoHeaderConfig::toJson() const {
    Json custom = Json::object();
    for (const auto& [k, v] : customDefaults) custom[k] = v;
    return Json{{"enabled", enabled},
                {"userAgent", userAgent},
                {"includeRequestId", includeRequestId},
                {"includeCacheControl", includeCacheControl},
                {"includeAcceptEncoding", includeAcceptEncoding},
                {"includeCookie", includeCookie},
                {"includeAuth", includeAuth},
                {"customDefaults", custom}};
}

std::vector<Header> AutoHeaderService::mergeHeaders(const std::vector<Header>& requestHeaders,
                                                    const std::vector<Header>& generated) {
    std::vector<Header> out = requestHeaders;
    for (const auto& g : generated) {
        const bool hidden = std::any_of(requestHeaders.begin(), requestHeaders.end(), [&](const Header& h) {
            return h.active && common::asciiLower(h.key) == common::asciiLower(g.key);
        });
        if (!hidden) out.push_back(g);
    }
    return out;
}

std::string AutoHeaderService::determineContentType(const Body& body) {
    switch (body.type) {
        case BodyType::none:
            return "";
        case BodyType::formData:
            return "multipart/form-data; boundary=" + generateBoundary();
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

std::int64_t AutoHeaderService::calculateContentLength(const Body& body) {
    try {
        switch (body.type) {
            case BodyType::none:
            case BodyType::binary:
                return 0;
            case BodyType::formData: {
                std::int64_t total = 0;
                for (const auto& row : body.formData)
                    if (row.active) total += static_cast<std::int64_t>(row.key.size() + 1 + row.value.size()) + 100;
                return total;
            }
            case BodyType::urlEncoded: {
                std::string joined;
                for (const auto& row : body.urlEncoded)
                    if (row.active && !row.key.empty())
                        joined += (joined.empty() ? "" : "&") + row.key + "=" + row.value;
                return static_cast<std::int64_t>(joined.size());
            }
            case BodyType::raw:
                return static_cast<std::int64_t>(body.rawContent.size());
            case BodyType::graphql: {
                const auto built = buildBody(body, std::nullopt);
                return built && built->data ? static_cast<std::int64_t>(built->data->size()) : 0;
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<Header> AutoHeaderService::generateAutoHeaders(const RequestData& request,
                                                           const std::optional<AutoHeaderConfig>& config,
                                                           ICookieRepository* cookies,
                                                           const std::vector<Header>& requestHeaders,
                                                           std::optional<std::int64_t> workspaceId) {
    std::vector<Header> out;
    if (auto auth = authPreview(request.auth)) out.push_back(std::move(*auth));
    const std::string method = common::asciiUpper(request.method);
    if (method == "GET" || method == "HEAD" || method == "OPTIONS" || (method == "POST" && mightBeCached(request)))
        out.push_back(autoHeader("cacheControl", "Cache-Control", "no-cache"));
    out.push_back(autoHeader("requestId", "Lumo-Request-ID", uuidV4()));

    out.push_back(autoHeader("userAgent", "User-Agent", "Tolvo/1.0.0"));
    out.push_back(autoHeader("accept", "Accept", "*/*"));
    out.push_back(autoHeader("acceptEncoding", "Accept-Encoding", "gzip, deflate"));
    out.push_back(autoHeader("connection", "Connection", "keep-alive"));
    if (const std::string host = hostOf(request.url); !host.empty()) out.push_back(autoHeader("host", "Host", host));

    if (hasBody(request)) {
        const bool manual = std::any_of(requestHeaders.begin(), requestHeaders.end(), [](const Header& h) {
            return !h.isAuto && common::asciiLower(h.key) == "content-type";
        });
        if (const std::string type = determineContentType(request.body); !manual && !type.empty())
            out.push_back(autoHeader("contentType", "Content-Type", type));
        if (const auto length = calculateContentLength(request.body); length > 0)
            out.push_back(autoHeader("contentLength", "Content-Length", std::to_string(length)));
    }

    if (workspaceId && cookies && !hostOf(trim(request.url)).empty()) {
        try {
            if (const auto line = cookies->generateAutoHeaderCookies(trim(request.url), *workspaceId);
                line && !line->empty())
                out.push_back(autoHeader("cookie", "Cookie", *line));
        } catch (const std::exception&) {
        }
    }
    for (const auto& [name, value] : config.value_or(AutoHeaderConfig{}).customDefaults)
        out.push_back(autoHeader("custom", name, value));
    return out;
}

}  // namespace tolvo
