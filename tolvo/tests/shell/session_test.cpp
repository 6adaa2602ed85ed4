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
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_backend_env_routes.h"
#include "testing/fake_backend_org_routes.h"
#include "testing/fake_clock.h"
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
    QStringList routes;      // the navigator's screens, in the order shown
    Clock* clock = nullptr;  // the application's wall clock; none: the system's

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
            .clock = clock,
            .mcpPorts = mcp::McpPortRange::anyFree(),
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

// The window left for another and brought back, with a clock the test moves: polling pauses while
// it is away, and coming back reloads the memberships (at most every 5 s) and, after two minutes
// away, the workspaces and the environments too.
struct LifecycleAppTest : SessionAppTest {
    FakeClock wallClock{Clock::system().now()};
    testkit::FakeEnvironments environments{backend};
    std::unique_ptr<QWidget> other;

    LifecycleAppTest() { clock = &wallClock; }
    void TearDown() override {
        other.reset();
        SessionAppTest::TearDown();
    }
    // Another window of the desktop takes the activation.
    void leave() {
        if (!other) {
            other = std::make_unique<QWidget>();
            other->setObjectName(QStringLiteral("otherWindow"));
            other->resize(200, 100);
        }
        other->show();
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
    }
    void comeBack() {
        app->rootWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->rootWindow()));
    }
    template <class S>
    bool pollingIs() {
        auto& polling = *app->holders().notificationPolling;
        return runEventLoopUntil([&] { return std::holds_alternative<S>(polling.state()); }, kLimitMs);
    }
    // Waits until the backend has seen no request for a moment, then counts what it saw since the
    // last count: organization and workspace list loads and environment pulls.
    struct Seen {
        std::size_t organizations = 0, workspaces = 0, environmentPulls = 0;
        bool operator==(const Seen&) const = default;
    };
    Seen seenSinceLast(std::int64_t workspace) {
        std::size_t before = 0;
        do {
            before = backend.received().size();
            QTest::qWait(300);
        } while (backend.received().size() != before);
        Seen seen{backend.requestsTo("GET", "/api/v0/org").size(),
                  backend.requestsTo("GET", "/api/v0/workspaces").size(),
                  backend.requestsTo("GET", "/api/v1/workspaces/" + std::to_string(workspace) + "/sync/env-batch-pull")
                      .size()};
        backend.clearReceived();
        return seen;
    }
};

TEST_F(LifecycleAppTest, AwayThePollingPausesAndBackTheListsReloadByTheFiveSecondAndTwoMinuteRules) {
    const auto alpha = orgs.addWorkspace("Alpha", std::nullopt, user.id);
    storeSession(3600s);
    startApp();
    ASSERT_TRUE(waitForSession<Authenticated>());
    ASSERT_TRUE(waitForWorkspace("Alpha"));
    ASSERT_NO_FATAL_FAILURE(comeBack());
    ASSERT_TRUE(pollingIs<PollingActive>());
    seenSinceLast(alpha);

    ASSERT_NO_FATAL_FAILURE(leave());
    EXPECT_TRUE(pollingIs<PollingPaused>());
    wallClock.advance(10s);
    ASSERT_NO_FATAL_FAILURE(comeBack());
    EXPECT_TRUE(pollingIs<PollingActive>());
    EXPECT_EQ(seenSinceLast(alpha), (Seen{.organizations = 1, .workspaces = 1, .environmentPulls = 0}))
        << "ten seconds away: the memberships only";

    // Back again within five seconds: nothing.
    ASSERT_NO_FATAL_FAILURE(leave());
    wallClock.advance(2s);
    ASSERT_NO_FATAL_FAILURE(comeBack());
    EXPECT_EQ(seenSinceLast(alpha), Seen{});

    // Two minutes away: the workspaces once more and the environments as well.
    ASSERT_NO_FATAL_FAILURE(leave());
    EXPECT_TRUE(pollingIs<PollingPaused>());
    wallClock.advance(120s);
    ASSERT_NO_FATAL_FAILURE(comeBack());
    EXPECT_TRUE(pollingIs<PollingActive>());
    const auto back = seenSinceLast(alpha);
    EXPECT_EQ(back.organizations, 1u);
    EXPECT_GE(back.workspaces, 1u);  // the reload without force may answer from the stored list
    EXPECT_EQ(back.environmentPulls, 1u);

    // Minimised counts as away.
    app->rootWindow()->showMinimized();
    EXPECT_TRUE(pollingIs<PollingPaused>());
    app->rootWindow()->showNormal();
    ASSERT_NO_FATAL_FAILURE(comeBack());
    EXPECT_TRUE(pollingIs<PollingActive>());
}

TEST_F(LifecycleAppTest, InLocalModeComingBackReloadsNothing) {
    startApp();
    ASSERT_TRUE(waitForWorkspace("My Workspace"));
    ASSERT_TRUE(waitForSession<LocalModeActive>());
    ASSERT_NO_FATAL_FAILURE(comeBack());
    seenSinceLast(0);
    for (auto away : {10s, 200s}) {
        ASSERT_NO_FATAL_FAILURE(leave());
        wallClock.advance(away);
        ASSERT_NO_FATAL_FAILURE(comeBack());
        QTest::qWait(500);
        EXPECT_EQ(backend.received().size(), 0u) << backend.received().front().path;
    }
    EXPECT_FALSE(std::holds_alternative<PollingActive>(app->holders().notificationPolling->state()));
}

}  // namespace
}  // namespace tolvo
