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

// OAuth 2 client-credentials tokens by token URL and client id. A token is
// kept until its "expires_in" runs out (without one it is kept for the process).
class TokenCache {
public:
    explicit TokenCache(WallClock clock = {});

    std::optional<std::string> find(const std::string& key) const;
    void store(const std::string& key, const std::string& token, std::optional<std::chrono::seconds> expiresIn);

    // The one cache of the process.
    static TokenCache& shared();

private:
    std::chrono::system_clock::time_point now() const;

    struct Entry {
        std::string token;
        std::optional<std::chrono::system_clock::time_point> expiresAt;
    };
    WallClock clock_;
    mutable std::mutex mu_;
    std::map<std::string, Entry> entries_;
};

struct AuthEnvironment {
    TokenCache* tokens = nullptr;  // nullptr: TokenCache::shared()
    WallClock now;                 // empty: the system clock (JWT "iat", AWS signing time)
};

// Adds the request's authentication. Nothing here fails: a scheme that cannot
// be completed leaves the request without authentication.
void ApplyAuth(OutgoingRequest& request, const std::optional<config::AuthConfig>& auth,
               const templating::Variables& variables, const AuthEnvironment& env = {});

void applyOAuth2Auth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                     const AuthEnvironment& env);
void applyJWTAuth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                  const AuthEnvironment& env);
void applyAWSV4Auth(OutgoingRequest& request, const config::AuthConfig& auth, const templating::Variables& variables,
                    const AuthEnvironment& env);

}  // namespace tolvo::cli::http
