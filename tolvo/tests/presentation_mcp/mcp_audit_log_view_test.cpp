// The AI activity view over a real audit table.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include "core/event_loop.h"

#include "presentation/dialogs/progress_ring.h"
#include "presentation/mcp/mcp_audit_log_view.h"
#include "presentation/mcp/relative_time.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

// Drives the activity view through its bloc over rows inserted straight into the database, then
// reads the widgets back by accessor or object name. A view test usually inserts rows, adds a
// LoadMcpAuditLog event, waits for the bloc to go idle and drains the event loop before it looks,
// because the widgets follow the bloc through events. Repository, bloc and view form one chain
// over the same database and fake clock. Two tests build a second chain with a repository of their
// own, to hold a load back or to make it fail. The wording of ages is also checked directly,
// without a view.
class McpAuditLogViewTest : public testing::TwoWorkspacesTest {
protected:
    // Defaults put the row in workspace 1 and collection 10, the pair the tests load. The method
    // follows from the kind: "tool_call" gives tools/call and any other kind, "tool_list"
    // included, gives resources/read. A resource_read always gets the same URI and a failed row
    // always the same error text, so expectations can name both. Rows are told apart in time by
    // whole seconds.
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
    // Watches the fixture's own bloc only; a test that builds another bloc has to wait on that
    // one. Callers assert the result, so a load that doesn't finish stops the test before it reads
    // half-filled widgets.
    bool settled() {
        return runEventLoopUntil([&] { return bloc->idle(); }, 30000);
    }
    // Collects the titles in the order findChildren returns them. The tests that compare whole
    // lists rely on that being the order of the rows.
    std::vector<QString> names() {
        std::vector<QString> out;
        for (auto* label : view->rowsContainer()->findChildren<TextLabel*>(QStringLiteral("mcpAuditRowName")))
            out.push_back(label->text());
        return out;
    }

    // The order of these members matters: the repository and the view are handed the clock, and
    // the view is handed the bloc, so each must exist before what uses it. Destruction runs the
    // other way and takes the view down before its bloc.
    FakeClock clock;
    std::shared_ptr<McpAuditRepository> repository =
        std::make_shared<McpAuditRepository>(fixedWorkspaceDatabase(db), &clock);
    std::unique_ptr<McpAuditLogBloc> bloc = std::make_unique<McpAuditLogBloc>(repository);
    std::unique_ptr<McpAuditLogView> view = std::make_unique<McpAuditLogView>(*bloc, clock);
};

TEST_F(McpAuditLogViewTest, RowsOfTheCollectionShowNewestFirstWithCounts) {
    // Inserted oldest first, so a list in insertion order would fail the check below.
    addRow(1000, "tool_call", "send_request", true);
    addRow(2000, "resource_read", std::nullopt, true);
    addRow(3000, "tool_call", "create_request", false);
    addRow(4000, "tool_list", std::nullopt, true);               // not activity
    addRow(5000, "tool_call", "ping", true, /*collection=*/11);  // another collection
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    // A tool name is shown with spaces for underscores and a capital first letter, so
    // create_request reads "Create request". A row without a tool shows its URI.
    EXPECT_EQ(names(), (std::vector<QString>{QStringLiteral("Create request"), QStringLiteral("tolvo://requests/12"),
                                             QStringLiteral("Send request")}));
    // The failed create_request counts as a call as well, which makes 2 with send_request. A count
    // of one takes the singular, "1 resource read".
    EXPECT_EQ(view->summaryLabel()->text(), QStringLiteral("2 tool calls \u00B7 1 resource read"));
    EXPECT_FALSE(view->loadMoreButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->rowsContainer()->findChildren<QLabel*>(QStringLiteral("mcpAuditRowError")).front()->text(),
              QStringLiteral("User denied the action."));
}

TEST_F(McpAuditLogViewTest, MoreThanAPageIsLoadedOnDemand) {
    // tool_54 at second 1054 is the newest and tool_0 at 1000 the oldest. A page holds 50 rows, so
    // the first one runs from tool_54 down to tool_5 and leaves five for the second.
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
    EXPECT_EQ(names().back(), QStringLiteral("Tool 0"));
    // With all 55 rows shown there is no further page, so the button goes away.
    EXPECT_FALSE(view->loadMoreButton()->isVisibleTo(view.get()));
}

