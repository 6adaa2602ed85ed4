// The AI activity view over a real audit table.
#include <gtest/gtest.h>

#include <QLabel>

#include "core/event_loop.h"
#include "presentation/mcp/mcp_audit_log_view.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

class McpAuditLogViewTest : public testing::TwoWorkspacesTest {
protected:
    void addRow(std::int64_t second, const std::string& kind, std::optional<std::string> tool, bool success,
                std::int64_t collection = 10, std::int64_t workspace = 1) {
        auto row = db::McpAuditLogsCompanion::insert(db::DateTime::fromSeconds(second), kind,
                                                     kind == "tool_call" ? "tools/call" : "resources/read");
        row.workspaceId = std::optional<std::int64_t>(workspace);
        row.collectionId = std::optional<std::int64_t>(collection);
        row.toolName = std::move(tool);
        if (kind == "resource_read") row.resourceUri = std::optional<std::string>("tolvo://requests/12");
        row.success = success;
        if (!success) row.errorMessage = std::optional<std::string>("User denied the action.");
        row.durationMs = std::optional<std::int64_t>(42);
        db->mcpAuditLogs().insert(row);
    }
    bool settled() {
        return runEventLoopUntil([&] { return bloc->idle(); }, 30000);
    }
    std::vector<QString> names() {
        std::vector<QString> out;
        for (auto* label : view->rowsContainer()->findChildren<TextLabel*>(QStringLiteral("mcpAuditRowName")))
            out.push_back(label->text());
        return out;
    }

    FakeClock clock;
    std::shared_ptr<McpAuditRepository> repository =
        std::make_shared<McpAuditRepository>(fixedWorkspaceDatabase(db), &clock);
    std::unique_ptr<McpAuditLogBloc> bloc = std::make_unique<McpAuditLogBloc>(repository);
    std::unique_ptr<McpAuditLogView> view = std::make_unique<McpAuditLogView>(*bloc);
};

TEST_F(McpAuditLogViewTest, RowsOfTheCollectionShowNewestFirstWithCounts) {
    addRow(1000, "tool_call", "send_request", true);
    addRow(2000, "resource_read", std::nullopt, true);
    addRow(3000, "tool_call", "create_request", false);
    addRow(4000, "tool_list", std::nullopt, true);               // not activity
    addRow(5000, "tool_call", "ping", true, /*collection=*/11);  // another collection
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("create_request"), QStringLiteral("tolvo://requests/12"),
                                             QStringLiteral("send_request")}));
    EXPECT_EQ(view->summaryLabel()->text(), QStringLiteral("2 tool calls \u00B7 1 resource read"));
    EXPECT_FALSE(view->loadMoreButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->rowsContainer()->findChildren<QLabel*>(QStringLiteral("mcpAuditRowError")).front()->text(),
              QStringLiteral("User denied the action."));
}

TEST_F(McpAuditLogViewTest, MoreThanAPageIsLoadedOnDemand) {
    for (int i = 0; i < 55; ++i) addRow(1000 + i, "tool_call", "tool_" + std::to_string(i), true);
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names().size(), 50u);
    ASSERT_TRUE(view->loadMoreButton()->isVisibleTo(view.get()));
    view->loadMoreButton()->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names().size(), 55u);
    EXPECT_EQ(names().back(), QStringLiteral("tool_0"));
    EXPECT_FALSE(view->loadMoreButton()->isVisibleTo(view.get()));
}

TEST_F(McpAuditLogViewTest, AnEmptyLogSaysSoAndAFailureShowsItsMessage) {
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_TRUE(view->messageLabel()->text().startsWith(QStringLiteral("No AI activity yet.")));

    auto broken =
        std::make_shared<McpAuditRepository>([]() -> std::shared_ptr<WorkspaceDatabase> { return nullptr; }, &clock);
    McpAuditLogBloc failing(broken);
    McpAuditLogView failingView(failing);
    failing.add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(runEventLoopUntil([&] { return failing.idle(); }, 30000));
    drainEvents();
    EXPECT_TRUE(failingView.messageLabel()->text().startsWith(QStringLiteral("Failed to load audit logs")));
}

TEST_F(McpAuditLogViewTest, ChipsFilterTheRowsAndClearingAllEmptiesOnlyThisWorkspace) {
    addRow(1000, "tool_call", "send_request", true);
    addRow(2000, "resource_read", std::nullopt, true);
    addRow(3000, "tool_call", "create_request", false);
    addRow(4000, "tool_call", "ping", true, /*collection=*/10, /*workspace=*/2);
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(view->tilesLabel()->text(),
              QStringLiteral("Total ops 3 \u00B7 Tool Calls 2 \u00B7 Resource Reads 1 \u00B7 Confirmations 0 \u00B7 "
                             "Errors 0 \u00B7 Success rate 67%"));
    EXPECT_FALSE(view->clearFiltersButton()->isVisibleTo(view.get()));
    view->filterChip("resource_read")->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names(), std::vector<QString>{QStringLiteral("tolvo://requests/12")});
    ASSERT_TRUE(view->clearFiltersButton()->isVisibleTo(view.get()));
    view->filterChip("error")->click();
    view->filterChip("resource_read")->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(view->messageLabel()->text().startsWith(QStringLiteral("No entries match your filters.")));
    view->clearFiltersButton()->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names().size(), 3u);

    ModalDialogs::setDriver([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete all audit logs?"));
        auto& deletion = dynamic_cast<AsyncDeletionDialog&>(dialog);
        deletion.deleteButton()->click();
        EXPECT_TRUE(runEventLoopUntil([&] { return !dialog.isVisible(); }, 20000));
    });
    view->clearAllButton()->click();
    ModalDialogs::setDriver({});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(db->mcpAuditLogs().count(), 1) << "the other workspace keeps its row";
}

}  // namespace
}  // namespace tolvo
