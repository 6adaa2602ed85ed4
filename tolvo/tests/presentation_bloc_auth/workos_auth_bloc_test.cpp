/*
 * Feeds events to WorkOSAuthBloc and checks the state each flow ends in: password sign-in, sign-up
 * with a mailed code, sign-in by mailed code, browser sign-in and password reset. A test adds an
 * event, expect() lets the work finish and returns the last state if it has the wanted type, and
 * the token store or the backend's request log then confirms the side effects. Browser flows take
 * a detour: FakeBrowser keeps the page the bloc opens, fetches it, and the test feeds the link it
 * gets back to the bloc as another event.
 */
#include "presentation/bloc/auth/workos_auth_bloc.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "network/backend/curl_backend_transport.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo {
namespace {

using testing::BlocProbe;

// A browser that follows the provider's page to the app's callback link.
struct FakeBrowser : UrlOpener {
    // Plain http is the one scheme accepted; for an https page the answer is false.
    bool canOpen(const QUrl& url) override { return url.scheme() == QStringLiteral("http"); }
    bool open(const QUrl& url) override {
        // Only remembers the page. Nothing is fetched until the test calls callback(), which
        // leaves room to check the state in between.
        opened = url;
        return true;
    }
    // Requests the opened page over HTTP and returns the redirect target from its Location header
    // without following it. The bloc must have opened a page before; an answer without that header
    // gives an empty link.
    QUrl callback() {
        BackendRequest r;
        r.method = "GET";
        r.path = opened.toString().toStdString();
        r.baseUrl = r.path;
        const auto answer = CurlBackendTransport().perform(r);
        return QUrl(QString::fromStdString(answer->headers.get("Location").value_or("")));
    }
    // Invalid until open() is called, which is how a test can tell that the bloc reached the
    // browser.
    QUrl opened;
};

// AuthStack is a base and not a member, so its databases, clock and stores exist before the use
// cases and the bloc below are built from them, and are destroyed after them.
struct WorkOSAuthBlocTest : ::testing::Test, testing::AuthStack {
    WorkOSAuthBlocTest() {
        // Sign-ins start in local mode, the way the app runs signed out.
        manager.initializeLocalMode(localMode.initializeLocalMode());
        // Some tests require received() to be empty, so requests made during the set-up must not
        // stay in the log.
        backend.clearReceived();
    }
    // This body runs before the members are destroyed, so work still under way ends while the bloc
    // and its dependencies exist.
    ~WorkOSAuthBlocTest() override { probe.settle(); }

    WorkOSAuthService workos{client};
    FakeBrowser browser;
    OAuthSessionManager sessions{browser};
    std::shared_ptr<WorkOSEmailAuthUseCase> email =
        std::make_shared<WorkOSEmailAuthUseCase>(workos, tokens, *profileStore, platform, clock);
    std::shared_ptr<MagicLinkUseCase> magic =
        std::make_shared<MagicLinkUseCase>(workos, tokens, *profileStore, platform, clock);
    std::shared_ptr<OAuthUseCase> oauth =
        std::make_shared<OAuthUseCase>(workos, sessions, *api, tokens, *profileStore, clock);
    WorkOSAuthBloc bloc{{.accountDatabase = db,
                         .contexts = &manager,
                         .devices = devices,
                         .magicLink = magic,
                         .oauth = oauth,
                         .tokens = tokenStore,
                         .email = email,
                         .rateLimiter = &limiter,
                         .clock = &clock}};
    BlocProbe<WorkOSAuthBloc> probe{bloc};

