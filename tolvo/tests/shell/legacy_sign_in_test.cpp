// The older e-mail and password screens of the running application ("/login-legacy" and the pages
// it leads to) against the fake backend's own accounts: what is typed there is what the backend
// receives, and a reset password is the one that signs in.
#include <nlohmann/json.hpp>

#include "presentation/auth/legacy_forgot_password_screen.h"
#include "presentation/auth/legacy_sign_in_screens.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "sign_in_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "windows_os_app.h"

namespace tolvo {
namespace {

// Drives the window by clicks and keys, then checks both ends: the route and screen the window
// shows, and the requests and accounts the backend holds.
struct LegacySignInAppTest : testing::RunningApplicationOnFakeBackend {
    // A timeout is recorded with EXPECT because a function that returns a value cannot use ASSERT.
    // The cast still runs then and gives null when another type of screen is current, so each
    // caller asserts the pointer before using it.
    template <class Screen>
    Screen* waitForScreen(const char* route) {
        EXPECT_TRUE(runEventLoopUntil([&] { return window()->currentRoute() == QLatin1String(route); }, kLimitMs))
            << window()->currentRoute().toStdString();
        return dynamic_cast<Screen*>(window()->currentScreen());
    }
    static void enterIn(TextFieldWidget* field) { QTest::keyClick(field->lineEdit(), Qt::Key_Return); }
    // With no POST to the path yet, the result is a null json, and `value()` on that throws
    // instead of giving its default. Callers therefore wait for a visible effect of the request
    // before they read its body.
    nlohmann::json lastBody(const std::string& path) const {
        const auto sent = backend.requestsTo("POST", path);
        return sent.empty() ? nlohmann::json() : nlohmann::json::parse(sent.back().body);
    }
};

TEST_F(LegacySignInAppTest, AForgottenPasswordIsResetWithTheMailedCodeAndTheNewOneSignsIn) {
    const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    // The name matters: the last wait of this test looks for a loaded workspace called "Alpha".
    orgs.addWorkspace("Alpha", std::nullopt, ada.id);
    start();
    window()->pushRoute(QStringLiteral("/login-legacy"));
    auto* login = waitForScreen<LoginScreen>("/login-legacy");
    ASSERT_TRUE(login);

    // A wrong password is refused, and the screen says so.
    typeInto(login->emailField(), QStringLiteral("ada@example.com"));
    typeInto(login->passwordField(), QStringLiteral("Wrong-Password-1"));
    enterIn(login->passwordField());
    ASSERT_TRUE(runEventLoopUntil([&] { return login->errorBanner()->isVisible(); }, kLimitMs));
    EXPECT_EQ(lastBody("/api/v0/auth/login").value("password", ""), "Wrong-Password-1");

    clickOn(login->forgotPasswordLink());
    auto* forgot = waitForScreen<ForgotPasswordScreen>("/login-legacy/forgot-password");
    ASSERT_TRUE(forgot);
    typeInto(forgot->emailField(), QStringLiteral("ada@example.com"));
    enterIn(forgot->emailField());
    auto* reset = waitForScreen<ResetPasswordScreen>("/login-legacy/reset-password");
    ASSERT_TRUE(reset);
    const auto code = backend.lastResetCode("ada@example.com");
    ASSERT_TRUE(code);

    // The code typed box by box is checked, then the new password is set.
    clickOn(reset->codeInput()->box(0));
    // Only the first box is clicked and the whole code goes in as one run of keys, so the boxes
    // have to pass the focus along themselves. No button is pressed: the step must change from the
    // typing alone.
    typeKeys(QString::fromStdString(*code));
    ASSERT_TRUE(
        runEventLoopUntil([&] { return reset->step() == ResetPasswordScreen::Step::enterNewPassword; }, kLimitMs));
    EXPECT_EQ(lastBody("/api/v0/auth/verify-code").value("code", ""), *code);
    typeInto(reset->newPasswordField(), QStringLiteral("Fresh-Password-9"));
    typeInto(reset->confirmField(), QStringLiteral("Fresh-Password-9"));
    enterIn(reset->confirmField());
    ASSERT_TRUE(runEventLoopUntil([&] { return reset->step() == ResetPasswordScreen::Step::success; }, kLimitMs));
    // The address was typed on the previous screen and the code in an earlier step, so this body
    // shows that both were carried through to the final request.
    const auto sent = lastBody("/api/v0/auth/password/reset");
    EXPECT_EQ(sent.value("email", ""), "ada@example.com");
    EXPECT_EQ(sent.value("code", ""), *code);
    EXPECT_TRUE(backend.passwordMatches("ada@example.com", "Fresh-Password-9"));
    clickOn(reset->backToLoginButton());
    // The button ends on "/home", not on the older sign-in page, which is why the route is pushed
    // again below.
    ASSERT_TRUE(runEventLoopUntil([&] { return window()->currentRoute() == QLatin1String("/home"); }, kLimitMs));

    window()->pushRoute(QStringLiteral("/login-legacy"));
    login = waitForScreen<LoginScreen>("/login-legacy");
    ASSERT_TRUE(login);
    typeInto(login->emailField(), QStringLiteral("ada@example.com"));
    typeInto(login->passwordField(), QStringLiteral("Fresh-Password-9"));
    enterIn(login->passwordField());
    auto& workspace = *app->holders().currentWorkspace;
    // Signing in, loading the workspace and changing the route need not finish together, so one
    // wait asks for all of them at once.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            // Looked up on every pass, as the state can change between passes; it is null until
            // the workspace is loaded, and the check on `loaded` comes before its use.
            const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace.state());
            return std::holds_alternative<Authenticated>(app->holders().auth->state()) && loaded &&
                   loaded->workspace.name == "Alpha" && window()->currentRoute() == QLatin1String("/home");
        },
        kLimitMs))
        << authStateName(app->holders().auth->state()) << " " << window()->currentRoute().toStdString() << " " << [&] {
               // Runs only when the wait has failed; the text is empty if the state is something
               // other than an error.
               auto* e = std::get_if<AuthError>(&app->holders().auth->state());
               return e ? e->message : std::string();
           }();
}

