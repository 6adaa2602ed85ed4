#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "model/auth.h"
#include "network/environment_variable_resolver.h"
#include "network/http_chain.h"
#include "network/oauth2_authorization_service.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

// How an OAuth 2.0 editor reaches the outside: a fresh HTTP client per direct token request, the
// system browser, and the application window brought back after the browser flow.
struct OAuth2TokenServices {
    // None: a libcurl client with default options.
    std::function<std::shared_ptr<HttpClient>()> newClient{};
    // Opens the authorization page; called off the UI loop. None: the desktop's browser.
    OAuth2AuthorizationService::BrowserOpener openBrowser{};
    // Shows and focuses the application window; called off the UI loop. None: nothing.
    std::function<void()> bringToForeground{};
    const Clock* clock = nullptr;  // none: the system clock
    std::chrono::milliseconds callbackTimeout{std::chrono::seconds(120)};
};

// The token fields of an auth record as a fetch fills them (all empty texts when absent).
struct OAuth2ObtainedToken {
    std::string accessToken;
    std::string refreshToken;
    std::string expiresAt;  // ISO 8601 local date and time, empty when unknown
    std::string tokenType;  // as the token endpoint named it
    bool operator==(const OAuth2ObtainedToken&) const = default;
};

// The outcome of a direct token request, as the editor shows it.
struct OAuth2FetchOutcome {
    std::optional<OAuth2ObtainedToken> token{};
    std::optional<std::string> error{};
    bool operator==(const OAuth2FetchOutcome&) const = default;
};

// The variables a token request resolves its fields with, as Send resolves a request: the
// selected environment's, and over them those of the collection, folders and request and the
// values scripts kept for the session.
struct OAuth2Variables {
    std::vector<EnvironmentValue> environment{};
    ExtraVariables scoped{};
    bool operator==(const OAuth2Variables&) const = default;
};

// The direct token request of the client-credentials and password grants (blocks; call it off
// the UI loop). Every field is resolved with `variables` first; a reference no variable
// defines stops the request with a message that names it. The client goes as an HTTP Basic
// header (id and secret form-encoded first) unless the record asks for the form body.
OAuth2FetchOutcome requestTokenDirectly(HttpClient& client, const Auth& auth, const Clock& clock,
                                        const OAuth2Variables& variables = {});
// Why a direct token request failed, by the client's failure kind.
std::string tokenClientErrorMessage(const HttpError& error);
// Whether a stored expiry lies in the past; an empty or unreadable one has not expired.
bool oauth2TokenExpired(const std::string& expiresAt, const Clock& clock);

struct FetchOAuth2Token {
    Auth auth;
    OAuth2Variables variables{};
};
struct AuthorizeOAuth2InBrowser {
    Auth auth;
    OAuth2Variables variables{};
};
struct ClearOAuth2TokenError {};
using OAuth2TokenEvent = std::variant<FetchOAuth2Token, AuthorizeOAuth2InBrowser, ClearOAuth2TokenError>;

struct OAuth2TokenState {
    bool loading = false;
    std::optional<std::string> error{};
    // The newest token obtained; `obtained` counts them, so that the editor writes each once.
    std::optional<OAuth2ObtainedToken> token{};
    int obtained = 0;
    bool operator==(const OAuth2TokenState&) const = default;
};

// Obtains the access token of one OAuth 2.0 editor: directly from the token endpoint, or
// through the browser and a loopback listener for the authorization-code and PKCE grants. One
// fetch or flow at a time; a flow still waiting when the holder goes is cancelled, which closes
// its listener.
class OAuth2TokenBloc : public Bloc<OAuth2TokenBloc, OAuth2TokenEvent, OAuth2TokenState> {
    friend Bloc;

public:
    explicit OAuth2TokenBloc(OAuth2TokenServices services, QObject* parent = nullptr);
    ~OAuth2TokenBloc() override;

    // Closes a waiting callback listener; the flow then ends quietly.
    void cancel();
    const OAuth2TokenServices& services() const { return services_; }

private:
    void on(const FetchOAuth2Token& event);
    void on(const AuthorizeOAuth2InBrowser& event);
    void on(const ClearOAuth2TokenError& event);
    void finish(std::optional<OAuth2ObtainedToken> token, std::optional<std::string> error);

    OAuth2TokenServices services_;
    std::shared_ptr<OAuth2AuthorizationService> authorization_;
};

}  // namespace tolvo
