/*
 * Defines what a sign-in can end in: a variant of four results, or a WorkOSAuthError in its place.
 * Callers must handle each alternative, since a pending invitation or ownership comes with a
 * session while a pending verification does not.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/auth/workos_records.h"
#include "services/auth/workos_auth_error.h"

namespace tolvo {

struct PendingOwnership {
    std::int64_t id = 0;
    std::int64_t orgId = 0;
    std::string orgName;
    Clock::TimePoint expiresAt;
};

struct AuthenticatedResult {
    User user;
    std::string accessToken;
    std::int64_t expiresIn = 0;
    bool isNewUser = false;
    std::optional<std::int64_t> personalWorkspaceId;
    // The texts made by toString leave out the tokens, here and in the other results, so keep them
    // out when adding fields.
    std::string toString() const {
        return "AuthenticatedResult(user: " + user.email + ", isNewUser: " + (isNewUser ? "true" : "false") + ")";
    }
};

// Carries no user and no access token: the account gets a session only after the mailed code is
// verified.
struct PendingVerificationResult {
    std::string pendingAuthToken;
    std::string email;
    std::optional<std::string> message;
    std::string toString() const { return "PendingVerificationResult(email: " + email + ")"; }
};

struct PendingInvitationResult {
    User user;
    std::string accessToken;
    std::int64_t expiresIn = 0;
    RegistrationPendingInvitation invitation;
    std::optional<std::int64_t> personalWorkspaceId;
    std::string toString() const {
        return "PendingInvitationResult(user: " + user.email + ", org: " + invitation.orgName + ")";
    }
};

struct PendingOwnershipResult {
    User user;
    std::string accessToken;
    std::int64_t expiresIn = 0;
    PendingOwnership pendingOwnership;
    std::string toString() const {
        return "PendingOwnershipResult(user: " + user.email + ", org: " + pendingOwnership.orgName + ")";
    }
};

using WorkOSAuthResult =
    std::variant<AuthenticatedResult, PendingVerificationResult, PendingInvitationResult, PendingOwnershipResult>;

// T may be void for steps that only succeed or fail, such as asking for a password reset.
template <class T>
using SignInOutcome = std::expected<T, WorkOSAuthError>;

}  // namespace tolvo
