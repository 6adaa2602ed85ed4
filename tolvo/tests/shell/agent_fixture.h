#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <deque>
#include <filesystem>

#include "app/mcp_wiring.h"
#include "common/json/ordered_json.h"
#include "core/future.h"
#include "core/mcp/mcp_server.h"
#include "data/workspace_database.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/mcp/mcp_confirm_dialog.h"
#include "repository/collections/collection_repository.h"
#include "repository/environments/environment_repository.h"
#include "services/mcp/mcp_settings.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/mcp_client_run.h"
#include "testing/process.h"
#include "tests/shell/app_fixture.h"

namespace tolvo::testing {

// An untrusted agent at the running application's MCP server: the official client library in a
// child process, one session per `session` call. Every question the application asks is
// recorded and answered by a press of the pointer on Allow (or Deny, as `allow` says); the
// workspace is seeded through the application's own repositories, and an echo server on
// loopback answers each request with what it received.
struct AgentSession : DrivenApplication {
    using Json = common::OrderedJson;
    testkit::EchoServer echo;
    int port = 0;
    std::vector<std::string> asked;  // what each confirmation dialog said, in order
    std::deque<bool> allow;          // the answers to give; Allow when it runs out
    std::int64_t collection = 0;     // a collection shared with AI
    // What a wait on the application may take on a loaded machine.
    static constexpr int kLimitMs = 60000;

    void SetUp() override {
        DrivenApplication::SetUp();
        ASSERT_NO_FATAL_FAILURE(testkit::requireMcpClient());
        echo.start();
        answer = [this](QDialog& dialog) {
            auto* confirm = dynamic_cast<McpConfirmDialog*>(&dialog);
            if (!confirm) return;
            asked.push_back(questionOf(*confirm));
            const bool yes = allow.empty() || allow.front();
            if (!allow.empty()) allow.pop_front();
            auto* button = yes ? confirm->allowButton() : confirm->denyButton();
            QTest::mouseMove(button, button->rect().center());
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        };
    }

    // What the dialog's description puts before the user (the texts shown whole below it are
    // read from their boxes).
    static std::string questionOf(McpConfirmDialog& dialog) {
        return dialog.findChild<QLabel*>(QStringLiteral("mcpConfirmDescription"))->text().toStdString();
    }

    // Starts the application with agents' actions asked about, and a shared collection.
    void startServing() {
        preferences.setBool(mcp::McpSettings::kAutoApproveActionsKey, false);
        start();
        if (::testing::Test::HasFatalFailure()) return;
        auto& server = mcp::McpServer::instance();
        ASSERT_TRUE(runEventLoopUntil([&] { return server.isRunning() && server.toolCount() > 1; }, kLimitMs));
        port = *server.port();
        auto& collections = *app->services().collections;
        collection = collections.insertNode("Shop", "collection", workspaceId(), std::nullopt);
        collections.updateShareWithAI(collection, true);
    }

    std::int64_t addRequest(const std::string& name, const RequestData& request) {
        return app->services().collections->createRequestInCollection(name, collection, request, workspaceId());
    }

    // An environment with `variables` (name, value, type), made the active one as the picker does.
    std::int64_t activeEnvironment(const std::vector<std::tuple<std::string, std::string, std::string>>& variables) {
        auto& environments = *app->services().environments;
        const auto id = environments.insertEnvironment("Dev", workspaceId());
        for (const auto& [key, value, type] : variables) {
            auto row = db::EnvironmentVariablesCompanion::insert(id, workspaceId());
            row.variableKey = std::optional<std::string>(key);
            row.initialValue = std::optional<std::string>(value);
            row.currentValue = std::optional<std::string>(value);
            row.type = std::optional<std::string>(type);
            environments.insertEnvironmentVariable(row);
        }
        auto& list = *app->holders().environments;
        list.add(GetEnvironments{workspaceId(), true});
        EXPECT_TRUE(runEventLoopUntil(
            [&] { return std::ranges::any_of(list.currentEnvironments(), [&](const auto& e) { return e.id == id; }); },
            kLimitMs));
        list.add(SetActiveEnvironment{workspaceId(), id});
        EXPECT_TRUE(runEventLoopUntil([&] { return list.activeEnvironmentId() == id; }, kLimitMs));
        return id;
    }

    // A client session started by startSession.
    struct Session {
        testkit::McpClientScript run;
        Future<testkit::ProcessResult> done;
    };
    // Starts the calls in a client session of their own and returns at once.
    Session startSession(const Json& calls) {
        testkit::McpClientScript run{
            .script = "calls.mjs", .args = {std::to_string(port)}, .input = calls.dump(), .calls = calls.size()};
        auto done = testkit::startMcpClient(run);
        return {std::move(run), std::move(done)};
    }
    // What a session started so got, once it ended: {"tools": [...], "results": [{"text", "isError"}...]},
    // one result for each call.
    static Json resultOf(Session& session) { return testkit::mcpClientResult(session.done, session.run); }
    // Runs the calls in one client session.
    Json session(const Json& calls) {
        auto started = startSession(calls);
        return resultOf(started);
    }
    // One call: its text, with "!" in front when it is an error result.
    std::string call(const std::string& name, Json arguments = Json::object()) {
        const auto out = session(Json::array({Json{{"name", name}, {"arguments", std::move(arguments)}}}));
        const auto& r = out["results"][0];
        if (r.contains("rpcError")) return "rpc " + r["rpcError"]["message"].get<std::string>();
        return (r["isError"].get<bool>() ? "!" : "") + r["text"].get<std::string>();
    }

    // The rows of the audit log, once every call logged so far is written.
    std::vector<db::McpAuditLog> auditRows() {
        auto audit = app->mcp()->lifecycle().auditService();
        EXPECT_NE(audit, nullptr);
        if (!audit) return {};
        EXPECT_TRUE(runEventLoopUntil([&] { return !audit->busy(); }, kLimitMs));
        audit->idle().wait();
        return app->services().collections->database()->mcpAuditLogs().select(
            {.where = {}, .params = {}, .orderBy = R"("id")", .limit = {}});
    }
    // Every text a stored audit row keeps, the columns joined.
    static std::string storedText(const db::McpAuditLog& row) {
        std::string out;
        for (const auto* column : {&row.detailsJson, &row.errorMessage, &row.originalBody, &row.sanitizedBody,
                                   &row.resourceUri, &row.toolName, &row.requestId})
            out += column->value_or("") + "\n";
        return out;
    }
};

}  // namespace tolvo::testing
