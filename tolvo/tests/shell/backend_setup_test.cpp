// The backend the running application talks to: none at all while the build names none (the
// sign-in sheet says why), else the one of the command line, the environment or the settings.
#include "core/reserved_host.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/widgets/buttons.h"
#include "sign_in_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/raw_reply_server.h"

namespace tolvo {
namespace {

// One list serves both the test that sets these names and the TearDown that unsets them, so a name
// added here is also cleaned up.
constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"};
// The reply is complete without a body and closes the connection, so a client that lands here by
// mistake gets its answer at once instead of waiting for more.
constexpr const char* kTurnedAway =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

struct BackendSetupAppTest : testing::RunningApplicationWithDialogs {
    testkit::RawReplyServer sink{kTurnedAway};  // answers anything sent where it should not be

    // The environment belongs to the whole process, so a variable left set would steer the next
    // test's application. Unsetting a name that a test never set does no harm, which lets one
    // TearDown serve both tests.
    void TearDown() override {
        RunningApplicationWithDialogs::TearDown();
        unsetenv(Config::kBaseUrlVariable);
        for (const char* name : kProxyVariables) unsetenv(name);
        unsetenv("no_proxy");
    }
    // Fills the sign-in form and presses Enter in the password field.
    static void signInWithEnter(WorkOSAuthForm& form) {
        typeInto(form.emailField(), QStringLiteral("ada@example.com"));
        typeInto(form.passwordField(), QStringLiteral("Password-123"));
        // The key goes to the inner line edit, not to the submit button, so the attempt is made
        // even while that button is disabled.
        QTest::keyClick(form.passwordField()->lineEdit(), Qt::Key_Return);
    }
};

TEST_F(BackendSetupAppTest, WithoutABackendNothingIsSentAndTheSignInSheetSaysWhy) {
    if (namesUsableHost(Config::defaultProdBaseUrl())) GTEST_SKIP() << "this build names a backend";
    // Whatever the application sent would reach this proxy.
    for (const char* name : kProxyVariables) setenv(name, sink.baseUrl().c_str(), 1);
    setenv("no_proxy", "", 1);
    // An ASSERT in the callback leaves only the callback, and a sheet that never opens runs none
    // of it. The flag turns that second case into a failure.
    bool sheetShown = false;
    onSignInSheet([&](AuthGateSheet& sheet) {
        sheetShown = true;
        auto* form = sheet.form();
        ASSERT_TRUE(form);
        ASSERT_TRUE(form->unavailableNotice()->isVisible());
        EXPECT_EQ(form->unavailableNotice()->text(), signInUnavailableText());
        EXPECT_FALSE(form->submitButton()->isEnabled());
        // Enter in the filled form sends nothing and says why.
        signInWithEnter(*form);
        EXPECT_TRUE(runEventLoopUntil([] { return noticeSaying(signInUnavailableText()) != nullptr; }, kLimitMs));
    });
    start();
    chooseInProfileMenu(QStringLiteral("Log In"));
    EXPECT_TRUE(sheetShown);
    EXPECT_FALSE(Config::hasBackend());
    EXPECT_TRUE(app->services().contextManager->isLocalMode());
    EXPECT_FALSE(std::holds_alternative<Authenticated>(app->holders().auth->state()));
    EXPECT_EQ(sink.connections(), 0);
}

// Each of the three sources names its own server, so the connection counts tell which one was
// used. Ada is added only to the command line's server; the other two answer 503, so reaching
// Authenticated also shows who answered.
TEST_F(BackendSetupAppTest, TheCommandLineBackendWinsOverTheVariableAndTheSetting) {
    testkit::FakeBackend backend;
    testkit::FakeOrganizations orgs{backend};
    testkit::FakeDevices devices{backend};
    const auto ada = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    orgs.addWorkspace("Alpha", std::nullopt, ada.id);
    testkit::RawReplyServer fromSetting{kTurnedAway};
    preferences.setString(Config::kProdBaseUrlKey, fromSetting.baseUrl());
    setenv(Config::kBaseUrlVariable, sink.baseUrl().c_str(), 1);
    arguments = {QStringLiteral("tolvo"), QStringLiteral("--backend-url"), QString::fromStdString(backend.baseUrl())};
    onSignInSheet([&](AuthGateSheet& sheet) {
        auto* form = sheet.form();
        ASSERT_TRUE(form);
        EXPECT_FALSE(form->unavailableNotice()->isVisible());
        signInWithEnter(*form);
        EXPECT_TRUE(runEventLoopUntil([&] { return !sheet.isVisible(); }, kLimitMs));
    });
    start();
    chooseInProfileMenu(QStringLiteral("Log In"));
    auto& auth = *app->holders().auth;
    // A hidden sheet does not prove a sign-in, so the state is awaited on its own and named if it
    // never arrives.
    ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<Authenticated>(auth.state()); }, kLimitMs))
        << authStateName(auth.state());
    EXPECT_EQ(Config::baseUrl(), backend.baseUrl());
    // Exactly one login request: Enter must not submit twice.
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/auth/workos/email/login").size(), 1u);
    EXPECT_EQ(sink.connections(), 0);
    EXPECT_EQ(fromSetting.connections(), 0);
}

}  // namespace
}  // namespace tolvo