    // The state once every event and its work are done.
    template <class S>
    const S* expect() {
        // The result is null when the last state has another type, so tests assert it before use.
        // It points into the probe's last state and is good only until the next one arrives.
        probe.settle();
        return std::get_if<S>(&probe.last());
    }
};

TEST_F(WorkOSAuthBlocTest, AnEmailSignInPreparesTheAccountsDatabaseAndHandsTheSessionOn) {
    bloc.add(WorkOSSignInRequested{" Ada@Example.COM", "pw-123456"});
    const auto* success = expect<WorkOSAuthSuccess>();
    ASSERT_TRUE(success) << probe.last().index();
    EXPECT_EQ(success->user.email, "ada@example.com");
    // The test does not advance the clock, so the expiry can be compared exactly: now plus one
    // hour.
    EXPECT_EQ(success->expiresAt, clock.now() + std::chrono::seconds(3600));
    EXPECT_TRUE(tokens.hasTokens());
    EXPECT_FALSE(manager.isLocalMode());  // the local-mode database was closed for the account's
    EXPECT_EQ(deviceRoutes.registrationCount(), 1);
}

TEST_F(WorkOSAuthBlocTest, ALockedOutAddressIsRefusedWithoutAskingTheService) {
    // Five failures are recorded under the lower-case spelling, and the event uses capitals. The
    // refusal therefore also shows that the limiter is asked for the normalised address.
    for (int i = 0; i < 5; ++i) limiter.recordFailedAttempt("ada@example.com");
    bloc.add(WorkOSSignInRequested{"ADA@example.com", "pw-123456"});
    const auto* error = expect<WorkOSEmailError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type, WorkOSAuthErrorType::rateLimited);
    EXPECT_EQ(error->message, "Too many failed attempts. Please try again later.");
    EXPECT_EQ(error->email, "ADA@example.com");  // as typed
    EXPECT_TRUE(backend.received().empty());
}

TEST_F(WorkOSAuthBlocTest, ASignUpWaitsForTheMailedCodeAndThenSignsIn) {
    // A password may hold ";" or "--": it goes to the service as a JSON value.
    bloc.add(WorkOSSignUpRequested{"new@example.com", "pass;word--1", "Zoë Ångström"});
    const auto* pending = expect<WorkOSEmailVerificationPending>();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->email, "new@example.com");
    EXPECT_EQ(backend.user("new@example.com")->fullName, "Zoë Ångström");
    const auto pendingToken = pending->pendingAuthToken;  // the state goes with the next one

    // A wrong code must not end the pending sign-up. The event carries nothing but the code, so
    // the bloc has to keep the address and the pending token itself for the next attempt.
    bloc.add(WorkOSVerifyEmailRequested{"000000"});
    const auto* wrong = expect<WorkOSEmailError>();
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->operation, AuthOperation::emailVerification);
    EXPECT_EQ(wrong->email, "new@example.com");

    bloc.add(WorkOSVerifyEmailRequested{*backend.lastVerificationCode(pendingToken)});
    const auto* success = expect<WorkOSAuthSuccess>();
    ASSERT_TRUE(success);
    // The expected workspace follows from the user's id: user 12, for instance, would land in
    // workspace 5012.
    EXPECT_EQ(success->workspaceId, 5000 + success->user.id);
    EXPECT_TRUE(tokens.hasTokens());
}

TEST_F(WorkOSAuthBlocTest, ANameWithAnInjectionPatternIsRefusedBeforeTheService) {
    // The "--" in the name is what gets refused. The sign-up test above passes the same two
    // characters in a password, so the check must not be extended to passwords.
    bloc.add(WorkOSSignUpRequested{"x@example.com", "password-1", "Robert -- Tables"});
    const auto* error = expect<WorkOSEmailError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Invalid input detected");
    EXPECT_EQ(error->operation, AuthOperation::signup);
    EXPECT_TRUE(backend.received().empty());
}

TEST_F(WorkOSAuthBlocTest, AMailedCodeSignsIn) {
    bloc.add(MagicLinkRequested{" Ada@Example.com "});
    const auto* sent = expect<MagicLinkSent>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->email, "ada@example.com");
    EXPECT_EQ(sent->expiresInSeconds, 600);

    bloc.add(MagicLinkResendRequested{});  // within 60 seconds of the first
    const auto* early = expect<MagicLinkError>();
    ASSERT_TRUE(early);
    EXPECT_EQ(early->type, WorkOSAuthErrorType::magicLinkRateLimited);

    // The code from the first mail still works here, so a resend refused for coming too early must
    // leave the running flow as it was.
    bloc.add(MagicLinkCodeSubmitted{*backend.lastMagicCode("ada@example.com")});
    EXPECT_TRUE(expect<WorkOSAuthSuccess>());
    EXPECT_TRUE(tokens.hasTokens());
}

