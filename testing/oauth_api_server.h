#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// A user's own API with short-lived OAuth 2 tokens, on loopback: "/token" issues tokens for the
// password, client-credentials and refresh-token grants (a refresh token is taken once and
// replaced by a new one, as servers that rotate them do), and every other path answers 200 with
// {"path", "token"} to a bearer token it issued that has not expired, 401 otherwise. Every token
// request and the bearer of every API request are recorded.
class OAuthApiServer : public LoopbackServer {
public:
    OAuthApiServer();

    std::string tokenUrl() const { return baseUrl() + "/token"; }

    struct Issued {
        std::string accessToken;
        std::string refreshToken;
    };
    // A token it issued that has run out since, and the refresh token that renews it.
    Issued issueExpired();
    // From now on a refresh is answered 400 "invalid_grant".
    void refuseRefreshes() { refuseRefreshes_ = true; }
    // The lifetime of the tokens it issues from now on ("expires_in").
    void setLifetime(std::chrono::seconds lifetime);

    struct TokenRequest {
        std::string form;
        std::string authorization;  // "" without the header
    };
    std::vector<TokenRequest> tokenRequests() const;
    // The bearer token of each API request, "" for one without.
    std::vector<std::string> apiBearers() const;

private:
    Issued issue(std::chrono::system_clock::time_point expiresAt);

    mutable std::mutex mu_;
    int issued_ = 0;
    std::chrono::seconds lifetime_{300};
    bool refuseRefreshes_ = false;
    std::map<std::string, std::chrono::system_clock::time_point> accessTokens_;  // token -> expiry
    std::map<std::string, bool> refreshTokens_;                                  // token -> still unused
    std::vector<TokenRequest> tokenRequests_;
    std::vector<std::string> apiBearers_;
};

}  // namespace tolvo::testkit
