#pragma once

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <deque>
#include <filesystem>

#include "core/cli/tolvo_cli.h"
#include "core/cli/windows_proxy_resolver.h"
#include "presentation/mcp/mcp_confirm_dialog.h"
#include "presentation/mcp/mcp_workspace_ui.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/cookies/workspace_cookie_table.h"
#include "repository/requests/request_repository.h"
#include "services/mcp/mcp_confirmation.h"
#include "services/mcp_tools/app_tools.h"
#include "services/mcp_tools/runner_run_store.h"
#include "services/runner/runner_execution_queue.h"
#include "testing/event_loop_wait.h"
#include "testing/mcp_client_run.h"
#include "testing/pool_wait.h"
#include "testing/process.h"
#include "tests/services_mcp/services_mcp_fixture.h"

namespace tolvo::mcp::testsupport {

// The application's tools on a real workspace database, behind the real server, with the
// tree's state holder and a window for the hand-offs, driven by the official client library.
// Dialogs are answered from `answers` in order: true allows (or deletes), false denies (or cancels),
// none leaves a dialog unanswered until its time runs out.
struct McpToolsTest : McpServiceTest {
    CollectionEventBus bus;
    BroadcastChannel<SyncCoordinatorEvent> syncEvents;
    std::unique_ptr<CollectionBloc> tree;
    std::shared_ptr<RequestRepository> requests;
    TolvoCli cli{TolvoCliOptions{.applicationDirectory = TOLVO_BIN_DIR,
                                 .environment = [] { return WindowsProxyResolver::processEnvironment(); },
                                 .timers = &clock}};
    QWidget window;
    std::unique_ptr<WindowConfirmationPresenter> presenter;
    std::shared_ptr<WindowWorkspaceUi> ui;
    bool windowOpen = true;
    std::function<std::optional<std::int64_t>()> activeEnvironment = [] { return std::optional<std::int64_t>(); };
    std::shared_ptr<RunnerMcpRunStore> runs = std::make_shared<RunnerMcpRunStore>();
    RunnerExecutionQueue runQueue;
    std::shared_ptr<CookieRepository> cookies;
    std::deque<std::optional<bool>> answers;
    std::vector<std::string> dialogTexts;

    void SetUp() override {
        McpServiceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(testkit::requireMcpClient());
        cookies = std::make_shared<CookieRepository>(
            [d = db]() -> std::shared_ptr<ICookieTable> { return std::make_shared<WorkspaceCookieTable>(d); },
            [ids = std::make_shared<std::atomic<std::int64_t>>(500)] { return ids->fetch_add(1); });
        requests = std::make_shared<RequestRepository>(
            fixedWorkspaceDatabase(db),
            RequestRepositoryOptions{
                .dataSource = std::make_shared<DioRequestDataSource>(
                    DioRequestDataSource::Collaborators{.client = DioRequestDataSource::createRequestClient()}),
                .settings = nullptr,
                .files = &files,
                .collections = {.tabContent = &tabContent, .clock = &clock, .timers = &clock},
                .clock = &clock});
        tree = std::make_unique<CollectionBloc>(CollectionBlocDependencies{
            .repository = collections, .collectionEvents = &bus, .syncEvents = &syncEvents, .timers = &clock});
        presenter =
            std::make_unique<WindowConfirmationPresenter>([this] { return windowOpen ? &window : nullptr; }, clock);
        McpConfirmation::installPresenter(presenter.get());
        ui = std::make_shared<WindowWorkspaceUi>([this] { return windowOpen ? &window : nullptr; },
                                                 [this] { return tree.get(); }, [this] { return environmentHolder(); },
                                                 clock);
        ModalDialogs::setDriver([this](QDialog& dialog) { answer(dialog); });
    }
    void TearDown() override {
        lifecycle->stop("test");
        ModalDialogs::setDriver({});
        McpConfirmation::installPresenter(nullptr);
        testing::waitForPoolWork();
        tree.reset();
        drainEvents();
        McpServiceTest::TearDown();
    }

