// Signing in from the running application: the profile menu's entries, the sign-in screen and
// its follow-up pages in the root navigator, against the fake backend on loopback.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/application.h"
#include "core/credential_store.h"
#include "core/events/session_expiration_event_bus.h"
#include "core/preferences_store.h"
#include "network/backend/backend_config.h"
#include "presentation/auth/auth_gate_sheet.h"
#include "presentation/auth/profile_dialog.h"
#include "presentation/auth/user_profile_widget.h"
#include "presentation/auth/workos_screens.h"
#include "presentation/dialogs/settings/help_faq_dialog.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/home/home_page.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_device_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/temp_dir.h"
#include "windows_os_app.h"

namespace tolvo {
namespace {

// An upper bound in milliseconds for each wait, so 30 seconds. A wait ends as soon as its
// condition holds, so a large limit costs time only when something fails.
constexpr int kLimitMs = 30000;

// The order of the members matters, because they are destroyed in reverse. The fake routes and the
// user are built on `backend`, and the application holds pointers to both stores, so `app` comes
// after all of them.
struct SignInAppTest : ::testing::Test {
    testkit::TempDir home;
    testkit::FakeBackend backend;
    testkit::FakeOrganizations orgs{backend};
    testkit::FakeDevices devices{backend};
    // `signInOn` types this same email and password, so a change here has to be made there too.
    testkit::FakeUser user = backend.addUser("ada@example.com", "Password-123", "Ada Lovelace");
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
    std::unique_ptr<TolvoApplication> app;
    QStringList dialogs;  // the modal dialogs opened, by kind
    QStringList routes;   // the navigator's screens, in the order shown

    void SetUp() override {
        // The environment is set before any application exists, so paths worked out from it at
        // start lead into the temporary directory. With XDG_DATA_HOME unset, the usual fallback
        // for user data lies under HOME.
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        setenv("APPDATA", home.path().c_str(), 1);
        preferences.setString(Config::kProdBaseUrlKey, backend.baseUrl());
        // The bus is shared across the process, so it is reset before each test's application
        // starts.
        SessionExpirationEventBus::shared().reset();
        // The driver gets each modal dialog while it is open. A sign-in sheet is noted before it
        // is filled in, so `dialogs` shows that it opened even when the sign-in then fails.
        ModalDialogs::setDriver([this](QDialog& dialog) {
            if (dynamic_cast<ProfileDialog*>(&dialog)) dialogs << QStringLiteral("profile");
            if (dynamic_cast<SettingsDialog*>(&dialog)) dialogs << QStringLiteral("settings");
            if (dynamic_cast<HelpFaqDialog*>(&dialog)) dialogs << QStringLiteral("help");
            if (auto* sheet = dynamic_cast<AuthGateSheet*>(&dialog)) {
                dialogs << QStringLiteral("sign-in");
                signInOn(*sheet);
            }
        });
    }
    void TearDown() override {
        // The driver captures this fixture, so it is taken out first. The application is then shut
        // down while the backend and the stores it uses still exist; `app` is null if the test
        // never started it.
        ModalDialogs::setDriver({});
        if (app) app->shutDown();
        app.reset();
    }

    void startInLocalMode() {
        // The process id in the server name keeps test processes running at the same time apart.
        // The stores belong to the fixture, so what SetUp wrote to the preferences is there at
        // start.
        app = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .stores = {.preferences = &preferences, .credentials = &credentials},
            .linkServerName =
                QStringLiteral("tolvo-sign-in-test-") + QString::number(QCoreApplication::applicationPid()),
            .showWindow = false,
            .mcpPorts = mcp::McpPortRange::anyFree(),
        });
        app->start();
        // The first test expects `routes` to begin with "/splash", so that change has to arrive
        // after this connection, once events run.
        QObject::connect(window(), &WindowsOsApp::routeChanged, [this](const QString& r) { routes << r; });
        window()->resize(1280, 800);
        // The options keep the window hidden, so it is shown here. A widget counts as visible only
        // when its window is shown, which the wait below and later visibility checks depend on.
        window()->show();
        ASSERT_TRUE(waitForWorkspace("My Workspace"));
        ASSERT_TRUE(runEventLoopUntil([&] { return profileWidget() && profileWidget()->isVisible(); }, kLimitMs));
    }

