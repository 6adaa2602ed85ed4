// The e-mail verification and join-organization screens and the account-state dialogs over the
// real state holders, against the fake backend on loopback, driven through their controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "presentation/auth/account_screens.h"
#include "presentation/auth/account_state_dialogs.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/info_bar.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend_invitation_routes.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// Joins the GoogleTest fixture with AuthStack, which supplies the fake backend, the clock, the
// stores and the test user. AuthStack is a base, so those parts exist before the state holders
// below are built from them and are destroyed after them.
struct AccountScreensTest : ::testing::Test, AuthStack {
    // The body runs after the member initializers below, so the auth holder and its probe are
    // already in place when the manager enters local mode.
    AccountScreensTest() { manager.initializeLocalMode(localMode.initializeLocalMode()); }
    ~AccountScreensTest() override {
        // The destructor body runs while the members are still alive. Work still under way in the
        // auth holder finishes here, and queued events are delivered before the holders and probes
        // they may refer to are gone.
        authProbe.settle();
        QCoreApplication::processEvents();
    }

    AccountScreenDependencies deps() {
        // The callbacks capture this fixture and append to its lists, so a screen built from these
        // dependencies must not outlive it; the tests keep their screens as locals. Callbacks left
        // empty and null holders belong to paths these tests do not take. The clock passed as
        // timers is the one the tests advance by hand.
        return {.auth = &auth,
                .emailVerification = &verification,
                .orgInvitation = &invitation,
                .currentWorkspace = nullptr,
                .currentOrganization = nullptr,
                .organizations = nullptr,
                .navigator = {.push = {},
                              .replace = [this](const QString& r, const QVariantMap&) { replaced.push_back(r); },
                              .pop = {},
                              .popToFirst = {}},
                .showEmailVerification = [this](const QString& email) { verificationFor.push_back(email); },
                .showJoinOrganization = {},
                .timers = &clock};
    }
    // Keeps the order in which shownInfoBars returns the bars. The join test relies on it when it
    // takes the last title as the newest notice.
    QStringList bars(QWidget* w) {
        QStringList out;
        for (auto* bar : shownInfoBars(w)) out << bar->title();
        return out;
    }
    // Clears the boxes, then types one digit into each.
    void typeCode(OtpInputField* field, const QString& digits) {
        // The index of a digit is also the index of its box, so digits may hold at most kLength
        // characters. Filling the last box is what submits the code: callers wait for a
        // verification state right after this, without pressing the verify button.
        for (int i = OtpInputField::kLength - 1; i >= 0; --i) field->box(i)->clear();
        for (int i = 0; i < digits.size(); ++i) QTest::keyClicks(field->box(i), digits.mid(i, 1));
        QCoreApplication::processEvents();
    }
    // Counts the POST requests to one path since the backend started recording, not since the last
    // call. A test that expects one request therefore compares with 1 after all its steps.
    std::size_t requestsTo(const std::string& path) { return backend.requestsTo("POST", path).size(); }

    AuthBloc auth{authDependencies()};
    // Each probe is declared right after the holder it watches, so it is destroyed first and never
    // watches a dead holder.
    BlocProbe<AuthBloc> authProbe{auth};
    // Shares the stack's clock with the screens, so advancing that one clock moves the holder and
    // the countdown together.
    EmailVerificationBloc verification{api, profileStore, tokenStore, clock};
    BlocProbe<EmailVerificationBloc> verificationProbe{verification};
    OrgInvitationBloc invitation{std::make_shared<OrganizationApiService>(client), profileStore, tokenStore};
    BlocProbe<OrgInvitationBloc> invitationProbe{invitation};
    // Routes the screens asked to replace the current one with, in order. The arguments of the
    // route are dropped.
    QStringList replaced;
    // Addresses for which a screen asked to open the e-mail verification, in order.
    QStringList verificationFor;
};