TEST_F(LegacySignInAppTest, TheOlderSignUpSendsTheNewAccountOnceThePasswordsMatchAndAsksForTheMailedCode) {
    start();
    window()->pushRoute(QStringLiteral("/login-legacy"));
    auto* login = waitForScreen<LoginScreen>("/login-legacy");
    ASSERT_TRUE(login);
    clickOn(login->signUpLink());
    auto* signUp = waitForScreen<SignupScreen>("/login-legacy/sign-up");
    ASSERT_TRUE(signUp);
    typeInto(signUp->nameField(), QStringLiteral("Grace Hopper"));
    typeInto(signUp->emailField(), QStringLiteral("grace@example.com"));
    typeInto(signUp->passwordField(), QStringLiteral("Compiler-1952"));
    typeInto(signUp->confirmField(), QStringLiteral("Compiler-1953"));
    EXPECT_TRUE(signUp->mismatchLabel()->isVisible());
    enterIn(signUp->confirmField());
    // A request that must not be sent gives nothing to wait for, so the events queued by Return
    // are run once before the backend's log is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v0/auth/register").empty());

    // Relies on `typeInto` replacing the field's text: appended, it would read
    // "Compiler-1953Compiler-1952" and the mismatch label would stay.
    typeInto(signUp->confirmField(), QStringLiteral("Compiler-1952"));
    EXPECT_FALSE(signUp->mismatchLabel()->isVisible());
    clickOn(signUp->createButton());
    ASSERT_TRUE(runEventLoopUntil([&] { return window()->currentRoute() == QLatin1String("/auth/email-verification"); },
                                  kLimitMs))
        << window()->currentRoute().toStdString();
    const auto sent = lastBody("/api/v0/auth/register");
    EXPECT_EQ(sent.value("email", ""), "grace@example.com");
    EXPECT_EQ(sent.value("full_name", ""), "Grace Hopper");
    EXPECT_EQ(sent.value("password", ""), "Compiler-1952");
    // The body shows what was sent; this shows that the backend made an account from it.
    EXPECT_TRUE(backend.user("grace@example.com"));
}

}  // namespace
}  // namespace tolvo
