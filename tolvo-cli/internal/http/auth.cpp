/*
 * Puts a request's configured authentication onto the outgoing request before it is sent.
 * ApplyAuth picks the scheme by its type text, then edits the headers, URL or digest credentials
 * in place or hands over to the OAuth 2.0, JWT or AWS helper; credential texts go through Resolve
 * first, so they may hold variables. Only the OAuth 2.0 path can refuse a request, with a text for
 * the user; the others return an empty refusal even when they leave the request as it was. Fetched
 * tokens are kept in a TokenCache so that later requests can reuse them instead of asking the
 * token endpoint again.
 */
#include "internal/http/auth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <expected>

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

// Bounds one token request, and so also how long other renewals wait, since renewedToken holds the
// renewal lock while it fetches.
constexpr std::chrono::seconds kTokenRequestTimeout{15};
// A token that has no more than this to live is renewed before a request goes, as on Send.
constexpr std::chrono::seconds kRenewalMargin{30};

// Without a cache in the environment the process-wide one is used, so tokens are then shared
// between callers that pass none.
TokenCache& cacheOf(const AuthEnvironment& env) {
    return env.tokens ? *env.tokens : TokenCache::shared();
}

// The clock can be injected, which lets expiry checks, the JWT iat claim and AWS signing run
// against a chosen time. TokenCache judges its own entries by a separate clock.
std::chrono::system_clock::time_point nowOf(const AuthEnvironment& env) {
    return env.now ? env.now() : std::chrono::system_clock::now();
}

void setBearer(OutgoingRequest& request, const std::string& token) {
    request.headers.set("Authorization", "Bearer " + token);
}

// Only the exact text "query" puts the key in the URL; an empty or unknown place means a header.
void applyApiKey(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables) {
    const std::string key = Resolve(auth.key, variables);
    const std::string value = Resolve(auth.value, variables);
    // As on Send: a key without a name or a value is not sent.
    if (key.empty() || value.empty()) return;
    if (auth.in != "query") {
        request.headers.set(key, value);
        // The name comes from the config, unlike the fixed Authorization, so it is recorded beside
        // the headers as one that carries a credential.
        request.credentialHeaders.push_back(key);
        return;
    }
    // In place of the query's first row of its name, its value escaped as a secret.
    if (request.urlBase.empty()) {
        // A filled urlBase means the URL was split before and query holds its rows; splitting
        // again would replace those rows with what url holds.
        auto parts = http_wire::splitUrl(request.url);
        request.urlBase = std::move(parts.base);
        request.query = std::move(parts.rows);
    }
    request.query = http_wire::withQueryKey(std::move(request.query), key, value);
    // The key was added to the rows only, so url has to be rebuilt from them or the request would
    // go without it.
    request.url = http_wire::sendUrl(request.urlBase, request.query);
}

// What one successful answer gives: token is never empty, refreshToken is empty when the server
// sent none, and expiresIn is unset when it sent no usable lifetime.
struct FetchedToken {
    std::string token;
    std::string refreshToken;
    std::optional<std::chrono::seconds> expiresIn;
};

// Takes the lifetime as a number or as text, since servers send both: 3600 and "3600" give 3600
// seconds. Text without leading digits reads as 0, and zero or less gives no lifetime, which the
// cache treats as a token that does not expire.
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

