#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// An OAuth 2 provider on loopback for the browser flow: "/authorize" sends the browser back to
// the client's redirect URI with a code (or, when told, with an error or a forged state), and
// "/token" exchanges that code once for an access token, checking the redirect URI and, for
// PKCE, that the verifier matches the challenge the authorization carried.
class FakeAuthorizationServer : public LoopbackServer {
public:
    FakeAuthorizationServer();

    std::string authorizeUrl() const { return baseUrl() + "/authorize"; }
    std::string tokenUrl() const { return baseUrl() + "/token"; }

    // The next authorizations are refused with these parameters ("access_denied", a description).
    void deny(std::string error, std::optional<std::string> description);
    // The next authorizations come back with a state other than the one sent.
    void forgeState() { forgeState_ = true; }

    // The query of the last authorization request, and the form of the last token request.
    std::string lastAuthorizeQuery() const;
    std::string lastTokenForm() const;
    // The "Authorization" header of the last token request ("" when it had none).
    std::string lastTokenAuthorization() const;
    int exchanges() const { return exchanges_.load(); }

    static constexpr const char* kAccessToken = "browser-access-token";
    static constexpr const char* kRefreshToken = "browser-refresh-token";

private:
    mutable std::mutex mu_;
    std::optional<std::pair<std::string, std::optional<std::string>>> denial_;
    std::atomic<bool> forgeState_{false};
    std::string code_, challenge_, redirectUri_;
    std::string lastAuthorizeQuery_, lastTokenForm_, lastTokenAuthorization_;
    std::atomic<int> exchanges_{0};
    int issued_ = 0;
};

// What a browser sees when it opens an authorization address: the provider's redirect is followed
// to the client's callback listener, whose answer is kept.
struct BrowserVisit {
    int callbackStatus = 0;
    std::string callbackPage;
    std::string callbackUrl;
};
// Opens `url` like a browser (one redirect, followed); false when the provider could not be reached.
bool visitLikeABrowser(const std::string& url, BrowserVisit& visit);

}  // namespace tolvo::testkit