TEST_F(McpAuditLogViewTest, AFurtherPageShowsARingInPlaceOfLoadMoreUntilItArrives) {
    for (int i = 0; i < 55; ++i) addRow(1000 + i, "tool_call", "tool_" + std::to_string(i), true);
    // The database is held back while the gate is closed, so the page in flight can be seen.
    auto open = std::make_shared<std::atomic<bool>>(true);
    // The wait sits in the function that hands out the database, so a load stays in flight for as
    // long as the gate is closed. That function must not run on the test's thread: the gate is
    // reopened there, after the wait for the ring, and would never open. The flag is atomic
    // because two threads use it, and shared so that it lives as long as the function that reads
    // it.
    auto held = std::make_shared<McpAuditRepository>(
        [this, open]() -> std::shared_ptr<WorkspaceDatabase> {
            while (!*open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return db;
        },
        &clock);
    McpAuditLogBloc slow(held);
    McpAuditLogView slowView(slow, clock);
    slow.add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(runEventLoopUntil([&] { return slow.idle(); }, 30000));
    drainEvents();
    // The gate was open for the first page, so the ring must be gone again before the second is
    // asked for.
    EXPECT_FALSE(slowView.loadMoreRing()->isVisibleTo(&slowView));
    *open = false;
    // The gate has to close before this click; otherwise the page could arrive before the ring is
    // ever seen.
    slowView.loadMoreButton()->click();
    // Waits for the ring and not for idle, which the bloc can't reach while the page is held back.
    ASSERT_TRUE(runEventLoopUntil([&] { return slowView.loadMoreRing()->isVisibleTo(&slowView); }, 30000));
    EXPECT_FALSE(slowView.loadMoreButton()->isVisibleTo(&slowView));
    *open = true;
    ASSERT_TRUE(runEventLoopUntil([&] { return slow.idle(); }, 30000));
    drainEvents();
    EXPECT_FALSE(slowView.loadMoreRing()->isVisibleTo(&slowView));
    EXPECT_EQ(slowView.rowsContainer()->findChildren<TextLabel*>(QStringLiteral("mcpAuditRowName")).size(), 55u);
}

// The tiles count what the rows show: "Errors" every row marked Error (a failed call or read, a
// row of the kind "error"), "Confirmations" each answer the user gave; a confirmation row's pill
// says the answer.
TEST_F(McpAuditLogViewTest, TheTilesCountWhatTheRowsShowAndAConfirmationShowsItsAnswer) {
    addRow(1000, "tool_call", "send_request", false);
    addRow(1001, "resource_read", std::nullopt, false);
    addRow(1002, "tool_call", "create_request", true);
    // The answer itself is stored in the details JSON as "outcome"; success is true only for
    // "approved". Both rows are built by hand because addRow sets no details.
    for (const auto& [second, outcome] : {std::pair{1003, "approved"}, std::pair{1004, "denied"}}) {
        auto row = db::McpAuditLogsCompanion::insert(db::DateTime::fromSeconds(second), "confirmation", "tools/call");
        row.workspaceId = std::optional<std::int64_t>(1);
        row.collectionId = std::optional<std::int64_t>(10);
        row.toolName = std::optional<std::string>("send_request");
        row.success = std::string(outcome) == "approved";
        row.detailsJson =
            std::optional<std::string>(std::string(R"({"title":"Send request","outcome":")") + outcome + R"("})");
        db->mcpAuditLogs().insert(row);
    }
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    // A missing tile gives an empty text, so the comparison fails with a message instead of
    // reading through a null pointer.
    const auto tile = [&](const char* key) {
        auto* t = view->findChild<QWidget*>(QStringLiteral("mcpAuditTile_") + QString::fromUtf8(key));
        return t ? t->findChild<TextLabel*>(QStringLiteral("mcpAuditTileValue"))->text() : QString();
    };
    // The two are the failed call at 1000 and the failed read at 1001. The denied confirmation
    // also has success false, yet it counts under "confirmation" and not here.
    EXPECT_EQ(tile("error"), QStringLiteral("2"));
    EXPECT_EQ(tile("confirmation"), QStringLiteral("2"));
    EXPECT_EQ(tile("tool_call"), QStringLiteral("2"));
    // Two calls, one read and two confirmations make five; the error tile overlaps the others and
    // adds nothing to the total.
    EXPECT_EQ(tile("total"), QStringLiteral("5"));
    std::vector<QString> pills;
    for (auto* pill : view->rowsContainer()->findChildren<QWidget*>(QStringLiteral("mcpAuditRowStatus")))
        pills.push_back(pill->accessibleName());
    // Sorted so that the check is about which pills there are, not where they stand. The denied
    // row must say "Denied" and not "Error", although its success is false.
    std::ranges::sort(pills);
    EXPECT_EQ(pills, (std::vector<QString>{QStringLiteral("Allowed"), QStringLiteral("Denied"), QStringLiteral("Error"),
                                           QStringLiteral("Error"), QStringLiteral("Success")}));
}

// Agents go on working while the user reads: the next page follows the last row shown, so that
// rows written meanwhile neither repeat rows already shown nor push others out of the list.
TEST_F(McpAuditLogViewTest, RowsWrittenWhileTheListIsReadNeitherRepeatNorSkipRows) {
    // i / 3 gives three rows the same second: tool_3, tool_4 and tool_5 all get 1001. The first
    // page ends at tool_5, in the middle of that group, so the time alone can't tell where the
    // next page starts. Rows of one second must also keep a fixed order, the later inserted first,
    // for "Tool 0" to come last.
    for (int i = 0; i < 55; ++i) addRow(1000 + i / 3, "tool_call", "tool_" + std::to_string(i), true);
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    ASSERT_EQ(names().size(), 50u);
    const auto firstPage = names();
    // These are newer than every row shown. If the next page were found by skipping 50 rows, the
    // seven late ones would push it back to tool_11 and tool_11 to tool_5 would appear twice.
    for (int i = 0; i < 7; ++i) addRow(5000 + i, "tool_call", "late_" + std::to_string(i), true);
    view->loadMoreButton()->click();
    ASSERT_TRUE(settled());
    drainEvents();
    const auto all = names();
    // 55 and not 62: the late rows stay out of a list that is only being continued downwards.
    ASSERT_EQ(all.size(), 55u) << "the five rows left, once each";
    EXPECT_TRUE(std::equal(firstPage.begin(), firstPage.end(), all.begin())) << "the rows shown stay where they were";
    std::set<QString> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 55u);
    EXPECT_EQ(all.back(), QStringLiteral("Tool 0"));
}

TEST_F(McpAuditLogViewTest, AnEmptyLogSaysSoAndAFailureShowsItsMessage) {
    // Nothing has been loaded yet at this point. Of the ring, the page and the error view, one is
    // visible at a time, and the checks go through all three in each state.
    EXPECT_TRUE(view->loadingRing()->isVisibleTo(view.get())) << "a ring stands in until the first page";
    EXPECT_FALSE(view->loadedPage()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->errorView()->isVisibleTo(view.get()));
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_FALSE(view->loadingRing()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->loadedPage()->isVisibleTo(view.get()));
    // The title is the first line of the label; matching it with its line break leaves the
    // explanation below free to change.
    EXPECT_TRUE(view->messageLabel()->text().startsWith(QStringLiteral("No AI activity yet\n")));
    EXPECT_FALSE(view->clearAllButton()->isVisibleTo(view.get())) << "nothing to clear";
    EXPECT_EQ(view->tileValue("total")->text(), QStringLiteral("0"));
    // With no rows there is no share to work out, and the tile reads 100% rather than 0%.
    EXPECT_EQ(view->tileValue("success")->text(), QStringLiteral("100%"));

    // A repository that gets no database makes the load fail. The bloc must still go idle after
    // that, or the wait below would run out.
    auto broken =
        std::make_shared<McpAuditRepository>([]() -> std::shared_ptr<WorkspaceDatabase> { return nullptr; }, &clock);
    McpAuditLogBloc failing(broken);
    McpAuditLogView failingView(failing, clock);
    failing.add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(runEventLoopUntil([&] { return failing.idle(); }, 30000));
    drainEvents();
    ASSERT_TRUE(failingView.errorView()->isVisibleTo(&failingView));
    EXPECT_FALSE(failingView.loadedPage()->isVisibleTo(&failingView));
    EXPECT_FALSE(failingView.loadingRing()->isVisibleTo(&failingView));
    EXPECT_EQ(failingView.errorIcon()->glyph(), glyph::kErrorBadge);
    EXPECT_EQ(failingView.errorTitle()->text(), QStringLiteral("Unable to load audit logs"));
    // Only the prefix is fixed; what follows depends on the failure.
    EXPECT_TRUE(failingView.errorMessage()->text().startsWith(QStringLiteral("Failed to load audit logs: ")));
    EXPECT_LE(failingView.errorMessage()->parentWidget()->maximumWidth(), 360);
    EXPECT_TRUE(failingView.errorView()->findChildren<QAbstractButton*>().empty()) << "the error view offers no action";
}

TEST_F(McpAuditLogViewTest, ChipsFilterTheRowsAndClearingAllEmptiesOnlyThisWorkspace) {
    addRow(1000, "tool_call", "send_request", true);
    addRow(2000, "resource_read", std::nullopt, true);
    addRow(3000, "tool_call", "create_request", false);
    // The same collection number in another workspace: this row must not be counted, listed or
    // cleared with the others.
    addRow(4000, "tool_call", "ping", true, /*collection=*/10, /*workspace=*/2);
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    std::vector<std::string> tiles;
    for (const auto* key : {"total", "tool_call", "resource_read", "confirmation", "error", "success"})
        tiles.push_back(view->tileValue(key)->text().toStdString());
    // Two of the three rows succeeded, 66.7 percent, which is shown as 67%. The failed call counts
    // twice, once as a tool call and once as an error.
    EXPECT_EQ(tiles, (std::vector<std::string>{"3", "2", "1", "0", "1", "67%"})) << "the failed call is an error";
    EXPECT_FALSE(view->clearFiltersButton()->isVisibleTo(view.get()));
    view->filterChip("resource_read")->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names(), std::vector<QString>{QStringLiteral("tolvo://requests/12")});
    ASSERT_TRUE(view->clearFiltersButton()->isVisibleTo(view.get()));
    // Chips toggle and more than one can be on, so the second click takes resource_read off again
    // and leaves "error" alone. The row left is of the kind tool_call: this chip selects by
    // failure, not only by kind.
    view->filterChip("error")->click();
    view->filterChip("resource_read")->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names(), std::vector<QString>{QStringLiteral("Create request")}) << "Errors shows what it counts";
    // The same swap again, to a kind that has no rows, so the empty message must speak of filters
    // and not of an empty log.
    view->filterChip("error")->click();
    view->filterChip("confirmation")->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(view->messageLabel()->text().startsWith(QStringLiteral("No entries match your filters\n")));
    view->clearFiltersButton()->click();
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(names().size(), 3u);

    // The driver acts as the user and must be in place before the button opens the dialog. The
    // deletion runs asynchronously, so the driver keeps the event loop going until the dialog
    // closes itself.
    ModalDialogs::setDriver([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Delete all audit logs?"));
        auto& deletion = dynamic_cast<AsyncDeletionDialog&>(dialog);
        deletion.deleteButton()->click();
        EXPECT_TRUE(runEventLoopUntil([&] { return !dialog.isVisible(); }, 20000));
    });
    view->clearAllButton()->click();
    // Removed so that no later dialog is answered by this driver.
    ModalDialogs::setDriver({});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_TRUE(names().empty());
    // Counts the whole table, past the view's filters: three of the four rows are gone.
    EXPECT_EQ(db->mcpAuditLogs().count(), 1) << "the other workspace keeps its row";
}

