/*
 * Adds the access token to backend requests and reacts to 401 answers by refreshing the tokens and
 * sending the request again, or by forcing a sign-out. onResponse and onError both let
 * unauthorizedAnswer decide whether a 401 concerns them, then go to forceLogoutFromServer or
 * performTokenRefresh. Requests on several threads share the refresh flag, the gate generation and
 * the logout flag, all guarded by one mutex. Callbacks, bus events and network calls run with that
 * mutex released. Once the logout flag is set, refreshes fail at once until onNewSession clears
 * it.
 */
#include "network/backend/app_token_interceptor.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/text/ascii_case.h"
#include "core/stopped_transfers.h"
#include "model/text_case.h"

namespace tolvo {

namespace {

// Several log and error texts spell out the number 3, so they must change together with this
// value.
constexpr int kMaxAttempts = 3;

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void setBearer(BackendRequest& request, const std::string& token) {
    request.headers.set("Authorization", "Bearer " + token);
}

}  // namespace

// The bus is kept by reference and must outlive the interceptor. Of the callbacks only
// onRefreshFailed may be empty; the others are called without a check.
AppTokenInterceptor::AppTokenInterceptor(std::shared_ptr<AppDioClient> retryClient, TokenInterceptorCallbacks callbacks,
                                         SessionExpirationEventBus& bus, Sleeper sleeper)
    : logger_(AppLogger::shared().scoped("security", "Network")),
      retryClient_(std::move(retryClient)),
      callbacks_(std::move(callbacks)),
      bus_(bus),
      sleeper_(sleeper ? std::move(sleeper) : &StoppedTransfers::sleepUnlessStopped) {}

// Matches a fragment anywhere in the path, so the version prefix does not matter:
// "/api/v0/auth/login" matches, "/api/v0/auth/sessions" does not. Matching paths get no token, and
// a 401 from them starts no refresh.
bool AppTokenInterceptor::isAuthEndpoint(const std::string& path) {
    static constexpr std::array fragments{
        "/auth/login",
        "/auth/register",
        "/auth/refresh",
        "/auth/forgot-password",
        "/auth/reset-password",
        "/auth/verify-email",
        "/auth/workos/authorize",
        "/auth/workos/callback",
        "/auth/workos/email/login",
        "/auth/workos/email/register",
        "/auth/workos/magic-link/send",
        "/auth/workos/magic-link/verify",
        "/auth/workos/forgot-password",
        "/auth/workos/reset-password",
        "/auth/providers",
    };
    return std::ranges::any_of(fragments, [&](const char* f) { return contains(path, f); });
}

// Judges the error text of a 401 answer and expects it in lower case. It knows fewer phrases than
// checkForImmediateLogout: "session is invalid" gives no reason here, so a refresh is still tried,
// whereas the same text from a failed refresh ends the session.
std::optional<SessionExpirationReason> AppTokenInterceptor::checkForImmediateLogoutFromApiError(
    const std::string& text) {
    using R = SessionExpirationReason;
    if (contains(text, "session has been terminated") || contains(text, "session has been ended") ||
        contains(text, "session is no longer valid"))
        return R::tokenRevoked;
    if (contains(text, "session has expired")) return R::refreshTokenExpired;
    if (contains(text, "deactivated") || contains(text, "suspended")) return R::accountDeactivated;
    return std::nullopt;
}

std::optional<SessionExpirationReason> AppTokenInterceptor::checkForImmediateLogout(const std::string& text) {
    using R = SessionExpirationReason;
    // The size must equal the number of rows, as a spare row would hold a null phrase that cannot
    // be searched for.
    static constexpr std::array<std::pair<const char*, R>, 11> table{{
        {"status code of 404", R::sessionNotFound},
        {"session has expired", R::refreshTokenExpired},
        {"session has been ended", R::tokenRevoked},
        {"session has been terminated", R::tokenRevoked},
        {"session is no longer valid", R::tokenRevoked},
        {"security reasons", R::replayAttackDetected},
        {"please sign in again", R::replayAttackDetected},
        {"session is invalid", R::sessionNotFound},
        {"session could not be", R::sessionNotFound},
        {"deactivated", R::accountDeactivated},
        {"suspended", R::accountDeactivated},
    }};
    // The first matching row wins, so row order matters: "session has expired, please sign in
    // again" gives refreshTokenExpired, because that phrase stands above "please sign in again".
    for (const auto& [phrase, reason] : table)
        if (contains(text, phrase)) return reason;
    return std::nullopt;
}

std::optional<BackendResult> AppTokenInterceptor::onRequest(BackendRequest& request) {
    if (!request.targetsBaseUrl() || isAuthEndpoint(request.path)) return std::nullopt;
    const auto token = callbacks_.getAccessToken().value_or("");
    // Without a stored token the request goes out as it is, and the backend decides about it.
    if (!token.empty()) setBearer(request, token);
    return std::nullopt;
}

// An empty result means the answer is none of this interceptor's business. A result without a
// reason asks for a refresh, and one with a reason means that the session is over and a refresh
// would be pointless.
std::optional<AppTokenInterceptor::Unauthorized> AppTokenInterceptor::unauthorizedAnswer(
    const BackendResponse& response) const {
    if (response.statusCode != 401) return std::nullopt;
    const auto& request = response.request;
    if (!request.targetsBaseUrl() || isAuthEndpoint(request.path)) return std::nullopt;
    // The status alone is not enough: a 401 with another code, or with none, is passed on
    // untouched.
    if (response.textMember("code").value_or("") != "UNAUTHORIZED") return std::nullopt;
    Unauthorized u;
    u.errorText = response.textMember("error").value_or("");
    // Only the comparison uses lower case; errorText keeps the server's spelling, since it becomes
    // the message of the event.
    u.reason = checkForImmediateLogoutFromApiError(common::asciiLower(u.errorText));
    return u;
}

void AppTokenInterceptor::forceLogoutFromServer(SessionExpirationReason reason, const std::string& errorText) {
    logger_.warning(
        "Session terminated by server: " + sessionExpirationReasonName(reason) + ". Skipping refresh, forcing logout.",
        {.function = "onResponse"});
    {
        // The lock ends before the event and the callback, because a listener that calls
        // onNewSession or logoutTriggered would otherwise block on the mutex this thread holds.
        std::lock_guard lock(mutex_);
        logoutTriggered_ = true;
    }
    emitSessionExpired(reason, errorText.empty() ? "Session terminated" : errorText);
    if (callbacks_.onRefreshFailed) callbacks_.onRefreshFailed();
}

BackendResult AppTokenInterceptor::onResponse(BackendResponse response) {
    const auto unauthorized = unauthorizedAnswer(response);
    if (!unauthorized) return response;
    BackendError rejected;
    rejected.kind = BackendErrorKind::badResponse;
    rejected.request = response.request;
    if (unauthorized->reason) {
        forceLogoutFromServer(*unauthorized->reason, unauthorized->errorText);
        rejected.message = "Session terminated: " + sessionExpirationDialogTitle(*unauthorized->reason);
        rejected.response = std::move(response);
        return std::unexpected(std::move(rejected));
    }
    logger_.warning("Detected 401 UNAUTHORIZED in response, attempting token refresh", {.function = "onResponse"});
    // Passes a copy of the request, because the original response is still needed for the error if
    // the refresh fails.
    auto retried = performTokenRefresh(response.request);
    if (retried) return retried;
    rejected.message = "Token refresh failed";
    rejected.cause = retried.error().message;
    rejected.response = std::move(response);
    return std::unexpected(std::move(rejected));
}

BackendResult AppTokenInterceptor::onError(BackendError error) {
    // Without a response, for instance after a connection failure, there is no 401 to act on.
    if (!error.response) return std::unexpected(std::move(error));
    const auto unauthorized = unauthorizedAnswer(*error.response);
    if (!unauthorized) return std::unexpected(std::move(error));
    if (unauthorized->reason) {
        forceLogoutFromServer(*unauthorized->reason, unauthorized->errorText);
        return std::unexpected(std::move(error));
    }
    logger_.warning("Detected 401 UNAUTHORIZED in error, attempting token refresh", {.function = "onError"});
    // Whatever the refresh yields replaces the original error, unlike in onResponse, where a
    // failure is wrapped together with the 401 answer.
    return performTokenRefresh(error.request);
}

void AppTokenInterceptor::onNewSession() {
    std::lock_guard lock(mutex_);
    logoutTriggered_ = false;
}

bool AppTokenInterceptor::logoutTriggered() const {
    std::lock_guard lock(mutex_);
    return logoutTriggered_;
}

BackendResult AppTokenInterceptor::failUnknown(const BackendRequest& request, std::string message) const {
    BackendError e;
    e.kind = BackendErrorKind::unknown;
    e.message = std::move(message);
    e.request = request;
    return std::unexpected(std::move(e));
}

// The caller must hold the mutex. The generation changes with each release, which lets a waiter
// tell that the refresh it waited for has ended even if the next one has already begun.
void AppTokenInterceptor::releaseGate() {
    isRefreshing_ = false;
    ++gateGeneration_;
    gateReleased_.notify_all();
}

void AppTokenInterceptor::emitSessionExpired(SessionExpirationReason reason, const std::string& message) {
    bus_.emitIfRequiresLogout(SessionExpiredEvent(message, reason));
}

// Call it without the mutex, which it takes itself and which is not recursive. The flag is set
// before the event goes out, so other requests already fail fast while listeners react.
void AppTokenInterceptor::triggerLogout(SessionExpirationReason reason, const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        logoutTriggered_ = true;
    }
    emitSessionExpired(reason, message);
    if (callbacks_.onRefreshFailed) callbacks_.onRefreshFailed();
}

