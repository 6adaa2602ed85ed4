/*
 * Gives account code a set of named logging methods that all sit on one AppLogger held by value.
 * Callers normally reach them through the shared() reference, while a caller with its own
 * AppLogger can construct a separate instance around it. Every logging method is const, so the
 * const reference is enough for all of them. Failures mostly arrive as a LogError, with plain
 * strings or numbers for the extra context, and the methods return nothing, so a caller learns
 * nothing about the outcome of a write.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Account events: sign-in and sign-up, tokens, magic links, browser sign-in, verification, password reset, profile,
// sessions, deep links and device identity. Category "security", component "Auth". Each method logs one event with a
// fixed message; none writes a secret.
class AuthLogger {
public:
    // The default argument is evaluated at each construction that omits it, so AppLogger::shared()
    // is reached then and not when the header is included. Being explicit, the constructor stops a
    // plain AppLogger from silently turning into an AuthLogger.
    explicit AuthLogger(AppLogger logger = AppLogger::shared().scoped("security", "Auth"))
        : logger_(std::move(logger)) {}

    // Bind the result to a const reference; assigning it to a plain AuthLogger variable makes a
    // separate copy.
    static const AuthLogger& shared();

    // General purpose
    void debug(const std::string& message, const std::string& function,
               const std::optional<LogMetadata>& metadata = std::nullopt) const;
    // The caller supplies its own function name, since the message is free text and nothing else
    // here ties the entry to its origin. Leaving metadata out passes std::nullopt, which is
    // distinct from an empty metadata object.
    void info(const std::string& message, const std::string& function,
              const std::optional<LogMetadata>& metadata = std::nullopt) const;
    // Takes no metadata, unlike debug and info, so any context has to be part of the message.
    void warning(const std::string& message, const std::string& function) const;
    // Authentication state and start-up
    void logAuthStateChange(const std::string& state, const std::optional<LogMetadata>& metadata = std::nullopt) const;
    void logAuthResult(const std::string& result) const;
    void logInitializationStep(const std::string& step,
                               const std::optional<LogMetadata>& metadata = std::nullopt) const;
    void logInitializationError(const LogError& error) const;
    void logLoginSuccess(const std::string& userId) const;
    void logLoginFailure(const LogError& error) const;
    void logLogoutMarked() const;
    void logLogoutComplete() const;
    void logSessionRestore(const std::string& userId) const;
    void logSessionExpired() const;
    void logSessionExpiredDialogSkipped() const;
    void logSessionExpirationEmitted(const std::string& event) const;
    void logSessionExpirationSkipped(const std::string& reason) const;
    void logSessionExpirationBusReset() const;
    void logBlocClosing() const;
    // The operation name is what separates one caller from another here, so keep it distinct for
    // each call site.
    void logOperationError(const std::string& operation, const LogError& error) const;
    // Tokens in the credential store and their refresh
    void logTokenReadError(const std::string& what, const LogError& error) const;
    void logTokensSaved() const;
    void logTokenSaveError(const LogError& error) const;
    void logTokensUpdated() const;
    void logTokenUpdateError(const LogError& error) const;
    void logTokensCleared() const;
    void logTokenClearError(const LogError& error) const;
    void logTokenRefreshSuccess() const;
    void logTokenRefreshFailure(const LogError& error) const;
    // The unit is minutes, whereas logMagicLinkSent takes seconds. Integer division drops the
    // remainder: 90 seconds divided by 60 is passed as 1.
    void logTokenExpiryScheduled(std::int64_t minutesUntilRefresh) const;
    void logTokenExpiryImmediate() const;
    void logTokenRefreshTriggered() const;
    void logTokenRefreshTriggerError(const LogError& error) const;
    // Sign-in and sign-up with e-mail and password
    void logApiRequest(const std::string& endpoint) const;
    // Both optional arguments are strings, so a lone second argument is taken as message. To give
    // details alone, pass std::nullopt first, as in logApiError(type, std::nullopt, details).
    void logApiError(const std::string& type, const std::optional<std::string>& message = std::nullopt,
                     const std::optional<std::string>& details = std::nullopt) const;
    void logSignInStarted() const;
    void logSignInSuccess() const;
    void logSignInError(const LogError& error) const;
    void logSignUpStarted() const;
    // A bare call means that no verification is required. A string literal would also compile
    // here, because a pointer converts to bool, and would count as true.
    void logSignUpSuccess(bool verificationRequired = false) const;
    void logSignUpError(const LogError& error) const;
    // Magic-link codes
    void logMagicLinkSent(std::int64_t expiresInSeconds) const;
    void logMagicLinkSendError(const LogError& error) const;
    void logMagicLinkResent() const;
    void logMagicLinkResendError(const LogError& error) const;
    void logMagicLinkVerifyStarted() const;
    void logMagicLinkVerified() const;
    void logMagicLinkVerifyError(const LogError& error) const;
    void logMagicLinkCancelled() const;
    // Browser-based sign-in
    void logOAuthFlowStarted(const std::string& provider) const;
    void logOAuthFlowStateCreated(const std::string& provider) const;
    void logOAuthBrowserLaunched() const;
    // Takes plain text, unlike logOAuthError, which needs a LogError.
    void logOAuthBrowserError(const std::string& error) const;
    void logOAuthCallbackReceived() const;
    void logOAuthTokensReceived() const;
    void logOAuthSuccess() const;
    void logOAuthError(const LogError& error) const;
    void logOAuthCancelled() const;
    void logOAuthFlowCancelled() const;
    // E-mail verification
    void logEmailVerificationStarted() const;
    void logEmailVerificationSuccess() const;
    void logEmailVerificationError(const LogError& error) const;
    void logVerificationEmailSent(const std::string& message) const;
    void logVerificationEmailResent() const;
    void logVerificationEmailResendError(const LogError& error) const;
    void logVerificationCancelled() const;
    void logVerificationSkipped() const;
    // Forgotten password, reset code, password reset and change
    void logForgotPasswordRequested() const;
    void logForgotPasswordSuccess() const;
    void logForgotPasswordError(const LogError& error) const;
    void logVerifyCodeSuccess() const;
    void logVerifyCodeError(const LogError& error) const;
    void logPasswordResetStarted() const;
    void logPasswordResetSuccess() const;
    void logPasswordResetError(const LogError& error) const;
    void logPasswordChangeError(const std::string& errorType, const LogError& error) const;
    // Profile and sessions list
    void logProfileLoaded(bool isOffline) const;
    void logProfileLoadError(const LogError& error) const;
    void logProfileUpdated() const;
    void logProfileUpdateError(const std::string& errorType, const LogError& error) const;
    // The count is signed, so a container's size() is converted on the way in.
    void logSessionsLoaded(std::int64_t count) const;
    void logSessionsLoadError(const std::string& errorType, const LogError& error) const;
    // Deep links of the application's URI scheme
    void logDeepLinkInitialized() const;
    void logDeepLinkAlreadyInitialized() const;
    void logDeepLinkInitError(const LogError& error) const;
    // Scheme comes first, then path. Both are strings, so swapped arguments compile without a
    // warning.
    void logDeepLinkReceived(const std::string& scheme, const std::string& path) const;
    void logDeepLinkRouted(const std::string& path) const;
    void logDeepLinkUnknownScheme(const std::string& scheme) const;
    void logDeepLinkUnknownPath(const std::string& path) const;
    void logDeepLinkCallbackMissing(const std::string& kind) const;
    void logDeepLinkError(const LogError& error) const;
    // Device identity and registration
    void logDeviceUuidExists() const;
    void logDeviceUuidGenerated(const std::string& uuid) const;
    void logDeviceUuidError(const LogError& error) const;
    void logDeviceRegistration(std::int64_t nodeId) const;
    void logDeviceRegistrationError(const LogError& error) const;

private:
    // Held by value, so each AuthLogger owns its logger object and does not depend on the lifetime
    // of the one passed to the constructor.
    AppLogger logger_;
};

}  // namespace tolvo