TEST(AccountScreenTextsTest, MasksTheAddressAndCountsTheResendDown) {
    // Three or more characters before the at sign keep the first three and gain one star, so "ada"
    // becomes "ada*" and "grace.hopper" becomes "gra*". A two-letter name keeps only its first
    // letter, "al" to "a*". Text without exactly one at sign comes back unchanged.
    const std::vector<std::pair<QString, QString>> masks = {
        {QStringLiteral("ada@example.com"), QStringLiteral("ada*@example.com")},
        {QStringLiteral("grace.hopper@navy.mil"), QStringLiteral("gra*@navy.mil")},
        {QStringLiteral("al@x.io"), QStringLiteral("a*@x.io")},
        {QStringLiteral("no-at-sign"), QStringLiteral("no-at-sign")},
        {QStringLiteral("a@b@c"), QStringLiteral("a@b@c")},
    };
    for (const auto& [address, shown] : masks) EXPECT_EQ(maskedEmailAddress(address), shown) << address.toStdString();
    // The values sit on both sides of the switch at one minute: 60 and 61 use minutes with
    // two-digit seconds, 59 and 1 use plain seconds, and 0 gives the text of the link instead of a
    // countdown.
    const std::vector<std::pair<int, QString>> countdown = {{60, QStringLiteral("Resend in 1:00")},
                                                            {61, QStringLiteral("Resend in 1:01")},
                                                            {59, QStringLiteral("Resend in 59s")},
                                                            {1, QStringLiteral("Resend in 1s")},
                                                            {0, QStringLiteral("Resend code")}};
    for (const auto& [seconds, text] : countdown) EXPECT_EQ(resendCountdownText(seconds), text) << seconds;
}

TEST_F(AccountScreensTest, TheVerificationScreenCountsDownResendsAndShowsCodeSentForThreeSeconds) {
    // Sending the mail needs a session; a signed-out request is refused at once, as the test of
    // the shared holder below shows.
    signIn();
    EmailVerificationScreen screen(deps(), QString::fromStdString(user.email));
    screen.resize(1200, 800);
    screen.show();
    EXPECT_EQ(screen.card()->title(), QStringLiteral("Verify your email"));
    EXPECT_EQ(screen.card()->subtitle(), QStringLiteral("We sent a verification code to\nada*@example.com"));
    EXPECT_NEAR(screen.card()->progressFraction(), 0.75, 1e-9);
    EXPECT_FALSE(screen.errorBanner()->isVisible());
    EXPECT_FALSE(screen.verifyButton()->isEnabled()) << "no code typed yet";
    EXPECT_EQ(screen.countdownLabel()->text(), QStringLiteral("Resend in 1:00"));
    EXPECT_FALSE(screen.resendLink()->isVisible());
    // Opening the screen starts the countdown at 60 but sends no request, so the single request
    // counted further down can only come from the link.
    EXPECT_EQ(requestsTo("/api/v0/auth/email/send-verification"), 0u) << "opening mails nothing";

    clock.advance(1s);
    EXPECT_EQ(screen.countdownLabel()->text(), QStringLiteral("Resend in 59s"));
    // 1 s and 59 s add up to the full 60 s, where the label gives way to the link. Both are
    // checked, since the two must not show together.
    clock.advance(59s);
    ASSERT_TRUE(screen.resendLink()->isVisible());
    EXPECT_FALSE(screen.countdownLabel()->isVisible());

    tap(screen.resendLink());
    // Read right after the tap, before waiting for the reply, because the resending state lasts
    // only while the request is under way.
    EXPECT_TRUE(screen.isResending());
    ASSERT_TRUE(verificationProbe.waitFor<VerificationEmailSent>());
    // The probe reports the state of the holder. Pending events are processed as well before the
    // widgets are read, so the screen has caught up with that state.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("/api/v0/auth/email/send-verification"), 1u);
    EXPECT_TRUE(screen.codeSentLabel()->isVisible());
    EXPECT_EQ(screen.countdown(), 60);
    clock.advance(1s);
    EXPECT_EQ(screen.countdown(), 59) << "the countdown starts over";
    // With the second before it, this makes 3 s since the mail was sent, when the confirmation
    // goes away. The new countdown has run for the same time: 60 - 3 = 57.
    clock.advance(2s);
    EXPECT_FALSE(screen.codeSentLabel()->isVisible());
    EXPECT_EQ(screen.countdownLabel()->text(), QStringLiteral("Resend in 57s"));
}