// Expects the lock to be held on entry; the wait gives it up while sleeping.
BackendResult AppTokenInterceptor::resendAfterOtherRefresh(BackendRequest request, std::unique_lock<std::mutex>& lock) {
    logger_.debug("Another refresh in progress, waiting...", {.function = "_performTokenRefresh"});
    const auto generation = gateGeneration_;
    // Compares generations and not isRefreshing_: a waiter that noted 4 goes on at 5, although a
    // new refresh may have set the flag again before it woke.
    gateReleased_.wait(lock, [&] { return gateGeneration_ != generation; });
    if (logoutTriggered_) return failUnknown(request, "Session expired during refresh. Please login again.");
    lock.unlock();
    const auto token = callbacks_.getAccessToken().value_or("");
    if (!token.empty()) setBearer(request, token);
    // Sent past the interceptors, so a second 401 comes back to the caller and does not start
    // another refresh.
    return retryClient_->sendWithoutInterceptors(request);
}

// Runs one refresh and re-send, without the mutex. The outer error is a text for the retry loop to
// judge; a missing refresh token is reported through the flag instead, because retrying cannot
// help there.
std::expected<BackendResult, std::string> AppTokenInterceptor::attempt(BackendRequest& request, bool& noRefreshToken) {
    const auto refreshToken = callbacks_.getRefreshToken().value_or("");
    if (refreshToken.empty()) {
        noRefreshToken = true;
        return std::unexpected(std::string());
    }
    auto tokens = callbacks_.refreshTokens(refreshToken);
    if (!tokens) return std::unexpected(tokens.error());
    // Checked before saving, so that an incomplete answer does not overwrite the stored tokens
    // with blanks.
    if (tokens->accessToken.empty() || tokens->refreshToken.empty())
        return std::unexpected(std::string("Token refresh failed: the answer lacks a token"));
    // Saved before the re-send, so that the new pair is kept even if the re-send fails, and a
    // further attempt reads the new refresh token.
    callbacks_.saveTokens(tokens->accessToken, tokens->refreshToken);
    logger_.info("Token refreshed successfully", {.function = "_performTokenRefresh"});
    setBearer(request, tokens->accessToken);
    auto resent = retryClient_->sendWithoutInterceptors(request);
    if (!resent) return std::unexpected(resent.error().message);
    return BackendResult(std::move(resent));
}

