/*
 * Runs the browser sign-in in two halves joined by a random state value. Starting generates the
 * state, asks the service for the provider's address and opens the browser; completing takes the
 * state back, compares it with the callback, reads the tokens, fetches the profile with the access
 * token and stores the session. The pending state is the only data shared between the halves, and
 * the mutex guards it.
 */
#include "domain/auth/oauth_use_case.h"

#include <QUrlQuery>

#include <openssl/crypto.h>

#include "core/logging/auth_logger.h"

namespace tolvo {

namespace {

WorkOSAuthError fixed(WorkOSAuthErrorType type, std::string message) {
    return WorkOSAuthError{type, std::move(message), {}, {}};
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much of
// a guess was right. It needs equal lengths, hence the size test first.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// This lower-case form goes to the service and the session manager; the capitalised one below is
// for the log.
std::string oauthProviderName(OAuthProvider provider) {
    return provider == OAuthProvider::google ? "google" : "github";
}

std::string oauthProviderLogName(OAuthProvider provider) {
    return provider == OAuthProvider::google ? "Google" : "GitHub";
}

OAuthUseCase::OAuthUseCase(WorkOSAuthService& service, OAuthSessionManager& sessions, AuthApiService& api,
                           AuthTokenRepository& tokens, AuthUserProfileRepository& profiles, const Clock& clock)
    : service_(service), sessions_(sessions), api_(api), store_(tokens, profiles, clock), clock_(clock) {}

std::optional<WorkOSAuthError> OAuthUseCase::startOAuthFlow(OAuthProvider provider) {
    const auto& log = AuthLogger::shared();
    log.logOAuthFlowStarted(oauthProviderLogName(provider));
    try {
        const auto state = OAuthSessionManager::generateState();
        const auto answer = service_.getOAuthUrl({oauthProviderName(provider), WorkOSAuthService::kRedirectUri, state});
        if (!answer) {
            log.logOAuthError(LogError(answer.error().toString()));
            return WorkOSAuthError::fromException(answer.error());
        }
        {
            std::lock_guard lock(mutex_);
            // Set before the browser opens, because the callback may arrive on another thread
            // before startOAuthFlow returns.
            pendingState_ = state;
        }
        // A value here means failure. No callback is expected then, so the state is withdrawn and
        // hasPendingFlow turns false.
        if (const auto failure = sessions_.startOAuthFlow(answer->data.authorizationUrl, oauthProviderName(provider))) {
            std::lock_guard lock(mutex_);
            pendingState_.reset();
            return fixed(WorkOSAuthErrorType::oauthFailed,
                         failure->errorDescription.value_or("Failed to open browser"));
        }
        log.logOAuthBrowserLaunched();
        return std::nullopt;
    } catch (const std::exception& e) {
        log.logOAuthError(LogError(e));
        return WorkOSAuthError::fromMessage(e.what(), e.what());
    }
}

void OAuthUseCase::cancel() {
    AuthLogger::shared().logOAuthCancelled();
    {
        std::lock_guard lock(mutex_);
        // Dropped before the session manager is told, so a callback that comes in late finds no
        // state and is refused.
        pendingState_.reset();
    }
    sessions_.cancelFlow();
}

bool OAuthUseCase::hasPendingFlow() const {
    std::lock_guard lock(mutex_);
    return pendingState_.has_value();
}

std::optional<std::string> OAuthUseCase::takePendingState() {
    std::lock_guard lock(mutex_);
    // Reading and clearing happen under one lock, so two callbacks cannot both obtain the same
    // state.
    return std::exchange(pendingState_, std::nullopt);
}

SignInOutcome<WorkOSAuthResult> OAuthUseCase::completeSignIn(const QUrl& callback) {
    const auto& log = AuthLogger::shared();
    log.logOAuthCallbackReceived();
    const QUrlQuery query(callback);
    const auto param = [&](const char* key) {
        return query.queryItemValue(QString::fromUtf8(key), QUrl::FullyDecoded).toStdString();
    };
    // The state is used up even when the comparison below fails; another attempt needs a new
    // startOAuthFlow.
    const auto expected = takePendingState();
    if (!expected || !query.hasQueryItem(QStringLiteral("state")) || !sameSecret(param("state"), *expected)) {
        log.logOAuthError(LogError("callback state missing or not this sign-in's"));
        return std::unexpected(fixed(WorkOSAuthErrorType::invalidState, "Sign in session expired. Please try again."));
    }
    // Error parameters are read only after the state check, so a callback from elsewhere cannot
    // report a cancelled or failed sign-in.
    if (query.hasQueryItem(QStringLiteral("error"))) {
        const auto error = param("error");
        if (error == "access_denied" || error == "user_cancelled") {
            log.logOAuthCancelled();
            return std::unexpected(fixed(WorkOSAuthErrorType::oauthCancelled, "Sign in was cancelled"));
        }
        const auto description = param("error_description");
        return std::unexpected(fixed(WorkOSAuthErrorType::oauthFailed, description.empty() ? error : description));
    }
    const auto access = param("access_token");
    const auto refresh = param("refresh_token");
    // queryItemValue returns an empty text for an absent key, so this covers missing and empty
    // tokens alike.
    if (access.empty() || refresh.empty())
        return std::unexpected(fixed(WorkOSAuthErrorType::oauthFailed, "Sign in was not completed"));
    bool isInteger = false;
    std::int64_t expiresIn = query.queryItemValue(QStringLiteral("expires_in")).toLongLong(&isInteger);
    // Falls back to one day when the value is missing or not a number: "3600" stays 3600, "abc"
    // becomes 86400.
    if (!isInteger) expiresIn = 86400;
    log.logOAuthTokensReceived();

    // The profile is fetched before anything is stored, so a failure here needs no undo.
    const auto profile = api_.getProfile(access);
    if (!profile) {
        log.logOAuthError(LogError(profile.error().toString()));
        return std::unexpected(WorkOSAuthError::fromException(profile.error()));
    }
    if (auto stored = store_.store(profile->data, access, refresh, expiresIn); !stored)
        return std::unexpected(WorkOSAuthError::fromMessage(stored.error(), stored.error()));
    log.logOAuthSuccess();
    return AuthenticatedResult{profile->data, access, expiresIn, param("is_new_user") == "true", std::nullopt};
}

}  // namespace tolvo