TEST_F(AccountScreensTest, AWrongCodeShowsTheBannerAndANoticeEachTimeAndTheRightOneLeadsIntoTheSession) {
    signIn();
    profileStore->updateProfile(user.id, std::nullopt, false);
    // The last argument limits the refusal to two requests. The third code is answered by the
    // backend's normal route, which accepts 424242.
    backend.respondWith("POST", "/api/v0/auth/email/verify", 400, {{"success", false}, {"error", "Invalid code"}}, 2);
    EmailVerificationScreen screen(deps(), QString::fromStdString(user.email));
    screen.resize(1200, 800);
    screen.show();

    for (int attempt = 1; attempt <= 2; ++attempt) {
        // The refused code stays in the boxes, so the second attempt has to clear and retype it to
        // submit again, even though the digits are the same.
        typeCode(screen.codeInput(), QStringLiteral("111111"));
        ASSERT_TRUE(verificationProbe.waitFor<EmailVerificationError>());
        // Lets the holder come to rest before the next round, so the next wait is met by the
        // failure of that attempt and not by leftovers of this one.
        verificationProbe.settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.errorBanner()->isVisible());
        EXPECT_EQ(screen.errorBanner()->title(), QStringLiteral("Verification failed"));
        // One bar after the first attempt and two after the second: the first is still on show,
        // and an equal failure is not merged into it. The join screen behaves differently and
        // announces a repeated failure once.
        EXPECT_EQ(bars(&screen).size(), static_cast<qsizetype>(attempt)) << "each attempt announces its failure";
        // The card grows with the banner in a window that has the room: nothing scrolls.
        const QScrollBar* bar = screen.card()->findChild<QScrollArea*>()->verticalScrollBar();
        // The card takes its new height through the event loop, so the scroll bar may still show
        // right after the banner appears. The check waits up to a second for it to go.
        EXPECT_TRUE(runEventLoopUntil([&] { return !bar->isVisible(); }, 1000)) << "the card scrolls";
    }
    EXPECT_EQ(screen.codeInput()->code(), QStringLiteral("111111")) << "the typed code stays";

    typeCode(screen.codeInput(), QStringLiteral("424242"));
    ASSERT_TRUE(verificationProbe.waitFor<EmailVerificationCompleted>());
    QCoreApplication::processEvents();
    // Success here only changes the step and the card. The route changes later, when the auth
    // holder has a session.
    EXPECT_EQ(screen.step(), EmailVerificationScreen::Step::success);
    EXPECT_EQ(screen.card()->title(), QStringLiteral("Email verified!"));
    EXPECT_TRUE(replaced.isEmpty()) << "the screen waits for the session";

    // What the shell hands over: the session runs its work after the sign-in.
    const auto& done = std::get<EmailVerificationCompleted>(verification.state());
    // The reference done points into the current state of the verification holder, so that state
    // must not change until the user and the token have been copied into this event.
    auth.add(ExternalAuthCompleted{done.user, done.accessToken, done.expiresAt, std::nullopt, std::nullopt});
    ASSERT_TRUE(authProbe.waitFor<AuthenticatedInitializing>());
    // Comparing the whole list also proves that the screen navigated exactly once.
    EXPECT_EQ(replaced, QStringList{QStringLiteral("/initializing")});
}

