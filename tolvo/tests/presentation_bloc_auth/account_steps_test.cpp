/*
 * Covers the steps around signing in: wording of errors, email verification, password reset by
 * code, joining an organization and the user profile. Each test but the mapper's builds its own
 * bloc on the shared stack and sends events in the order a user would, so later steps depend on
 * the state and the stored data left by earlier ones. Several tests begin without a session, to
 * show that the bloc then reports an error, and sign in afterwards. Results are checked in the
 * recorded states and also in the profile store, the token store or the backend.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/validation/rate_limiter.h"
#include "presentation/bloc/auth/auth_error_mapper.h"
#include "presentation/bloc/auth/email_verification_bloc.h"
#include "presentation/bloc/auth/org_invitation_bloc.h"
#include "presentation/bloc/auth/password_reset_bloc.h"
#include "presentation/bloc/auth/user_profile_bloc.h"
#include "testing/fake_backend_invitation_routes.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo {
namespace {

using testing::BlocProbe;

// Matching ignores case and looks for words inside the text. The word "invalid" alone is not
// enough for wrong credentials: "invalid code" stays unknown.
TEST(AuthErrorMapperTest, ClassifiesAndRewordsByTheWordsOfTheError) {
    const std::vector<std::pair<std::string, AuthErrorType>> kinds = {
        {"INVALID email or Password", AuthErrorType::invalidCredentials},
        {"invalid code", AuthErrorType::unknown},
        {"Account is not active", AuthErrorType::accountInactive},
        {"email already exists", AuthErrorType::emailExists},
        {"token expired", AuthErrorType::sessionExpired},
    };
    for (const auto& [text, kind] : kinds) EXPECT_EQ(AuthErrorMapper::getErrorType(text), kind) << text;

    // The order of the checks decides when several words match: "user is already a member" holds
    // both "already" and "member" and gets the sentence about a used invitation, while "not a
    // member yet" gets the one about membership. Short text without a known word passes unchanged,
    // empty text stays empty, and 400 characters are replaced by the general sentence.
    const std::vector<std::pair<std::string, std::string>> join = {
        {"INVALID code", "Invalid invitation code. Please check and try again."},
        {"code not found", "Invalid invitation code. Please check and try again."},
        {"invitation expired", "This invitation has expired. Please request a new one."},
        {"request refused", "This invitation has already been used."},  // "refused" holds "used"
        {"user is already a member", "This invitation has already been used."},
        {"email mismatch", "This invitation was sent to a different email address."},
        {"not a member yet", "You are already a member of this organization."},
        {"Seats are full", "Seats are full"},
        {"", ""},
        {std::string(400, 'x'), "Failed to join organization. Please try again."},
    };
    for (const auto& [text, sentence] : join)
        EXPECT_EQ(AuthErrorMapper::getJoinOrgErrorMessage(text), sentence) << text;
}

struct AccountStepsTest : ::testing::Test, testing::AuthStack {
    // The blocs are local to the test bodies and already gone by now. This delivers what is still
    // queued in the event loop while the stack's members exist.
    ~AccountStepsTest() override { QCoreApplication::processEvents(); }
};

TEST_F(AccountStepsTest, EmailVerificationSendsChecksAndSkips) {
    EmailVerificationBloc bloc(api, profileStore, tokenStore, clock);
    BlocProbe<EmailVerificationBloc> probe(bloc);

    // Without a session: the error only, nothing asked of the backend.
    bloc.add(SendVerificationEmailRequested{});
    probe.settle();
    ASSERT_EQ(probe.states().size(), 1u);
    EXPECT_EQ(std::get<EmailVerificationError>(probe.last()),
              (EmailVerificationError{"Not authenticated", AuthErrorType::sessionExpired}));
    EXPECT_TRUE(backend.received().empty());

    signIn();
    // The profile stored by the sign-in is set to unverified, so that the skip can report false
    // and the later change to true is really the work of the code.
    profileStore->updateProfile(user.id, std::nullopt, false);
    bloc.add(SendVerificationEmailRequested{});
    ASSERT_TRUE(probe.waitFor<VerificationEmailSent>());
    EXPECT_EQ(std::get<VerificationEmailSent>(probe.last()).message, "Verification email sent");

    bloc.add(SkipEmailVerification{});
    const auto* skipped = probe.waitFor<EmailVerificationSkipped>();
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(skipped->user.emailVerified);

    // Skipping is not final: the code is still accepted after it.
    bloc.add(VerifyEmailRequested{user.email, "123456"});
    const auto* done = probe.waitFor<EmailVerificationCompleted>();
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->user.emailVerified);
    EXPECT_EQ(done->accessToken, tokens.getAccessToken());
    // The state alone would not prove that the change lasts, so the stored profile is read as
    // well.
    EXPECT_TRUE(profileStore->getProfile()->emailVerified);
}

// Only the tokens are cleared, so the profile stays readable and can show that it was not touched.
// The backend's yes to the code is not enough for the bloc to mark the user as verified; it
// reports an error instead.
TEST_F(AccountStepsTest, ACodeAcceptedWhileTheLocalSessionIsGoneLeavesTheProfileUnverified) {
    signIn();
    profileStore->updateProfile(user.id, std::nullopt, false);
    (void)tokens.clearTokens();
    EmailVerificationBloc bloc(api, profileStore, tokenStore, clock);
    BlocProbe<EmailVerificationBloc> probe(bloc);
    bloc.add(VerifyEmailRequested{user.email, "123456"});
    const auto* error = probe.waitFor<EmailVerificationError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Failed to update user verification status");
    EXPECT_FALSE(profileStore->getProfile()->emailVerified);
}

TEST_F(AccountStepsTest, PasswordResetByMailedCode) {
    RateLimiter signInLimits(clock);
    // This puts the address under a waiting time, which the end of the test uses to see whether a
    // reset lifts it.
    signInLimits.recordFailedAttempt("ada@example.com");  // a wrong password a moment ago
    PasswordResetBloc bloc(api, &signInLimits);
    BlocProbe<PasswordResetBloc> probe(bloc);
    bloc.add(ForgotPasswordRequested{" Ada @Example.com "});
    const auto* sent = probe.waitFor<ForgotPasswordSuccess>();
    ASSERT_TRUE(sent);
    // The address loses its outer spaces, the space before the @ and its capitals before it is
    // used, so a hastily typed one finds the same account.
    EXPECT_EQ(sent->email, "ada@example.com");

    const auto code = backend.lastResetCode("ada@example.com");
    ASSERT_TRUE(code);
    bloc.add(VerifyResetCodeRequested{"Ada@example.com", ""});  // the backend answers valid false
    const auto* invalid = probe.waitFor<PasswordResetError>();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(*invalid,
              (PasswordResetError{"Invalid code", AuthErrorType::invalidCredentials, AuthOperation::verifyCode}));

    bloc.add(VerifyResetCodeRequested{"Ada@example.com", *code});
    EXPECT_EQ(probe.waitFor<VerifyCodeSuccess>()->email, "ada@example.com");

    // A refused password does not use up the code: the same one succeeds further down.
    bloc.add(ResetPasswordRequested{"ada@example.com", *code, "short"});
    const auto* weak = probe.waitFor<PasswordResetError>();
    ASSERT_TRUE(weak);
    // The backend's refusal arrives as an answer, not a transport failure: its text is shown.
    EXPECT_EQ(weak->message, "Password must be at least 8 characters");
    EXPECT_EQ(weak->operation, AuthOperation::resetPassword);

    EXPECT_FALSE(signInLimits.checkAllowed("ada@example.com").allowed);  // a refused reset keeps the wait

    bloc.add(ResetPasswordRequested{" Ada@example.com", *code, "long-enough-1"});
    EXPECT_TRUE(probe.waitFor<ResetPasswordSuccess>());
    EXPECT_TRUE(backend.passwordMatches("ada@example.com", "long-enough-1"));
    // The clock has not moved since the failed attempt, so the wait cannot simply have run out.
    // The successful reset cleared it.
    EXPECT_TRUE(signInLimits.checkAllowed("ada@example.com").allowed);
}

TEST_F(AccountStepsTest, JoiningAnOrganizationWithACode) {
    testkit::FakeInvitations invitations(backend, orgs);
    const auto acme = orgs.addOrganization("Acme", 4242);
    // The invitation is made out to the signed-in user's address, while 4242 is another user who
    // owns the organization.
    const auto invitation = invitations.addInvitation(acme, user.email, "admin", 4242);
    auto orgApi = std::make_shared<OrganizationApiService>(client);
    OrgInvitationBloc bloc(orgApi, profileStore, tokenStore);
    BlocProbe<OrgInvitationBloc> probe(bloc);

    // Even skipping needs a session, so before the sign-in it ends in the message about an expired
    // one.
    bloc.add(SkipJoinOrganization{true, 9});
    probe.settle();
    EXPECT_EQ(std::get<OrgInvitationError>(probe.last()).message, "Session expired. Please login again.");

    signIn();
    bloc.add(JoinOrganizationRequested{"NOPE42", true, 9});
    probe.settle();
    // Copied out of the recorded state, so the value does not depend on the record, which grows
    // with further events.
    const auto unknown = std::get<OrgInvitationError>(probe.last());
    EXPECT_EQ(unknown.message, "Failed to join organization. Please try again.");  // 404: not found
    EXPECT_EQ(unknown.errorType, AuthErrorType::unknown);

    bloc.add(JoinOrganizationRequested{*invitations.codeOf(invitation), true, 9});
    const auto* joined = probe.waitFor<OrgInvitationSuccess>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->organizationName, "Acme");
    EXPECT_EQ(joined->role, "admin");
    // The backend did not supply this number: the 9 came in with the event and is handed on, so
    // the caller knows where to continue after joining.
    EXPECT_EQ(joined->workspaceId, 9);

    // The same code a second time: the invitation was used up by the first join, and the backend's
    // refusal is turned into the matching sentence.
    bloc.add(JoinOrganizationRequested{*invitations.codeOf(invitation), true, 9});
    probe.settle();
    EXPECT_EQ(std::get<OrgInvitationError>(probe.last()).message, "This invitation has already been used.");

    // The flag decides the way on: false asks for email verification first, true completes with
    // the workspace from the event.
    bloc.add(ContinueAfterJoinOrganization{false, 9});
    EXPECT_TRUE(probe.waitFor<OrgInvitationNeedsVerification>());
    bloc.add(ContinueAfterJoinOrganization{true, 9});
    EXPECT_EQ(probe.waitFor<OrgInvitationCompleted>()->workspaceId, 9);
}

TEST_F(AccountStepsTest, TheProfileLoadsOnlineOrFromTheAccountDatabaseAndSaves) {
    UserProfileBloc bloc(api, profileStore, tokenStore);
    BlocProbe<UserProfileBloc> probe(bloc);

    bloc.add(UpdateProfileRequested{"Ada King"});  // nothing loaded yet
    EXPECT_EQ(probe.waitFor<ProfileError>()->errorType, ProfileErrorType::updateFailed);

    bloc.add(LoadProfile{});  // no session, no stored profile
    // The state is already a ProfileError from the update, so the test settles and reads the last
    // state instead of waiting for that type.
    probe.settle();
    EXPECT_EQ(std::get<ProfileError>(probe.last()).errorType, ProfileErrorType::loadFailed);

    signIn();
    bloc.add(LoadProfile{});
    const auto* online = probe.waitFor<ProfileLoaded>();
    ASSERT_TRUE(online);
    EXPECT_FALSE(online->isOffline);

    bloc.add(UpdateProfileRequested{""});  // the backend refuses an empty name
    probe.settle();
    const auto refused = std::get<ProfileError>(probe.last());
    EXPECT_EQ(refused.errorType, ProfileErrorType::validationError);
    // The error carries the user along, so the profile can still be shown after a refused save.
    EXPECT_EQ(refused.user->email, user.email);

    // Loads again so that the next update starts from a loaded profile and not from the error.
    bloc.add(LoadProfile{});
    probe.waitFor<ProfileLoaded>();
    bloc.add(UpdateProfileRequested{"Ada King"});
    probe.settle();
    EXPECT_EQ(std::get<ProfileLoaded>(probe.last()).user.fullName, "Ada King");
    // The new name must also reach the stored copy, since the offline load below reads it from
    // there.
    EXPECT_EQ(profileStore->getProfile()->fullName, "Ada King");

    bloc.add(LoadSessions{});
    EXPECT_EQ(probe.waitFor<SessionsLoaded>()->total, 1);

    (void)tokens.clearTokens();  // the backend out of reach: the stored copy
    bloc.add(LoadProfile{});
    probe.settle();
    const auto offline = std::get<ProfileLoaded>(probe.last());
    EXPECT_TRUE(offline.isOffline);
    EXPECT_EQ(offline.user.fullName, "Ada King");
    // Unlike the profile, the sessions are not served from a stored copy, so without tokens the
    // request ends in an error.
    bloc.add(LoadSessions{});
    probe.settle();
    EXPECT_EQ(std::get<ProfileError>(probe.last()).message, "Failed to load sessions. Please try again.");
}

}  // namespace
}  // namespace tolvo
