// The server's life with the workspace: settings, serialised start and stop, access control.
#include <gtest/gtest.h>

#include "services/mcp/mcp_access_control.h"
#include "services_mcp_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpServiceTest;

using McpLifecycleTest = McpServiceTest;

// Keeps the order of the reply, which callers rely on when they compare whole lists or pick an
// entry by index. The reply must be a successful one, as the keys are read without a check.
std::vector<std::string> uris(const Json& reply) {
    std::vector<std::string> out;
    for (const auto& r : reply["result"]["resources"]) out.push_back(r["uri"]);
    return out;
}

TEST_F(McpLifecycleTest, ALoadedWorkspaceStartsTheServerWithItsResourcesAndSignOutStopsIt) {
    start();
    EXPECT_TRUE(std::filesystem::exists(portFile()));
    EXPECT_TRUE(server->hasAccessControl());
    EXPECT_TRUE(server->hasAuditService());
    // The workspace entry carries the loaded id, here 1, while entries with braces are templates
    // whose id the client fills in.
    EXPECT_EQ(uris(rpc("resources/list")),
              (std::vector<std::string>{
                  "tolvo://discovery", "tolvo://scripting/reference", "tolvo://lumo/scripting/reference",
                  "tolvo://workspaces/1", "tolvo://collections/{id}", "tolvo://folders/{id}", "tolvo://requests/{id}",
                  "tolvo://environments/{id}", "tolvo://history/{requestId}", "tolvo://audit/{collectionId}"}));
    EXPECT_EQ(server->rateLimiter().configFor("delete_request").maxRequests, 10);
    EXPECT_EQ(server->rateLimiter().configFor("ping").maxRequests, 60);
    EXPECT_EQ(server->rateLimiter().configFor("update_request").maxRequests, 30);

    lifecycle->stop("logout");
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(std::filesystem::exists(portFile()));
    EXPECT_FALSE(server->hasAuditService());
    // A second stop on a stopped server must pass quietly.
    lifecycle->stop("logout");
}

TEST_F(McpLifecycleTest, MCPSwitchedOffOrNoWorkspaceMeansNoServer) {
    preferences.setBool(McpSettings::kEnabledKey, false);
    lifecycle->startIfReady(inputs()).wait();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(preferences.getBool(McpSettings::kSecurityNoticeKey), false) << "the first start of a run resets it";

    // With the off switch gone from the store, the missing workspace is what keeps the server from
    // starting this time.
    preferences.remove(McpSettings::kEnabledKey);
    workspace.reset();
    lifecycle->startIfReady(inputs()).wait();
    EXPECT_FALSE(server->isRunning());
}

TEST_F(McpLifecycleTest, AStopThatArrivesWhileAStartIsUnderWayLeavesNoListenerAndNoPortFile) {
    // The returned future is deliberately not waited for, so that the stop lands before the start
    // has been seen to finish.
    auto starting = lifecycle->startIfReady(inputs());
    lifecycle->stop("workspace_cleared");
    EXPECT_TRUE(runEventLoopUntil([&] { return starting.isReady(); }, 30000));
    // Runs whatever the finished start still had queued, so a listener or port file that appeared
    // late would be caught below.
    drainEvents();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(std::filesystem::exists(portFile()));
}

TEST_F(McpLifecycleTest, GoingStraightToAnotherWorkspaceListsEveryEntryOnce) {
    start();
    // Switches workspace with no stop in between. Registering the entries again on top of the old
    // ones would give more than 10 resources and more than one tool; index 3 shows that the
    // workspace entry was replaced.
    workspace = 2;
    lifecycle->startIfReady(inputs()).wait();
    const auto listed = uris(rpc("resources/list"));
    EXPECT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[3], "tolvo://workspaces/2");
    EXPECT_EQ(rpc("tools/list")["result"]["tools"].size(), 1u);
}

TEST_F(McpLifecycleTest, ChangingTheRetentionReachesTheRunningAuditService) {
    start();
    EXPECT_EQ(lifecycle->auditService()->retention(), std::chrono::hours(24 * 7));
    // 14 days is accepted, whereas 60 is stored as 7. The events are drained after each change,
    // before the running service is asked for its retention.
    McpSettings::setAuditRetentionDays(14);
    drainEvents();
    EXPECT_EQ(lifecycle->auditService()->retention(), std::chrono::hours(24 * 14));
    McpSettings::setAuditRetentionDays(60);
    drainEvents();
    EXPECT_EQ(preferences.getInt(McpSettings::kAuditRetentionDaysKey), 7);
    EXPECT_EQ(lifecycle->auditService()->retention(), std::chrono::hours(24 * 7));
    // Written straight to the store, past the setter's check. The getter checks as well and reads
    // the 5 as 7.
    preferences.setInt(McpSettings::kAuditRetentionDaysKey, 5);
    EXPECT_EQ(McpSettings::getAuditRetentionDays(), 7);
}

TEST(McpAccessControlTest, ViewersAndUnknownRolesMayReadAndSendButNotChange) {
    std::optional<WorkspaceRole> role = WorkspaceRole::viewer;
    // The role is asked for through a callback, so later changes to the variable take effect on
    // the same McpAccessControl object.
    McpAccessControl access([&] { return role; });
    for (const char* open : {"send_request", "analyze_response", "get_request", "ping"}) {
        EXPECT_NO_THROW(access.enforce(open)) << open;
    }
    // A name that sounds like reading is not enough: get_request passes above, but list_presets
    // and get_run_status are refused to a viewer.
    for (const char* closed : {"list_presets", "get_run_status", "update_request", "create_request"}) {
        try {
            access.enforce(closed);
            // Reached if enforce did not throw. ADD_FAILURE records this and lets the loop go on
            // to the remaining names.
            ADD_FAILURE() << closed;
        } catch (const McpToolError& e) {
            EXPECT_EQ(e.code(), -32004);
            EXPECT_EQ(e.message(), std::string("Access denied: You don't have permission to use '") + closed +
                                       "'. Viewers (current role: viewer) cannot modify workspace content.");
        }
    }
    // An empty role stands for one that is not known, and it is refused changes just as a viewer
    // is.
    role.reset();
    EXPECT_THROW(access.enforce("create_request"), McpToolError);
    for (auto editor : {WorkspaceRole::owner, WorkspaceRole::manager, WorkspaceRole::editor}) {
        role = editor;
        EXPECT_NO_THROW(access.enforce("delete_request"));
    }
}

}  // namespace
}  // namespace tolvo::mcp