    void answer(QDialog& dialog) {
        const std::optional<bool> given = answers.empty() ? std::optional<bool>(false) : answers.front();
        if (!answers.empty()) answers.pop_front();
        const bool yes = given.value_or(false);
        if (auto* confirm = dynamic_cast<McpConfirmDialog*>(&dialog)) {
            // The description, then each text it shows whole below (a script) after its heading.
            auto shown = dialog.findChild<QLabel*>(QStringLiteral("mcpConfirmDescription"))->text().toStdString();
            for (int i = 0;; ++i) {
                auto* block = dialog.findChild<QPlainTextEdit*>(QStringLiteral("mcpConfirmBlock") + QString::number(i));
                if (!block) break;
                shown += "\n\n" + block->accessibleName().toStdString() + ":\n" + block->toPlainText().toStdString();
            }
            dialogTexts.push_back(shown);
            if (!given) {
                clock.advance(kUserAnswerLimit);
                EXPECT_EQ(confirm->response(), McpConfirmationResponse::timedOut) << "denied once its time ran out";
                return;
            }
            (yes ? confirm->allowButton() : confirm->denyButton())->click();
        } else if (auto* deletion = dynamic_cast<AsyncDeletionDialog*>(&dialog)) {
            dialogTexts.push_back(dialog.windowTitle().toStdString());
            if (given)
                (yes ? deletion->deleteButton() : deletion->cancelButton())->click();
            else {
                clock.advance(WindowWorkspaceUi::kDeletionAnswerLimit);
                EXPECT_EQ(deletion->answer(), std::optional<bool>(false)) << "cancelled once its time ran out";
            }
            EXPECT_TRUE(runEventLoopUntil([&] { return !dialog.isVisible(); }, 30000));
        }
    }

    void startTools() {
        auto in = inputs();
        in.capabilities = [this](const McpLifecycleInputs& i) {
            return buildMcpAppCapabilities(McpToolDependencies{.collections = i.collections,
                                                               .environments = i.environments,
                                                               .requests = requests,
                                                               .resolver = nullptr,
                                                               .workspaceId = i.workspaceId,
                                                               .ui = ui,
                                                               .history = history,
                                                               .activeEnvironmentId = activeEnvironment,
                                                               .cli = &cli,
                                                               .runs = runs,
                                                               .runQueue = &runQueue,
                                                               .clock = &clock,
                                                               .cookies = cookies});
        };
        lifecycle->startIfReady(in).wait();
        ASSERT_TRUE(server->isRunning());
    }

    // Runs the calls in one client session; gives {"tools": [...], "results": [...]}.
    Json session(const Json& calls) {
        return testkit::runMcpClient({.script = "calls.mjs",
                                      .args = {std::to_string(*server->port())},
                                      .input = calls.dump(),
                                      .calls = calls.size()});
    }
    // One call: its text, with "!" in front when it is an error result.
    std::string call(const std::string& name, Json arguments = Json::object()) {
        const auto out = session(Json::array({Json{{"name", name}, {"arguments", std::move(arguments)}}}));
        const auto& r = out["results"][0];
        if (r.contains("rpcError")) return "rpc " + r["rpcError"]["message"].get<std::string>();
        return (r["isError"].get<bool>() ? "!" : "") + r["text"].get<std::string>();
    }
    Json callJson(const std::string& name, Json arguments = Json::object()) {
        return Json::parse(call(name, std::move(arguments)), nullptr, false);
    }
    // A top-level collection the user shared with AI.
    std::int64_t addSharedCollection(std::int64_t id, const std::string& name) {
        return addNode(id, "collection", std::nullopt, [&](db::NodesCompanion& c) {
            c.name = name;
            c.isSharedWithAI = true;
        });
    }
    // The AI Audit tab's rows, once every call logged so far is written.
    std::vector<db::McpAuditLog> auditRows() {
        EXPECT_TRUE(runEventLoopUntil([&] { return !lifecycle->auditService()->busy(); }, 20000));
        lifecycle->auditService()->idle().wait();
        return db->mcpAuditLogs().select({.where = {}, .params = {}, .orderBy = R"("id")", .limit = {}});
    }
    // Every text a stored audit row keeps, the columns joined: what the AI Audit tab and anyone
    // with the database file can read of it.
    static std::string storedText(const db::McpAuditLog& row) {
        std::string out;
        for (const auto* column : {&row.detailsJson, &row.errorMessage, &row.originalBody, &row.sanitizedBody,
                                   &row.resourceUri, &row.toolName, &row.requestId})
            out += column->value_or("") + "\n";
        return out;
    }
    // The environments' state holder, for the tests that use it.
    virtual EnvironmentBloc* environmentHolder() { return nullptr; }
    std::optional<db::Node> node(std::int64_t id) { return db->getNodeIncludingDeleted(id); }
};

}  // namespace tolvo::mcp::testsupport
