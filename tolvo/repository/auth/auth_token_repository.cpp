/*
 * Keeps a session's two tokens, expiry text and user id as separate credential store entries, with
 * a device id beside them. Writes go entry by entry, stop at the first failure and pause briefly
 * after the last one. The session getters turn a store failure into a log line and an empty
 * answer, so requireAccessToken treats a failed read like a missing token.
 */
#include "repository/auth/auth_token_repository.h"

#include <charconv>
#include <thread>

#include "core/logging/auth_logger.h"
#include "model/uuid.h"

namespace tolvo {

namespace {

constexpr std::chrono::milliseconds kSettleTime{100};

}  // namespace

// Without a sleeper the pause blocks the calling thread; a caller may pass one that returns at
// once. Store, bus and clock are held by reference and must outlive this object.
AuthTokenRepository::AuthTokenRepository(CredentialStore& store, SessionExpirationEventBus& bus, const Clock& clock,
                                         Sleeper sleeper)
    : store_(store),
      bus_(bus),
      clock_(clock),
      sleeper_(sleeper ? std::move(sleeper) : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

// The order of entries matters on failure: those before the failed one hold new values, the later
// ones keep their old values. The pause runs only when all were written.
Result<void> AuthTokenRepository::writeAll(const std::vector<std::pair<const char*, std::string>>& entries) {
    for (const auto& [key, value] : entries) {
        auto written = store_.write(key, value).wait();
        if (!written) return written;
    }
    sleeper_(kSettleTime);
    return {};
}

Result<void> AuthTokenRepository::saveTokens(const AuthTokenModel& tokens) {
    auto saved = writeAll({{kAccessTokenKey, tokens.accessToken},
                           {kRefreshTokenKey, tokens.refreshToken},
                           {kTokenExpiresAtKey, localExpiryText(tokens.expiresAt)},
                           {kUserIdKey, std::to_string(tokens.userId)}});
    if (!saved) {
        AuthLogger::shared().logTokenSaveError(LogError(saved.error()));
        return saved;
    }
    AuthLogger::shared().logTokensSaved();
    // Runs only once all four entries are stored. updateTokens does not call it, so a token
    // refresh does not count as a new session.
    if (onSessionStarted_) onSessionStarted_();
    return {};
}

// Replaces three of the four session entries and leaves the stored user id alone, so tokens of a
// different user must go through saveTokens.
Result<void> AuthTokenRepository::updateTokens(const std::string& accessToken, std::int64_t expiresIn,
                                               const std::string& refreshToken) {
    const auto expiresAt = clock_.now() + std::chrono::seconds(expiresIn);
    auto saved = writeAll({{kAccessTokenKey, accessToken},
                           {kRefreshTokenKey, refreshToken},
                           {kTokenExpiresAtKey, localExpiryText(expiresAt)}});
    if (!saved) {
        AuthLogger::shared().logTokenUpdateError(LogError(saved.error()));
        return saved;
    }
    AuthLogger::shared().logTokensUpdated();
    return {};
}

Result<void> AuthTokenRepository::clearTokens() {
    // The device id is not in this list and so outlives the session. The access token goes first:
    // if a later removal fails, hasTokens already answers false.
    for (const char* key : {kAccessTokenKey, kRefreshTokenKey, kTokenExpiresAtKey, kUserIdKey}) {
        auto removed = store_.remove(key).wait();
        if (!removed) {
            AuthLogger::shared().logTokenClearError(LogError(removed.error()));
            return removed;
        }
    }
    sleeper_(kSettleTime);
    AuthLogger::shared().logTokensCleared();
    return {};
}

std::optional<std::string> AuthTokenRepository::read(const char* key, const std::string& what) {
    const auto value = store_.read(key).wait();
    // The outer result tells whether the store answered, the inner optional whether the entry
    // exists, so a missing entry passes through without a log line.
    if (!value) {
        AuthLogger::shared().logTokenReadError(what, LogError(value.error()));
        return std::nullopt;
    }
    return *value;
}

std::optional<std::string> AuthTokenRepository::getAccessToken() {
    return read(kAccessTokenKey, "access token");
}

std::optional<std::string> AuthTokenRepository::getRefreshToken() {
    return read(kRefreshTokenKey, "refresh token");
}

std::optional<Clock::TimePoint> AuthTokenRepository::getTokenExpiryDate() {
    const auto text = read(kTokenExpiresAtKey, "token expiry date");
    if (!text) return std::nullopt;
    auto parsed = parseLocalExpiryText(*text);
    // Text that does not parse is logged, then returned as nothing, so callers see it like a
    // missing date.
    if (!parsed) AuthLogger::shared().logTokenReadError("token expiry date", LogError("not a date-time: " + *text));
    return parsed;
}

std::optional<std::int64_t> AuthTokenRepository::getUserId() {
    const auto text = read(kUserIdKey, "user ID");
    if (!text || text->empty()) return std::nullopt;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), id);
    // The whole text must be a number in range: "42" gives 42, while "42x" stops before the x and
    // gives nothing.
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return id;
}

bool AuthTokenRepository::hasTokens() {
    // Both entries are read before either is checked, so failures share one log line. Presence
    // alone counts; the expiry date is not looked at.
    const auto access = store_.read(kAccessTokenKey).wait();
    const auto refresh = store_.read(kRefreshTokenKey).wait();
    if (!access || !refresh) {
        AuthLogger::shared().logTokenReadError("token existence", LogError(!access ? access.error() : refresh.error()));
        return false;
    }
    return access->has_value() && refresh->has_value();
}

BackendOutcome<std::string> AuthTokenRepository::requireAccessToken() {
    if (auto token = getAccessToken()) return *token;
    bus_.emitEvent(
        SessionExpiredEvent("Not authenticated - token not found", SessionExpirationReason::sessionNotFound));
    return std::unexpected(AuthException("Not authenticated"));
}

Result<std::string> AuthTokenRepository::getOrCreateDeviceUuid() {
    const auto existing = store_.read(kDeviceUuidKey).wait();
    if (existing && existing->has_value() && !(*existing)->empty()) {
        AuthLogger::shared().logDeviceUuidExists();
        return **existing;
    }
    const auto uuid = uuidV4();
    auto written = store_.write(kDeviceUuidKey, uuid).wait();
    if (!written) {
        AuthLogger::shared().logDeviceUuidError(LogError(written.error()));
        // An id that could not be stored is not handed out, since a later call would generate a
        // different one.
        return std::unexpected(written.error());
    }
    sleeper_(kSettleTime);
    AuthLogger::shared().logDeviceUuidGenerated(uuid);
    return uuid;
}

}  // namespace tolvo
