#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "core/logging/app_logger.h"
#include "core/validation/auth_error_types.h"
#include "model/auth/auth_records.h"
#include "network/organization/organization_api_service.h"
#include "presentation/bloc/bloc.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/auth/auth_user_profile_repository.h"

namespace tolvo {

struct JoinOrganizationRequested {
    std::string code;
    bool emailVerified = false;
    std::optional<std::int64_t> workspaceId;
};
struct SkipJoinOrganization {
    bool emailVerified = false;
    std::optional<std::int64_t> workspaceId;
};
struct ContinueAfterJoinOrganization {
    bool emailVerified = false;
    std::optional<std::int64_t> workspaceId;
};
using OrgInvitationEvent = std::variant<JoinOrganizationRequested, SkipJoinOrganization, ContinueAfterJoinOrganization>;

struct OrgInvitationInitial {
    bool operator==(const OrgInvitationInitial&) const = default;
};
struct OrgInvitationJoining {
    User user;
    bool operator==(const OrgInvitationJoining&) const = default;
};
struct OrgInvitationSuccess {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    std::string organizationName;
    std::string role;
    std::string message;
    std::optional<std::int64_t> workspaceId;
    bool operator==(const OrgInvitationSuccess&) const = default;
};
struct OrgInvitationCompleted {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    std::optional<std::int64_t> workspaceId;
    bool operator==(const OrgInvitationCompleted&) const = default;
};
struct OrgInvitationNeedsVerification {
    User user;
    std::string accessToken;
    Clock::TimePoint expiresAt;
    std::optional<std::int64_t> workspaceId;
    bool operator==(const OrgInvitationNeedsVerification&) const = default;
};
struct OrgInvitationError {
    std::string message;
    AuthErrorType errorType = AuthErrorType::unknown;
    bool operator==(const OrgInvitationError&) const = default;
};
using OrgInvitationState = std::variant<OrgInvitationInitial, OrgInvitationJoining, OrgInvitationSuccess,
                                        OrgInvitationCompleted, OrgInvitationNeedsVerification, OrgInvitationError>;

// Joins an organization with an invitation code, or lets a newly signed-in user skip it, and
// decides whether the e-mail address must be verified first. The shell hands a completed join to
// AuthBloc.
class OrgInvitationBloc : public Bloc<OrgInvitationBloc, OrgInvitationEvent, OrgInvitationState> {
public:
    OrgInvitationBloc(std::shared_ptr<OrganizationApiService> api, std::shared_ptr<AuthUserProfileRepository> profiles,
                      std::shared_ptr<AuthTokenRepository> tokens, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const JoinOrganizationRequested& e);
    void on(const SkipJoinOrganization& e);
    void on(const ContinueAfterJoinOrganization& e);

    void enter(bool skip, bool emailVerified, std::optional<std::int64_t> workspaceId);

    std::shared_ptr<OrganizationApiService> api_;
    std::shared_ptr<AuthUserProfileRepository> profiles_;
    std::shared_ptr<AuthTokenRepository> tokens_;
    AppLogger log_;
};

}  // namespace tolvo
