#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/credential_store.h"
#include "core/events/session_expiration_event_bus.h"
#include "network/backend/backend_exceptions.h"
#include "repository/auth/auth_token_model.h"

namespace tolvo {

// The signed-in session in the platform credential store. Every call blocks
// until the store has answered (on the UI thread the event loop keeps running).
class AuthTokenRepository {
public:
    static constexpr const char* kAccessTokenKey = "app.lumo_api.access_token";
    static constexpr const char* kRefreshTokenKey = "app.lumo_api.refresh_token";
    static constexpr const char* kTokenExpiresAtKey = "app.lumo_api.token_expires_at";
    static constexpr const char* kUserIdKey = "app.lumo_api.user_id";
    static constexpr const char* kDeviceUuidKey = "app.lumo_api.device_uuid";

    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    AuthTokenRepository(CredentialStore& store, SessionExpirationEventBus& bus, const Clock& clock = Clock::system(),
                        Sleeper sleeper = {});

    // Writes fail with the store's error (already written entries stay).
    Result<void> saveTokens(const AuthTokenModel& tokens);
    Result<void> updateTokens(const std::string& accessToken, std::int64_t expiresIn, const std::string& refreshToken);
    Result<void> clearTokens();

    // Reads never fail: a store failure is logged and reads as nothing.
    std::optional<std::string> getAccessToken();
    std::optional<std::string> getRefreshToken();
    std::optional<Clock::TimePoint> getTokenExpiryDate();
    std::optional<std::int64_t> getUserId();
    bool hasTokens();
    // The access token, or a session-expired notice and "Not authenticated".
    BackendOutcome<std::string> requireAccessToken();
    Result<std::string> getOrCreateDeviceUuid();

    // Called after each save of a new session (a sign-in), so that the token
    // interceptor forgets an earlier forced sign-out.
    void setOnSessionStarted(std::function<void()> callback) { onSessionStarted_ = std::move(callback); }

private:
    std::optional<std::string> read(const char* key, const std::string& what);
    Result<void> writeAll(const std::vector<std::pair<const char*, std::string>>& entries);

    CredentialStore& store_;
    SessionExpirationEventBus& bus_;
    const Clock& clock_;
    Sleeper sleeper_;
    std::function<void()> onSessionStarted_;
};

}  // namespace tolvo
