#pragma once

#include <optional>
#include <string>

#include "core/clock.h"
#include "domain/auth/sign_in_results.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/auth/auth_user_profile_repository.h"

namespace tolvo {

// Stores a new session: the tokens, then the profile. When either step
// fails, whatever was stored is removed again, so that a failed sign-in
// leaves no tokens and no profile behind.
class SessionStore {
public:
    SessionStore(AuthTokenRepository& tokens, AuthUserProfileRepository& profiles, const Clock& clock = Clock::system())
        : tokens_(tokens), profiles_(profiles), clock_(clock) {}

    // Fails with a text that says which part failed.
    std::expected<void, std::string> store(const User& user, const std::string& accessToken,
                                           const std::string& refreshToken, std::optional<std::int64_t> expiresIn);

    // The result of a sign-in answer, first match wins: a live invitation, a live ownership
    // (when `withOwnership`), else authenticated.
    static WorkOSAuthResult chooseResult(const WorkOSAuthData& data, bool withOwnership, bool isNewUser,
                                         const Clock& clock = Clock::system());

private:
    void undo();

    AuthTokenRepository& tokens_;
    AuthUserProfileRepository& profiles_;
    const Clock& clock_;
};

}  // namespace tolvo
