/*
 * Drives the AI client settings tab through its widgets and checks the labels, buttons, stored
 * settings and config files that result. AiPageWorld supplies what the tab reads from outside: an
 * empty temporary home, a fake clock, a server port that a test can set, and an in-memory
 * preferences store installed in McpSettings. A test changes a folder or the port, advances the
 * clock by two seconds so that the tab looks again, and reads the buttons. Work that ends later is
 * awaited on a result label or on the bloc's state. The world must outlive the page, whose
 * services capture it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/preferences_store.h"
#include "presentation/widgets/settings/ai_integration_page.h"
#include "presentation/widgets/settings/request_settings_tabs.h"
#include "services/mcp/mcp_settings.h"
#include "settings_world.h"
#include "testing/pool_wait.h"
#include "testing/process.h"

namespace tolvo::testing {
namespace {

namespace fs = std::filesystem;

struct AiPageWorld {
    testkit::TempDir home;
    FakeClock clock;
    InMemoryPreferencesStore preferences;
    // Empty means that the server is stopped. The page reads it through a callback, so a change
    // made after open() is seen at the next look.
    std::optional<int> port;
    AiPageWorld() { mcp::McpSettings::installStore(&preferences); }
    ~AiPageWorld() {
        // Queued events and pool work may still reach the preferences, so both are finished before
        // the store is withdrawn and the member it points to is destroyed.
        drainEvents();
        testing::waitForPoolWork();
        mcp::McpSettings::installStore(nullptr);
    }
    std::unique_ptr<AiIntegrationSettingsTab> open(fs::path bridge) {
        auto page = std::make_unique<AiIntegrationSettingsTab>(AiIntegrationPageServices{
            .paths = {.bridge = std::move(bridge), .userProfile = home.path(), .appData = home.path() / "AppData"},
            .serverPort = [this] { return port; },
            .toolCount = [] { return 12; },
            .copyToClipboard = [](const QString&) {},
            .timers = &clock});
        page->resize(700, 900);
        page->show();
        // The first load is awaited here, so that callers can read labels and buttons as soon as
        // they hold the page.
        waitFor([&] { return !page->bloc().state().loading; });
        return page;
    }
};

TEST(AiIntegrationPage, RegistersWithClaudeDesktopAndFollowsTheServer) {
    AiPageWorld w;
    auto page = w.open(testkit::programPath("tolvo-bridge"));
    EXPECT_EQ(page->serverLine()->text(), QStringLiteral("Server stopped"));
    EXPECT_TRUE(page->addButton(AiClient::claudeDesktop)->isInactive());  // no Claude Desktop folder
    EXPECT_FALSE(page->addButton(AiClient::claudeCode)->isInactive());
    // The folder and the port change before the clock moves, so a single advance has to pick up
    // both.
    fs::create_directories(w.home.path() / "AppData" / "Claude");
    w.port = 4711;
    w.clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(page->serverLine()->text(), QStringLiteral("Ready — 127.0.0.1:4711"));
    ASSERT_FALSE(page->addButton(AiClient::claudeDesktop)->isInactive());
    page->addButton(AiClient::claudeDesktop)->click();
    ASSERT_TRUE(waitFor([&] { return !page->resultText(AiClient::claudeDesktop)->text().isEmpty(); }));
    EXPECT_EQ(page->resultText(AiClient::claudeDesktop)->text(),
              QStringLiteral("Added to Claude Desktop. Restart Claude Desktop to pick up the new server."));
    EXPECT_TRUE(fs::exists(w.home.path() / "AppData" / "Claude" / "claude_desktop_config.json"));
}

TEST(AiIntegrationPage, WithoutTheBridgeNothingCanBeRegistered) {
    AiPageWorld w;
    // This client's folder exists and the server runs, so the missing bridge is what is left to
    // keep its buttons inactive.
    fs::create_directories(w.home.path() / ".cursor");
    w.port = 4711;
    auto page = w.open(w.home.path() / "missing" / "tolvo-bridge");
    for (auto client : {AiClient::claudeCode, AiClient::claudeDesktop, AiClient::cursor}) {
        EXPECT_TRUE(page->addButton(client)->isInactive());
        EXPECT_TRUE(page->copyButton(client)->isInactive());
    }
    EXPECT_TRUE(page->detectionLine(AiClient::claudeCode)->text().endsWith(QStringLiteral(" — rebuild to install.")));
}

// Cursor is given the bridge, so that a server back on another port is still found; it is
// added once its folder exists and the server runs.
TEST(AiIntegrationPage, CursorIsAddedThroughTheBridgeOnceItsFolderExistsAndTheServerRuns) {
    AiPageWorld w;
    const auto bridge = testkit::programPath("tolvo-bridge");
    auto page = w.open(bridge);
    auto* add = page->addButton(AiClient::cursor);
    EXPECT_TRUE(add->isInactive()) << "no folder, no server";
    EXPECT_FALSE(page->copyButton(AiClient::cursor)->isInactive()) << "the entry needs neither";
    fs::create_directories(w.home.path() / ".cursor");
    // The folder is there but the port is not: the detection line gets its tick while the button
    // stays inactive, which shows that the two conditions are tracked apart.
    w.clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(page->detectionLine(AiClient::cursor)->text().startsWith(QStringLiteral("✓ ")));
    EXPECT_TRUE(add->isInactive()) << "the server is stopped";
    w.port = 4711;
    w.clock.advance(std::chrono::seconds(2));
    ASSERT_FALSE(add->isInactive());
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !page->resultText(AiClient::cursor)->text().isEmpty(); }));
    EXPECT_EQ(page->resultText(AiClient::cursor)->text(),
              QStringLiteral("Added to Cursor. Reload Cursor to pick up the new server."));
    std::ifstream written(w.home.path() / ".cursor" / "mcp.json");
    // The whole entry is compared, so a port or an address written beside the command would fail
    // here.
    EXPECT_EQ(nlohmann::json::parse(written)["mcpServers"]["tolvo"], (nlohmann::json{{"command", bridge.string()}}));
    w.port.reset();
    w.clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(add->isInactive()) << "the server stopped again";
}

TEST(AiIntegrationPage, AutoApprovalIsConfirmedNamingEverythingItLetsThrough) {
    AiPageWorld w;
    auto page = w.open(testkit::programPath("tolvo-bridge"));
    EXPECT_EQ(page->badge()->text(),
              QStringLiteral("Each AI action requires your approval through a confirmation dialog"));
    QString shown;
    // The label texts are gathered before Cancel is pressed, because they are examined after the
    // dialog has closed.
    ModalDialogs::setDriver([&](QDialog& d) {
        for (auto* l : d.findChildren<QLabel*>()) shown += l->text();
        if (auto* b = buttonWidgetWithText(d, QStringLiteral("Cancel"))) b->click();
    });
    page->autoApproveActions()->click();
    drainEvents();
    EXPECT_TRUE(shown.contains(QStringLiteral("send requests and re-run them")));
    EXPECT_TRUE(shown.contains(QStringLiteral("create and update requests and collections")));
    // The stored setting and the box are checked separately, since a click could leave the box
    // ticked while the setting stays off.
    EXPECT_FALSE(mcp::McpSettings::isAutoApproveActionsEnabled());
    EXPECT_FALSE(page->autoApproveActions()->isChecked());

    ModalDialogs::setDriver([](QDialog& d) {
        if (auto* b = buttonWidgetWithText(d, QStringLiteral("Enable"))) b->click();
    });
    page->autoApproveActions()->click();
    ASSERT_TRUE(waitFor([&] { return page->bloc().state().autoApproveActions; }));
    EXPECT_TRUE(mcp::McpSettings::isAutoApproveActionsEnabled());
    EXPECT_TRUE(page->badge()->text().startsWith(QStringLiteral("⚠ AI can modify")));
    ModalDialogs::setDriver({});
    page->autoApproveActions()->click();  // switching off asks nothing
    ASSERT_TRUE(waitFor([&] { return !page->bloc().state().autoApproveActions; }));

    page->retention()->setCurrentIndex(4);
    // In Qt a change of index made from code does not emit activated, which is kept for a user's
    // choice, so the signal is sent by hand. Index 4 has to arrive as 30 days.
    emit page->retention()->activated(4);
    ASSERT_TRUE(waitFor([&] { return page->bloc().state().retentionDays == 30; }));
    EXPECT_EQ(mcp::McpSettings::getAuditRetentionDays(), 30);
}

}  // namespace
}  // namespace tolvo::testing