// Ends in one of three ways: the request is sent again with a token another caller obtained, it is
// sent again after a refresh made here, or it fails. The early checks are made under the mutex,
// which is released for callbacks.
BackendResult AppTokenInterceptor::performTokenRefresh(BackendRequest request) {
    std::unique_lock lock(mutex_);
    if (logoutTriggered_) {
        logger_.debug("Logout already triggered, failing fast.", {.function = "_performTokenRefresh"});
        return failUnknown(request, "Session expired. Please login again.");
    }
    if (isRefreshing_) return resendAfterOtherRefresh(std::move(request), lock);
    lock.unlock();
    // Its 401 can come back only after another caller's refresh has ended: it went out with the
    // old token, and needs the new one, not a refresh of its own.
    const auto current = callbacks_.getAccessToken().value_or("");
    const auto sent = request.headers.get("Authorization");
    // If the request carried "Bearer A" and the store now holds B, it is re-sent with B. A request
    // that had no Authorization header goes on to the refresh.
    if (!current.empty() && sent && *sent != "Bearer " + current) {
        logger_.debug("Token was refreshed while the request was out, resending", {.function = "_performTokenRefresh"});
        setBearer(request, current);
        return retryClient_->sendWithoutInterceptors(request);
    }
    lock.lock();
    // Both flags are checked again, since another thread may have logged out or begun a refresh
    // while the lock was released to read the token.
    if (logoutTriggered_) return failUnknown(request, "Session expired. Please login again.");
    if (isRefreshing_) return resendAfterOtherRefresh(std::move(request), lock);

    for (int number = 1; number <= kMaxAttempts; ++number) {
        // Each pass starts with the lock held. On the first pass the flag is set under the same
        // lock that saw it false, so two callers cannot both slip through.
        isRefreshing_ = true;
        lock.unlock();
        logger_.info("Refreshing access token (attempt " + std::to_string(number) + "/3)",
                     {.function = "_performTokenRefresh"});
        bool noRefreshToken = false;
        auto outcome = attempt(request, noRefreshToken);
        lock.lock();
        // Released right after the attempt, so that waiting requests do not also sit through the
        // pause before the next one.
        releaseGate();
        if (noRefreshToken) {
            // Set before the lock is let go, so waiters just woken by releaseGate find the flag
            // and fail, and do not send again without a usable session.
            logoutTriggered_ = true;
            lock.unlock();
            logger_.warning("No refresh token found. Forcing logout.", {.function = "_performTokenRefresh"});
            triggerLogout(SessionExpirationReason::sessionNotFound, "No refresh token available");
            return failUnknown(request, "No refresh token available. Please login again.");
        }
        if (outcome) return std::move(*outcome);
        lock.unlock();

        const std::string failure = outcome.error();
        logger_.warning("Refresh attempt " + std::to_string(number) + "/3 failed",
                        {.function = "_performTokenRefresh", .error = LogError(failure)});
        // Some failures say that the session is gone for good; those end the loop at once and do
        // not use up the remaining attempts.
        if (const auto reason = checkForImmediateLogout(common::asciiLower(failure))) {
            logger_.error(
                "Session definitely invalid: " + sessionExpirationReasonName(*reason) + ". Forcing immediate logout.",
                {.function = "_performTokenRefresh"});
            triggerLogout(*reason, failure);
            return failUnknown(request, "Session expired: " + sessionExpirationDialogTitle(*reason));
        }
        if (number == kMaxAttempts) {
            logger_.error("All 3 refresh attempts failed. Forcing logout.", {.function = "_performTokenRefresh"});
            triggerLogout(SessionExpirationReason::refreshFailed, failure);
            return failUnknown(request, "Token refresh failed after 3 attempts. Please login again.");
        }
        // Doubles with each failure: 2 seconds after the first attempt and 4 after the second. The
        // third returns above without waiting.
        const int seconds = 1 << number;
        logger_.debug("Waiting " + std::to_string(seconds) + "s before retry...", {.function = "_performTokenRefresh"});
        sleeper_(std::chrono::seconds(seconds));
        // Takes the lock again for the next pass, which expects to hold it.
        lock.lock();
    }
    return failUnknown(request, "Token refresh failed after 3 attempts. Please login again.");
}

}  // namespace tolvo
