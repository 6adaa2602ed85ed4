#include "presentation/bloc/auth/org_invitation_bloc.h"

#include "presentation/bloc/auth/account_session_snapshot.h"
#include "presentation/bloc/auth/auth_error_mapper.h"
#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

namespace {

constexpr const char* kSessionExpired = "Session expired. Please login again.";

}  // namespace

OrgInvitationBloc::OrgInvitationBloc(std::shared_ptr<OrganizationApiService> api,
                                     std::shared_ptr<AuthUserProfileRepository> profiles,
                                     std::shared_ptr<AuthTokenRepository> tokens, QObject* parent)
    : Bloc(OrgInvitationInitial{}, parent),
      api_(std::move(api)),
      profiles_(std::move(profiles)),
      tokens_(std::move(tokens)),
      log_(AppLogger::shared().scoped("data", "Organization")) {}

void OrgInvitationBloc::on(const JoinOrganizationRequested& e) {
    constexpr const char* fn = "_onJoinOrganizationRequested";
    log_.info("Join organization requested", {.function = fn});
    work([profiles = profiles_, tokens = tokens_] { return readSessionSnapshot(*profiles, *tokens); },
         [this, e, fn](std::optional<SessionSnapshot> s) {
             if (!s) {
                 log_.warning("Join org failed - missing auth data", {.function = fn});
                 return emitState(OrgInvitationError{kSessionExpired, AuthErrorType::sessionExpired});
             }
             emitState(OrgInvitationJoining{s->user});
             work([api = api_, token = s->accessToken,
                   code = e.code] { return valueOrThrow(api->joinWithCode(token, code).wait()); },
                  [this, s = *s, e, fn](JoinOrganizationResponse answer) {
                      const auto& org = answer.data.organization;
                      log_.info("Successfully joined organization: " + org.name, {.function = fn});
                      emitState(OrgInvitationSuccess{
                          s.user, s.accessToken, s.expiresAt, org.name, org.myRole.value_or("member"),
                          answer.data.message.value_or("Successfully joined organization!"), e.workspaceId});
                  },
                  [this, fn](std::exception_ptr failure) {
                      const auto e = backendFailureOf(failure);
                      const auto error = LogError(errorDetail(failure));
                      if (e && e->type == BackendExceptionType::validation) {
                          log_.warning("Join org failed - Validation error", {.function = fn, .error = error});
                          return emitState(OrgInvitationError{AuthErrorMapper::getJoinOrgErrorMessage(e->message),
                                                              AuthErrorType::validationError});
                      }
                      if (e && e->type == BackendExceptionType::auth) {
                          log_.warning("Join org failed - Auth error", {.function = fn, .error = error});
                          return emitState(OrgInvitationError{AuthErrorMapper::getJoinOrgErrorMessage(e->message),
                                                              AuthErrorType::invalidCredentials});
                      }
                      if (e && e->type == BackendExceptionType::network) {
                          log_.warning("Join org failed - Network error", {.function = fn, .error = error});
                          return emitState(
                              OrgInvitationError{"Network error. Please check your connection and try again.",
                                                 AuthErrorType::networkError});
                      }
                      log_.error("Join org failed - Unexpected error", {.function = fn, .error = error});
                      emitState(
                          OrgInvitationError{"Failed to join organization. Please try again.", AuthErrorType::unknown});
                  });
         },
         [this, fn](std::exception_ptr failure) {
             log_.warning("Join org failed - missing auth data",
                          {.function = fn, .error = LogError(errorDetail(failure))});
             emitState(OrgInvitationError{kSessionExpired, AuthErrorType::sessionExpired});
         });
}

void OrgInvitationBloc::on(const SkipJoinOrganization& e) {
    enter(true, e.emailVerified, e.workspaceId);
}

void OrgInvitationBloc::on(const ContinueAfterJoinOrganization& e) {
    enter(false, e.emailVerified, e.workspaceId);
}

void OrgInvitationBloc::enter(bool skip, bool emailVerified, std::optional<std::int64_t> workspaceId) {
    const char* fn = skip ? "_onSkipJoinOrganization" : "_onContinueAfterJoinOrganization";
    log_.info(skip ? "Skip join organization requested" : "Continue after join organization", {.function = fn});
    const auto missing = [this, skip, fn] {
        log_.warning(skip ? "Skip join failed - missing auth data" : "Continue failed - missing auth data",
                     {.function = fn});
        emitState(OrgInvitationError{kSessionExpired, AuthErrorType::sessionExpired});
    };
    work([profiles = profiles_, tokens = tokens_] { return readSessionSnapshot(*profiles, *tokens); },
         [this, skip, fn, emailVerified, workspaceId, missing](std::optional<SessionSnapshot> s) {
             if (!s) return missing();
             // The flag the screen sends decides, not the one of the stored profile.
             if (emailVerified)
                 return emitState(OrgInvitationCompleted{s->user, s->accessToken, s->expiresAt, workspaceId});
             log_.info(skip ? "Skipped join org - needs email verification" : "After join - needs email verification",
                       {.function = fn});
             emitState(OrgInvitationNeedsVerification{s->user, s->accessToken, s->expiresAt, workspaceId});
         },
         [missing](std::exception_ptr) { missing(); });
}

}  // namespace tolvo
