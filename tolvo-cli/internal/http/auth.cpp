#include "internal/http/auth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "common/crypto/digest.h"
#include "common/http/oauth2_client_auth.h"
#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "common/text/base64.h"
#include "common/text/hex.h"
#include "internal/http/aws_v4.h"
#include "internal/http/transfer.h"
#include "internal/http/url_parts.h"

namespace tolvo::cli::http {
namespace {

using templating::Resolve;

constexpr std::chrono::seconds kTokenRequestTimeout{15};

TokenCache& cacheOf(const AuthEnvironment& env) {
    return env.tokens ? *env.tokens : TokenCache::shared();
}

std::chrono::system_clock::time_point nowOf(const AuthEnvironment& env) {
    return env.now ? env.now() : std::chrono::system_clock::now();
}

void setBearer(OutgoingRequest& request, const std::string& token) {
    request.headers.set("Authorization", "Bearer " + token);
}

void applyApiKey(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables) {
    const std::string key = Resolve(auth.key, variables);
    const std::string value = Resolve(auth.value, variables);
    // As on Send: a key without a name or a value is not sent.
    if (key.empty() || value.empty()) return;
    if (auth.in != "query") {
        request.headers.set(key, value);
        request.credentialHeaders.push_back(key);
        return;
    }
    // In place of the query's first row of its name, its value escaped as a secret.
    if (request.urlBase.empty()) {
        auto parts = http_wire::splitUrl(request.url);
        request.urlBase = std::move(parts.base);
        request.query = std::move(parts.rows);
    }
    request.query = http_wire::withQueryKey(std::move(request.query), key, value);
    request.url = http_wire::sendUrl(request.urlBase, request.query);
}

struct FetchedToken {
    std::string token;
    std::optional<std::chrono::seconds> expiresIn;
};

std::optional<std::chrono::seconds> expiresInOf(const nlohmann::json& body) {
    const auto it = body.find("expires_in");
    if (it == body.end()) return std::nullopt;
    long long seconds = 0;
    if (it->is_number())
        seconds = static_cast<long long>(it->get<double>());
    else if (it->is_string())
        seconds = std::atoll(it->get<std::string>().c_str());
    if (seconds <= 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

// Client-credentials token request. The secret travels in the form body only,
// so a redirect is never followed, and only a 2xx answer is taken as a token.
std::optional<FetchedToken> fetchToken(const std::string& tokenUrl, const std::string& form,
                                       const std::optional<std::string>& authorization) {
    TransferSpec spec;
    spec.method = "POST";
    spec.url = tokenUrl;
    spec.headers.set("Content-Type", "application/x-www-form-urlencoded");
    if (authorization) spec.headers.set("Authorization", *authorization);
    spec.body = form;
    spec.timeout = kTokenRequestTimeout;
    spec.followRedirects = false;
    const auto response = perform(spec);
    if (!response || response->statusCode < 200 || response->statusCode >= 300) return std::nullopt;
    const auto body = common::parseJson<nlohmann::json>(response->body, false);
    if (!body.is_object()) return std::nullopt;
    const auto it = body.find("access_token");
    if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return FetchedToken{it->get<std::string>(), expiresInOf(body)};
}

nlohmann::json objectOrEmpty(const std::string& text) {
    if (text.empty()) return nlohmann::json::object();
    auto parsed = common::parseJson<nlohmann::json>(text, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

TokenCache::TokenCache(WallClock clock) : clock_(std::move(clock)) {}

std::chrono::system_clock::time_point TokenCache::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

std::optional<std::string> TokenCache::find(const std::string& key) const {
    std::lock_guard lock(mu_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    if (it->second.expiresAt && now() >= *it->second.expiresAt) return std::nullopt;
    return it->second.token;
}

void TokenCache::store(const std::string& key, const std::string& token,
                       std::optional<std::chrono::seconds> expiresIn) {
    std::lock_guard lock(mu_);
    Entry e{token, std::nullopt};
    if (expiresIn) e.expiresAt = now() + *expiresIn;
    entries_[key] = std::move(e);
}

TokenCache& TokenCache::shared() {
    static TokenCache cache;
    return cache;
}

void ApplyAuth(OutgoingRequest& request, const std::optional<config::AuthConfig>& auth,
               const templating::Variables& variables, const AuthEnvironment& env) {
    if (!auth) return;
    const std::string& type = auth->type;
    if (type == "basic") {
        const std::string user = Resolve(auth->username, variables);
        const std::string pass = Resolve(auth->password, variables);
        request.headers.set("Authorization", "Basic " + common::base64Encode(user + ":" + pass));
    } else if (type == "bearer") {
        setBearer(request, Resolve(auth->token, variables));
    } else if (type == "apikey") {
        applyApiKey(request, *auth, variables);
    } else if (type == "oauth2") {
        applyOAuth2Auth(request, *auth, variables, env);
    } else if (type == "jwt") {
        applyJWTAuth(request, *auth, variables, env);
    } else if (type == "aws_v4") {
        applyAWSV4Auth(request, *auth, variables, env);
    } else if (type == "digest") {
        request.digest = DigestCredentials{Resolve(auth->username, variables), Resolve(auth->password, variables)};
    }
}

void applyOAuth2Auth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                     const AuthEnvironment& env) {
    if (!auth.token.empty()) {
        setBearer(request, Resolve(auth.token, variables));
        return;
    }
    if (auth.clientId.empty() || auth.clientSecret.empty()) return;
    const std::string tokenUrl = Resolve(auth.tokenUrl, variables);
    const std::string clientId = Resolve(auth.clientId, variables);
    const std::string clientSecret = Resolve(auth.clientSecret, variables);
    const std::string scope = Resolve(auth.scope, variables);
    QueryPairs form{{"grant_type", "client_credentials"}};
    std::optional<std::string> authorization;
    if (common::oauth2ClientAuthenticationFrom(auth.clientAuthentication) == common::OAuth2ClientAuthentication::body) {
        form.emplace_back("client_id", clientId);
        form.emplace_back("client_secret", clientSecret);
    } else {
        authorization = common::oauth2BasicClientAuthorization(clientId, clientSecret);
    }
    if (!scope.empty()) form.emplace_back("scope", scope);

    TokenCache& cache = cacheOf(env);
    const std::string key = tokenUrl + "|" + clientId;
    if (const auto cached = cache.find(key)) {
        setBearer(request, *cached);
        return;
    }
    const auto fetched = fetchToken(tokenUrl, encodeQuerySorted(form), authorization);
    if (!fetched) return;
    cache.store(key, fetched->token, fetched->expiresIn);
    setBearer(request, fetched->token);
}

void applyJWTAuth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                  const AuthEnvironment& env) {
    const std::string secret = Resolve(auth.secret, variables);
    nlohmann::json claims = objectOrEmpty(Resolve(auth.payload, variables));
    if (!claims.contains("iat"))
        claims["iat"] = std::chrono::duration_cast<std::chrono::seconds>(nowOf(env).time_since_epoch()).count();

    const std::string algorithm = common::asciiUpper(auth.algorithm.empty() ? "HS256" : auth.algorithm);
    common::Digest digest = common::Digest::sha256;
    std::string alg = "HS256";
    if (algorithm == "HS384") digest = common::Digest::sha384, alg = "HS384";
    if (algorithm == "HS512") digest = common::Digest::sha512, alg = "HS512";

    nlohmann::json header = {{"typ", "JWT"}};
    const nlohmann::json extraHeaders = objectOrEmpty(Resolve(auth.headers, variables));
    for (const auto& [name, value] : extraHeaders.items()) header[name] = value;
    // The header always names the algorithm the token is signed with: a header
    // text cannot relabel a signed token as "none" or as another algorithm.
    header["alg"] = alg;

    try {
        const std::string signingInput =
            common::base64UrlEncode(header.dump()) + "." + common::base64UrlEncode(claims.dump());
        const std::string token =
            signingInput + "." + common::base64UrlEncode(common::hmac(digest, secret, signingInput));
        setBearer(request, token);
    } catch (const std::exception&) {
        // A token that cannot be signed leaves the request without authentication.
    }
}

void applyAWSV4Auth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                    const AuthEnvironment& env) {
    AwsCredentials c{Resolve(auth.accessKey, variables), Resolve(auth.secretKey, variables),
                     Resolve(auth.sessionToken, variables), Resolve(auth.region, variables),
                     Resolve(auth.service, variables)};
    if (c.accessKey.empty() || c.secretKey.empty() || c.region.empty() || c.service.empty()) return;
    awsV4Sign(request, c, nowOf(env));
}

}  // namespace tolvo::cli::http
