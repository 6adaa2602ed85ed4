/*
 * Talks to OAuth 2 token endpoints and renews access tokens that are about to expire. The exchange
 * and refresh methods each build a form, executeTokenRequest posts it, and parseResponse turns the
 * answer into a response object; failures are reported in that object as an error code and
 * description. OAuth2AutoRefresher sits on top: it checks a request's stored expiry, calls
 * refreshToken when needed and returns a copy of the request with the new tokens. Sends that need
 * the same renewal at once share a single call through a process-wide table guarded by its own
 * mutex.
 */
#include "network/oauth2_token_service.h"

#include <cmath>
#include <ctime>
#include <future>
#include <map>
#include <mutex>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "core/auth/signing_input.h"
#include "model/date_time.h"
#include "network/curl_transport.h"
#include "network/request_building.h"

namespace tolvo {
namespace {

constexpr const char* kExampleTokenUrl = "https://auth.example.com/oauth/token";

// A missing key and a JSON null both give nullopt. Values that are not strings are returned as
// their JSON text, so the number 42 becomes "42" and an error sent as an object is still readable.
std::optional<std::string> text(const Json& object, const char* key) {
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    const Json& v = object.at(key);
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// Decoded fields of a token answer, or nothing when it cannot be read.
std::optional<Json> answerFields(const std::string& body) {
    if (body.empty()) return std::nullopt;
    const auto json = common::parseJson<Json>(body, false);
    // Valid JSON that is not an object, such as a list, ends here; only text that is not JSON at
    // all is tried as form data.
    if (!json.is_discarded()) return json.is_object() ? std::optional(json) : std::nullopt;
    Json fields = Json::object();
    // Some servers answer form-encoded despite the Accept header. access_token=abc&expires_in=3600
    // gives two string fields, which is one reason parseExpiresIn accepts strings. Of a repeated
    // name the last value stays.
    for (const auto& [name, value] : decodeQueryPairs(body)) fields[name] = value;
    // Almost any text, an HTML error page included, can be split into pairs, so only the presence
    // of access_token marks it as a token answer.
    if (!fields.contains("access_token")) return std::nullopt;
    return fields;
}

// The auth model keeps unset fields as empty strings, while refreshToken takes optionals.
std::optional<std::string> absentWhenEmpty(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional(s);
}

// Renewals now under way, by refreshKey. mu guards the map and the waiting counts; the
// shared_future is copied out under the lock and waited on after it is released.
struct PendingRefreshes {
    struct Running {
        std::shared_future<OAuth2TokenResponse> result;
        int waiting = 0;  // sends that joined it
    };
    std::mutex mu;
    std::map<std::string, Running> running;
};

std::string refreshKey(const std::string& tokenUrl, const std::string& clientId) {
    return tokenUrl + ":" + clientId;
}

// The Basic "Authorization" value when the client authenticates by header and has a secret.
std::optional<std::string> basicClientAuthorization(const std::string& clientId, const std::string& secret,
                                                    common::OAuth2ClientAuthentication placement) {
    // nullopt tells the caller to identify the client in the form instead. A client without a
    // secret always gets that, even when the header was chosen.
    if (secret.empty() || placement != common::OAuth2ClientAuthentication::basicHeader) return std::nullopt;
    return common::oauth2BasicClientAuthorization(clientId, secret);
}

PendingRefreshes& pendingRefreshes() {
    // A function-local static is initialised once even with several threads, and it makes the
    // table common to all OAuth2AutoRefresher objects in the process.
    static PendingRefreshes pending;
    return pending;
}

}  // namespace

OAuth2TokenResponse OAuth2TokenResponse::failure(std::string code, std::string description) {
    OAuth2TokenResponse r;
    r.error = std::move(code);
    r.errorDescription = std::move(description);
    return r;
}

// Leaves the token values out and says only whether a refresh token is present.
std::string OAuth2TokenResponse::toString() const {
    if (!success)
        return "OAuth2TokenResponse(error: " + error.value_or("null") +
               ", description: " + errorDescription.value_or("null") + ")";
    return "OAuth2TokenResponse(success, tokenType: " + tokenType.value_or("null") +
           ", expiresIn: " + (expiresIn ? std::to_string(*expiresIn) : "null") +
           ", hasRefreshToken: " + (refreshToken ? "true" : "false") + ")";
}

// Writes local time with milliseconds and no zone suffix, so the text has to be read back as local
// time.
std::string isoLocalDateTime(Clock::TimePoint time) {
    const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(time);
    // What remains after cutting to whole seconds: 5.042 s past the minute is printed as 05.042.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time - seconds).count();
    const std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    // localtime_r fills the caller's struct, whereas localtime shares one buffer between threads.
    // tm_year counts from 1900 and tm_mon from 0, hence the additions below.
    localtime_r(&t, &local);
    char buffer[96];  // room for any int in each field
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return buffer;
}

OAuth2TokenService::OAuth2TokenService(std::shared_ptr<HttpClient> client, const Clock& clock, AppLogger logger)
    : client_(client ? std::move(client) : std::make_shared<HttpClient>(std::make_shared<CurlTransport>())),
      clock_(clock),
      logger_(std::move(logger)) {}

OAuth2TokenResponse OAuth2TokenService::refreshToken(const std::string& clientId,
                                                     const std::optional<std::string>& clientSecret,
                                                     const std::string& refreshToken,
                                                     const std::optional<std::string>& scope,
                                                     const std::string& tokenUrl,
                                                     common::OAuth2ClientAuthentication clientAuthentication) const {
    Form form{{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
    const std::string secret = clientSecret.value_or("");
    const auto authorization = basicClientAuthorization(clientId, secret, clientAuthentication);
    // The client is identified in one place only, header or form, as the OAuth 2 standard forbids
    // using two methods in one request. Without a secret, client_id alone is sent.
    if (!authorization) {
        form.emplace_back("client_id", clientId);
        if (!secret.empty()) form.emplace_back("client_secret", secret);
    }
    if (scope && !scope->empty()) form.emplace_back("scope", *scope);
    return executeTokenRequest(tokenUrl, form, authorization);
}

OAuth2TokenResponse OAuth2TokenService::exchangeAuthorizationCode(
    const std::string& clientId, const std::string& clientSecret, const std::string& code,
    const std::string& redirectUri, const std::optional<std::string>& scope, const std::string& tokenUrl,
    common::OAuth2ClientAuthentication clientAuthentication) const {
    Form form{{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirectUri}};
    const auto authorization = basicClientAuthorization(clientId, clientSecret, clientAuthentication);
    if (!authorization) {
        form.emplace_back("client_id", clientId);
        // Unlike refreshToken, this sends client_secret even when it is empty.
        form.emplace_back("client_secret", clientSecret);
    }
    if (scope && !scope->empty()) form.emplace_back("scope", *scope);
    return executeTokenRequest(tokenUrl, form, authorization);
}

OAuth2TokenResponse OAuth2TokenService::exchangePKCECode(const std::string& clientId, const std::string& code,
                                                         const std::string& codeVerifier,
                                                         const std::string& redirectUri,
                                                         const std::optional<std::string>& scope,
                                                         const std::string& tokenUrl) const {
    // There is no secret here: the server hashes code_verifier and compares it with the challenge
    // from the authorization step, which ties the exchange to the client that began it.
    Form form{{"grant_type", "authorization_code"},
              {"code", code},
              {"redirect_uri", redirectUri},
              {"client_id", clientId},
              {"code_verifier", codeVerifier}};
    if (scope && !scope->empty()) form.emplace_back("scope", *scope);
    return executeTokenRequest(tokenUrl, form);
}

// Checks the URL, posts the form and maps each outcome to a response object. Standard exceptions
// thrown while sending or parsing become "unexpected_error", so callers look at success and need
// no handler for them.
OAuth2TokenResponse OAuth2TokenService::executeTokenRequest(const std::string& tokenUrl, const Form& form,
                                                            const std::optional<std::string>& authorization) const {
    if (tokenUrl.empty()) return OAuth2TokenResponse::failure("invalid_request", "Token URL is required");
    const auto schemeEnd = tokenUrl.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "" : common::asciiLower(tokenUrl.substr(0, schemeEnd));
    const auto parsed = parseRequestUrl(tokenUrl);
    if ((scheme != "http" && scheme != "https") || !parsed || tokenUrl.size() <= schemeEnd + 3)
        return OAuth2TokenResponse::failure(
            "invalid_request",
            std::string("Invalid Token URL. Must start with https:// or http:// (e.g., ") + kExampleTokenUrl + ").");
    if (scheme == "http")
        logger_.warning("Token URL uses plain http; credentials travel unencrypted",
                        {.function = "_executeTokenRequest"});
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = tokenUrl;
        request.body = formEncode(form);
        request.headers.set("Content-Type", "application/x-www-form-urlencoded");
        request.headers.set("Accept", "application/json");
        if (authorization) request.headers.set("Authorization", *authorization);
        // Every status counts as delivered, because a refusal such as 400 carries its error and
        // error_description in the body, which parseResponse reads.
        request.validateStatus = [](std::optional<int>) { return true; };
        // The form holds credentials, so they are not sent on to wherever a redirect points. A 3xx
        // answer reaches parseResponse and is reported as a failure.
        request.followRedirects = false;
        TransferOptions options;
        options.connectTimeout = connectTimeout;
        options.receiveTimeout = receiveTimeout;
        // Sending has no limit of its own and shares the one for receiving.
        options.sendTimeout = receiveTimeout;
        HttpTransferScope scope(std::move(options));
        const HttpResult outcome = client_->send(std::move(request));
        if (!outcome) {
            using K = HttpError::Kind;
            // These cases share the code "network_error" and differ only in the text shown to the
            // user; a kind not listed keeps the transport's own message if it has one.
            const auto& e = outcome.error();
            if (e.kind == K::connectionTimeout)
                return OAuth2TokenResponse::failure("network_error",
                                                    "Connection timed out. Check the Token URL and try again.");
            if (e.kind == K::receiveTimeout)
                return OAuth2TokenResponse::failure("network_error",
                                                    "Token server did not respond in time. Please try again.");
            if (e.kind == K::connectionError || e.kind == K::transport)
                return OAuth2TokenResponse::failure(
                    "network_error",
                    "Could not connect to token server. Check the Token URL and your network connection.");
            return OAuth2TokenResponse::failure("network_error",
                                                e.message.empty() ? "Could not reach the token server." : e.message);
        }
        // The clock is read after the answer has arrived, so the lifetime counts from receipt, not
        // from when the request was sent.
        return parseResponse(outcome->statusCode, outcome->body, clock_.now());
    } catch (const std::exception& e) {
        return OAuth2TokenResponse::failure("unexpected_error", std::string("Token request failed: ") + e.what());
    }
}

// Accepts what servers really send for a lifetime: 3600, 3599.9 (cut to 3599) and "3600". Null,
// booleans and other types give nullopt, which means the expiry is unknown.
std::optional<std::int64_t> OAuth2TokenService::parseExpiresIn(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        if (s.empty()) return std::nullopt;
        std::size_t used = 0;
        try {
            const long long n = std::stoll(s, &used, 10);
            // The whole string must be a number: for "3600s" stoll uses 4 of 5 characters, so it
            // is rejected. Text without digits or out of range makes stoll throw, and that also
            // ends as nullopt.
            if (used == s.size()) return n;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

OAuth2TokenResponse OAuth2TokenService::parseResponse(int status, const std::string& body, Clock::TimePoint now) {
    const auto fields = answerFields(body);
    // Comes before the status check, so a 502 with an HTML page is a "decode_error" that names
    // status 502. An empty JSON object is treated the same way.
    if (!fields || fields->empty())
        return OAuth2TokenResponse::failure("decode_error",
                                            "Could not parse token response (status " + std::to_string(status) + ")");
    // A non-2xx answer is a failure even if it holds an access_token. The server's own code and
    // description are preferred to the generic ones.
    if (status < 200 || status > 299)
        return OAuth2TokenResponse::failure(
            text(*fields, "error").value_or("server_error"),
            text(*fields, "error_description").value_or("Token request failed with status " + std::to_string(status)));
    const auto access = text(*fields, "access_token");
    if (!access || access->empty())
        return OAuth2TokenResponse::failure("decode_error", "Response missing access_token");
    OAuth2TokenResponse r;
    r.success = true;
    r.accessToken = access;
    if (fields->contains("expires_in")) r.expiresIn = parseExpiresIn(fields->at("expires_in"));
    // With 3600 received at 12:00:00 this gives 13:00:00. When expires_in is missing or
    // unreadable, both fields stay empty and the token counts as having no known expiry.
    if (r.expiresIn) r.expiresAt = now + std::chrono::seconds(*r.expiresIn);
    r.refreshToken = text(*fields, "refresh_token");
    r.tokenType = text(*fields, "token_type").value_or("Bearer");
    return r;
}

OAuth2AutoRefresher::OAuth2AutoRefresher(std::shared_ptr<OAuth2TokenService> service, const Clock& clock,
                                         RefreshedSink onRefreshed)
    : service_(std::move(service)), clock_(clock), onRefreshed_(std::move(onRefreshed)) {}

// Counts the sends that joined a running renewal, not the one performing it, so 0 means either
// that none is running or that nobody has joined it.
int OAuth2AutoRefresher::sendsWaitingForRefresh(const std::string& tokenUrl, const std::string& clientId) {
    auto& pending = pendingRefreshes();
    std::lock_guard lock(pending.mu);
    const auto it = pending.running.find(refreshKey(tokenUrl, clientId));
    return it == pending.running.end() ? 0 : it->second.waiting;
}

namespace {

// The start of a sentence that refreshIfNeeded completes with the reason and notSentAdvice, which
// brings its own leading space.
std::string expiredText(const Auth& a) {
    return "The OAuth 2.0 access token expired at " + a.oauth2TokenExpiresAt;
}

std::string notSentAdvice() {
    return " Get a new access token in the Auth tab (of the request, or of the folder or collection it inherits "
           "its auth from). The request was not sent.";
}

}  // namespace

// Returns the request unchanged, a copy with renewed tokens, or an error text. An error is
// returned only once the token has really expired; a renewal that fails in the last 30 seconds
// before that lets the request go out with its old token.
std::expected<RequestData, std::string> OAuth2AutoRefresher::refreshIfNeeded(const RequestData& request) {
    const Auth& a = request.auth;
    if (a.type != AuthType::oauth2 || a.oauth2AccessToken.empty() || a.oauth2TokenExpiresAt.empty()) return request;
    const auto expiresAt = parseIsoTimestamp(a.oauth2TokenExpiresAt);
    const auto now = clock_.now();
    // For an expiry of 12:00:00, a send at 11:59:29 goes out as it is and one at 11:59:30 triggers
    // a renewal. An expiry that cannot be parsed counts as unknown, and the request is left alone.
    if (!expiresAt || now < *expiresAt - std::chrono::seconds(30)) return request;
    // Still valid for a few more seconds: sent as it is when it cannot be renewed.
    const bool expired = now >= *expiresAt;
    if (a.oauth2RefreshToken.empty() || a.oauth2TokenURL.empty()) {
        if (!expired) return request;
        return std::unexpected(expiredText(a) +
                               (a.oauth2RefreshToken.empty() ? ", and there is no refresh token to renew it with."
                                                             : ", and there is no Token URL to renew it at.") +
                               notSentAdvice());
    }
    const std::string key = refreshKey(a.oauth2TokenURL, a.oauth2ClientId);
    auto& pending = pendingRefreshes();
    std::shared_future<OAuth2TokenResponse> result;
    std::optional<std::promise<OAuth2TokenResponse>> mine;
    {
        // Looking up and registering happen under one lock, so two sends cannot both find the key
        // missing and both start a renewal. The network call comes after the lock is released and
        // does not hold up renewals for other keys.
        std::lock_guard lock(pending.mu);
        if (const auto it = pending.running.find(key); it != pending.running.end()) {
            result = it->second.result;
            ++it->second.waiting;
        } else {
            // An engaged promise marks this send as the one that does the renewal; the others only
            // hold the future.
            mine.emplace();
            result = mine->get_future().share();
            pending.running.emplace(key, PendingRefreshes::Running{result});
        }
    }
    if (mine) {
        try {
            mine->set_value(
                service_->refreshToken(a.oauth2ClientId, absentWhenEmpty(a.oauth2ClientSecret), a.oauth2RefreshToken,
                                       absentWhenEmpty(a.oauth2Scope), a.oauth2TokenURL,
                                       common::oauth2ClientAuthenticationFrom(a.oauth2ClientAuthentication)));
        } catch (...) {
            // The promise has to be filled on this path too, or the sends that joined would get a
            // broken-promise exception instead of a failure they can report.
            mine->set_value(OAuth2TokenResponse::failure("unexpected_error", "Token refresh failed"));
        }
    }
    // Ready at once for the send that did the renewal; the ones that joined block here until it is
    // done.
    const OAuth2TokenResponse response = result.get();
    {
        std::lock_guard lock(pending.mu);
        pending.running.erase(key);
    }
    if (!response.success || !response.accessToken) {
        if (!expired) return request;
        const std::string why =
            response.errorDescription.value_or("") + (response.error ? " (" + *response.error + ")" : std::string());
        return std::unexpected(expiredText(a) + ", and renewing it at " + a.oauth2TokenURL + " failed: " + why + "." +
                               notSentAdvice());
    }
    Auth refreshed = a;
    refreshed.oauth2AccessToken = *response.accessToken;
    // A server may leave out refresh_token when the old one stays valid, so the old one is kept.
    refreshed.oauth2RefreshToken = response.refreshToken.value_or(a.oauth2RefreshToken);
    // Without a known lifetime the expiry is cleared, not left at the old time. Later calls then
    // return at the first check, whereas the old expiry would cause a renewal on each send.
    refreshed.oauth2TokenExpiresAt = response.expiresAt ? isoLocalDateTime(*response.expiresAt) : "";
    // Only the send that asked for the renewal stores it; the others that joined it carry it.
    if (onRefreshed_ && mine) {
        // Storing the tokens is secondary to sending: if the sink throws a standard exception,
        // this request still goes out with the new token.
        try {
            onRefreshed_(request, refreshed);
        } catch (const std::exception&) {
        }
    }
    return request.copyWith({.auth = refreshed});
}

}  // namespace tolvo
