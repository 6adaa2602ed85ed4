// The application runs its MCP server while its workspace is loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/mcp_wiring.h"
#include "core/mcp/mcp_server.h"
#include "services/mcp/mcp_settings.h"
#include "tests/shell/app_fixture.h"

namespace tolvo::testing {
namespace {

using McpWiringTest = RunningApplication;

TEST_F(McpWiringTest, TheLoadedWorkspaceStartsTheServerAndShutDownStopsIt) {
    start();
    auto& server = mcp::McpServer::instance();
    ASSERT_TRUE(runEventLoopUntil([&] { return server.isRunning(); }, 30000));
    const auto portFile = home.path() / "Tolvo" / "mcp.port";
    EXPECT_TRUE(std::filesystem::exists(portFile));
    EXPECT_EQ(server.resources().descriptions().front().uri, "tolvo://discovery");
    app->shutDown();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(std::filesystem::exists(portFile));
}

TEST_F(McpWiringTest, WithMcpSwitchedOffNothingListens) {
    preferences.setBool(mcp::McpSettings::kEnabledKey, false);
    start();
    drainEvents();
    EXPECT_FALSE(mcp::McpServer::instance().isRunning());
}

}  // namespace
}  // namespace tolvo::testing