TEST(RelativeTimeTest, EachBandHasItsShortAndLongForm) {
    using std::chrono::seconds;
    struct Case {
        std::int64_t age;  // seconds
        const char* shortText;
        const char* longText;
    };
    // The cases sit on the edge of a band or well inside one. 44 seconds is still "now" and 45 is
    // a minute; a negative age, a time ahead of the clock, is "now" too. Larger units are rounded:
    // 200 days is 6.7 months of 30 days and reads 7, and 1000 days is 2.7 years and reads 3.
    const Case cases[] = {{-5, "now", "a moment ago"},
                          {44, "now", "a moment ago"},
                          {45, "1m", "a minute ago"},
                          {150, "3m", "3 minutes ago"},  // 2.5 rounds away from zero
                          {45 * 60, "~1h", "about an hour ago"},
                          {5 * 3600, "5h", "5 hours ago"},
                          {30 * 3600, "~1d", "a day ago"},
                          {10 * 86400, "10d", "10 days ago"},
                          {45 * 86400, "~1mo", "about a month ago"},
                          {200 * 86400, "7mo", "7 months ago"},
                          {400 * 86400, "~1y", "about a year ago"},
                          {1000 * 86400, "3y", "3 years ago"}};
    for (const auto& c : cases) {
        EXPECT_EQ(RelativeTime::shortForm(seconds(c.age)), c.shortText) << c.age;
        EXPECT_EQ(RelativeTime::longForm(seconds(c.age)), c.longText) << c.age;
    }
}

