// The application runs its MCP server while its workspace is loaded.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <filesystem>

#include "app/mcp_wiring.h"
#include "core/mcp/mcp_server.h"
#include "core/mcp/port_file.h"
#include "presentation/mcp/mcp_confirm_dialog.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"
#include "services/mcp/mcp_settings.h"
#include "testing/event_loop_wait.h"
#include "tests/core_mcp/mcp_test_support.h"
#include "tests/shell/app_fixture.h"

namespace tolvo::testing {
namespace {

using McpWiringTest = RunningApplication;

// The server comes up through the event loop some time after start() returns, so the test polls
// for up to 30 seconds before it looks at the port file. The file is then compared with the live
// server and this process, so an entry left by another process would not match.
TEST_F(McpWiringTest, TheLoadedWorkspaceStartsTheServerAndShutDownStopsIt) {
    start();
    auto& server = mcp::McpServer::instance();
    ASSERT_TRUE(runEventLoopUntil([&] { return server.isRunning(); }, 30000));
    const auto portFile = home.path() / "Tolvo" / "mcp.port";
    // The port file names this application's server, on a port of its own: applications of the
    // other test processes and the developer's running Tolvo keep theirs.
    const auto announced = mcp::McpPortFile::read();
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(announced.has_value());
    EXPECT_EQ(announced->port, server.port());
    EXPECT_EQ(announced->pid, QCoreApplication::applicationPid());
    // Both ends of the range are excluded: 52451 and 52462 pass, 52452 and 52461 fail.
    EXPECT_TRUE(*server.port() < 52452 || *server.port() > 52461) << *server.port();
    EXPECT_EQ(server.resources().descriptions().front().uri, "tolvo://discovery");
    // No wait follows this call: the server must have stopped and its port file must be gone by
    // the time shutDown() returns.
    app->shutDown();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(std::filesystem::exists(portFile));
}

TEST_F(McpWiringTest, WithMcpSwitchedOffNothingListens) {
    // Set before start(), so the switch is already off when the workspace loads.
    preferences.setBool(mcp::McpSettings::kEnabledKey, false);
    start();
    // Lets a start that is already queued run; without this the check could pass merely because
    // nothing had happened yet.
    drainEvents();
    EXPECT_FALSE(mcp::McpServer::instance().isRunning());
}

// With "Auto-approve Agent Connections" off, a client that was never let in is asked for before
// its first call: denied, it gets an error and no session; allowed, it works as usual.
TEST_F(McpWiringTest, WithConnectionsNotAutoApprovedTheUserIsAskedBeforeANewClientsFirstCall) {
    using namespace mcp::testsupport;
    preferences.setBool(mcp::McpSettings::kAutoApproveConnectionsKey, false);
    start();
    auto& server = mcp::McpServer::instance();
    ASSERT_TRUE(runEventLoopUntil([&] { return server.isRunning(); }, 30000));
    const int port = *server.port();
    // One answer per dialog, in order: the first is denied, the second allowed. Once the queue is
    // empty further dialogs are denied, and they still count in asked.
    std::deque<bool> allow{false, true};
    std::vector<std::string> asked;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        auto* confirm = dynamic_cast<McpConfirmDialog*>(&dialog);
        // A fatal failure here leaves only the lambda, not the test, and the dialog gets no click.
        ASSERT_NE(confirm, nullptr);
        asked.push_back(dialog.findChild<QLabel*>(QStringLiteral("mcpConfirmDescription"))->text().toStdString());
        const bool yes = !allow.empty() && allow.front();
        if (!allow.empty()) allow.pop_front();
        QTest::mouseClick(yes ? confirm->allowButton() : confirm->denyButton(), Qt::LeftButton);
    });
    const Json params{{"protocolVersion", "2025-06-18"},
                      {"capabilities", Json::object()},
                      {"clientInfo", {{"name", "probe"}, {"version", "2.1"}}}};

    // A call with neither a session nor a preceding initialize is refused as an invalid request
    // before anyone is asked.
    const auto sessionless = post(port, message(1, "tools/list"));
    EXPECT_EQ(sessionless.json()["error"]["code"], -32600) << sessionless.body;
    EXPECT_TRUE(asked.empty()) << "only a connecting client is asked for";

    const auto denied = post(port, message(2, "initialize", params));
    EXPECT_EQ(denied.json()["error"]["code"], -32004) << denied.body;
    EXPECT_EQ(denied.json()["error"]["message"], "Access denied: the user did not allow this client to connect.");
    EXPECT_EQ(denied.header("Mcp-Session-Id"), "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "The AI client \"probe\" (version 2.1) wants to connect to Tolvo. Once allowed, it can read the "
              "collections shared with AI and ask to create, change and send requests.");

    // The same client details as in the denied attempt: the denial is not remembered, so this
    // second initialize asks again and takes the second answer, true.
    const auto allowed = post(port, message(3, "initialize", params));
    ASSERT_EQ(allowed.status, 200) << allowed.body;
    const auto session = allowed.header("Mcp-Session-Id");
    ASSERT_FALSE(session.empty()) << allowed.body;
    const auto tools = post(port, message(4, "tools/list"), {{"Mcp-Session-Id", session}});
    EXPECT_TRUE(tools.json()["result"]["tools"].is_array()) << tools.body;
    // Two dialogs in all, one for each initialize; the tools/list call sent with the session added
    // none.
    EXPECT_EQ(asked.size(), 2u) << "a client let in is not asked again";
    // The driver holds references to allow and asked, which are locals of this test, so it must
    // not stay installed after they go.
    ModalDialogs::setDriver({});
}

}  // namespace
}  // namespace tolvo::testing
