// The session in the whole application: a sign-in kept from an earlier run, against the fake
// backend on loopback, with real account and workspace databases in a temporary profile.
#include <gtest/gtest.h>

#include <QTest>

#include "app/application.h"
#include "app/process_objects.h"
#include "core/credential_store.h"
#include "core/events/session_expiration_event_bus.h"
#include "core/preferences_store.h"
#include "data/auth_database.h"
#include "data/database_key_service.h"
#include "network/backend/backend_config.h"
#include "presentation/auth/account_state_dialogs.h"
#include "presentation/home/home_page.h"
#include "presentation/shell_status/shell_status.h"
#include "presentation/widgets/buttons.h"
#include "repository/auth/auth_token_model.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/temp_dir.h"
#include "windows_os_app.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

constexpr int kLimitMs = 30000;

struct SessionAppTest : ::testing::Test {
    testkit::TempDir home;
    testkit::FakeBackend backend;
    testkit::FakeOrganizations orgs{backend};
    testkit::FakeUser user = backend.addUser("ada@example.com", "pw-123456", "Ada");
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
    std::unique_ptr<TolvoApplication> app;
    QStringList routes;  // the navigator's screens, in the order shown

    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        preferences.setString(Config::kProdBaseUrlKey, backend.baseUrl());
        // The bus is the process's and drops an announcement close behind an earlier one; a
        // request of the test before may have announced one as it ended.
        SessionExpirationEventBus::shared().reset();
    }
    void TearDown() override {
        if (app) app->shutDown();
        app.reset();
    }

    // What a sign-in of an earlier run left: the tokens in the credential store and the profile in
    // the account database. `lifetime` may lie in the past (an expired token).
    void storeSession(std::chrono::seconds lifetime) {
        SessionExpirationEventBus bus;
        AuthTokenRepository tokens(credentials, bus);
        const auto issued = backend.issueTokens(user.id);
        ASSERT_TRUE(tokens.saveTokens(
            AuthTokenModel::fromApiResponse(issued.accessToken, issued.refreshToken, lifetime.count(), user.id)));
        // A database of this profile's own: the process-wide fallback stays open on the file of the
        // first test that reached it, in a home that is gone by now.
        AuthUserProfileRepository(
            std::make_shared<AuthDatabase>(AuthDatabaseOptions{
                .keys = &DatabaseKeyService::instance(), .log = &DatabaseLog::shared(), .clock = &Clock::system()}))
            .saveProfile(User{user.id, user.email, user.fullName, true, true, user.createdAt, std::nullopt});
    }

    // `started` runs once the application has built its process-wide objects, before the loop
    // delivers anything to them.
    void startApp(const std::function<void()>& started = {}) {
        app = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .stores = {.preferences = &preferences, .credentials = &credentials},
            .linkServerName =
                QStringLiteral("tolvo-session-test-") + QString::number(QCoreApplication::applicationPid()),
            .showWindow = false,
        });
        app->start();
        QObject::connect(app->rootWindow(), &WindowsOsApp::routeChanged, [this](const QString& r) { routes << r; });
        if (started) started();
        app->rootWindow()->show();
    }

    template <class S>
    const S* waitForSession() {
        auto& auth = *app->holders().auth;
        runEventLoopUntil([&] { return std::holds_alternative<S>(auth.state()); }, kLimitMs);
        return std::get_if<S>(&auth.state());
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
    ShellStatusControls* statusControls() const {
        auto* page = MyWindowsHomePage::current();
        return page ? dynamic_cast<ShellStatusControls*>(page->findChild<QWidget*>(QStringLiteral("statusControls")))
                    : nullptr;
    }
    std::vector<std::string> storedSecrets() const {
        std::vector<std::string> keys;
        for (const char* key : {AuthTokenRepository::kAccessTokenKey, AuthTokenRepository::kRefreshTokenKey,
                                AuthTokenRepository::kTokenExpiresAtKey, AuthTokenRepository::kUserIdKey})
            if (credentials.peek(key)) keys.push_back(key);
        return keys;
    }
};