TEST_F(McpAuditLogViewTest, ARowOpensToItsDetailsAndShowsItsAge) {
    // Ages are measured on the fake clock, so the rows are stamped relative to it and not to the
    // real time.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    addRow(now - 7200, "tool_call", "send_request", true);
    addRow(now - 300, "tool_call", "update_request", false);
    // Built by hand because addRow takes no request id, status code or details.
    auto detailed =
        db::McpAuditLogsCompanion::insert(db::DateTime::fromSeconds(now - 30), "resource_read", "resources/read");
    detailed.workspaceId = std::optional<std::int64_t>(1);
    detailed.collectionId = std::optional<std::int64_t>(10);
    detailed.resourceUri = std::optional<std::string>("tolvo://history/12");
    detailed.requestId = std::optional<std::string>("9");
    detailed.statusCode = std::optional<std::int64_t>(200);
    detailed.success = true;
    detailed.detailsJson = std::optional<std::string>(R"({"uri": "tolvo://history/12"})");
    db->mcpAuditLogs().insert(detailed);
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_EQ(view->lastActivityLabel()->text(), QStringLiteral("Last activity now"));
    EXPECT_EQ(view->timelineSubtitle()->text(), QStringLiteral("3 entries \u00B7 last updated now"));
    std::vector<std::string> ages;
    for (auto* label : view->rowsContainer()->findChildren<TextLabel*>(QStringLiteral("mcpAuditRowAge")))
        ages.push_back(label->text().toStdString());
    // Newest first: 30 seconds is "now", 300 seconds "5m" and 7200 seconds "2h".
    EXPECT_EQ(ages, (std::vector<std::string>{"now", "5m", "2h"}));
    // The number passed to row() follows the order of insertion and not the place on screen: the
    // row inserted third is shown first.
    const auto subtitle = view->row(3)->findChild<TextLabel*>(QStringLiteral("mcpAuditRowDetail"));
    EXPECT_EQ(subtitle->text(), QStringLiteral("200 \u00B7 Resource read"));
    EXPECT_EQ(view->detail(), nullptr);

    QTest::mouseClick(view->row(3), Qt::LeftButton);
    ASSERT_TRUE(runEventLoopUntil([&] { return view->detail() != nullptr; }, 30000));
    std::vector<std::string> lines;
    for (auto* label : view->detail()->findChildren<QLabel*>(QStringLiteral("mcpAuditDetailValue")))
        lines.push_back(label->text().toStdString());
    // Whole seconds are stored, so the milliseconds read .000. The text is in local time.
    const auto stamp =
        QDateTime::fromSecsSinceEpoch(now - 30).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
    // A field without a value adds no line: this row has no tool and no duration, so exactly seven
    // values appear. The age uses the long form here and the short one in the list.
    EXPECT_EQ(lines, (std::vector<std::string>{stamp, "a moment ago", "resources/read", "tolvo://history/12", "9",
                                               "Success", "200"}));
    EXPECT_EQ(view->detail()->findChild<QPlainTextEdit*>(QStringLiteral("mcpAuditDetailsText"))->toPlainText(),
              QStringLiteral(R"({"uri": "tolvo://history/12"})"))
        << "the stored text is shown as it is";

    // Another row takes the details over; clicking it again closes them.
    QTest::mouseClick(view->row(2), Qt::LeftButton);
    // The details of row 3 may still be open, so waiting for any details would end at once. The
    // error label exists only in those of row 2, the failed call.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return view->detail() && view->detail()->findChild<QLabel*>(QStringLiteral("mcpAuditDetailError")); },
        30000));
    EXPECT_EQ(view->detail()->findChild<QLabel*>(QStringLiteral("mcpAuditDetailError"))->text(),
              QStringLiteral("User denied the action."));
    EXPECT_EQ(view->detail()->findChild<GlyphView*>(QStringLiteral("mcpAuditDetailErrorIcon"))->glyph(),
              glyph::kErrorBadge);
    QTest::mouseClick(view->row(2), Qt::LeftButton);
    ASSERT_TRUE(runEventLoopUntil([&] { return view->detail() == nullptr; }, 30000));
}

// A collection tab can be narrow: the page gives way to it instead of running past its right edge.
TEST_F(McpAuditLogViewTest, ThePageFitsANarrowTabWithAFilterSelectedAndARowOpen) {
    addRow(1000, "tool_call", "generate_collection_from_code", false);
    addRow(2000, "resource_read", std::nullopt, true);
    // Fills nearly every field so that the opened details are as full as they get. The long
    // address in the error has no spaces to wrap at, which makes it the likeliest text to push the
    // page wide.
    auto sent = db::McpAuditLogsCompanion::insert(db::DateTime::fromSeconds(3000), "tool_call", "tools/call");
    sent.workspaceId = std::optional<std::int64_t>(1);
    sent.collectionId = std::optional<std::int64_t>(10);
    sent.toolName = std::optional<std::string>("send_request");
    sent.errorMessage = std::optional<std::string>(
        "Request to https://api.example.com/v1/organisations/acme/projects/orders/line-items?expand=all failed");
    sent.success = false;
    sent.durationMs = std::optional<std::int64_t>(60012);
    sent.statusCode = std::optional<std::int64_t>(502);
    sent.detailsJson = std::optional<std::string>(R"({"arguments":{"id":"List orders with their line items"}})");
    sent.originalBody = std::optional<std::string>(R"({"orders":[{"id":1,"customerReference":"ACME-0001"}]})");
    sent.sanitizedBody = std::optional<std::string>(R"({"orders":[{"id":0,"customerReference":"[REDACTED]"}]})");
    sent.fieldsReplaced = std::optional<std::int64_t>(2);
    db->mcpAuditLogs().insert(sent);

    // Sized and shown before the load, so the widgets are laid out at the narrow width and have
    // real positions to measure.
    view->resize(520, 900);
    view->show();
    bloc->add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    ASSERT_TRUE(settled());
    drainEvents();
    // A selected filter brings out the clear filters button, one more control to fit into the same
    // width.
    view->filterChip("tool_call")->click();
    ASSERT_TRUE(settled());
    drainEvents();
    QTest::mouseClick(view->row(3), Qt::LeftButton);
    ASSERT_TRUE(runEventLoopUntil([&] { return view->detail() != nullptr; }, 30000));
    drainEvents();

    auto* viewport = view->loadedPage()->parentWidget();
    ASSERT_LE(view->loadedPage()->width(), viewport->width()) << "the page is never wider than the tab";
    for (auto* widget : view->loadedPage()->findChildren<QWidget*>()) {
        // Hidden or zero-width widgets take up no room, and their positions say nothing about the
        // layout.
        if (!widget->isVisibleTo(view->loadedPage()) || widget->width() == 0) continue;
        const QRect at(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        // QRect::right() is left plus width minus one, so a widget flush with the edge of a
        // viewport 500 wide ends at 499.
        EXPECT_LE(at.right(), viewport->width() - 1)
            << widget->objectName().toStdString() << " runs past the tab's right edge";
    }
    // Hiding controls would also make the page fit, so these must still be there at this width.
    for (QWidget* control : std::initializer_list<QWidget*>{view->clearFiltersButton(), view->clearAllButton(),
                                                            view->lastActivityLabel(), view->refreshButton()})
        EXPECT_TRUE(control->isVisibleTo(view.get())) << control->objectName().toStdString();
}

}  // namespace
}  // namespace tolvo
