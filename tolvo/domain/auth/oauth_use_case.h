#pragma once

#include <QUrl>

#include <mutex>
#include <optional>

#include "core/auth/oauth_session_manager.h"
#include "domain/auth/session_store.h"
#include "services/auth/auth_api_service.h"
#include "services/auth/workos_auth_service.h"

namespace tolvo {

enum class OAuthProvider { google, github };
std::string oauthProviderName(OAuthProvider provider);     // "google"
std::string oauthProviderLogName(OAuthProvider provider);  // "Google"

// Browser sign-in with GitHub or Google. The backend's callback link must carry the state value
// that this app's last start generated: a callback without it, or with another one, is refused
// and nothing is stored. Blocking: call from a worker.
class OAuthUseCase {
public:
    OAuthUseCase(WorkOSAuthService& service, OAuthSessionManager& sessions, AuthApiService& api,
                 AuthTokenRepository& tokens, AuthUserProfileRepository& profiles,
                 const Clock& clock = Clock::system());

    // Nothing once the browser is open; otherwise the failure, as a value.
    std::optional<WorkOSAuthError> startOAuthFlow(OAuthProvider provider);
    void cancel();

    // The sign-in callback link: checks the state, stores the tokens and the profile.
    SignInOutcome<WorkOSAuthResult> completeSignIn(const QUrl& callback);

    bool hasPendingFlow() const;

private:
    std::optional<std::string> takePendingState();

    WorkOSAuthService& service_;
    OAuthSessionManager& sessions_;
    AuthApiService& api_;
    SessionStore store_;
    const Clock& clock_;
    mutable std::mutex mutex_;
    std::optional<std::string> pendingState_;
};

}  // namespace tolvo