    WindowsOsApp* window() const { return app->rootWindow(); }
    // Looked up afresh on each call and null while there is no home page, so waits call it again
    // on each pass instead of keeping a pointer.
    UserProfileWidget* profileWidget() const {
        auto* page = MyWindowsHomePage::current();
        return page ? page->findChild<UserProfileWidget*>(QStringLiteral("userProfile")) : nullptr;
    }
    const CurrentWorkspaceLoaded* waitForWorkspace(const std::string& name) {
        auto& current = *app->holders().currentWorkspace;
        runEventLoopUntil(
            [&] {
                const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&current.state());
                return loaded && loaded->workspace.name == name;
            },
            kLimitMs);
        return std::get_if<CurrentWorkspaceLoaded>(&current.state());
    }
    // Opens the profile menu and presses the entry with this label.
    void choose(const QString& label) {
        auto* widget = profileWidget();
        ASSERT_TRUE(widget);
        // The menu is opened by a call and the entry pressed with `click()`, so no mouse position
        // or layout is involved. Tests read `dialogs` straight after this returns, so the entry's
        // dialog has to have passed through the driver by then.
        widget->openMenu();
        auto* entry = widget->entry(label);
        ASSERT_TRUE(entry) << label.toStdString();
        entry->click();
        QCoreApplication::processEvents();
    }
    void type(TextFieldWidget* field, const QString& text) {
        // Selecting everything first makes the typed text replace what the field held.
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Signs in with the form of the open sheet, which closes once the session is signed in.
    void signInOn(AuthGateSheet& sheet) {
        ASSERT_EQ(sheet.sheetState(), AuthGateSheetState::login);
        type(sheet.form()->emailField(), QStringLiteral("ada@example.com"));
        type(sheet.form()->passwordField(), QStringLiteral("Password-123"));
        sheet.form()->submitButton()->click();
        // This wait runs events while the sheet's driver call is still in progress, which lets the
        // answer to the sign-in arrive and close the sheet.
        EXPECT_TRUE(runEventLoopUntil([&] { return !sheet.isVisible(); }, kLimitMs));
    }
};

TEST_F(SignInAppTest, TheLocalProfileMenuOpensSettingsAndHelpAndSigningInThereOpensTheAccountsWorkspace) {
    // Added before the sign-in, and owned by the user who signs in, so the account already has a
    // workspace to open.
    orgs.addWorkspace("Alpha", std::nullopt, user.id);
    startInLocalMode();
    choose(QStringLiteral("Settings"));
    choose(QStringLiteral("Help & FAQ"));
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("settings"), QStringLiteral("help")}));

    choose(QStringLiteral("Log In"));
    EXPECT_EQ(dialogs.back(), QStringLiteral("sign-in"));
    auto& auth = *app->holders().auth;
    ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<Authenticated>(auth.state()); }, kLimitMs))
        << authStateName(auth.state());
    ASSERT_TRUE(waitForWorkspace("Alpha"));
    // "/home" is also the route before the sign-in, so this check means something only after the
    // wait for Alpha. In the list below, the first two routes come from the local start and the
    // last two from the sign-in; the sheet is a dialog and adds none.
    ASSERT_TRUE(runEventLoopUntil([&] { return window()->currentRoute() == QLatin1String("/home"); }, kLimitMs));
    // The work after the sign-in showed its steps, then led to the workspace.
    EXPECT_EQ(routes, (QStringList{QStringLiteral("/splash"), QStringLiteral("/home"), QStringLiteral("/initializing"),
                                   QStringLiteral("/home")}));
    EXPECT_FALSE(app->services().contextManager->isLocalMode());
    // The backend knows this computer as the Linux system it is.
    ASSERT_TRUE(runEventLoopUntil([&] { return devices.registrationCount() > 0; }, kLimitMs));
    const auto registered = devices.saveState()["devices"];
    ASSERT_EQ(registered.size(), 1u) << registered.dump();
    EXPECT_EQ(registered.begin()->at("os"), "Linux") << registered.dump();
    EXPECT_NE(registered.begin()->at("os_version"), "Unknown") << registered.dump();

    // Signed in, the menu leads to the profile.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            auto* widget = profileWidget();
            if (!widget || !widget->isVisible()) return false;
            // The menu is opened on each pass to see whether it offers the signed-in entry yet. It
            // is closed again either way, because `choose` opens it itself.
            widget->openMenu();
            const bool ready = widget->entry(QStringLiteral("Profile Settings")) != nullptr;
            if (widget->menu()) widget->menu()->close();
            return ready;
        },
        kLimitMs));
    choose(QStringLiteral("Profile Settings"));
    EXPECT_EQ(dialogs.back(), QStringLiteral("profile"));
}

TEST_F(SignInAppTest, TheFollowUpPagesOfTheSignInOpenOnlyWithTheArgumentsTheyNeed) {
    startInLocalMode();
    struct Case {
        const char* route;
        QVariantMap arguments;
        bool opens;
    };
    // The reset-password case has to stay last: the checks after the loop use the screen it leaves
    // open.
    const std::vector<Case> cases = {
        {"/login", {}, true},
        {"/auth/verification", {}, false},
        {"/auth/magic-link", {}, false},
        {"/auth/verification",
         {{QStringLiteral("email"), QStringLiteral("ada@example.com")},
          {QStringLiteral("pendingAuthToken"), QStringLiteral("p")}},
         true},
        {"/auth/forgot-password", {}, true},
        {"/auth/reset-password", {{QStringLiteral("token"), QString()}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // Each case starts from "/home", so a refused push leaves that route showing. For
        // "/auth/magic-link" without arguments the expected route is therefore "/home", not the
        // screen of the case before.
        window()->popToFirstRoute();
        window()->pushRoute(QLatin1String(c.route), c.arguments);
        EXPECT_EQ(window()->currentRoute(), c.opens ? QLatin1String(c.route) : QLatin1String("/home"));
    }
    auto* reset = dynamic_cast<WorkOSResetPasswordScreen*>(window()->currentScreen());
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->newPasswordField()->isVisible());
    window()->popToFirstRoute();
    EXPECT_EQ(window()->currentRoute(), QStringLiteral("/home"));
}

}  // namespace
}  // namespace tolvo