TEST_F(WorkOSAuthBlocTest, ABrowserSignInCompletesOnlyForTheFlowItStarted) {
    // A callback with nothing under way changes nothing.
    bloc.add(OAuthTokensReceived::fromCallback(
        QUrl(QStringLiteral("tolvo:///auth/callback?access_token=a&refresh_token=r&expires_in=60"))));
    // The link carries complete tokens, yet it must produce no state and store nothing. expect()
    // does not fit here, since there is no new state to read.
    probe.settle();
    EXPECT_TRUE(probe.states().empty());
    EXPECT_FALSE(tokens.hasTokens());

    bloc.add(OAuthLoginRequested{OAuthProvider::github});
    ASSERT_TRUE(probe.waitFor<OAuthInProgress>());
    // The progress state alone does not show that the page was opened; settling first makes sure
    // browser.opened is set before it is read.
    probe.settle();
    ASSERT_TRUE(browser.opened.isValid());
    auto link = browser.callback();
    QUrlQuery query(link);
    query.removeAllQueryItems(QStringLiteral("expires_in"));
    query.addQueryItem(QStringLiteral("expires_in"), QStringLiteral("soon"));  // not an integer: one day
    query.addQueryItem(QStringLiteral("pending_invitation_id"), QStringLiteral("41"));
    query.addQueryItem(QStringLiteral("pending_invitation_org_id"), QStringLiteral("7"));
    link.setQuery(query);
    bloc.add(OAuthTokensReceived::fromCallback(link));
    const auto* invited = expect<WorkOSPendingInvitation>();
    ASSERT_TRUE(invited) << probe.last().index();
    EXPECT_EQ(invited->invitation.id, 41);
    EXPECT_EQ(invited->invitation.orgId, 7);
    // Only the two ids were added to the link, so the organisation name falls back to empty and
    // the role to "member".
    EXPECT_EQ(invited->invitation.orgName, "");
    EXPECT_EQ(invited->invitation.role, "member");
    EXPECT_FALSE(invited->invitation.isExpired(clock.now()));
    // "soon" cannot be read as a number, so the fallback of one day applies: 24 * 3600 = 86400
    // seconds.
    EXPECT_EQ(invited->expiresAt, clock.now() + std::chrono::seconds(86400));
    // The tokens are kept although the flow ends in an invitation and not in WorkOSAuthSuccess.
    EXPECT_TRUE(tokens.hasTokens());
}

TEST_F(WorkOSAuthBlocTest, AForgedBrowserCallbackClearsTheTokensAndSaysWhy) {
    bloc.add(OAuthLoginRequested{OAuthProvider::google});
    ASSERT_TRUE(probe.waitFor<OAuthInProgress>());
    probe.settle();
    auto link = browser.callback();
    QUrlQuery query(link);
    // Removing the item first avoids a link with two state values. The rest of the query stays as
    // it came, so the changed state alone causes the failure.
    query.removeAllQueryItems(QStringLiteral("state"));
    query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
    link.setQuery(query);
    bloc.add(OAuthTokensReceived::fromCallback(link));
    const auto* error = expect<WorkOSEmailError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "Failed to complete sign in: Sign in session expired. Please try again.");
    EXPECT_FALSE(tokens.hasTokens());
}

TEST_F(WorkOSAuthBlocTest, PasswordResetRequests) {
    bloc.add(WorkOSForgotPasswordRequested{" Ada@Example.com"});
    const auto* sent = expect<WorkOSForgotPasswordSent>();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->email, "ada@example.com");
    EXPECT_EQ(sent->message, "Password reset email sent. Please check your inbox.");

    // The empty token is the reason for the refusal: the same password passes below with a token.
    // The event holds no address, so the error has none to report.
    bloc.add(WorkOSResetPasswordRequested{"", "long-enough"});
    const auto* refused = expect<WorkOSEmailError>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->operation, AuthOperation::resetPassword);
    EXPECT_FALSE(refused->email);

    bloc.add(WorkOSResetPasswordRequested{"token-1", "long-enough"});
    EXPECT_TRUE(expect<WorkOSPasswordResetSuccess>());
}

}  // namespace
}  // namespace tolvo
