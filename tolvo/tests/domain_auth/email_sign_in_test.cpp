/*
 * Drives email sign-in, sign-up and verification through the real use case, with the fake backend
 * answering the requests. Tests call the use case, look at which alternative or error came back,
 * and then check both the local stores and the request bodies that the backend recorded. Sign-up
 * spans several calls: it leaves a pending token in the use case, which verifying and resending
 * rely on until a right code clears it. The failure cases also check that no half-finished session
 * stays behind.
 */
#include "sign_in_fixture.h"

namespace tolvo {
namespace {

class EmailSignInTest : public SignInFixture {
protected:
    // The arguments are members of the base class, which is fully built before this member is
    // initialised.
    WorkOSEmailAuthUseCase useCase{workos, tokens, profiles, platform, clock};
};

TEST_F(EmailSignInTest, SignInStoresTokensAndProfileAndSendsTheDevice) {
    const auto ada = backend.addUser("ada@example.com", "correct horse", "Ada Lovelace");
    const auto result = useCase.signIn("ada@example.com", "correct horse");
    ASSERT_TRUE(result.has_value()) << result.error().toString();
    // A successful result can hold several alternatives. get_if gives null for a different one, so
    // the assertion has to come before the pointer is used.
    const auto* done = std::get_if<AuthenticatedResult>(&*result);
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->isNewUser);
    EXPECT_EQ(done->expiresIn, 3600);
    EXPECT_EQ(credentials.peek(AuthTokenRepository::kAccessTokenKey), done->accessToken);
    EXPECT_EQ(tokens.getUserId(), ada.id);
    EXPECT_TRUE(tokens.hasTokens());
    // The expiry is measured on the fake clock, which stands still here, so exact equality is
    // possible.
    EXPECT_EQ(*tokens.getTokenExpiryDate(), clock.now() + std::chrono::seconds(3600));
    ASSERT_TRUE(profiles.getProfile().has_value());
    EXPECT_EQ(profiles.getProfile()->email, "ada@example.com");

    // at(0) throws when no such request arrived, so a sign-in that never reached the backend fails
    // here.
    const auto sent = backend.requestsTo("POST", "/api/v0/auth/workos/email/login").at(0);
    const auto body = nlohmann::json::parse(sent.body);
    EXPECT_EQ(body["email"], "ada@example.com");
    EXPECT_FALSE(body["deviceInfo"]["device_id"].get<std::string>().empty());
    EXPECT_EQ(body["deviceInfo"]["device_type"], "desktop");
}

TEST_F(EmailSignInTest, AWrongPasswordLeavesNothingBehind) {
    backend.addUser("ada@example.com", "correct horse", "Ada Lovelace");
    const auto result = useCase.signIn("ada@example.com", "battery staple");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().type, WorkOSAuthErrorType::invalidCredentials);
    EXPECT_EQ(result.error().message, "Invalid email or password");
    EXPECT_EQ(result.error().email, "ada@example.com");
    EXPECT_TRUE(nothingStored());
}

TEST_F(EmailSignInTest, AProfileThatCannotBeStoredTakesTheTokensBackOut) {
    // The path names a regular file but is handed over as the database directory, so the profile
    // cannot be stored although the backend accepts the sign-in.
    const auto blocked = dir.write("not-a-folder", "x");
    AuthUserProfileRepository brokenProfiles{openDatabase(blocked)};
    WorkOSEmailAuthUseCase broken{workos, tokens, brokenProfiles, platform, clock};
    backend.addUser("ada@example.com", "correct horse", "Ada Lovelace");
    const auto result = broken.signIn("ada@example.com", "correct horse");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(credentials.peek(AuthTokenRepository::kAccessTokenKey).has_value());
    EXPECT_FALSE(credentials.peek(AuthTokenRepository::kRefreshTokenKey).has_value());
    // The user id is checked by hand because nothingStored() looks at the two tokens and the
    // profile only.
    EXPECT_FALSE(credentials.peek(AuthTokenRepository::kUserIdKey).has_value());
}

TEST_F(EmailSignInTest, SignUpWaitsForTheMailedCodeAndAWrongCodeKeepsThePendingSignUp) {
    // The outer blanks are dropped, the first word becomes the first name, and the rest stays
    // together as the last name "Brewster Hopper".
    const auto pending = useCase.signUp("new@example.com", "  Grace Brewster Hopper ", "long enough pw");
    ASSERT_TRUE(pending.has_value()) << pending.error().toString();
    const auto* waiting = std::get_if<PendingVerificationResult>(&*pending);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->email, "new@example.com");
    const auto sent =
        nlohmann::json::parse(backend.requestsTo("POST", "/api/v0/auth/workos/email/register").at(0).body);
    EXPECT_EQ(sent["first_name"], "Grace");
    EXPECT_EQ(sent["last_name"], "Brewster Hopper");
    EXPECT_TRUE(nothingStored());

    const auto wrong = useCase.verifyEmail("000000");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().type, WorkOSAuthErrorType::magicLinkInvalid);  // "Invalid verification code"
    // A wrong code must not end the sign-up: the resend and the second attempt below both need the
    // pending token.
    EXPECT_TRUE(useCase.pendingAuthToken().has_value());
    EXPECT_TRUE(useCase.resendVerificationEmail().has_value());

    // waiting points into pending, which stays unchanged until the end of the test, so the token
    // is still readable here.
    const auto code = backend.lastVerificationCode(waiting->pendingAuthToken);
    ASSERT_TRUE(code.has_value());
    const auto verified = useCase.verifyEmail(*code);
    ASSERT_TRUE(verified.has_value()) << verified.error().toString();
    const auto* done = std::get_if<AuthenticatedResult>(&*verified);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(done->isNewUser);
    // The expected workspace id follows from the user id: user 3 would get 5003.
    EXPECT_EQ(done->personalWorkspaceId, 5000 + done->user.id);
    EXPECT_FALSE(useCase.pendingAuthToken().has_value());
    EXPECT_TRUE(profiles.getProfile().has_value());
    const auto verifyBodies = backend.requestsTo("POST", "/api/v0/auth/workos/email/verify");
    // One request for the wrong code and one for the right one. Equal tokens show that the resend
    // in between did not start a new pending sign-up.
    ASSERT_EQ(verifyBodies.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(verifyBodies[0].body)["pending_auth_token"],
              nlohmann::json::parse(verifyBodies[1].body)["pending_auth_token"]);
}

