/*
 * Turns authentication events into log calls with fixed wording, a fixed level and a function tag,
 * and passes them to `logger_`. The tag often names the operation being reported and not the
 * method that logs it, so the start, success and failure of one operation can be found under one
 * tag. Varying values go into metadata under fixed keys or are joined to the message, and a
 * LogError goes into `.error`. The methods keep nothing between calls and check no order. Nothing
 * here masks or shortens a value, so a caller passes only what may stand in a log.
 */
#include "core/logging/auth_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

// Built on the first call; C++ runs the initialization of a local static once, even when several
// threads get here together.
const AuthLogger& AuthLogger::shared() {
    static const AuthLogger logger;
    return logger;
}

// For events without a method of their own: here the caller chooses the function tag, which the
// named methods fix themselves.
void AuthLogger::debug(const std::string& message, const std::string& function,
                       const std::optional<LogMetadata>& metadata) const {
    logger_.debug(message, {.function = function, .metadata = metadata});
}

void AuthLogger::info(const std::string& message, const std::string& function,
                      const std::optional<LogMetadata>& metadata) const {
    logger_.info(message, {.function = function, .metadata = metadata});
}

// Takes neither an error nor metadata; a caller that has one to record needs a named method.
void AuthLogger::warning(const std::string& message, const std::string& function) const {
    logger_.warning(message, {.function = function, .metadata = std::nullopt});
}

void AuthLogger::logAuthStateChange(const std::string& state, const std::optional<LogMetadata>& metadata) const {
    LogMetadata m = LogMetadata::object();
    m["state"] = state;
    // Without extra metadata the line carries the state alone: "signedOut" gives `{"state":
    // "signedOut"}`.
    if (metadata) merge(m, *metadata);
    logger_.info("Auth state changed", {.function = "logAuthStateChange", .metadata = m});
}

// The result becomes part of the message and not of the metadata: "expired" gives "Auth result:
// expired". A search for this event therefore has to match the prefix.
void AuthLogger::logAuthResult(const std::string& result) const {
    logger_.info("Auth result: " + result, {.function = "handleAuthResult", .metadata = std::nullopt});
}

// Shares its tag with `logInitializationError`, so one filter shows the steps reached and the
// failure that ended them.
void AuthLogger::logInitializationStep(const std::string& step, const std::optional<LogMetadata>& metadata) const {
    logger_.info("Initialization step: " + step, {.function = "initializePostAuth", .metadata = metadata});
}