TEST_F(AccountScreensTest, TheVerificationScreenShowsAnOldFailureOfTheSharedHolderAndSendsNothingWhileChecking) {
    // The failure happens before the screen exists. The banner can therefore only appear if the
    // screen reads the current state when it is built, and does not merely listen for later
    // changes.
    verification.add(SendVerificationEmailRequested{});  // signed out: refused at once
    ASSERT_TRUE(verificationProbe.waitFor<EmailVerificationError>());
    EmailVerificationScreen screen(deps(), QStringLiteral("ada@example.com"));
    screen.show();
    EXPECT_TRUE(screen.errorBanner()->isVisible());

    signIn();
    // Keeps the reply back, so the holder stays in progress for as long as the checks below need.
    // Without it the answer could arrive before the second submit is tried.
    backend.holdNext("POST", "/api/v0/auth/email/verify");
    typeCode(screen.codeInput(), QStringLiteral("123456"));
    ASSERT_TRUE(verificationProbe.waitFor<EmailVerificationInProgress>());
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.codeInput()->box(0)->isEnabled());
    // Submits again in both ways open to the user, by the action and by the button. The count of
    // one request at the end shows that neither got through.
    screen.verifyAction();
    screen.verifyButton()->click();
    // The held reply must be released before settling, because the holder cannot come to rest
    // while its request is unanswered.
    backend.releaseHeld();
    verificationProbe.settle();
    EXPECT_EQ(requestsTo("/api/v0/auth/email/verify"), 1u);
}

// ---- joining an organization

PendingInvitationAvailable invitedAs(const testkit::FakeUser& user, bool verified, std::string orgName,
                                     std::chrono::seconds expiresIn) {
    // Builds by hand the state a join screen opens with, so no invitation has to be fetched first.
    // The verified flag decides where the flow goes after joining, and the role is the one named
    // on the success card.
    PendingInvitationAvailable state;
    state.user = User{user.id, user.email, user.fullName, verified, true, user.createdAt, std::nullopt};
    state.invitation.orgName = std::move(orgName);
    state.invitation.role = "admin";
    // The expiry counts from the real UTC time and not from the fixture's clock, so advancing that
    // clock does not change it. A negative duration gives an invitation that has already expired.
    state.invitation.expiresAt =
        QDateTime::currentDateTimeUtc().addSecs(expiresIn.count()).toString(Qt::ISODate).toStdString();
    state.workspaceId = 9;
    return state;
}

TEST_F(AccountScreensTest, TheJoinScreenRefusesMalformedCodesBeforeAnyRequestAndShowsTheInvitation) {
    JoinOrganizationScreen screen(deps(), invitedAs(user, true, "", 30min));
    screen.resize(1200, 860);
    screen.show();
    EXPECT_EQ(screen.card()->title(), QStringLiteral("You've been invited!"));
    // An empty organization name still yields an initial, the letter O, so the label is never
    // blank.
    EXPECT_EQ(screen.initialLabel()->text(), QStringLiteral("O")) << "an empty name";
    EXPECT_EQ(screen.expiryLabel()->text(), QStringLiteral("Expires soon"));
    EXPECT_FALSE(screen.errorBanner()->isVisible());

    auto* line = screen.codeField()->lineEdit();
    // Typed key by key instead of set, because the check is about what the field does with typed
    // input.
    QTest::keyClicks(line, QStringLiteral("ab2c"));
    EXPECT_EQ(line->text(), QStringLiteral("AB2C")) << "typed lower case shows in upper case";

    // The padded code has five characters once trimmed and seven with its spaces, so its length is
    // refused either way. The last four codes have the right length, and each fails through one
    // excluded character: O, I, 0 or 1.
    const std::vector<std::pair<QString, QString>> refused = {
        {QString(), QStringLiteral("Please enter an invitation code")},
        {QStringLiteral(" AB2CD "), QStringLiteral("Invitation code must be 6 characters")},
        {QStringLiteral("AB2CDO"),
         QStringLiteral("Invalid code format. Use only letters A-Z (except O, I) and numbers 2-9.")},
        {QStringLiteral("AB2CDI"),
         QStringLiteral("Invalid code format. Use only letters A-Z (except O, I) and numbers 2-9.")},
        {QStringLiteral("AB2CD0"),
         QStringLiteral("Invalid code format. Use only letters A-Z (except O, I) and numbers 2-9.")},
        {QStringLiteral("AB2CD1"),
         QStringLiteral("Invalid code format. Use only letters A-Z (except O, I) and numbers 2-9.")},
    };
    for (const auto& [code, message] : refused) {
        line->setText(code);
        QTest::keyClick(line, Qt::Key_Return);
        const auto shown = bars(&screen);
        ASSERT_FALSE(shown.isEmpty()) << code.toStdString();
        // Notices of earlier codes may still be on show, so only the last one is compared with the
        // message for this code.
        EXPECT_EQ(shown.back(), message) << code.toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo("/api/v0/org/join"), 0u);
    // The holder passed through no state at all, so the refusals come from the screen itself
    // before the holder is involved.
    EXPECT_TRUE(invitationProbe.states().empty());

    // This screen is never shown: its expiry text and initial are already set once it is
    // constructed.
    JoinOrganizationScreen expired(deps(), invitedAs(user, true, "Acme", -1h));
    EXPECT_EQ(expired.expiryLabel()->text(), QStringLiteral("Expired"));
    EXPECT_EQ(expired.initialLabel()->text(), QStringLiteral("A"));
}