// A member that is missing, null or of another type reads as empty instead of throwing, so callers
// need only one emptiness test.
std::string textMember(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One token request. The client's secret travels in this request only, so a redirect is never
// followed, and only a 2xx answer is taken as a token; what else came back says why none came.
std::expected<FetchedToken, std::string> fetchToken(const std::string& tokenUrl, const std::string& form,
                                                    const std::optional<std::string>& authorization) {
    if (tokenUrl.empty()) return std::unexpected("it names no token URL");
    TransferSpec spec;
    spec.method = "POST";
    spec.url = tokenUrl;
    spec.headers.set("Content-Type", "application/x-www-form-urlencoded");
    spec.headers.set("Accept", "application/json");
    if (authorization) spec.headers.set("Authorization", *authorization);
    spec.body = form;
    spec.timeout = kTokenRequestTimeout;
    spec.followRedirects = false;
    const auto response = perform(spec);
    if (!response)
        return std::unexpected("the token endpoint " + tokenUrl + " could not be reached (" + response.error().text +
                               ")");
    // Parsed before the status is looked at because an error answer may carry its reason as JSON.
    // The body can be anything, such as an HTML page, hence the is_object tests before members are
    // read.
    const auto body = common::parseJson<nlohmann::json>(response->body, false);
    const int status = response->statusCode;
    // A 400 with error "invalid_client" and error_description "unknown client" becomes "the token
    // endpoint answered 400 invalid_client (unknown client)"; without a JSON object only the
    // status is named.
    if (status < 200 || status >= 300) {
        std::string why = "the token endpoint answered " + std::to_string(status);
        if (body.is_object()) {
            if (const std::string error = textMember(body, "error"); !error.empty()) why += " " + error;
            if (const std::string detail = textMember(body, "error_description"); !detail.empty())
                why += " (" + detail + ")";
        }
        return std::unexpected(why);
    }
    const std::string token = body.is_object() ? textMember(body, "access_token") : std::string();
    if (token.empty()) return std::unexpected("the token endpoint's answer holds no access_token");
    return FetchedToken{token, textMember(body, "refresh_token"), expiresInOf(body)};
}

// Where the client's id and secret go on a token request: into `form`, or the Basic header
// returned (a client with a secret that authenticates by header).
std::optional<std::string> placeClient(QueryPairs& form, const config::AuthConfig& auth, const std::string& clientId,
                                       const std::string& clientSecret) {
    // A client without a secret cannot use the Basic header, so it falls through to the form and
    // sends its client_id alone, whatever clientAuthentication says.
    if (!clientSecret.empty() && common::oauth2ClientAuthenticationFrom(auth.clientAuthentication) ==
                                     common::OAuth2ClientAuthentication::basicHeader)
        return common::oauth2BasicClientAuthorization(clientId, clientSecret);
    form.emplace_back("client_id", clientId);
    if (!clientSecret.empty()) form.emplace_back("client_secret", clientSecret);
    return std::nullopt;
}

// The grant as the request's editor names it; a record without one is from before grants were
// stored, when a run knew only the client-credentials grant.
std::string grantOf(const config::AuthConfig& auth) {
    // The canonical name matters to applyOAuth2Auth, which compares the result with
    // "client_credentials" to decide whether it may request a token itself.
    return auth.grantType.empty() ? std::string("client_credentials") : common::oauth2CanonicalGrant(auth.grantType);
}

// A new client-credentials token, or the one the run already got for this token URL and client.
std::expected<std::string, std::string> clientCredentialsToken(const config::AuthConfig& auth,
                                                               const templating::Variables& variables,
                                                               TokenCache& cache) {
    // Tests the texts as configured, before variables are filled in.
    if (auth.clientId.empty() || auth.clientSecret.empty())
        return std::unexpected("the grant needs a client ID and a client secret to request a token");
    const std::string tokenUrl = Resolve(auth.tokenUrl, variables);
    const std::string clientId = Resolve(auth.clientId, variables);
    const std::string clientSecret = Resolve(auth.clientSecret, variables);
    const std::string scope = Resolve(auth.scope, variables);
    const std::string key = tokenUrl + "|" + clientId;
    // The margin keeps a token from running out on its way: one stored at 10:00:00 for 3600
    // seconds is reused until just before 10:59:30. A token that lives 30 seconds or less is never
    // reused, so each request fetches its own.
    if (const auto cached = cache.findToken(key, kRenewalMargin)) return cached->accessToken;
    QueryPairs form{{"grant_type", "client_credentials"}};
    const auto authorization = placeClient(form, auth, clientId, clientSecret);
    if (!scope.empty()) form.emplace_back("scope", scope);
    const auto fetched = fetchToken(tokenUrl, encodeQuerySorted(form), authorization);
    if (!fetched) return std::unexpected(fetched.error());
    // Only success is stored; after a failure the next request asks the endpoint again.
    cache.storeToken(key, fetched->token, fetched->refreshToken, fetched->expiresIn);
    return fetched->token;
}

// The stored token renewed with its refresh token, as Send renews it ("grant_type=refresh_token").
// A run renews a token once: the later requests that carry the same stored token get the renewed
// one, and when that too runs out, its own refresh token renews it.
std::expected<std::string, std::string> renewedToken(const config::AuthConfig& auth,
                                                     const templating::Variables& variables, TokenCache& cache,
                                                     std::chrono::system_clock::time_point now) {
    const std::string tokenUrl = Resolve(auth.tokenUrl, variables);
    const std::string clientId = Resolve(auth.clientId, variables);
    const std::string clientSecret = Resolve(auth.clientSecret, variables);
    const std::string scope = Resolve(auth.scope, variables);
    const std::string stored = Resolve(auth.refreshToken, variables);
    // The prefix keeps renewed tokens apart from client-credentials entries in the same cache. The
    // key holds the refresh token as configured, not the latest one, because that is what later
    // requests still carry and look up by.
    const std::string key = "renewed|" + tokenUrl + "|" + clientId + "|" + stored;
    // Held from the lookup through the fetch to the store. Of two parallel requests with the same
    // stored token, the second waits and then finds the first one's result; without the lock both
    // would spend the same refresh token, which a server that rotates them may accept only once.
    std::lock_guard renewing(cache.renewal());
    std::string refresh = stored;
    // The minimum margin asks for the entry even when it has expired, because its refresh token is
    // still needed then.
    if (const auto kept = cache.findToken(key, std::chrono::seconds::min())) {
        if (!kept->expiresAt || now < *kept->expiresAt - kRenewalMargin) return kept->accessToken;
        // If the configured R1 was renewed and the server answered with R2, the entry under R1's
        // key holds R2, and the next renewal sends R2.
        if (!kept->refreshToken.empty()) refresh = kept->refreshToken;
    }
    QueryPairs form{{"grant_type", "refresh_token"}, {"refresh_token", refresh}};
    const auto authorization = placeClient(form, auth, clientId, clientSecret);
    if (!scope.empty()) form.emplace_back("scope", scope);
    const auto fetched = fetchToken(tokenUrl, encodeQuery(form), authorization);
    if (!fetched) return std::unexpected(fetched.error());
    // A server that hands out no new refresh token takes the old one again.
    cache.storeToken(key, fetched->token, fetched->refreshToken.empty() ? refresh : fetched->refreshToken,
                     fetched->expiresIn);
    return fetched->token;
}

std::string grantPhrase(const std::string& grant) {
    return "the OAuth 2.0 " + common::oauth2GrantLabel(grant) + " grant";
}

// Empty text, invalid JSON and JSON that is not an object all give an empty object, so JWT callers
// can add members without checking.
nlohmann::json objectOrEmpty(const std::string& text) {
    if (text.empty()) return nlohmann::json::object();
    auto parsed = common::parseJson<nlohmann::json>(text, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

TokenCache::TokenCache(WallClock clock) : clock_(std::move(clock)) {}

// findToken and storeToken call this while holding mu_, so an injected clock must not call back
// into the cache.
std::chrono::system_clock::time_point TokenCache::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

// With a zero margin a token counts as valid right up to its expiry; callers that need time in
// hand use findToken.
std::optional<std::string> TokenCache::find(const std::string& key) const {
    const auto token = findToken(key, std::chrono::seconds::zero());
    return token ? std::optional(token->accessToken) : std::nullopt;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread
// replaces the entry. Expired entries are hidden, not removed.
std::optional<TokenCache::Token> TokenCache::findToken(const std::string& key, std::chrono::seconds margin) const {
    std::lock_guard lock(mu_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // seconds::min() is a marker for "ignore expiry" and has to be tested first, as subtracting it
    // from a time point would overflow. An entry without expiresAt passes with any margin.
    if (margin != std::chrono::seconds::min() && it->second.expiresAt && now() >= *it->second.expiresAt - margin)
        return std::nullopt;
    return it->second;
}

// Stores an empty refresh token, which also drops one kept earlier under the same key.
void TokenCache::store(const std::string& key, const std::string& token,
                       std::optional<std::chrono::seconds> expiresIn) {
    storeToken(key, token, {}, expiresIn);
}

void TokenCache::storeToken(const std::string& key, std::string accessToken, std::string refreshToken,
                            std::optional<std::chrono::seconds> expiresIn) {
    std::lock_guard lock(mu_);
    Token t{std::move(accessToken), std::move(refreshToken), std::nullopt};
    // The lifetime is counted from the moment of storing, by the cache's clock. Without one
    // expiresAt stays unset and the token is kept for as long as the cache lives.
    if (expiresIn) t.expiresAt = now() + *expiresIn;
    entries_[key] = std::move(t);
}

// A function-local static is built once, on first use, even when several threads arrive together.
TokenCache& TokenCache::shared() {
    static TokenCache cache;
    return cache;
}

// An empty refusal means the request may go. That includes a request with no auth and one whose
// type matches no branch, both of which are left unchanged.
AuthRefusal ApplyAuth(OutgoingRequest& request, const std::optional<config::AuthConfig>& auth,
                      const templating::Variables& variables, const AuthEnvironment& env) {
    if (!auth) return {};
    const std::string& type = auth->type;
    if (type == "basic") {
        const std::string user = Resolve(auth->username, variables);
        const std::string pass = Resolve(auth->password, variables);
        // User "a" with password "b" gives "a:b" and so the header "Basic YTpi".
        request.headers.set("Authorization", "Basic " + common::base64Encode(user + ":" + pass));
    } else if (type == "bearer") {
        setBearer(request, Resolve(auth->token, variables));
    } else if (type == "apikey") {
        applyApiKey(request, *auth, variables);
    } else if (type == "oauth2") {
        return applyOAuth2Auth(request, *auth, variables, env);
    } else if (type == "jwt") {
        applyJWTAuth(request, *auth, variables, env);
    } else if (type == "aws_v4") {
        applyAWSV4Auth(request, *auth, variables, env);
    } else if (type == "digest") {
        // Digest needs the server's challenge before an answer can be computed, so only the
        // resolved credentials are left on the request here.
        request.digest = DigestCredentials{Resolve(auth->username, variables), Resolve(auth->password, variables)};
    }
    return {};
}

// Tries the stored token first, then renewal, then a new client-credentials token, and refuses
// only when nothing usable is left. With an expiry of 12:00:00, a request at 11:59:20 sends the
// stored token as it is; one at 11:59:40 renews it, but still sends the old one if that fails;
// from 12:00:00 on a failed renewal refuses the request.
AuthRefusal applyOAuth2Auth(OutgoingRequest& request, const config::AuthConfig& auth,
                            const templating::Variables& variables, const AuthEnvironment& env) {
    TokenCache& cache = cacheOf(env);
    const std::string grant = grantOf(auth);
    const auto now = nowOf(env);
    const auto bearer = [&](const std::string& token) -> AuthRefusal {
        setBearer(request, token);
        return {};
    };
    if (!auth.token.empty()) {
        const std::string token = Resolve(auth.token, variables);
        const std::string expiryText = Resolve(auth.tokenExpiresAt, variables);
        const auto expiry = tokenExpiryTime(expiryText);
        // An expiry that is empty or cannot be read counts as unknown, and the token is sent for
        // the server to judge.
        if (!expiry || now < *expiry - kRenewalMargin) return bearer(token);
        // It expires within 30 seconds, or has: renewed before the request goes.
        std::string why = "it has no refresh token";
        if (!auth.refreshToken.empty()) {
            const auto renewed = renewedToken(auth, variables, cache, now);
            if (renewed) return bearer(*renewed);
            why = "renewing it failed: " + renewed.error();
        } else if (grant == "client_credentials" && !auth.clientId.empty() && !auth.clientSecret.empty()) {
            // Reached only without a stored refresh token; when there is one and renewing fails,
            // no client-credentials request follows.
            const auto fresh = clientCredentialsToken(auth, variables, cache);
            if (fresh) return bearer(*fresh);
            why = "requesting a new one failed: " + fresh.error();
        }
        // Still valid for a few seconds: the server decides.
        if (now < *expiry) return bearer(token);
        return "The access token of " + grantPhrase(grant) + " expired at " + expiryText +
               " and the run cannot renew it: " + why +
               ". Get a new access token in the request's Auth tab and export again, or pass a valid one with --var.";
    }
    if (grant == "client_credentials") {
        const auto fresh = clientCredentialsToken(auth, variables, cache);
        if (fresh) return bearer(*fresh);
        return "The run could not get a token for " + grantPhrase(grant) + ": " + fresh.error() + ".";
    }
    return "The request has no access token for " + grantPhrase(grant) +
           ", and a run requests tokens itself only for the Client Credentials grant (and renews a token "
           "that has a refresh token). Get an access token in the request's Auth tab and export again, or "
           "pass one with --var.";
}

// Gives nothing for text that departs from the format anywhere, trailing characters included,
// instead of reading part of it.
std::optional<std::chrono::system_clock::time_point> tokenExpiryTime(std::string_view text) {
    // "YYYY-MM-DDTHH:MM:SS", then an optional fraction and an optional zone.
    const auto digits = [&](std::size_t at, std::size_t count, int& out) {
        // The bounds test lets callers ask for digits past the end. The zone parsing relies on it:
        // "+02" without minutes fails here instead of reading outside the text.
        if (at + count > text.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    std::tm tm{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The length test has to come before the single characters are indexed; digits checks its own
    // range, text[4] does not.
    if (!digits(0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(11, 2, hour) ||
        text[13] != ':' || !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    // Second 60 is let through for leap seconds; the conversion below carries it into the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::size_t at = 19;
    std::chrono::milliseconds fraction{0};
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        int scale = 100, ms = 0;
        const std::size_t first = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            // Keeps milliseconds and drops the rest: ".1234" adds 100, 20 and 3, then scale has
            // reached 0 and the 4 adds nothing. ".5" gives 500.
            ms += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (at == first) return std::nullopt;
        fraction = std::chrono::milliseconds(ms);
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::time_t seconds = 0;
    if (at == text.size()) {
        // Without a zone the text is taken as local time, and -1 lets mktime work out whether
        // daylight saving applies.
        tm.tm_isdst = -1;
        seconds = std::mktime(&tm);
    } else if ((text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
        seconds = timegm(&tm);
    } else if (text[at] == '+' || text[at] == '-') {
        int zoneHours = 0, zoneMinutes = 0;
        // Accepts both "+02:00" and "+0200": with the colon the minutes start four places after
        // the sign, otherwise three.
        const std::size_t minutesAt = at + 3 < text.size() && text[at + 3] == ':' ? at + 4 : at + 3;
        if (!digits(at + 1, 2, zoneHours) || !digits(minutesAt, 2, zoneMinutes) || minutesAt + 2 != text.size())
            return std::nullopt;
        // A zone ahead of UTC has to be subtracted: 12:00:00+02:00 gives an offset of 7200 and so
        // 10:00:00 UTC. For "-05:30" the offset is -19800, and subtracting it moves the time
        // later.
        const int offset = (zoneHours * 3600 + zoneMinutes * 60) * (text[at] == '-' ? -1 : 1);
        seconds = timegm(&tm) - offset;
    } else {
        return std::nullopt;
    }
    // -1 is how mktime and timegm report failure, so the one second before the epoch is given up
    // with it.
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds) + fraction;
}

// Builds a new HMAC-signed token for each request instead of caching one, so iat follows the clock
// unless the payload sets its own.
void applyJWTAuth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                  const AuthEnvironment& env) {
    const std::string secret = Resolve(auth.secret, variables);
    nlohmann::json claims = objectOrEmpty(Resolve(auth.payload, variables));
    if (!claims.contains("iat"))
        claims["iat"] = std::chrono::duration_cast<std::chrono::seconds>(nowOf(env).time_since_epoch()).count();

    // The name is matched without regard to case. Anything but HS384 and HS512 keeps the HS256
    // defaults, and the header then says HS256.
    const std::string algorithm = common::asciiUpper(auth.algorithm.empty() ? "HS256" : auth.algorithm);
    common::Digest digest = common::Digest::sha256;
    std::string alg = "HS256";
    if (algorithm == "HS384") digest = common::Digest::sha384, alg = "HS384";
    if (algorithm == "HS512") digest = common::Digest::sha512, alg = "HS512";

    nlohmann::json header = {{"typ", "JWT"}};
    const nlohmann::json extraHeaders = objectOrEmpty(Resolve(auth.headers, variables));
    // Configured headers may replace typ or add members such as kid. They are held in a named
    // variable because items() only refers to the object, and a temporary could be gone before the
    // loop runs.
    for (const auto& [name, value] : extraHeaders.items()) header[name] = value;
    // The header always names the algorithm the token is signed with: a header
    // text cannot relabel a signed token as "none" or as another algorithm.
    header["alg"] = alg;

    // dump() throws on strings that are not valid UTF-8, which resolved variables can bring in.
    // The header is set as the last step, so a failure before it leaves nothing half done on the
    // request.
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
    // The session token is not tested because only temporary credentials have one. Without any of
    // the other four the request goes unsigned, and no refusal is returned.
    if (c.accessKey.empty() || c.secretKey.empty() || c.region.empty() || c.service.empty()) return;
    // An AWS signature covers the method, URL, body and signed headers, so these must be final by
    // now; a later change to them makes the server reject the request.
    awsV4Sign(request, c, nowOf(env));
}

}  // namespace tolvo::cli::http
