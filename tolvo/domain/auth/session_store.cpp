/*
 * Turns a sign-in answer into a stored session and into the result the caller acts on. The use
 * cases call store first and, where they have a full service answer, chooseResult afterwards; the
 * latter is static and writes nothing. Both measure expiry against the given clock.
 */
#include "domain/auth/session_store.h"

#include "core/logging/auth_logger.h"

namespace tolvo {

std::expected<void, std::string> SessionStore::store(const User& user, const std::string& accessToken,
                                                     const std::string& refreshToken,
                                                     std::optional<std::int64_t> expiresIn) {
    // Refused before anything is written, so no undo is needed.
    if (!expiresIn) return std::unexpected(std::string("The sign-in answer has no expiry"));
    // The relative lifetime becomes a point in time: 3600 seconds at 12:00 gives 13:00.
    const AuthTokenModel model{accessToken, refreshToken, clock_.now() + std::chrono::seconds(*expiresIn), true,
                               user.id};
    if (auto saved = tokens_.saveTokens(model); !saved) {
        undo();
        return std::unexpected("Failed to store tokens: " + saved.error().message);
    }
    try {
        profiles_.saveProfile(user);
    } catch (const std::exception& e) {
        undo();
        return std::unexpected(std::string("Failed to store profile: ") + e.what());
    }
    return {};
}

// Failures in here are dropped or logged, not returned, so the caller still reports the error that
// made the undo necessary.
void SessionStore::undo() {
    (void)tokens_.clearTokens();
    try {
        profiles_.deleteProfile();
    } catch (const std::exception& e) {
        AuthLogger::shared().logOperationError("undoSessionStore", LogError(e));
    }
}

// The user and access token must be present, as they are dereferenced unchecked; callers test them
// first. A missing expiry is reported as 0.
WorkOSAuthResult SessionStore::chooseResult(const WorkOSAuthData& data, bool withOwnership, bool isNewUser,
                                            const Clock& clock) {
    const auto workspaceId =
        data.personalWorkspace ? std::optional<std::int64_t>(data.personalWorkspace->id) : std::nullopt;
    const auto expiresIn = data.expiresIn.value_or(0);
    if (data.hasPendingInvitation(clock.now()))
        return PendingInvitationResult{*data.user, *data.accessToken, expiresIn, *data.pendingInvitation, workspaceId};
    if (withOwnership && data.hasPendingOwnership(clock.now())) {
        const auto& o = *data.pendingOwnership;
        return PendingOwnershipResult{*data.user, *data.accessToken, expiresIn,
                                      PendingOwnership{o.id, o.orgId, o.orgName, o.expiresAtDateTime()}};
    }
    return AuthenticatedResult{*data.user, *data.accessToken, expiresIn, isNewUser, workspaceId};
}

}  // namespace tolvo
