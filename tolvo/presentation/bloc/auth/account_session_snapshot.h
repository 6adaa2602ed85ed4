#pragma once

#include <optional>
#include <string>

#include "core/clock.h"
#include "model/auth/auth_records.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/auth/auth_user_profile_repository.h"

namespace tolvo {

// The signed-in session as the stores keep it: the profile row, the access token and its expiry.
struct SessionSnapshot {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
};

// The account record of a stored profile row; its update time is the row's local update time.
User userFromProfileRow(const db::auth::User& row);

// Reads the profile row, the token and the expiry, in that order; nothing when one is missing.
// A failure to read the profile row is thrown. Blocking.
std::optional<SessionSnapshot> readSessionSnapshot(AuthUserProfileRepository& profiles, AuthTokenRepository& tokens);

}  // namespace tolvo
