/*
 * Turns stored account data into the records that the sign-in code works with, either a single
 * profile row or the whole session.
 */
#include "presentation/bloc/auth/account_session_snapshot.h"

#include "repository/auth/auth_token_model.h"

namespace tolvo {

User userFromProfileRow(const db::auth::User& row) {
    const auto updated = std::chrono::time_point_cast<std::chrono::system_clock::duration>(row.localUpdatedAt.instant);
    return User{
        row.id, row.email, row.fullName, row.emailVerified, row.isActive, row.createdAt, localExpiryText(updated)};
}

std::optional<SessionSnapshot> readSessionSnapshot(AuthUserProfileRepository& profiles, AuthTokenRepository& tokens) {
    const auto row = profiles.getProfile();
    const auto token = tokens.getAccessToken();
    const auto expiry = tokens.getTokenExpiryDate();
    // All three reads have already run here, so a missing profile does not spare the token reads.
    if (!row || !token || !expiry) return std::nullopt;
    return SessionSnapshot{userFromProfileRow(*row), *token, *expiry};
}

}  // namespace tolvo
