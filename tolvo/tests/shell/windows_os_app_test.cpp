/*
 * Runs the whole application inside the test process and checks its start, its process-wide
 * objects and its rename texts. The fixture builds the application over in-memory stores and a
 * temporary home directory; each application test then calls `start()` itself and pumps the event
 * loop until a holder reaches the state it needs. The shutdown order is `shutDown()` first, then
 * destruction, whether the test or `TearDown` does it. The rename text test needs no application
 * and calls static functions.
 */
#include "windows_os_app.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/application.h"
#include "app/process_objects.h"
#include "core/credential_store.h"
#include "core/preferences_store.h"
#include "presentation/home/home_page.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

// The whole application in this process, on a fresh profile of its own.
struct ApplicationTest : ::testing::Test {
    testkit::TempDir home;
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
    // Declared last, so it is destroyed before the stores above, to which it was given plain
    // pointers.
    std::unique_ptr<TolvoApplication> app;

    void SetUp() override {
        // Both variables must be settled before the application is built. A set `XDG_DATA_HOME`
        // takes precedence over the default under `HOME`, so data could land outside the temporary
        // directory.
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        // Seeded so that the first test can see `start()` remove the key.
        preferences.setString("DebugSettings.apiEnvironment", "staging");
        app = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .stores = {.preferences = &preferences, .credentials = &credentials},
            .linkServerName = QStringLiteral("tolvo-test-") + QString::number(QCoreApplication::applicationPid()),
            .showWindow = false,
            .mcpPorts = mcp::McpPortRange::anyFree(),
        });
    }
    void TearDown() override {
        // A test may already have shut down and released the application itself, as the accessor
        // test does.
        if (!app) return;
        app->shutDown();
        app.reset();
    }
};

TEST_F(ApplicationTest, StartsSignedOutIntoTheLocalWorkspaceOnItsHomePage) {
    app->start();
    EXPECT_FALSE(preferences.contains("DebugSettings.apiEnvironment")) << "every start uses production";
    auto* window = app->rootWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tolvo"));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    window->show();

    auto& workspace = *app->holders().currentWorkspace;
    // Loading ends in the event loop, so this must be an ASSERT: the `std::get` calls below throw
    // on any other state.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace.state()); }, 30000));
    EXPECT_EQ(std::get<CurrentWorkspaceLoaded>(workspace.state()).workspace.name, "My Workspace");
    EXPECT_EQ(window->currentRoute(), QStringLiteral("/home"));
    auto* page = MyWindowsHomePage::current();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return page->findChild<QWidget*>(QStringLiteral("workspaceLayout"))->isVisible(); }, 10000));
    EXPECT_TRUE(app->services().contextManager->isLocalMode());
    // The loaded workspace's environments follow it.
    auto& environments = *app->holders().environments;
    EXPECT_TRUE(
        runEventLoopUntil([&] { return std::holds_alternative<LoadEnvironment>(environments.state()); }, 10000));
    EXPECT_EQ(environments.currentWorkspaceId(), std::get<CurrentWorkspaceLoaded>(workspace.state()).workspace.id);
}

TEST_F(ApplicationTest, ProcessWideAccessorsReturnTheRootsObjectsUntilTheApplicationGoesAway) {
    app->start();
    auto& process = app->processObjects();
    // Addresses are compared, so an equal but separate object would fail.
    EXPECT_EQ(&WorkspaceContextManager::instance(), process.contextManager.get());
    EXPECT_EQ(app->services().contextManager, process.contextManager.get());
    EXPECT_EQ(AuthDatabase::instance(), process.authDatabase);
    EXPECT_EQ(&DatabaseManager::instance(), process.databases.get());
    EXPECT_EQ(&DatabaseKeyService::instance(), process.databaseKeys.get());
    EXPECT_EQ(&ClientSecretService::instance(), process.clientSecret.get());
    EXPECT_EQ(&OrgAccessEventBus::shared(), process.orgAccess.get());
    EXPECT_EQ(&ScriptSettings::shared(), process.scriptSettings.get());
    EXPECT_EQ(&EnhancedThemeManager::instance(), &app->theme());
    ASSERT_EQ(&DeviceIdService::instance(), process.deviceId.get());
    // The device id lives in this application's own preferences.
    EXPECT_EQ(preferences.getString(DeviceIdService::kPreferenceKey), DeviceIdService::instance().cachedDeviceId());

    // Taken now because `process` refers into the application and dangles after `app.reset()`. The
    // pointer is only compared later, not followed.
    const void* bus = process.orgAccess.get();
    app->shutDown();
    app.reset();
    // The two accessors differ once the application is gone: this one still returns an object,
    // while the device id one throws.
    EXPECT_NE(static_cast<const void*>(&OrgAccessEventBus::shared()), bus);
    EXPECT_THROW(DeviceIdService::instance(), std::logic_error) << "only the root installs one";
}

TEST(RootWindow, RenameWarningsReadAsOneSentenceAndOneLinePerItem) {
    // The count picks noun and verb together: 1 gives "item was", 3 gives "items were".
    EXPECT_EQ(WindowsOsApp::renameWarningsSentence(1),
              QStringLiteral("1 item was renamed to avoid conflicts with existing data:"));
    EXPECT_EQ(WindowsOsApp::renameWarningsSentence(3),
              QStringLiteral("3 items were renamed to avoid conflicts with existing data:"));
    EXPECT_EQ(WindowsOsApp::renameWarningsLine({"environment", "Dev", "Dev (from local)"}),
              QStringLiteral("• environment: \"Dev\" → \"Dev (from local)\""));
}

}  // namespace
}  // namespace tolvo