TEST_F(AccountScreensTest, AJoinThatFailsTwiceAnnouncesItOnceThenJoinsAndContinuesToVerification) {
    testkit::FakeInvitations invitations(backend, orgs);
    const auto acme = orgs.addOrganization("Acme", 4242);
    const auto invited = invitations.addInvitation(acme, user.email, "admin", 4242);
    signIn();
    // The user is unverified, which the last step of this test depends on. 49 hours lie an hour
    // above two full days, so the time the test takes cannot turn the text into one day.
    JoinOrganizationScreen screen(deps(), invitedAs(user, false, "Acme", 49h));
    screen.resize(1200, 860);
    screen.show();
    EXPECT_EQ(screen.card()->subtitle(), QStringLiteral("Join Acme to collaborate with your team"));
    EXPECT_EQ(screen.expiryLabel()->text(), QStringLiteral("Expires in 2 days"));

    auto* line = screen.codeField()->lineEdit();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Six permitted characters, so the code passes the screen's own check and the failure
        // comes from the join request. The text is set anew for each attempt.
        line->setText(QStringLiteral("NPEE42"));
        screen.joinButton()->click();
        ASSERT_TRUE(invitationProbe.waitFor<OrgInvitationError>());
        invitationProbe.settle();
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.errorBanner()->isVisible());
    }
    // Compared after both attempts: the error banner showed each time, but only one notice was
    // added.
    EXPECT_EQ(bars(&screen), QStringList{QStringLiteral("Failed to join organization. Please try again.")})
        << "the same failure twice in a row is announced once";

    // The real code is set in lower case, so the join succeeds only if the case is corrected on
    // the way to the backend. The dereference relies on the invitation having been added above.
    line->setText(QString::fromStdString(*invitations.codeOf(invited)).toLower());
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(invitationProbe.waitFor<OrgInvitationSuccess>());
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.step(), JoinOrganizationScreen::Step::success);
    EXPECT_EQ(screen.card()->title(), QStringLiteral("Welcome to the team!"));
    EXPECT_EQ(screen.card()->subtitle(), QStringLiteral("You've successfully joined Acme"));
    // The access named here is the role "admin" from the invitation, shown with a capital.
    EXPECT_EQ(screen.memberLabel()->text(), QStringLiteral("You're now a member with Admin access."));

    // Joining does not verify the address. For an unverified user, continuing hands the address to
    // the verification callback, which records it in the fixture.
    screen.continueButton()->click();
    ASSERT_TRUE(invitationProbe.waitFor<OrgInvitationNeedsVerification>());
    QCoreApplication::processEvents();
    EXPECT_EQ(verificationFor, QStringList{QString::fromStdString(user.email)});
}

