#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/events/session_expiration_event_bus.h"
#include "core/logging/app_logger.h"
#include "network/backend/app_dio_client.h"

namespace tolvo {

struct RefreshedTokens {
    std::string accessToken;
    std::string refreshToken;
};

// What the token interceptor calls; each runs on the worker that sends the request.
struct TokenInterceptorCallbacks {
    std::function<std::optional<std::string>()> getAccessToken;
    std::function<std::optional<std::string>()> getRefreshToken;
    std::function<void()> onRefreshFailed;
    // Calls the refresh endpoint; a failure carries the text that says why.
    std::function<std::expected<RefreshedTokens, std::string>(const std::string& refreshToken)> refreshTokens;
    std::function<void(const std::string& accessToken, const std::string& refreshToken)> saveTokens;
};

// Adds the bearer token to requests for the backend's own base URL (never to
// another host, never to the sign-in endpoints), refreshes the tokens on a
// 401 "UNAUTHORIZED" answer (one refresh at a time; requests that fail
// meanwhile wait for it and re-send), and forces a sign-out when the
// session is dead.
class AppTokenInterceptor : public BackendInterceptor {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    AppTokenInterceptor(std::shared_ptr<AppDioClient> retryClient, TokenInterceptorCallbacks callbacks,
                        SessionExpirationEventBus& bus, Sleeper sleeper = {});

    std::optional<BackendResult> onRequest(BackendRequest& request) override;
    BackendResult onResponse(BackendResponse response) override;
    BackendResult onError(BackendError error) override;

    // A new session has started: later 401s may refresh again.
    void onNewSession();
    bool logoutTriggered() const;

    static bool isAuthEndpoint(const std::string& path);
    static std::optional<SessionExpirationReason> checkForImmediateLogout(const std::string& lowerText);
    static std::optional<SessionExpirationReason> checkForImmediateLogoutFromApiError(const std::string& lowerText);

private:
    struct Unauthorized {
        std::optional<SessionExpirationReason> reason;
        std::string errorText;  // as sent
    };
    std::optional<Unauthorized> unauthorizedAnswer(const BackendResponse& response) const;
    void forceLogoutFromServer(SessionExpirationReason reason, const std::string& errorText);
    BackendResult performTokenRefresh(BackendRequest request);
    BackendResult resendAfterOtherRefresh(BackendRequest request, std::unique_lock<std::mutex>& lock);
    std::expected<BackendResult, std::string> attempt(BackendRequest& request, bool& noRefreshToken);
    void releaseGate();
    void triggerLogout(SessionExpirationReason reason, const std::string& message);
    void emitSessionExpired(SessionExpirationReason reason, const std::string& message);
    BackendResult failUnknown(const BackendRequest& request, std::string message) const;

    AppLogger logger_;
    std::shared_ptr<AppDioClient> retryClient_;
    TokenInterceptorCallbacks callbacks_;
    SessionExpirationEventBus& bus_;
    Sleeper sleeper_;

    mutable std::mutex mutex_;
    std::condition_variable gateReleased_;
    std::uint64_t gateGeneration_ = 0;
    bool isRefreshing_ = false;
    bool logoutTriggered_ = false;
};

}  // namespace tolvo