// The failing step is fixed text, not taken from the caller, so this fits only a failure at the
// workspace database. A failure elsewhere needs its own message.
void AuthLogger::logInitializationError(const LogError& error) const {
    logger_.error("Initialization failed at: workspace database",
                  {.function = "initializePostAuth", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logLoginSuccess(const std::string& userId) const {
    LogMetadata m = LogMetadata::object();
    m["user_id"] = userId;
    m["workspace_id"] = "";
    logger_.info("Login successful", {.function = "logLoginSuccess", .metadata = m});
}

void AuthLogger::logLoginFailure(const LogError& error) const {
    logger_.error("Login failed", {.function = "logLoginFailure", .error = error, .metadata = std::nullopt});
}

// At debug level, while the completed logout is at info: a log without debug lines shows only the
// end of a logout.
void AuthLogger::logLogoutMarked() const {
    logger_.debug("Logout marked as in progress", {.function = "markLogoutInProgress", .metadata = std::nullopt});
}

void AuthLogger::logLogoutComplete() const {
    logger_.info("Logout completed", {.function = "logLogoutComplete", .metadata = std::nullopt});
}

// Uses the same `user_id` key as `logLoginSuccess`, so one key finds a user's session whether it
// began with a login or was restored.
void AuthLogger::logSessionRestore(const std::string& userId) const {
    LogMetadata m = LogMetadata::object();
    m["user_id"] = userId;
    logger_.info("Session restored", {.function = "logSessionRestore", .metadata = m});
}

void AuthLogger::logSessionExpired() const {
    logger_.warning("Session expired", {.function = "logSessionExpired", .metadata = std::nullopt});
}

// The reason is fixed, so call this only when the dialog was skipped for want of a Navigator;
// another cause would be logged wrongly.
void AuthLogger::logSessionExpiredDialogSkipped() const {
    LogMetadata m = LogMetadata::object();
    m["reason"] = "no Navigator in context";
    logger_.debug("Session expired dialog skipped", {.function = "onSessionExpired", .metadata = m});
}

// Emitted and skipped events share the tag "emit" and differ in message, level and key: a warning
// with `event` here, a debug line with `reason` for a skip.
void AuthLogger::logSessionExpirationEmitted(const std::string& event) const {
    LogMetadata m = LogMetadata::object();
    m["event"] = event;
    logger_.warning("Session expiration event emitted", {.function = "emit", .metadata = m});
}

void AuthLogger::logSessionExpirationSkipped(const std::string& reason) const {
    LogMetadata m = LogMetadata::object();
    m["reason"] = reason;
    logger_.debug("Session expiration event skipped", {.function = "emit", .metadata = m});
}

void AuthLogger::logSessionExpirationBusReset() const {
    logger_.debug("Session expiration event bus reset", {.function = "reset", .metadata = std::nullopt});
}

// The name under `bloc` is a constant, so a call from any other class would be logged as this one
// closing.
void AuthLogger::logBlocClosing() const {
    LogMetadata m = LogMetadata::object();
    m["bloc"] = "UserProfileBloc";
    logger_.debug("BLoC closing", {.function = "close", .metadata = m});
}

// The catch-all for failures without a method of their own. The tag is the same for every
// operation, so `operation` in the metadata is what tells them apart.
void AuthLogger::logOperationError(const std::string& operation, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    logger_.error("Auth operation failed", {.function = "logOperationError", .error = error, .metadata = m});
}

// `what` completes the sentence: "access token" gives "Failed to read access token". A failed read
// is a warning, whereas failed saves, updates and clears are errors.
void AuthLogger::logTokenReadError(const std::string& what, const LogError& error) const {
    logger_.warning("Failed to read " + what, {.function = "getToken", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logTokensSaved() const {
    logger_.debug("Tokens saved successfully", {.function = "saveTokens", .metadata = std::nullopt});
}

// Carries the same tag as `logTokensSaved`, so both outcomes of a save turn up together.
void AuthLogger::logTokenSaveError(const LogError& error) const {
    logger_.error("Failed to save tokens", {.function = "saveTokens", .error = error, .metadata = std::nullopt});
}

// Tagged apart from `saveTokens`, so that an update of stored tokens can be told from a save.
void AuthLogger::logTokensUpdated() const {
    logger_.debug("Tokens updated successfully", {.function = "updateTokens", .metadata = std::nullopt});
}

void AuthLogger::logTokenUpdateError(const LogError& error) const {
    logger_.error("Failed to update tokens", {.function = "updateTokens", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logTokensCleared() const {
    logger_.debug("Tokens cleared successfully", {.function = "clearTokens", .metadata = std::nullopt});
}

void AuthLogger::logTokenClearError(const LogError& error) const {
    logger_.error("Failed to clear tokens", {.function = "clearTokens", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logTokenRefreshSuccess() const {
    logger_.info("Token refresh successful", {.function = "logTokenRefreshSuccess", .metadata = std::nullopt});
}

// Tagged with its own name, so a filter on "scheduleRefresh" or "triggerRefresh" does not show how
// a refresh ended. `logTokenRefreshTriggerError` has its own message for a failure of the
// proactive trigger.
void AuthLogger::logTokenRefreshFailure(const LogError& error) const {
    logger_.error("Token refresh failed",
                  {.function = "logTokenRefreshFailure", .error = error, .metadata = std::nullopt});
}

// The value is logged as given, as a JSON number in whole minutes: 5 gives
// `{"minutes_until_refresh": 5}`. A caller that counts in seconds must convert first.
void AuthLogger::logTokenExpiryScheduled(std::int64_t minutesUntilRefresh) const {
    LogMetadata m = LogMetadata::object();
    m["minutes_until_refresh"] = minutesUntilRefresh;
    logger_.debug("Token refresh scheduled", {.function = "scheduleRefresh", .metadata = m});
}

// The other outcome under the tag "scheduleRefresh": no wait, so no minutes to record. It is at
// info, so it shows even where debug lines are left out.
void AuthLogger::logTokenExpiryImmediate() const {
    logger_.info("Token expires soon, refreshing immediately",
                 {.function = "scheduleRefresh", .metadata = std::nullopt});
}

void AuthLogger::logTokenRefreshTriggered() const {
    logger_.info("Proactive token refresh triggered", {.function = "triggerRefresh", .metadata = std::nullopt});
}

void AuthLogger::logTokenRefreshTriggerError(const LogError& error) const {
    logger_.error("Proactive token refresh failed",
                  {.function = "triggerRefresh", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logApiRequest(const std::string& endpoint) const {
    LogMetadata m = LogMetadata::object();
    m["endpoint"] = endpoint;
    logger_.debug("Auth API request", {.function = "apiRequest", .metadata = m});
}

// `type` is there on every line, but an absent message or details leaves its key out instead of
// writing null. With type "timeout" and neither of the others, the metadata is `{"type":
// "timeout"}`. The failure text stands under `message`, not under `error`, because no LogError is
// passed.
void AuthLogger::logApiError(const std::string& type, const std::optional<std::string>& message,
                             const std::optional<std::string>& details) const {
    LogMetadata m = LogMetadata::object();
    m["type"] = type;
    if (message) m["message"] = *message;
    if (details) m["details"] = *details;
    logger_.error("Auth API error", {.function = "handleDioError", .metadata = m});
}

// Start, success and failure of a sign-in share the tag "signIn", so a start with neither of the
// others after it marks an attempt whose end was not reported.
void AuthLogger::logSignInStarted() const {
    logger_.info("Sign in started", {.function = "signIn", .metadata = std::nullopt});
}

void AuthLogger::logSignInSuccess() const {
    logger_.info("Sign in successful", {.function = "signIn", .metadata = std::nullopt});
}

void AuthLogger::logSignInError(const LogError& error) const {
    logger_.error("Sign in failed", {.function = "signIn", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logSignUpStarted() const {
    logger_.info("Sign up started", {.function = "signUp", .metadata = std::nullopt});
}

// The flag is written for false as well as true, so a missing key never has to be read as "no
// verification needed".
void AuthLogger::logSignUpSuccess(bool verificationRequired) const {
    LogMetadata m = LogMetadata::object();
    m["verification_required"] = verificationRequired;
    logger_.info("Sign up successful", {.function = "signUp", .metadata = m});
}

void AuthLogger::logSignUpError(const LogError& error) const {
    logger_.error("Sign up failed", {.function = "signUp", .error = error, .metadata = std::nullopt});
}

// The key carries the unit, since durations in these logs differ: seconds here, minutes in
// `logTokenExpiryScheduled`. A link valid for a quarter of an hour is logged as 900.
void AuthLogger::logMagicLinkSent(std::int64_t expiresInSeconds) const {
    LogMetadata m = LogMetadata::object();
    m["expires_in_seconds"] = expiresInSeconds;
    logger_.info("Magic link sent", {.function = "sendMagicLink", .metadata = m});
}

void AuthLogger::logMagicLinkSendError(const LogError& error) const {
    logger_.error("Magic link send failed", {.function = "sendMagicLink", .error = error, .metadata = std::nullopt});
}

// Resends have a tag of their own, so a filter on "sendMagicLink" finds first sends only.
void AuthLogger::logMagicLinkResent() const {
    logger_.info("Magic link resent", {.function = "resendMagicLink", .metadata = std::nullopt});
}

void AuthLogger::logMagicLinkResendError(const LogError& error) const {
    logger_.error("Magic link resend failed",
                  {.function = "resendMagicLink", .error = error, .metadata = std::nullopt});
}

// Takes no argument, so the code being verified cannot reach the log through this call.
void AuthLogger::logMagicLinkVerifyStarted() const {
    logger_.info("Magic link code verification started", {.function = "verifyMagicLink", .metadata = std::nullopt});
}

void AuthLogger::logMagicLinkVerified() const {
    logger_.info("Magic link verification successful", {.function = "verifyMagicLink", .metadata = std::nullopt});
}

void AuthLogger::logMagicLinkVerifyError(const LogError& error) const {
    logger_.error("Magic link verification failed",
                  {.function = "verifyMagicLink", .error = error, .metadata = std::nullopt});
}

// At info, like the OAuth and verification cancels: a cancelled flow is not counted among the
// errors.
void AuthLogger::logMagicLinkCancelled() const {
    logger_.info("Magic link flow cancelled", {.function = "cancelMagicLink", .metadata = std::nullopt});
}

void AuthLogger::logOAuthFlowStarted(const std::string& provider) const {
    LogMetadata m = LogMetadata::object();
    m["provider"] = provider;
    logger_.info("OAuth flow started", {.function = "startOAuthFlow", .metadata = m});
}

// A finer step of the flow that `logOAuthFlowStarted` reports, with the same tag and `provider`
// key but at debug level.
void AuthLogger::logOAuthFlowStateCreated(const std::string& provider) const {
    LogMetadata m = LogMetadata::object();
    m["provider"] = provider;
    logger_.debug("OAuth flow state created", {.function = "startOAuthFlow", .metadata = m});
}

// The last step logged under "startOAuthFlow" when the launch works. What follows the callback is
// tagged "handleOAuthCallback", so tracing one sign-in through the browser takes both tags.
void AuthLogger::logOAuthBrowserLaunched() const {
    logger_.info("OAuth browser launched, waiting for callback",
                 {.function = "startOAuthFlow", .metadata = std::nullopt});
}

// The error comes as plain text, not as a LogError, so it is put into the metadata by hand. The
// key `error` is the one AppLogger uses for error objects, so both kinds read alike.
void AuthLogger::logOAuthBrowserError(const std::string& error) const {
    LogMetadata m = LogMetadata::object();
    m["error"] = error;
    logger_.warning("OAuth browser launch failed", {.function = "startOAuthFlow", .metadata = m});
}

void AuthLogger::logOAuthCallbackReceived() const {
    logger_.info("OAuth callback received", {.function = "handleOAuthCallback", .metadata = std::nullopt});
}

// Tokens that arrive directly have their own tag and so can be told from a callback, which
// `logOAuthCallbackReceived` reports.
void AuthLogger::logOAuthTokensReceived() const {
    logger_.info("OAuth tokens received directly", {.function = "onOAuthTokensReceived", .metadata = std::nullopt});
}

void AuthLogger::logOAuthSuccess() const {
    logger_.info("OAuth authentication successful", {.function = "handleOAuthCallback", .metadata = std::nullopt});
}

void AuthLogger::logOAuthError(const LogError& error) const {
    logger_.error("OAuth authentication failed",
                  {.function = "handleOAuthCallback", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logOAuthCancelled() const {
    logger_.info("OAuth flow cancelled", {.function = "cancelOAuth", .metadata = std::nullopt});
}

// The message is the same as in `logOAuthCancelled`; only the tag differs, "cancelFlow" against
// "cancelOAuth". A count by message takes in both.
void AuthLogger::logOAuthFlowCancelled() const {
    logger_.info("OAuth flow cancelled", {.function = "cancelFlow", .metadata = std::nullopt});
}

void AuthLogger::logEmailVerificationStarted() const {
    logger_.info("Email verification started", {.function = "verifyEmail", .metadata = std::nullopt});
}

void AuthLogger::logEmailVerificationSuccess() const {
    logger_.info("Email verification successful", {.function = "verifyEmail", .metadata = std::nullopt});
}

void AuthLogger::logEmailVerificationError(const LogError& error) const {
    logger_.error("Email verification failed", {.function = "verifyEmail", .error = error, .metadata = std::nullopt});
}

// The given text goes into the metadata under `message`; the line's own message stays fixed, so
// the event can be searched for whatever the text says.
void AuthLogger::logVerificationEmailSent(const std::string& message) const {
    LogMetadata m = LogMetadata::object();
    m["message"] = message;
    logger_.info("Verification email sent", {.function = "sendVerificationEmail", .metadata = m});
}

void AuthLogger::logVerificationEmailResent() const {
    logger_.info("Verification email resent", {.function = "resendVerificationEmail", .metadata = std::nullopt});
}

void AuthLogger::logVerificationEmailResendError(const LogError& error) const {
    logger_.error("Verification email resend failed",
                  {.function = "resendVerificationEmail", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logVerificationCancelled() const {
    logger_.info("Verification cancelled", {.function = "cancelVerification", .metadata = std::nullopt});
}

// Tagged apart from "cancelVerification", so that skipping the step and cancelling it stay
// distinct in the log.
void AuthLogger::logVerificationSkipped() const {
    logger_.info("Email verification skipped", {.function = "skipVerification", .metadata = std::nullopt});
}

// A password recovery is logged in three stages with a tag each: "forgotPassword" for the request,
// "verifyResetCode" for the code and "resetPassword" for the new password. Following one recovery
// takes all three.
void AuthLogger::logForgotPasswordRequested() const {
    logger_.info("Forgot password requested", {.function = "forgotPassword", .metadata = std::nullopt});
}

void AuthLogger::logForgotPasswordSuccess() const {
    logger_.info("Password reset email sent", {.function = "forgotPassword", .metadata = std::nullopt});
}

void AuthLogger::logForgotPasswordError(const LogError& error) const {
    logger_.error("Forgot password failed", {.function = "forgotPassword", .error = error, .metadata = std::nullopt});
}

// The code check logs only its outcome; unlike the stages before and after it, it has no line for
// its start.
void AuthLogger::logVerifyCodeSuccess() const {
    logger_.info("Reset code verified", {.function = "verifyResetCode", .metadata = std::nullopt});
}

void AuthLogger::logVerifyCodeError(const LogError& error) const {
    logger_.error("Reset code verification failed",
                  {.function = "verifyResetCode", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logPasswordResetStarted() const {
    logger_.info("Password reset started", {.function = "resetPassword", .metadata = std::nullopt});
}

void AuthLogger::logPasswordResetSuccess() const {
    logger_.info("Password reset successful", {.function = "resetPassword", .metadata = std::nullopt});
}

void AuthLogger::logPasswordResetError(const LogError& error) const {
    logger_.error("Password reset failed", {.function = "resetPassword", .error = error, .metadata = std::nullopt});
}

// `error_type` stands beside the error text, so failures can be grouped without parsing that text.
// Failed profile updates and session loads use the same key.
void AuthLogger::logPasswordChangeError(const std::string& errorType, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["error_type"] = errorType;
    logger_.error("Password change failed", {.function = "changePassword", .error = error, .metadata = m});
}

// `is_offline` is written for both values, so online and offline loads can be counted from the
// same key.
void AuthLogger::logProfileLoaded(bool isOffline) const {
    LogMetadata m = LogMetadata::object();
    m["is_offline"] = isOffline;
    logger_.info("Profile loaded", {.function = "loadProfile", .metadata = m});
}

void AuthLogger::logProfileLoadError(const LogError& error) const {
    logger_.error("Profile load failed", {.function = "loadProfile", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logProfileUpdated() const {
    logger_.info("Profile updated", {.function = "updateProfile", .metadata = std::nullopt});
}

void AuthLogger::logProfileUpdateError(const std::string& errorType, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["error_type"] = errorType;
    logger_.error("Profile update failed", {.function = "updateProfile", .error = error, .metadata = m});
}

// Zero is logged like any other count, so an empty list, `{"count": 0}`, differs from a load that
// failed, which has its own error line.
void AuthLogger::logSessionsLoaded(std::int64_t count) const {
    LogMetadata m = LogMetadata::object();
    m["count"] = count;
    logger_.info("Sessions loaded", {.function = "loadSessions", .metadata = m});
}

void AuthLogger::logSessionsLoadError(const std::string& errorType, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["error_type"] = errorType;
    logger_.error("Sessions load failed", {.function = "loadSessions", .error = error, .metadata = m});
}

void AuthLogger::logDeepLinkInitialized() const {
    logger_.info("Deep link handler initialized", {.function = "initialize", .metadata = std::nullopt});
}

// Initializing again is reported at debug level and not as a problem; the first initialization is
// at info.
void AuthLogger::logDeepLinkAlreadyInitialized() const {
    logger_.debug("Deep link handler already initialized", {.function = "initialize", .metadata = std::nullopt});
}

void AuthLogger::logDeepLinkInitError(const LogError& error) const {
    logger_.error("Deep link initialization failed",
                  {.function = "initialize", .error = error, .metadata = std::nullopt});
}

// Scheme and path are separate keys: "app" and "/verify" give `{"scheme": "app", "path":
// "/verify"}`. The other parts of a link are not parameters and so stay out of this line.
void AuthLogger::logDeepLinkReceived(const std::string& scheme, const std::string& path) const {
    LogMetadata m = LogMetadata::object();
    m["scheme"] = scheme;
    m["path"] = path;
    logger_.info("Deep link received", {.function = "handleDeepLink", .metadata = m});
}

void AuthLogger::logDeepLinkRouted(const std::string& path) const {
    LogMetadata m = LogMetadata::object();
    m["path"] = path;
    logger_.debug("Deep link routed", {.function = "handleDeepLink", .metadata = m});
}

// A foreign scheme is only a debug line, while an unknown path is a warning. Both carry the tag
// "handleDeepLink", as do received and routed links.
void AuthLogger::logDeepLinkUnknownScheme(const std::string& scheme) const {
    LogMetadata m = LogMetadata::object();
    m["scheme"] = scheme;
    logger_.debug("Not our deep link scheme", {.function = "handleDeepLink", .metadata = m});
}

void AuthLogger::logDeepLinkUnknownPath(const std::string& path) const {
    LogMetadata m = LogMetadata::object();
    m["path"] = path;
    logger_.warning("Unknown deep link path", {.function = "handleDeepLink", .metadata = m});
}

// `kind` is set into the middle of the message: "magic link" gives "No magic link callback
// registered". Pass a bare noun, without an article.
void AuthLogger::logDeepLinkCallbackMissing(const std::string& kind) const {
    logger_.warning("No " + kind + " callback registered", {.function = "handleDeepLink", .metadata = std::nullopt});
}

void AuthLogger::logDeepLinkError(const LogError& error) const {
    logger_.error("Deep link error", {.function = "handleDeepLink", .error = error, .metadata = std::nullopt});
}

// Takes no UUID, so a reused one is not written again; the value appears only in the line for a
// newly generated one.
void AuthLogger::logDeviceUuidExists() const {
    logger_.debug("Using existing device UUID", {.function = "getOrCreateDeviceUuid", .metadata = std::nullopt});
}

void AuthLogger::logDeviceUuidGenerated(const std::string& uuid) const {
    LogMetadata m = LogMetadata::object();
    m["uuid"] = uuid;
    logger_.info("Generated new device UUID", {.function = "getOrCreateDeviceUuid", .metadata = m});
}

// One message covers the whole of "getOrCreateDeviceUuid", so only the error text can tell a
// failed lookup from a failed creation.
void AuthLogger::logDeviceUuidError(const LogError& error) const {
    logger_.error("Failed to manage device UUID",
                  {.function = "getOrCreateDeviceUuid", .error = error, .metadata = std::nullopt});
}

void AuthLogger::logDeviceRegistration(std::int64_t nodeId) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.info("Device registered", {.function = "ensureDeviceRegistered", .metadata = m});
}

// A warning where other failures are errors, in keeping with "non-critical" in the message. Keep
// the two in step if either changes.
void AuthLogger::logDeviceRegistrationError(const LogError& error) const {
    logger_.warning("Device registration failed (non-critical)",
                    {.function = "ensureDeviceRegistered", .error = error, .metadata = std::nullopt});
}

}  // namespace tolvo