// ---- account-state dialogs

struct AccountStateDialogsTest : AccountScreensTest {
    // Opens the window that the listeners use as parent. It must be visible, because the
    // visibility of the dialogs inside it is what the tests count.
    AccountStateDialogsTest() {
        window.resize(900, 700);
        window.show();
    }
    // Searches the window's descendants, so a dialog is found only if the listener made it a child
    // of this window. Hidden ones are left out, as a closed dialog may remain a child for a while
    // before it is deleted.
    template <class D>
    std::vector<D*> shown() {
        std::vector<D*> out;
        for (auto* d : window.findChildren<D*>())
            if (d->isVisible()) out.push_back(d);
        return out;
    }
    QWidget window;
    // What the listeners receive when they ask for a window. They ask through a callback, so a
    // test can set it to null and back while a listener is alive.
    QWidget* target = &window;
};

TEST_F(AccountStateDialogsTest, AnEndedSessionShowsOneDialogUntilSignInWhichSignsOutAndReArmsTheBus) {
    SessionExpirationEventBus bus(clock);
    // Declared after the bus and destroyed before it, since the listener works on that bus by
    // reference.
    SessionExpiredListener listener(bus, auth, [this] { return target; });

    // No window yet: nothing shown, and the next notice is not held back by the listener.
    target = nullptr;
    bus.emitEvent(SessionExpiredEvent::refreshExhausted("", clock));
    // Gives the event loop real time to run, so a dialog or a pending mark set late would still be
    // caught by the next check.
    QTest::qWait(20);
    EXPECT_FALSE(listener.isDialogPending());
    target = &window;
    clock.advance(1s);

    // Two notices 100 ms apart must give one dialog. The first wins: the title is "Session
    // Expired", whereas a revoked token alone gives "Signed Out", as the end of this test shows.
    bus.emitEvent(SessionExpiredEvent::refreshExhausted("", clock));
    clock.advance(100ms);
    bus.emitEvent(SessionExpiredEvent("revoked", SessionExpirationReason::tokenRevoked, clock));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown<SessionExpiredDialog>().empty(); }, 5000));
    QTest::qWait(20);  // time for a duplicate to show
    ASSERT_EQ(shown<SessionExpiredDialog>().size(), 1u);
    auto* dialog = shown<SessionExpiredDialog>().front();
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Session Expired"));
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Unable to restore your session. Please sign in again."));
    EXPECT_EQ(dialog->noteText(),
              QStringLiteral("This may be due to a network issue or server maintenance. Please try signing in again."));
    EXPECT_TRUE(bus.isLogoutInProgress());

    // Neither Escape nor a later notice closes it or opens another.
    QTest::keyClick(dialog, Qt::Key_Escape);
    clock.advance(1s);
    bus.emitEvent(SessionExpiredEvent("gone", SessionExpirationReason::sessionNotFound, clock));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown<SessionExpiredDialog>().empty(); }, 5000));
    QTest::qWait(20);  // time for a duplicate to show
    ASSERT_EQ(shown<SessionExpiredDialog>().size(), 1u);

    // The button starts the sign-out and closes the dialog, and afterwards neither the bus nor the
    // listener still holds a mark that would block the next notice.
    dialog->button()->click();
    ASSERT_TRUE(authProbe.waitFor<LoggingOut>());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown<SessionExpiredDialog>().empty(); }, 5000));
    EXPECT_FALSE(bus.isLogoutInProgress());
    EXPECT_FALSE(listener.isDialogPending());

    // The same reason that was swallowed while the first dialog was open now opens a dialog of its
    // own, with its own title.
    bus.emitEvent(SessionExpiredEvent("revoked", SessionExpirationReason::tokenRevoked, clock));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown<SessionExpiredDialog>().empty(); }, 5000));
    QTest::qWait(20);  // time for a duplicate to show
    ASSERT_EQ(shown<SessionExpiredDialog>().size(), 1u);
    EXPECT_EQ(shown<SessionExpiredDialog>().front()->titleText(), QStringLiteral("Signed Out"));
}

