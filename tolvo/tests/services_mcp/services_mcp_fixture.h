/*
 * Builds a working MCP server over a real workspace database for service tests. SetUp creates the
 * repositories, the server and the lifecycle, start() brings the server up, and rpc() sends one
 * request while it runs the event loop. One fake clock is handed to the caches, the repositories,
 * the server and the lifecycle. TearDown waits for pending audit writes first, then drops the
 * lifecycle before the server it was built on.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>

#include "common/json/ordered_json.h"
#include "core/event_loop.h"
#include "core/mcp/mcp_server.h"
#include "core/preferences_store.h"
#include "core/responses/response_file_manager.h"
#include "repository/collections/collection_repository.h"
#include "repository/environments/environment_repository.h"
#include "repository/history/response_history_repository.h"
#include "repository/mcp_audit/mcp_audit_repository.h"
#include "services/mcp/mcp_lifecycle.h"
#include "services/mcp/mcp_settings.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::mcp::testsupport {

using Json = tolvo::common::OrderedJson;

// A real workspace database with its repositories, a server on a private port range, and the
// lifecycle over them, with the port file under a temporary APPDATA.
struct McpServiceTest : tolvo::testing::TwoWorkspacesTest {
    // Members are initialized in declaration order and destroyed in reverse, so the clock has to
    // stay above the caches and the file manager that take it.
    FakeClock clock;
    TabContentCache tabContent{clock};
    EnvironmentRepository::VariableCache variableCache{clock, clock};
    testkit::TempDir appData;
    testkit::TempDir responses;
    ResponseFileManager files{responses.path(), nullptr, clock};
    InMemoryPreferencesStore preferences;
    std::shared_ptr<CollectionRepository> collections;
    std::shared_ptr<EnvironmentRepository> environments;
    std::shared_ptr<ResponseHistoryRepository> history;
    std::shared_ptr<McpAuditRepository> audit;
    std::unique_ptr<McpServer> server;
    std::unique_ptr<McpLifecycle> lifecycle;
    // The callbacks made by inputs() capture the fixture and read these two fields when called, so
    // a test can assign them after start() and the next read sees the new value.
    std::optional<std::int64_t> workspace = 1;
    std::optional<WorkspaceRole> role = WorkspaceRole::owner;

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        ::setenv("APPDATA", appData.path().c_str(), 1);
        SnowflakeIDGenerator::initializeOffline();
        // The installed store is a plain pointer to a member of this fixture, which is why
        // TearDown sets it back to null.
        McpSettings::installStore(&preferences);
        auto getter = fixedWorkspaceDatabase(db);
        collections = std::make_shared<CollectionRepository>(
            getter, CollectionRepositoryOptions{.userId = [] { return std::int64_t{0}; },
                                                .tabContent = &tabContent,
                                                .clock = &clock,
                                                .timers = &clock});
        environments = std::make_shared<EnvironmentRepository>(
            getter, EnvironmentRepositoryOptions{.variableCache = &variableCache, .clock = &clock, .timers = &clock});
        history = std::make_shared<ResponseHistoryRepository>(getter, &files, &clock);
        audit = std::make_shared<McpAuditRepository>(getter, &clock);
        // Below the system's ephemeral ports and apart from the server tests' ports.
        const int first = 17000 + static_cast<int>(::getpid() % 1500) * 10;
        // Gives each process a block of ten ports picked by its pid. With pid 4321, 4321 % 1500 is
        // 1321, so the block is 30210 to 30219; the modulus keeps the last port at 31999 or below.
        server = std::make_unique<McpServer>(
            McpServerOptions{.clock = &clock, .timers = &clock, .firstPort = first, .lastPort = first + 9, .pid = 0});
        lifecycle = std::make_unique<McpLifecycle>(*server, &clock);
    }
    void TearDown() override {
        // The audit's writes end on the loop with this test's clock: they finish while it lives.
        if (const auto service = lifecycle ? lifecycle->auditService() : nullptr) {
            // The wait is bounded, so a write that never ends fails the test instead of hanging
            // it. Without a lifecycle or an audit service there is nothing to wait for.
            EXPECT_TRUE(runEventLoopUntil([&] { return !service->busy(); }, 30000)) << "audit writes still running";
        }
        lifecycle.reset();
        server.reset();
        McpSettings::installStore(nullptr);
        ::unsetenv("APPDATA");
    }

    McpLifecycleInputs inputs() {
        return McpLifecycleInputs{.audit = audit,
                                  .collections = collections,
                                  .environments = environments,
                                  .history = history,
                                  .workspaceId = [this] { return workspace; },
                                  .activeEnvironmentId = [] { return std::optional<std::int64_t>(); },
                                  .role = [this] { return role; },
                                  .capabilities = {}};
    }
    // The assertion returns from this helper only; the calling test goes on after a failed start.
    void start() {
        lifecycle->startIfReady(inputs()).wait();
        ASSERT_TRUE(server->isRunning());
    }
    std::filesystem::path portFile() const { return appData.path() / "Tolvo" / "mcp.port"; }

    // One JSON-RPC request over HTTP while the event loop serves it.
    Json rpc(const std::string& method, Json params = Json::object(), Json id = 1) {
        Json body = Json::object();
        body["jsonrpc"] = "2.0";
        body["id"] = id;
        body["method"] = method;
        body["params"] = std::move(params);
        // The port is an optional that is read unchecked, so start() has to have succeeded before.
        const int port = *server->port();
        // The blocking HTTP call needs a thread of its own: made here, it would keep this thread
        // from running the loop that answers it.
        auto reply = runInBackground([port, text = body.dump()] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(std::chrono::seconds(60));
            auto r = client.Post("/mcp", text, "application/json");
            return r ? r->body : std::string();
        });
        EXPECT_TRUE(runEventLoopUntil([&] { return reply.isReady(); }, 60000));
        // A failed transfer arrives as an empty string. With exceptions off, that or a malformed
        // reply gives a discarded JSON value rather than a throw.
        return Json::parse(reply.value(), nullptr, false);
    }

    // The edit callback changes the row before it is inserted, so a test can fill further columns;
    // the returned id can serve as the parent of a later node.
    std::int64_t addNode(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent,
                         std::function<void(db::NodesCompanion&)> edit = {}) {
        auto row = tolvo::testing::nodeRow(id, 1, type, parent);
        if (edit) edit(row);
        db->nodes().insert(row);
        return id;
    }
};

}  // namespace tolvo::mcp::testsupport
