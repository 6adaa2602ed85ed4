#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/auth/oauth_callback_result.h"

#include "network/oauth2_token_service.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tolvo {

enum class OAuth2GrantType { clientCredentials, authorizationCode, pkce, password };
std::string_view oauth2GrantText(OAuth2GrantType type);   // "client_credentials", ...
std::string_view oauth2GrantLabel(OAuth2GrantType type);  // "Client Credentials", ...
OAuth2GrantType oauth2GrantTypeFromString(std::string_view text);
std::string oauth2GrantTypeToString(OAuth2GrantType type);  // "OAuth2GrantType.pkce"

struct PKCEPair {
    std::string codeVerifier;
    std::string codeChallenge;
    std::string method = "S256";
    static PKCEPair generate();
    static std::string generateCodeChallenge(const std::string& verifier);
};

struct OAuth2CallbackServerException : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct OAuth2CallbackTimeoutException : std::runtime_error {
    OAuth2CallbackTimeoutException() : std::runtime_error("Authorization timed out after 120 seconds") {}
};
struct OAuth2CallbackCancelledException : std::runtime_error {
    OAuth2CallbackCancelledException() : std::runtime_error("Authorization was cancelled") {}
};
struct OAuth2AuthorizationException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A one-shot listener on 127.0.0.1 that receives the browser's redirect with the authorization
// code and answers it with a small result page.
class OAuth2CallbackServer {
public:
    OAuth2CallbackServer();
    ~OAuth2CallbackServer();

    static std::optional<int> extractPort(const std::string& redirectUri);
    // Binds the port (0: any free port) and returns the port bound. Throws
    // OAuth2CallbackCancelledException when the server was stopped before.
    int start(int port);
    // Sets the state the callback must carry. A callback that arrives after this and before the
    // wait begins is kept for the wait.
    void expectState(const std::string& state);
    // Blocks until a usable callback arrives; throws on time-out or when stopped.
    OAuthCallbackResult waitForCallback(const std::string& expectedState, std::chrono::milliseconds timeout);
    // Closes the listener for good; a wait under way, or one to come, ends as cancelled.
    void stop();

private:
    void shutDown();
    void handleRequest(const httplib::Request& req, httplib::Response& res);
    void completeWith(OAuthCallbackResult result);

    std::mutex lifecycle_;  // start and stop come from different threads
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable changed_;
    std::optional<std::string> expectedState_;
    std::optional<OAuthCallbackResult> result_;
    bool stopped_ = false;
    bool cancelled_ = false;
};

// Runs the authorization-code grant (with or without PKCE) in the user's browser.
class OAuth2AuthorizationService {
public:
    using BrowserOpener = std::function<bool(const std::string& url)>;

    OAuth2AuthorizationService(std::shared_ptr<OAuth2TokenService> tokens, BrowserOpener openBrowser,
                               std::function<void()> bringAppToForeground = {},
                               std::chrono::milliseconds callbackTimeout = std::chrono::seconds(120));

    OAuth2TokenResponse authorizeWithAuthorizationCode(
        const std::string& authorizationUrl, const std::string& clientId, const std::string& clientSecret,
        const std::string& redirectUri, const std::optional<std::string>& scope, const std::string& tokenUrl,
        common::OAuth2ClientAuthentication clientAuthentication = common::OAuth2ClientAuthentication::body);
    OAuth2TokenResponse authorizeWithPKCE(const std::string& authorizationUrl, const std::string& clientId,
                                          const std::string& redirectUri, const std::optional<std::string>& scope,
                                          const std::string& tokenUrl);
    void cancel();

    static std::string generateState();
    static std::string buildEffectiveRedirectUri(const std::string& redirectUri, int port);

private:
    OAuth2TokenResponse authorize(const std::string& authorizationUrl, const std::string& clientId,
                                  const std::optional<std::string>& clientSecret, const std::string& redirectUri,
                                  const std::optional<std::string>& scope, const std::string& tokenUrl, bool pkce,
                                  common::OAuth2ClientAuthentication clientAuthentication);
    std::shared_ptr<OAuth2CallbackServer> currentServer();
    void forget(const std::shared_ptr<OAuth2CallbackServer>& server);
    void foreground() const;

    std::shared_ptr<OAuth2TokenService> tokens_;
    BrowserOpener openBrowser_;
    std::function<void()> bringAppToForeground_;
    std::chrono::milliseconds callbackTimeout_;
    std::mutex mu_;
    std::shared_ptr<OAuth2CallbackServer> server_;
};

}  // namespace tolvo