TEST_F(AccountStateDialogsTest, ASuspendedAccountIsAnnouncedOnceUntilSignOut) {
    AccountSuspensionEventBus bus;
    AccountSuspendedListener listener(bus, auth, [this] { return target; });
    // Both notices are sent before the event loop runs again, so the second arrives before the
    // first dialog has been seen on screen.
    bus.emitEvent({"Your account has been suspended."});
    bus.emitEvent({"Your account has been suspended."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown<AccountSuspendedDialog>().empty(); }, 5000));
    QTest::qWait(20);  // time for a duplicate to show
    ASSERT_EQ(shown<AccountSuspendedDialog>().size(), 1u);
    auto* dialog = shown<AccountSuspendedDialog>().front();
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Account Suspended"));
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Your account has been suspended."));
    EXPECT_TRUE(dialog->noteText().startsWith(QStringLiteral("Please contact support at ")));
    EXPECT_EQ(dialog->button()->props().variant, ButtonVariant::danger);

    dialog->button()->click();
    ASSERT_TRUE(authProbe.waitFor<LoggingOut>());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown<AccountSuspendedDialog>().empty(); }, 5000));
    // A different text after the sign-out must be announced again, so the block on repeated
    // notices lasts only until the sign-out.
    bus.emitEvent({"Suspended again."});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown<AccountSuspendedDialog>().empty(); }, 5000));
    QTest::qWait(20);  // time for a duplicate to show
    ASSERT_EQ(shown<AccountSuspendedDialog>().size(), 1u) << "signing out re-arms the bus";
}

TEST_F(AccountStateDialogsTest, LostAccessToTheOpenOrganizationLeadsToThePersonalContext) {
    signIn();
    // Built from the parts of the stack as a local, before its probe and its listener, so that
    // both are gone before the holder is.
    CurrentOrganizationBloc organization{{.accounts = store,
                                          .organizations = links.organizations,
                                          .workspaces = links.workspaces,
                                          .manager = &manager,
                                          .holder = &holder,
                                          .bus = &orgBus,
                                          .timers = &clock}};
    BlocProbe<CurrentOrganizationBloc> probe(organization);
    OrgAccessRevokedListener listener(organization, [this] { return target; });
    // The revocation is fed straight to the holder, without a request to the backend. The event
    // brings no name for organization 77, and the message falls back to the words 'the
    // organization'.
    organization.add(HandleAccessRevoked{OrgAccessRevokedEvent(77, OrgAccessRevokedReason::removed, std::nullopt)});
    ASSERT_TRUE(probe.waitFor<CurrentOrganizationAccessRevoked>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown<OrgAccessRevokedDialog>().empty(); }, 5000));
    QTest::qWait(20);  // time for a duplicate to show
    ASSERT_EQ(shown<OrgAccessRevokedDialog>().size(), 1u);
    auto* dialog = shown<OrgAccessRevokedDialog>().front();
    EXPECT_EQ(dialog->messageText(), QStringLiteral("You have been removed from 'the organization'."));
    EXPECT_EQ(dialog->noteText(), QStringLiteral("You have been removed from this organization. You will be "
                                                 "switched to your Personal workspace."));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible()) << "only its button closes it";

    dialog->button()->click();
    // It is enough that the holder leaves the revoked state, whichever state follows, because the
    // switch may pass through others on its way.
    ASSERT_TRUE(probe.waitUntil(
        [&] { return !std::holds_alternative<CurrentOrganizationAccessRevoked>(organization.state()); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown<OrgAccessRevokedDialog>().empty(); }, 5000));
}

}  // namespace
}  // namespace tolvo::testing