TEST_F(SessionAppTest, AKeptSignInOpensItsWorkspaceWithTheStatusControlsAndSignOutLeavesNothingBehind) {
    const auto alpha = orgs.addWorkspace("Alpha", std::nullopt, user.id);
    storeSession(3600s);
    startApp();

    const auto* restored = waitForSession<Authenticated>();
    ASSERT_TRUE(restored) << authStateName(app->holders().auth->state());
    EXPECT_EQ(restored->selectedWorkspaceId, alpha);
    ASSERT_TRUE(waitForWorkspace("Alpha"));
    ASSERT_TRUE(
        runEventLoopUntil([&] { return app->rootWindow()->currentRoute() == QLatin1String("/home"); }, kLimitMs));
    EXPECT_EQ(routes, (QStringList{QStringLiteral("/splash"), QStringLiteral("/home")}));
    EXPECT_FALSE(app->services().contextManager->isLocalMode());

    // The home page's title bar carries the signed-in controls, and the workspace's sync starts.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return statusControls() && statusControls()->showsSignedInControls(); }, kLimitMs));
    auto* syncButton = statusControls()->findChild<QWidget*>(QStringLiteral("syncButton"));
    ASSERT_TRUE(syncButton);
    EXPECT_TRUE(syncButton->isVisible());
    auto& sync = *app->holders().sync;
    ASSERT_TRUE(runEventLoopUntil([&] { return syncBase(sync.state()).workspaceId == alpha; }, kLimitMs));
    EXPECT_TRUE(std::holds_alternative<PollingActive>(app->holders().notificationPolling->state()));
    EXPECT_TRUE(app->services().cookieMaintenance->isRunning());

    app->holders().auth->add(LogoutRequested{});
    ASSERT_TRUE(waitForSession<LocalModeActive>());
    ASSERT_TRUE(waitForWorkspace("My Workspace"));
    EXPECT_TRUE(app->services().contextManager->isLocalMode());
    EXPECT_EQ(storedSecrets(), std::vector<std::string>{}) << "the tokens are gone";
    EXPECT_FALSE(AuthUserProfileRepository(AuthDatabase::instance()).getProfile());
    EXPECT_FALSE(std::holds_alternative<PollingActive>(app->holders().notificationPolling->state()));
    EXPECT_FALSE(app->services().cookieMaintenance->isRunning());
    ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<SyncInitial>(sync.state()); }, kLimitMs));
    ASSERT_TRUE(
        runEventLoopUntil([&] { return statusControls() && !statusControls()->showsSignedInControls(); }, kLimitMs));
    EXPECT_EQ(backend.requestsTo("POST", "/api/v0/auth/logout").size(), 1u);
}

TEST_F(SessionAppTest, ARefreshRefusedAtStartAnnouncesTheEndedSessionAndOpensTheLocalWorkspace) {
    orgs.addWorkspace("Alpha", std::nullopt, user.id);
    storeSession(-60s);
    backend.revokeRefreshTokens();
    std::vector<SessionExpiredEvent> announced;
    Subscription listening;
    startApp([&] {
        listening = app->processObjects().sessionExpiration->stream().subscribe(
            [&](const SessionExpiredEvent& e) { announced.push_back(e); });
    });

    ASSERT_TRUE(waitForWorkspace("My Workspace"));
    EXPECT_TRUE(std::holds_alternative<LocalModeActive>(app->holders().auth->state()));
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].reason, SessionExpirationReason::refreshFailed);
    EXPECT_EQ(storedSecrets(), std::vector<std::string>{});
    EXPECT_GE(backend.refreshCount(), 1);
    EXPECT_EQ(routes, (QStringList{QStringLiteral("/splash"), QStringLiteral("/home")}));

    // The ended session is announced over the window until the user chooses to sign in again.
    SessionExpiredDialog* dialog = nullptr;
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            dialog = app->rootWindow()->findChild<SessionExpiredDialog*>();
            return dialog && dialog->isVisible();
        },
        kLimitMs));
    EXPECT_EQ(dialog->titleText(), QStringLiteral("Session Expired"));
    EXPECT_EQ(dialog->messageText(), QStringLiteral("Unable to restore your session. Please sign in again."));
    dialog->button()->click();
    ASSERT_TRUE(runEventLoopUntil([&] { return !app->rootWindow()->findChild<SessionExpiredDialog*>(); }, kLimitMs));
    EXPECT_TRUE(waitForSession<LocalModeActive>());
    EXPECT_FALSE(app->processObjects().sessionExpiration->isLogoutInProgress());
}

}  // namespace
}  // namespace tolvo
