/*
 * Drives the sign-in widgets as a user would, with typed keys, clicks and link taps, then checks
 * what they show, what reached the fake backend and which routes they asked for. The fixture joins
 * the sign-in state holder to the session holder and records both through probes, so a test can
 * wait for a state or look one up after it has passed. Its navigator just records, so a follow-up
 * page is built by hand from the recorded route and shares the same state holders. Work started by
 * a click goes on in the event loop, hence the pattern of acting, waiting, draining and then
 * reading the widgets. Countdowns run on a clock that the tests move themselves. The tests without
 * the fixture check single widgets and the password rules with no backend.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "presentation/auth/auth_frame.h"
#include "presentation/auth/auth_gate_sheet.h"
#include "presentation/auth/legacy_forgot_password_screen.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_account_sync_screens/screen_helpers.h"
#include "tests/presentation_bloc_auth/auth_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// Stands in for the system browser: it accepts each URL, keeps the last one and launches nothing.
// A browser sign-in started through it therefore gets no answer and stays in progress until a test
// cancels it.
struct NoBrowser : UrlOpener {
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url) override {
        opened = url;
        return true;
    }
    QUrl opened;
};

// The sign-in service's screens over the fake backend, as the signed-out app runs them: the
// real sign-in state holder, the session holder it hands over to, and a recording navigator.
struct SignInScreensTest : ::testing::Test, AuthStack {
    // The record of requests is cleared last, after local mode is set up, so that a later check
    // for an empty record speaks of the test's own actions alone.
    SignInScreensTest() {
        manager.initializeLocalMode(localMode.initializeLocalMode());
        backend.clearReceived();
    }
    // The destructor body runs while all members still exist. Work left over from a test has to
    // finish here, because afterwards the probes, the state holders and the use cases are torn
    // down under it.
    ~SignInScreensTest() override {
        probe.settle();
        authProbe.settle();
        drain();
    }

    // Each call builds a new set of dependencies that points at the same state holders, clock and
    // counters, so a page made later continues the flow of the screen before it. The callbacks
    // capture the fixture itself, so a screen must not outlive the test.
    AuthScreenDependencies deps() {
        return {.workos = &bloc,
                .auth = &auth,
                .currentWorkspace = nullptr,
                .organizations = nullptr,
                .currentOrganization = nullptr,
                .hasConnection = [this] { return online; },
                .navigator = {.push = [this](const QString& r, const QVariantMap& a) { pushed.emplace_back(r, a); },
                              .replace = [this](const QString& r, const QVariantMap&) { replaced.push_back(r); },
                              .pop = [this] { ++pops; },
                              .popToFirst = [this] { ++popsToFirst; }},
                .showJoinOrganization = {},
                .timers = &clock};
    }

    // Replaces the content of the field through real key events, so the handlers for user edits
    // run as they would for a person typing. The old text is selected first and the first key
    // overwrites it. An empty text would send no key at all and leave the old content standing, so
    // that case presses Backspace on the selection.
    void type(TextFieldWidget* field, const QString& text) {
        field->lineEdit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        else
            QTest::keyClicks(field->lineEdit(), text);
        drain();
    }
    // Brings both state holders to rest, the sign-in one first because it feeds the session. Tests
    // call it at their end when work may still be running, since their local screens are destroyed
    // before the fixture's destructor gets to settle anything.
    void settle() {
        probe.settle();
        authProbe.settle();
        drain();
    }
    // Collects the titles of the notices shown for this widget. The screens put their whole
    // message in the title, so tests compare against that text.
    QStringList bars(QWidget* w) {
        QStringList out;
        for (auto* bar : shownInfoBars(w)) out << bar->title();
        return out;
    }
    // Searches the recorded history and not the current state. A passing state such as
    // WorkOSAuthenticating is already gone when the test gets to look, and a check of the current
    // state would miss it.
    template <class S>
    bool sawWorkOS() const {
        for (const auto& s : probe.states())
            if (std::holds_alternative<S>(s)) return true;
        return false;
    }

    // The order of these members matters. Each is built from the ones above it or from the base
    // class, and destruction runs the other way: the subscription goes first, then each probe
    // before its state holder, then the use cases and last the service.
    WorkOSAuthService workos{client};
    NoBrowser browser;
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
    AuthBloc auth{authDependencies()};
    BlocProbe<AuthBloc> authProbe{auth};
    // Passes a finished sign-in on to the session holder. Without this link the sign-in would
    // succeed but the session, which the screens follow for their next route, would not move.
    Subscription forward = forwardSignInToSession(bloc, auth);
    // Read through the fixture at the moment a screen asks, so changing it in the middle of a test
    // also affects screens that are already open.
    bool online = true;
    // Pushed routes keep their arguments because the tests build the next page from them; for
    // replaced routes the name is enough.
    std::vector<std::pair<QString, QVariantMap>> pushed;
    QStringList replaced;
    int pops = 0;
    int popsToFirst = 0;
};

TEST_F(SignInScreensTest, ThePasswordSignInChecksTheFormAndTheConnectionAndThenFollowsTheSession) {
    backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    WorkOSAuthScreen screen(deps());
    screen.resize(1200, 800);
    screen.show();
    auto* form = screen.form();
    EXPECT_EQ(screen.card()->title(), QStringLiteral("Welcome back"));
    EXPECT_FALSE(form->nameField()->isVisible());

    // A stray space fails the field, and a short password is refused in sign-in mode too.
    type(form->emailField(), QStringLiteral(" ada@example.com"));
    // Nine characters, one short of the ten required. Both fields are wrong here, and a single
    // submit has to mark both.
    type(form->passwordField(), QStringLiteral("123456789"));
    form->submitButton()->click();
    drain();
    EXPECT_EQ(form->emailField()->errorText(), QStringLiteral("Please enter a valid email address"));
    EXPECT_EQ(form->passwordField()->errorText(), QStringLiteral("Password must be at least 10 characters"));

    type(form->emailField(), QStringLiteral("ada@example.com"));
    type(form->passwordField(), QStringLiteral("Password-123"));
    // Both fields are valid now, so the notice that follows can come only from the connection
    // check.
    online = false;
    form->submitButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !bars(&screen).empty(); }, 10000));
    EXPECT_EQ(bars(&screen).front(), QStringLiteral("Please check your internet connection and try again."));
    // Covers the two submits so far: neither the form errors nor the missing connection let a
    // request through.
    EXPECT_TRUE(backend.received().empty());

    online = true;
    QTest::keyClick(form->passwordField()->lineEdit(), Qt::Key_Return);  // Enter submits too
    ASSERT_TRUE(runEventLoopUntil([&] { return !replaced.isEmpty(); }, 10000));
    EXPECT_EQ(replaced.front(), QStringLiteral("/initializing"));
    // The sign-in is past this state by now, so it is looked up in the probe's history.
    EXPECT_TRUE(sawWorkOS<WorkOSAuthenticating>());
    // Lets the work begun by the sign-in come to an end before the local screen is destroyed.
    settle();
}

TEST_F(SignInScreensTest, AServiceRefusalIsShownAndTheFormKeepsItsContent) {
    backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    WorkOSAuthScreen screen(deps());
    screen.show();
    auto* form = screen.form();
    type(form->emailField(), QStringLiteral("ada@example.com"));
    // Sixteen characters with capital, small letter, digit and dash satisfy the sign-in form, so
    // the refusal has to come from the service.
    type(form->passwordField(), QStringLiteral("Wrong-password-1"));
    form->submitButton()->click();
    ASSERT_TRUE(probe.waitFor<WorkOSEmailError>());
    drain();
    // The expected text is taken from the state and not written out, which holds the screen to
    // showing the service's message unchanged.
    const auto* error = std::get_if<WorkOSEmailError>(&bloc.state());
    EXPECT_TRUE(bars(&screen).contains(QString::fromStdString(error->message)));
    EXPECT_EQ(form->emailField()->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("Wrong-password-1"));
    // The button has to be usable again after the refusal, or the user could not correct the
    // password and retry.
    EXPECT_FALSE(form->submitButton()->isInactive());
}

TEST_F(SignInScreensTest, TogglingTheModeKeepsTheAddressAndStartsTheOtherFormClean) {
    WorkOSAuthScreen screen(deps());
    screen.show();
    auto* form = screen.form();
    type(form->emailField(), QStringLiteral("new@example.com"));
    type(form->passwordField(), QStringLiteral("short"));
    // This submit exists to put an error on the password field; the toggle below then has
    // something to clear.
    form->submitButton()->click();
    ASSERT_TRUE(form->passwordField()->errorText());
    tap(form->toggleLink());
    drain();
    EXPECT_TRUE(form->isSignUp());
    EXPECT_EQ(screen.card()->title(), QStringLiteral("Create your account"));
    EXPECT_EQ(screen.card()->subtitle(), QStringLiteral("Sign up to get started with Tolvo"));
    EXPECT_EQ(form->emailField()->text(), QStringLiteral("new@example.com"));
    EXPECT_TRUE(form->passwordField()->text().isEmpty());
    EXPECT_FALSE(form->passwordField()->errorText());
    EXPECT_TRUE(form->nameField()->isVisible());
    EXPECT_FALSE(form->forgotPasswordLink()->isVisible());
    EXPECT_EQ(form->submitButton()->props().text, QStringLiteral("Create account"));
    EXPECT_EQ(form->toggleLink()->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(form->passwordField()->lineEdit()->placeholderText(), QStringLiteral("Create a password"));

    // The rules follow the password while it is typed; sign-up asks for all of them.
    EXPECT_FALSE(form->requirements()->isVisible());
    // Twelve characters with small letters, a capital and a digit leave just the special character
    // open. It is the last rule in the list, which is why the next check looks at the back, and
    // the submit below names the same rule.
    type(form->passwordField(), QStringLiteral("abcdefghij1A"));
    EXPECT_TRUE(form->requirements()->isVisible());
    EXPECT_FALSE(form->requirements()->shown().back().met);
    form->submitButton()->click();
    drain();
    EXPECT_EQ(form->nameField()->errorText(), QStringLiteral("Please enter your name"));
    EXPECT_EQ(form->passwordField()->errorText(),
              QStringLiteral("Password must contain at least one special character"));
    EXPECT_TRUE(backend.received().empty());
}

TEST_F(SignInScreensTest, ASignUpIsFinishedWithTheMailedCodeTypedBoxByBox) {
    WorkOSAuthScreen screen(deps());
    screen.show();
    auto* form = screen.form();
    tap(form->toggleLink());
    // The spaces round the name are deliberate: the account checked on the backend below must
    // carry the trimmed name.
    type(form->nameField(), QStringLiteral("  Zoe Angstrom "));
    type(form->emailField(), QStringLiteral("zoe@example.com"));
    type(form->passwordField(), QStringLiteral("Abcdefghij1!"));
    form->submitButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !pushed.empty(); }, 10000));
    ASSERT_EQ(pushed.front().first, QStringLiteral("/auth/verification"));
    // Copied out of the record, since the page, the address check and the token lookup all use the
    // arguments later on.
    const auto args = pushed.front().second;
    EXPECT_EQ(args.value(QStringLiteral("email")).toString(), QStringLiteral("zoe@example.com"));
    // Identifies this pending sign-up. The test uses it further down to ask the fake backend which
    // code it mailed.
    const auto token = args.value(QStringLiteral("pendingAuthToken")).toString().toStdString();
    EXPECT_EQ(backend.user("zoe@example.com")->fullName, "Zoe Angstrom");

    // The navigator opened nothing, so the page is made here by the route factory from exactly
    // what was pushed. The factory hands over a bare pointer, and the test takes ownership of it.
    std::unique_ptr<QWidget> page(WorkOSAuthCoordinator::generateRoute(pushed.front().first, args, deps()));
    auto* code = dynamic_cast<WorkOSVerificationScreen*>(page.get());
    ASSERT_NE(code, nullptr);
    code->show();
    // Qt gives keyboard focus only within the active window, and the boxes pass the focus along as
    // digits arrive.
    QApplication::setActiveWindow(code);
    EXPECT_EQ(code->card()->subtitle(), QStringLiteral("Enter the verification code sent to zoe@example.com"));

    // An incomplete code is refused before the service is asked.
    code->verifyButton()->click();
    drain();
    EXPECT_TRUE(bars(code).contains(QStringLiteral("Please enter the complete 6-digit code")));

    // A letter stays out; a wrong code is reported and its digits stay for correction.
    QTest::keyClicks(code->boxes()->box(0), QStringLiteral("x"));
    EXPECT_TRUE(code->boxes()->box(0)->text().isEmpty());
    // One digit per box. The sixth completes the code and sends it without a click on the button,
    // so the error awaited next is the service's answer to 000000.
    for (int i = 0; i < 6; ++i) QTest::keyClicks(code->boxes()->box(i), QStringLiteral("0"));
    ASSERT_TRUE(probe.waitFor<WorkOSEmailError>());
    drain();
    EXPECT_EQ(code->boxes()->code(), QStringLiteral("000000"));
    EXPECT_FALSE(bars(code).isEmpty());

    const auto right = QString::fromStdString(*backend.lastVerificationCode(token));
    for (int i = 0; i < 6; ++i) {
        // Each box still holds its 0 from the wrong attempt. Selecting it first makes the typed
        // digit replace the old one.
        code->boxes()->box(i)->selectAll();
        QTest::keyClicks(code->boxes()->box(i), right.mid(i, 1));
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return !replaced.isEmpty(); }, 10000));
    EXPECT_EQ(replaced.front(), QStringLiteral("/initializing"));
    settle();
}

TEST_F(SignInScreensTest, TheEmailLinkSendsACodeWhoseScreenCountsDownItsResend) {
    backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    WorkOSAuthScreen screen(deps());
    screen.show();
    auto* form = screen.form();
    // The link follows the address while it is typed: an empty field and a domain without a dot,
    // as in ada@example, both leave it off.
    EXPECT_FALSE(form->magicLinkLink()->isLinkEnabled());
    type(form->emailField(), QStringLiteral("ada@example"));
    EXPECT_FALSE(form->magicLinkLink()->isLinkEnabled());
    type(form->emailField(), QStringLiteral("ada@example.com"));
    EXPECT_TRUE(form->magicLinkLink()->isLinkEnabled());
    tap(form->magicLinkLink());
    ASSERT_TRUE(runEventLoopUntil([&] { return !pushed.empty(); }, 10000));
    EXPECT_TRUE(sawWorkOS<MagicLinkSending>());
    ASSERT_EQ(pushed.front().first, QStringLiteral("/auth/magic-link"));
    EXPECT_TRUE(pushed.front().second.value(QStringLiteral("sentAt")).toDateTime().isValid());

    std::unique_ptr<QWidget> page(
        WorkOSAuthCoordinator::generateRoute(pushed.front().first, pushed.front().second, deps()));
    auto* code = dynamic_cast<WorkOSMagicLinkSentScreen*>(page.get());
    ASSERT_NE(code, nullptr);
    code->show();
    EXPECT_EQ(code->card()->title(), QStringLiteral("Check your email"));
    // The test clock has not moved since the code was sent, so the countdown stands at its full 60
    // seconds.
    EXPECT_EQ(code->resendLink()->text(), QStringLiteral("Resend (60 s)"));
    EXPECT_FALSE(code->resendLink()->isLinkEnabled());
    // After 60 seconds the remainder is 60 - 60 = 0, yet the link is still locked and shows that
    // zero. It takes the tick at 61 seconds to end the countdown and free the link.
    clock.advance(60s);
    EXPECT_EQ(code->resendLink()->text(), QStringLiteral("Resend (0 s)"));
    EXPECT_FALSE(code->resendLink()->isLinkEnabled());
    clock.advance(1s);
    EXPECT_EQ(code->resendLink()->text(), QStringLiteral("Resend"));
    ASSERT_TRUE(code->resendLink()->isLinkEnabled());
    EXPECT_FALSE(code->isCountingDown());

    // Remembered so that the wait below can tell a newly mailed code from this one.
    const auto firstCode = backend.lastMagicCode("ada@example.com");
    tap(code->resendLink());
    // The countdown restarts with the tap itself, before the service has answered, so a second tap
    // straight away finds the link locked.
    EXPECT_EQ(code->countdown(), 60);
    EXPECT_FALSE(code->resendLink()->isLinkEnabled());
    EXPECT_TRUE(bars(code).isEmpty());  // no notice for a resent sign-in code
    // The first send already counts as one request, so the resend shows either as a second request
    // or as a changed code, whichever is seen first.
    ASSERT_TRUE(probe.waitUntil([&] {
        return backend.requestsTo("POST", "/api/v0/auth/workos/magic-link/send").size() >= 2 ||
               backend.lastMagicCode("ada@example.com") != firstCode;
    }));
    // The resend has to be finished before the code is read below, or the test could enter the
    // code of the first mail.
    settle();

    // A pasted code with a space spreads over the boxes and is sent at once.
    const auto mailed = QString::fromStdString(*backend.lastMagicCode("ada@example.com"));
    // For a code 123456 this sets "123 456" into the third box in one change, as a paste does. Six
    // digits are a whole code, so they fill the boxes from the first one on and not from the
    // third.
    code->boxes()->box(2)->setText(mailed.left(3) + QStringLiteral(" ") + mailed.mid(3));
    EXPECT_EQ(code->boxes()->code(), mailed);
    ASSERT_TRUE(runEventLoopUntil([&] { return !replaced.isEmpty(); }, 10000));
    EXPECT_TRUE(sawWorkOS<MagicLinkVerifying>());
    settle();
}

TEST_F(SignInScreensTest, CodeBoxesFollowTheirEditingRules) {
    // Gets one entry for each call of the completion callback, so its size shows how often a full
    // code was reported.
    std::vector<int> completed;
    CodeBoxes boxes([&] { completed.push_back(1); });
    boxes.show();
    QApplication::setActiveWindow(&boxes);
    // Two digits pasted into box 4 fill boxes 4 and 5 only.
    boxes.box(0)->setText(QStringLiteral("7"));
    boxes.box(4)->setText(QStringLiteral("12"));
    EXPECT_EQ(boxes.box(0)->text(), QStringLiteral("7"));
    EXPECT_EQ(boxes.box(4)->text(), QStringLiteral("1"));
    EXPECT_EQ(boxes.box(5)->text(), QStringLiteral("2"));
    // Boxes 1 to 3 are still empty, so three digits out of six must not count as a finished code.
    EXPECT_TRUE(completed.empty());
    // Six digits start at the first box whatever box got them.
    boxes.box(3)->setText(QStringLiteral("9-8-7-6-5-4"));
    // The dashes are dropped, and the 7, 1 and 2 from before are overwritten. The callback fires
    // once for the whole paste and not once for each box filled.
    EXPECT_EQ(boxes.code(), QStringLiteral("987654"));
    EXPECT_EQ(completed.size(), 1u);
    // A paste without digits leaves the box empty.
    boxes.box(1)->setText(QStringLiteral("ab"));
    EXPECT_TRUE(boxes.box(1)->text().isEmpty());
    // Typing moves on, deleting moves back.
    boxes.box(2)->setFocus();
    // The box holds the 7 of 987654, so clearing it is a real change from filled to empty, and
    // that change sends the focus from box 2 to box 1.
    boxes.box(2)->clear();
    EXPECT_EQ(boxes.focusedBox(), 1);
}

TEST_F(SignInScreensTest, LeavingACodeScreenCancelsOnceAndStopsItsCountdown) {
    // Built directly, without a time of sending, so the countdown begins at 60 when the screen is
    // made.
    WorkOSMagicLinkSentScreen screen(deps(), QStringLiteral("ada@example.com"));
    screen.show();
    ASSERT_TRUE(screen.isCountingDown());
    // The navigator does not remove the screen, so it can still receive taps after it has asked to
    // leave. Of the two taps here and the one on the back link, just the first may pop; a second
    // pop would also take away the page beneath.
    tap(screen.bottomLink());
    tap(screen.bottomLink());
    screen.card()->backLink()->show();
    tap(screen.card()->backLink());
    EXPECT_EQ(pops, 1);
    EXPECT_FALSE(screen.isCountingDown());
    clock.advance(5s);
    // No time had passed when the screen was left, so the count stays at 60. A countdown still
    // running would have reached 55.
    EXPECT_EQ(screen.countdown(), 60);
    settle();
}

TEST_F(SignInScreensTest, ForgotPasswordPrefillsTheAddressAndConfirmsTheRequest) {
    WorkOSAuthScreen signIn(deps());
    signIn.show();
    // The spaces are there to be trimmed: the route argument has to carry the bare address.
    type(signIn.form()->emailField(), QStringLiteral("  ada@example.com "));
    tap(signIn.form()->forgotPasswordLink());
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].first, QStringLiteral("/auth/forgot-password"));
    EXPECT_EQ(pushed[0].second.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));

    std::unique_ptr<QWidget> page(WorkOSAuthCoordinator::generateRoute(pushed[0].first, pushed[0].second, deps()));
    auto* forgot = dynamic_cast<WorkOSForgotPasswordScreen*>(page.get());
    ASSERT_NE(forgot, nullptr);
    forgot->show();
    EXPECT_EQ(forgot->emailField()->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(forgot->card()->title(), QStringLiteral("Reset your password"));

    type(forgot->emailField(), QString());
    forgot->sendButton()->click();
    drain();
    EXPECT_TRUE(bars(forgot).contains(QStringLiteral("Please enter your email address")));
    type(forgot->emailField(), QStringLiteral("ada@"));
    forgot->sendButton()->click();
    drain();
    EXPECT_TRUE(bars(forgot).contains(QStringLiteral("Please enter a valid email address")));
    // Both refusals above are decided by the screen itself, without a request.
    EXPECT_TRUE(backend.received().empty());

    // Spaces round the address are accepted on this screen, unlike on the sign-in form. The
    // confirmation names the trimmed address, while the field keeps the text as typed for the way
    // back. No such user was added to the backend, and the request is confirmed all the same.
    type(forgot->emailField(), QStringLiteral(" grace@example.com "));
    forgot->sendButton()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return forgot->isSent(); }, 10000));
    EXPECT_TRUE(sawWorkOS<WorkOSPasswordResetting>());
    EXPECT_EQ(forgot->card()->title(), QStringLiteral("Check your email"));
    EXPECT_EQ(forgot->card()->subtitle(), QStringLiteral("We sent password reset instructions to grace@example.com"));
    tap(forgot->tryDifferentLink());
    drain();
    EXPECT_FALSE(forgot->isSent());
    EXPECT_TRUE(forgot->emailField()->isVisible());
    EXPECT_EQ(forgot->emailField()->text(), QStringLiteral(" grace@example.com "));
    // Two taps on the way out must leave a single pop, as on the code screens.
    tap(forgot->backLink());
    tap(forgot->backLink());
    EXPECT_EQ(pops, 1);
}

TEST_F(SignInScreensTest, TheResetScreenChecksThePasswordsAndTheToken) {
    struct Case {
        const char* token;
        const char* password;
        const char* confirmation;
        const char* refusal;
    };
    // Row by row the input gets past the previous refusal. The second pair is filled in and equal
    // but lacks a capital, a digit and a special character; the third meets the rules but differs
    // in its last character; the fourth is a valid pair and fails on its empty token.
    const Case cases[] = {
        {"tok-1", "", "", "Please enter a new password"},
        {"tok-1", "abcdefghij", "abcdefghij", "Password does not meet requirements"},
        {"tok-1", "Abcdefghi1!x", "Abcdefghi1!y", "Passwords do not match"},
        {"", "Abcdefghi1!x", "Abcdefghi1!x", "Invalid reset token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        // A new page for each row keeps a notice from an earlier row from satisfying the check of
        // a later one.
        std::unique_ptr<QWidget> page(WorkOSAuthCoordinator::generateRoute(
            QStringLiteral("/auth/reset-password"),
            QVariantMap{{QStringLiteral("token"), QString::fromLatin1(c.token)}}, deps()));
        auto* reset = dynamic_cast<WorkOSResetPasswordScreen*>(page.get());
        ASSERT_NE(reset, nullptr);
        reset->show();
        type(reset->newPasswordField(), QString::fromLatin1(c.password));
        type(reset->confirmField(), QString::fromLatin1(c.confirmation));
        reset->resetButton()->click();
        drain();
        EXPECT_TRUE(bars(reset).contains(QString::fromLatin1(c.refusal))) << bars(reset).join(u'|').toStdString();
    }
    EXPECT_TRUE(backend.received().empty());
}

TEST_F(SignInScreensTest, AResetWithAValidPairEndsOnItsSuccessContent) {
    WorkOSResetPasswordScreen reset(deps(), QStringLiteral("reset-token"));
    reset.show();
    EXPECT_EQ(reset.card()->title(), QStringLiteral("Create new password"));
    type(reset.newPasswordField(), QStringLiteral("Abcdefghi1!x"));
    EXPECT_TRUE(reset.requirements()->isVisible());
    EXPECT_FALSE(reset.mismatchLabel()->isVisible());  // nothing confirmed yet
    // Eleven of the twelve characters. The label compares the two fields on each edit, without
    // waiting for a submit, so the last character below makes it vanish.
    type(reset.confirmField(), QStringLiteral("Abcdefghi1!"));
    EXPECT_TRUE(reset.mismatchLabel()->isVisible());
    type(reset.confirmField(), QStringLiteral("Abcdefghi1!x"));
    EXPECT_FALSE(reset.mismatchLabel()->isVisible());
    // Enter in the confirmation field submits in place of the button.
    QTest::keyClick(reset.confirmField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(runEventLoopUntil([&] { return reset.isDone(); }, 10000));
    EXPECT_EQ(reset.card()->title(), QStringLiteral("Password reset!"));
    EXPECT_FALSE(reset.card()->backLink()->isVisible());
    const auto sent = backend.requestsTo("POST", "/api/v0/auth/workos/password/reset");
    ASSERT_EQ(sent.size(), 1u);
    // The token given to the screen has to arrive in the request unchanged, since it is what ties
    // the new password to the mailed link.
    EXPECT_EQ(nlohmann::json::parse(sent[0].body).at("token"), "reset-token");
    // Leads back to the first page in one step; a single pop could end on a page of the finished
    // reset.
    reset.signInButton()->click();
    EXPECT_EQ(popsToFirst, 1);
}

TEST_F(SignInScreensTest, TheRouteFactoryKnowsItsFourNamesAndTheirArguments) {
    // A route that lacks a needed argument gives null and not a half-filled screen. Verification
    // gets no arguments at all here, and the code screen below gets an address alone, which is not
    // enough either.
    EXPECT_EQ(WorkOSAuthCoordinator::generateRoute(QStringLiteral("/auth/verification"), std::nullopt, deps()),
              nullptr);
    EXPECT_EQ(
        WorkOSAuthCoordinator::generateRoute(QStringLiteral("/auth/magic-link"),
                                             QVariantMap{{QStringLiteral("email"), QStringLiteral("a@b.co")}}, deps()),
        nullptr);
    // Names are compared exactly: a trailing slash and, in the next check, a capital letter each
    // make an unknown route.
    EXPECT_EQ(WorkOSAuthCoordinator::generateRoute(QStringLiteral("/auth/forgot-password/"), std::nullopt, deps()),
              nullptr);
    EXPECT_EQ(WorkOSAuthCoordinator::generateRoute(QStringLiteral("/Auth/reset-password"), std::nullopt, deps()),
              nullptr);
    // The one screen here that opens without arguments, because the address is merely a prefill
    // and may stay empty.
    std::unique_ptr<QWidget> forgot(
        WorkOSAuthCoordinator::generateRoute(QStringLiteral("/auth/forgot-password"), std::nullopt, deps()));
    ASSERT_NE(dynamic_cast<WorkOSForgotPasswordScreen*>(forgot.get()), nullptr);
    EXPECT_TRUE(static_cast<WorkOSForgotPasswordScreen*>(forgot.get())->emailField()->text().isEmpty());
}

TEST_F(SignInScreensTest, ABrowserSignInLocksTheFormUntilItIsCancelled) {
    WorkOSAuthScreen screen(deps());
    screen.show();
    auto* form = screen.form();
    EXPECT_FALSE(form->cancelOAuthLink()->isVisible());
    form->githubButton()->click();
    ASSERT_TRUE(probe.waitFor<OAuthInProgress>());
    drain();
    // Just the chosen provider shows that it is working; the other is disabled without a loading
    // sign.
    EXPECT_TRUE(form->githubButton()->isLoading());
    EXPECT_FALSE(form->googleButton()->isLoading());
    EXPECT_FALSE(form->googleButton()->isEnabled());
    EXPECT_TRUE(form->emailField()->lineEdit()->isReadOnly());
    EXPECT_TRUE(form->submitButton()->isInactive());
    // Switching between sign-in and sign-up stays possible while the fields are locked.
    EXPECT_TRUE(form->toggleLink()->isLinkEnabled());
    ASSERT_TRUE(form->cancelOAuthLink()->isVisible());
    tap(form->cancelOAuthLink());
    // Waits for the sign-in to leave this state, whatever state follows, since the form has to
    // unlock in any case.
    ASSERT_TRUE(probe.waitUntil([&] { return !std::holds_alternative<OAuthInProgress>(bloc.state()); }));
    drain();
    EXPECT_FALSE(form->emailField()->lineEdit()->isReadOnly());
    EXPECT_TRUE(form->googleButton()->isEnabled());
}

TEST_F(SignInScreensTest, TheOlderForgotPasswordBannerSaysAccountNotFoundOnlyWhenTheBackendSaysSo) {
    // This screen runs on its own state holder over the same fake backend. The holder and its
    // probe are declared before the screen, so they outlive it.
    PasswordResetBloc resets(api);
    BlocProbe<PasswordResetBloc> resetProbe(resets);
    QStringList opened;
    ForgotPasswordScreen screen(
        {.resets = &resets, .openResetPassword = [&](const QString& e) { opened << e; }, .back = {}, .timers = &clock});
    screen.show();
    EXPECT_FALSE(screen.bannerText());
    type(screen.emailField(), QStringLiteral("ghost@example.com"));

    backend.respondWith("POST", "/api/v0/auth/password/forgot", 404, {{"success", false}, {"error", "User not found"}});
    screen.sendButton()->click();
    ASSERT_TRUE(resetProbe.waitFor<PasswordResetError>());
    drain();
    EXPECT_EQ(screen.bannerText(), QStringLiteral("Account not found"));

    // Server trouble is no missing account: banner and notice both name it.
    backend.respondWith("POST", "/api/v0/auth/password/forgot", 503, {{"success", false}, {"error", "down"}});
    screen.sendButton()->click();
    // The holder was already in an error state from the first attempt, so the type alone does not
    // mark the new answer. The flag differs between the two and does.
    ASSERT_TRUE(resetProbe.waitUntil([&] {
        const auto* e = std::get_if<PasswordResetError>(&resets.state());
        return e && !e->accountNotFound;
    }));
    drain();
    const auto message = QString::fromStdString(std::get<PasswordResetError>(resets.state()).message);
    ASSERT_TRUE(screen.bannerText());
    EXPECT_NE(*screen.bannerText(), QStringLiteral("Account not found"));
    EXPECT_EQ(*screen.bannerText(), message);
    EXPECT_TRUE(bars(&screen).contains(message));

    // Another refusal is not a missing account either.
    backend.respondWith("POST", "/api/v0/auth/password/forgot", 409,
                        {{"success", false}, {"error", "Reset already requested"}});
    screen.sendButton()->click();
    // Both this error and the one before have the flag off, so here the changed message tells them
    // apart.
    ASSERT_TRUE(resetProbe.waitUntil([&] {
        const auto* e = std::get_if<PasswordResetError>(&resets.state());
        return e && e->message != message.toStdString();
    }));
    drain();
    EXPECT_NE(screen.bannerText(), QStringLiteral("Account not found"));

    screen.sendButton()->click();  // the account exists: the code screen follows
    ASSERT_TRUE(resetProbe.waitFor<ForgotPasswordSuccess>());
    drain();
    // A single entry also shows that none of the three refusals opened the next screen.
    EXPECT_EQ(opened, QStringList{QStringLiteral("ghost@example.com")});
    EXPECT_FALSE(screen.bannerText());
}

// Every link of the sign-in screens, laid out at the window's size, leaves room round its text
// for the focus ring drawn along its edge (the ring ran through "← Back" and the words' ends).
TEST_F(SignInScreensTest, TheLinksOfTheSignInScreensLeaveTheirFocusRingRoomRoundTheText) {
    std::vector<std::unique_ptr<QWidget>> screens;
    screens.push_back(std::make_unique<WorkOSAuthScreen>(deps()));
    screens.push_back(std::make_unique<WorkOSForgotPasswordScreen>(deps(), QStringLiteral("ada@example.com")));
    screens.push_back(std::make_unique<WorkOSMagicLinkSentScreen>(deps(), QStringLiteral("ada@example.com")));
    int links = 0;
    for (auto& screen : screens) {
        screen->resize(1280, 860);
        screen->show();
        // Carries out the pending layouts at once, for all widgets, so that the sizes measured
        // below are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (auto* link : widgetsOf<AuthLink>(*screen)) {
            // Layouts give hidden widgets no place, so their size would say nothing.
            if (!link->isVisible()) continue;
            ++links;
            // Half of what the link has beyond its text is the room on one side. A link 60 wide
            // round a text of 50 leaves 5 and passes the limit of 4; at 56 wide it would leave 3
            // and fail.
            const QSizeF text = AppTextStyles::fluentBody(link->theme()).withWeight(500).measure(link->text());
            EXPECT_GE((link->width() - text.width()) / 2, 4) << link->text().toStdString();
            EXPECT_GE((link->height() - text.height()) / 2, 3) << link->text().toStdString();
        }
    }
    // Guards against passing on nothing: if no link were found or visible, the loop would check
    // none.
    EXPECT_GE(links, 5);
}

TEST(PasswordRules, AllFiveMustHold) {
    struct Case {
        const char* password;
        bool valid;
    };
    // The invalid rows fail through one rule each. The last two have ten characters; the first of
    // them lacks a small letter and the second a digit.
    const Case cases[] = {
        {"Abcdefg1!", false},        // nine characters
        {"Abcdefg1!x", true},        // ten
        {"Abcdefgh1_-;", false},     // no character counts as special
        {"\u00C9bcdefgh1!", false},  // an accented capital is no capital
        {"ABCDEFGH1!", false},      {"Abcdefghi!", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordRequirementsIndicator::isPasswordValid(QString::fromUtf8(c.password)), c.valid) << c.password;
    // All rules are listed whether met or not; a lone small letter still yields five entries.
    EXPECT_EQ(PasswordRequirementsIndicator::requirements(QStringLiteral("a")).size(), 5u);
}

TEST(SignInAnimations, RunWhileShownAndStopWhenHidden) {
    AuthBrandingPanel panel;
    panel.resize(480, 800);
    const auto heroes = widgetsOf<HeroIcon>(panel);
    ASSERT_EQ(heroes.size(), 1u);
    auto* hero = heroes.front();
    panel.show();
    // The animations need not run at the moment of showing, so their start is awaited in the event
    // loop. The stop below is checked directly after hiding, with no wait.
    ASSERT_TRUE(runEventLoopUntil([&] { return hero->isAnimating(); }, 10000));
    ASSERT_TRUE(runEventLoopUntil([&] { return panel.particles()->isAnimating(); }, 10000));
    panel.hide();
    EXPECT_FALSE(hero->isAnimating());
    EXPECT_FALSE(panel.particles()->isAnimating());
    // The same seed, the same field on every start.
    AnimatedParticles other(Qt::white);
    EXPECT_EQ(other.particles(), panel.particles()->particles());
    EXPECT_EQ(HeroIcon(20).sizeHint(), QSize(28, 28));
}

TEST(SignInFrame, TheBrandingPanelNeedsAThousandPixels) {
    AuthScaffold frame(new QWidget);
    // One pixel under the limit, so the title mark stands in for the panel. At exactly 1000 the
    // two change places, which makes the limit inclusive.
    frame.resize(999, 700);
    frame.show();
    drain();
    EXPECT_FALSE(frame.brandingPanel()->isVisible());
    EXPECT_TRUE(frame.titleMark()->isVisible());
    frame.resize(1000, 700);
    drain();
    EXPECT_TRUE(frame.brandingPanel()->isVisible());
    EXPECT_FALSE(frame.titleMark()->isVisible());
}

// ---- the sign-in sheet of local mode

TEST_F(SignInScreensTest, TheGateNamesTheFeatureAndLeadsToTheFormOrCloses) {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    // With false the sheet opens on the gate and asks first. The tests below pass true and can use
    // the form straight away.
    AuthGateSheet sheet(deps(), AuthGateFeature::workspaceExport, false, &window);
    sheet.show();
    EXPECT_EQ(sheet.sheetState(), AuthGateSheetState::gate);
    EXPECT_EQ(authGateSheetStateName(sheet.sheetState()), QStringLiteral("AuthGateSheetState.gate"));
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("authGateTitle"))->text(),
              QStringLiteral("Sign in to export workspace"));
    EXPECT_FALSE(sheet.form()->isVisible());
    sheet.signInButton()->click();
    EXPECT_EQ(sheet.sheetState(), AuthGateSheetState::login);
    EXPECT_TRUE(sheet.form()->isVisible());
    EXPECT_EQ(sheet.titleText(), QStringLiteral("Welcome back"));

    // A copy taken before the second sheet is dismissed. Comparing the index tests which kind of
    // state the session is in, so declining must not move it to another kind.
    const auto before = auth.state();
    AuthGateSheet other(deps(), AuthGateFeature::sync, false, &window);
    other.show();
    tap(other.notNowLink());
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(auth.state().index(), before.index());
}

TEST_F(SignInScreensTest, TheSheetShowsAFailureAboveTheFormUntilTheModeChangesAndClosesOnceSignedIn) {
    const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    orgs.addWorkspace("Alpha", std::nullopt, ada.id);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    AuthGateSheet sheet(deps(), AuthGateFeature::sync, true, &window);
    sheet.show();
    EXPECT_TRUE(sheet.showsBranding());
    auto* form = sheet.form();
    type(form->emailField(), QStringLiteral("ada@example.com"));
    type(form->passwordField(), QStringLiteral("Wrong-password-1"));
    form->submitButton()->click();
    ASSERT_TRUE(probe.waitFor<WorkOSEmailError>());
    drain();
    ASSERT_TRUE(sheet.inlineError()->message());
    EXPECT_EQ(*sheet.inlineError()->message(),
              QString::fromStdString(std::get<WorkOSEmailError>(bloc.state()).message));
    EXPECT_TRUE(sheet.inlineError()->isVisible());
    EXPECT_TRUE(sheet.closeButton()->isEnabled());
    // The first toggle clears the message and the second returns to sign-in mode. Toggling also
    // empties the password but keeps the address, which is why just the password is typed again
    // below.
    tap(form->toggleLink());
    EXPECT_EQ(sheet.titleText(), QStringLiteral("Create your account"));
    EXPECT_FALSE(sheet.inlineError()->isVisible());
    tap(form->toggleLink());

    // The sheet stays while the work after the sign-in runs and closes once it is signed in
    // (after the pause the limiter asks for following a refusal).
    clock.advance(std::chrono::minutes(5));
    type(form->passwordField(), QStringLiteral("Password-123"));
    form->submitButton()->click();
    // Signing in alone does not close the sheet: it must still be visible in this state and close
    // only when the session is Authenticated.
    ASSERT_TRUE(authProbe.waitUntil([&] { return std::holds_alternative<AuthenticatedInitializing>(auth.state()); }))
        << authStateName(auth.state());
    EXPECT_TRUE(sheet.isVisible());
    // The wait also ends if the session leaves initialization altogether, so an unexpected outcome
    // shows up in the later check and its printed state name, not as a timeout here.
    ASSERT_TRUE(authProbe.waitUntil([&] {
        const auto* init = std::get_if<AuthenticatedInitializing>(&auth.state());
        return !init || init->phase == InitializationPhase::syncingCollections;
    }));
    auth.completeInitialization();
    // Time on the test clock has to be moved by hand, so these 400 milliseconds must be passed
    // here for the session to reach Authenticated.
    clock.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(authProbe.waitUntil([&] { return std::holds_alternative<Authenticated>(auth.state()); }))
        << authStateName(auth.state());
    drain();
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(SignInScreensTest, ClosingTheSheetDuringABrowserSignInCallsItOff) {
    QWidget window;
    // One pixel under the width at which the branding appears, so this sheet shows the form
    // without it.
    window.resize(999, 700);
    window.show();
    AuthGateSheet sheet(deps(), AuthGateFeature::sync, true, &window);
    sheet.show();
    EXPECT_FALSE(sheet.showsBranding());
    sheet.form()->githubButton()->click();
    ASSERT_TRUE(probe.waitFor<OAuthInProgress>());
    drain();
    EXPECT_TRUE(sheet.isBrowserSignIn());
    ASSERT_TRUE(sheet.closeButton()->isEnabled());
    // Closing has to cancel the sign-in as well as hide the sheet. Otherwise the state holder
    // would stay in progress with no form left from which to cancel it.
    sheet.closeButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_TRUE(probe.waitUntil([&] { return !std::holds_alternative<OAuthInProgress>(bloc.state()); }));
}

TEST_F(SignInScreensTest, AMailedCodeOrAForgottenPasswordClosesTheSheetAndOpensItsPage) {
    backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    QWidget window;
    window.resize(1200, 800);
    window.show();
    {
        // The inner scope destroys this sheet before the second one is opened over the same
        // window.
        AuthGateSheet sheet(deps(), AuthGateFeature::sync, true, &window);
        sheet.show();
        tap(sheet.form()->forgotPasswordLink());
        EXPECT_FALSE(sheet.isVisible());
        // The sheet is hidden as soon as the link is tapped, while the route may follow a little
        // later from the event loop.
        ASSERT_TRUE(runEventLoopUntil([&] { return !pushed.empty(); }, 10000));
        EXPECT_EQ(pushed.back().first, QStringLiteral("/auth/forgot-password"));
        // Nothing was typed, so the argument is left out altogether and not sent as an empty text.
        EXPECT_FALSE(pushed.back().second.contains(QStringLiteral("email")));
    }
    // Without this the wait below would end at once on the route of the first half.
    pushed.clear();
    AuthGateSheet sheet(deps(), AuthGateFeature::sync, true, &window);
    sheet.show();
    type(sheet.form()->emailField(), QStringLiteral("ada@example.com"));
    tap(sheet.form()->magicLinkLink());
    ASSERT_TRUE(runEventLoopUntil([&] { return !pushed.empty(); }, 10000));
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(pushed.back().first, QStringLiteral("/auth/magic-link"));
    EXPECT_EQ(pushed.back().second.value(QStringLiteral("email")).toString(), QStringLiteral("ada@example.com"));
}

TEST(AuthInlineErrorTest, AnEmptyMessageTakesNoSpace) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* error = new AuthInlineError(&host);
    column->addWidget(error);
    host.show();
    // No value and a value holding an empty text have to behave alike: both hide the widget, which
    // then takes no space in the column, and both read back as no message.
    for (const auto& message : {std::optional<QString>(), std::optional(QString())}) {
        error->setMessage(message);
        EXPECT_FALSE(error->isVisible());
        EXPECT_FALSE(error->message());
    }
    error->setMessage(QStringLiteral("Invalid email or password"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->findChild<QLabel*>(QStringLiteral("authInlineErrorText"))->text(),
              QStringLiteral("Invalid email or password"));
}

}  // namespace
}  // namespace tolvo::testing
