#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/http/request_wire.h"
#include "internal/config/run_payload.h"
#include "internal/http/headers.h"
#include "internal/http/transfer.h"
#include "internal/template/template.h"

namespace tolvo::cli::http {

// What authentication may change of a request about to be sent.
struct OutgoingRequest {
    std::string method;  // upper-case
    std::string url;     // sendUrl of urlBase and query
    std::string urlBase;
    std::vector<http_wire::QueryRow> query;
    HeaderMap headers;
    std::optional<std::string> body;
    // Header names that authentication filled with a credential of its own (an API key's header).
    std::vector<std::string> credentialHeaders;
    // Digest authentication, answered by the transfer once the server has sent its challenge.
    std::optional<DigestCredentials> digest;
};

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// OAuth 2 tokens the run obtained: client-credentials tokens by token URL and client id, and
// tokens renewed with a refresh token by the refresh token they replace. A token is kept until
// its "expires_in" runs out (without one it is kept for the process).
class TokenCache {
public:
    explicit TokenCache(WallClock clock = {});

    struct Token {
        std::string accessToken;
        std::string refreshToken;  // what renews it in turn; empty when the answer had none
        std::optional<std::chrono::system_clock::time_point> expiresAt;
    };

    std::optional<std::string> find(const std::string& key) const;
    // The token of `key` while it has more than `margin` to live.
    std::optional<Token> findToken(const std::string& key, std::chrono::seconds margin) const;
    void store(const std::string& key, const std::string& token, std::optional<std::chrono::seconds> expiresIn);
    void storeToken(const std::string& key, std::string accessToken, std::string refreshToken,
                    std::optional<std::chrono::seconds> expiresIn);

    // Held while a token is renewed: requests of a parallel run that meet the same expiring token
    // wait for one renewal rather than each spending the refresh token (a server may take it once).
    std::mutex& renewal() { return renewal_; }

    // The one cache of the process.
    static TokenCache& shared();

private:
    std::chrono::system_clock::time_point now() const;

    WallClock clock_;
    mutable std::mutex mu_;
    std::mutex renewal_;
    std::map<std::string, Token> entries_;
};

struct AuthEnvironment {
    TokenCache* tokens = nullptr;  // nullptr: TokenCache::shared()
    WallClock now;                 // empty: the system clock (JWT "iat", AWS signing time)
};

// Why a request is not sent: its authentication needs a credential the run cannot have (an
// OAuth 2.0 token it cannot get). The text names the grant and what to do.
using AuthRefusal = std::optional<std::string>;

// Adds the request's authentication. A scheme that cannot be completed leaves the request
// without authentication, except an OAuth 2.0 token: a request whose token the run cannot get,
// or whose token has expired and cannot be renewed, is refused (the text says why).
AuthRefusal ApplyAuth(OutgoingRequest& request, const std::optional<config::AuthConfig>& auth,
                      const templating::Variables& variables, const AuthEnvironment& env = {});

// The stored token while it has more than 30 seconds to live; otherwise one renewed with the
// refresh token, or for the client-credentials grant a new one; a request of another grant
// without a usable token is refused.
AuthRefusal applyOAuth2Auth(OutgoingRequest& request, const config::AuthConfig& auth,
                            const templating::Variables& variables, const AuthEnvironment& env);

// The time of an OAuth 2.0 token's stored expiry: ISO 8601, local time when it names no zone
// ("2024-05-01T14:03:12.123", "2024-05-01T12:03:12Z"); none when it does not read as one.
std::optional<std::chrono::system_clock::time_point> tokenExpiryTime(std::string_view text);
void applyJWTAuth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                  const AuthEnvironment& env);
void applyAWSV4Auth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                    const AuthEnvironment& env);

}  // namespace tolvo::cli::http