TEST_F(EmailSignInTest, VerificationWithoutASignUpSendsNothing) {
    // Both calls run before the loop body does, and the list holds copies of the errors, so the
    // temporary results may go away.
    for (const auto& error : {useCase.verifyEmail("123456").error(), useCase.resendVerificationEmail().error()}) {
        EXPECT_EQ(error.type, WorkOSAuthErrorType::verificationRequired);
        EXPECT_EQ(error.message, "No pending verification. Please sign up first.");
    }
    EXPECT_TRUE(backend.received().empty());
}

TEST_F(EmailSignInTest, AnExistingAccountAndAWeakPasswordAreTold) {
    backend.addUser("ada@example.com", "correct horse", "Ada");
    EXPECT_EQ(useCase.signUp("ada@example.com", "Ada", "long enough pw").error().type,
              WorkOSAuthErrorType::accountExists);
    // "short" has 5 characters, below the minimum of 8 that the message states.
    const auto weak = useCase.signUp("b@example.com", "B", "short");
    EXPECT_EQ(weak.error().type, WorkOSAuthErrorType::weakPassword);
    EXPECT_EQ(weak.error().message, "Password must be at least 8 characters");
}

TEST_F(EmailSignInTest, ASignInAnswerWithAnInvitationGivesThePendingInvitation) {
    const auto ada = backend.addUser("ada@example.com", "pw-long-enough", "Ada");
    // Replaces the login answer, so the password plays no part from here on. The user is captured
    // by value because the handler runs later, during signIn.
    backend.route("POST", "/api/v0/auth/workos/email/login",
                  [ada](testkit::FakeBackend& b, testkit::FakeBackend::Call& c) {
                      auto data = b.sessionData(ada.id);
                      // The answer offers an invitation and an ownership at once, and the result
                      // must be the invitation. Its null code has to be accepted too.
                      data["pending_invitation"] = {
                          {"id", 1},          {"org_id", 7},     {"org_name", "Acme"},
                          {"role", "member"}, {"code", nullptr}, {"expires_at", "2099-01-01T00:00:00Z"}};
                      data["pending_ownership"] = {
                          {"id", 2}, {"org_id", 8}, {"org_name", "Other"}, {"expires_at", "2099-01-01T00:00:00Z"}};
                      testkit::FakeBackend::sendJson(c.response, 200, testkit::FakeBackend::envelope(data));
                  });
    const auto result = useCase.signIn("ada@example.com", "pw-long-enough");
    ASSERT_TRUE(result.has_value());
    const auto* invited = std::get_if<PendingInvitationResult>(&*result);
    ASSERT_NE(invited, nullptr);
    EXPECT_EQ(invited->invitation.orgName, "Acme");
}

TEST_F(EmailSignInTest, ATimeoutIsANetworkError) {
    BackendClientSetup setup;
    // The short receive limit needs a client of its own. The other settings match those of the
    // fixture's client.
    setup.timeouts.receive = std::chrono::milliseconds(200);
    setup.deviceId = [] { return std::optional<std::string>("device-1"); };
    setup.orgAccessBus = &orgBus;
    setup.suspensionBus = &suspensionBus;
    WorkOSAuthService slowService{std::make_shared<AppDioClient>(backend.baseUrl(), setup)};
    WorkOSEmailAuthUseCase slow{slowService, tokens, profiles, platform, clock};
    // Must come before signIn, which blocks until it has an answer or gives up. The held request
    // turns the 200 ms limit into a timeout.
    backend.holdNext("POST", "/api/v0/auth/workos/email/login");
    const auto result = slow.signIn("ada@example.com", "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().type, WorkOSAuthErrorType::networkError);
    EXPECT_EQ(result.error().message, "Unable to connect. Check your internet connection.");
    EXPECT_EQ(result.error().email, "ada@example.com");
}

// The name is trimmed at both ends and then split at the first blank. A single word gives an empty
// last name, and an empty input gives two empty parts.
TEST(FullNameSplit, BlanksAndEmptyNames) {
    using U = WorkOSEmailAuthUseCase;
    EXPECT_EQ(U::splitFullName("Ada Lovelace King"), std::make_pair(std::string("Ada"), std::string("Lovelace King")));
    EXPECT_EQ(U::splitFullName("  Ada  "), std::make_pair(std::string("Ada"), std::string()));
    EXPECT_EQ(U::splitFullName(""), std::make_pair(std::string(), std::string()));
    // The second of the two blanks is not swallowed by the split, so it stays at the front of the
    // last name.
    EXPECT_EQ(U::splitFullName("Ada  Lovelace"), std::make_pair(std::string("Ada"), std::string(" Lovelace")));
}

}  // namespace
}  // namespace tolvo
