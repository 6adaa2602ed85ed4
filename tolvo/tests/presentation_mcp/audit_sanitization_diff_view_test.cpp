// The unredacted and the sanitized body of an audit row, side by side.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/event_loop.h"
#include "presentation/mcp/audit_sanitization_diff_view.h"
#include "presentation/mcp/mcp_audit_log_view.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

// Checks the diff view first on its own, with rows built in memory, and then inside the audit log,
// with rows stored in the database and loaded by the bloc. The standalone tests cover text
// formatting, the need for both bodies, and cutting and layout by length and width. The last test
// opens entries by clicking their rows and expects the diff only where an original body was
// stored.
db::McpAuditLog rowWith(std::optional<std::string> original, std::optional<std::string> sanitized,
                        std::optional<std::int64_t> replaced = std::nullopt) {
    db::McpAuditLog row;
    row.originalBody = std::move(original);
    row.sanitizedBody = std::move(sanitized);
    row.fieldsReplaced = replaced;
    return row;
}

TEST(AuditSanitizationDiffView, JsonIsIndentedAndAnythingElseShownAsStored) {
    // Leading white space does not stop JSON from being recognised, as the second case shows.
    // "{broken" starts like an object but cannot be parsed, so it comes back unchanged, and a body
    // of blanks is not trimmed.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"a":{"b":1}})", "{\n  \"a\": {\n    \"b\": 1\n  }\n}"},
        {" \n[1,2]", "[\n  1,\n  2\n]"},
        {"{broken", "{broken"},
        {"plain text", "plain text"},
        {"   ", "   "},
    };
    for (const auto& [body, shown] : cases)
        EXPECT_EQ(AuditSanitizationDiffView::displayText(body), QString::fromUtf8(shown)) << body;

    // A missing count and a count of 0 read the same, and only 1 takes the singular.
    const std::pair<std::optional<std::int64_t>, const char*> counts[] = {{std::nullopt, "No fields replaced"},
                                                                          {0, "No fields replaced"},
                                                                          {1, "1 field replaced"},
                                                                          {2, "2 fields replaced"}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(AuditSanitizationDiffView::replacedText(count), QString::fromUtf8(text));
}

TEST(AuditSanitizationDiffView, ARowWithOneBodyShowsNothing) {
    // Each body is left out in turn, so neither side alone is enough. body() then gives null,
    // which callers have to expect from an empty view.
    for (const auto& row : {rowWith("a", std::nullopt), rowWith(std::nullopt, "b")}) {
        AuditSanitizationDiffView view(row);
        EXPECT_TRUE(view.isEmpty());
        EXPECT_EQ(view.body(AuditSanitizationDiffView::original), nullptr);
    }
}

TEST(AuditSanitizationDiffView, LongBodiesAreCutUntilTheirOwnPanelIsOpenedAndNarrowingStacksThem) {
    // The two lengths sit on either side of the limit: 3000 characters are shown whole and without
    // a toggle, while 3001 are cut to the first 3000, followed by a line break and an ellipsis.
    const std::string whole(3000, 'x');
    const std::string longer(3001, 'y');
    AuditSanitizationDiffView view(rowWith(longer, whole, 1));
    view.resize(900, 600);
    view.show();
    using P = AuditSanitizationDiffView;
    EXPECT_EQ(view.replacedLabel(), QStringLiteral("1 field replaced"));
    EXPECT_EQ(view.body(P::sanitized)->text(), QString::fromStdString(whole));
    EXPECT_EQ(view.toggle(P::sanitized), nullptr);
    EXPECT_EQ(view.body(P::original)->text(), QString(3000, u'y') + QStringLiteral("\n…"));
    ASSERT_NE(view.toggle(P::original), nullptr);
    EXPECT_EQ(view.toggle(P::original)->text(), QStringLiteral("Show full"));
    EXPECT_TRUE(view.sideBySide());

    QTest::mouseClick(view.toggle(P::original), Qt::LeftButton);
    EXPECT_EQ(view.body(P::original)->text(), QString::fromStdString(longer));
    EXPECT_EQ(view.toggle(P::original)->text(), QStringLiteral("Show less"));
    // Each panel keeps its own expanded flag, so opening the original leaves the sanitized one
    // alone.
    EXPECT_FALSE(view.isExpanded(P::sanitized));

    // The layout switches somewhere between 500 and 700 pixels. The events are drained before the
    // check so that the resize has been handled, and the opened panel must stay open with its full
    // text when the two are stacked.
    view.resize(500, 600);
    drainEvents();
    EXPECT_FALSE(view.sideBySide());
    EXPECT_TRUE(view.isExpanded(P::original));
    EXPECT_EQ(view.body(P::original)->text(), QString::fromStdString(longer));
    view.resize(700, 600);
    drainEvents();
    EXPECT_TRUE(view.sideBySide());
}

class AuditDiffInLogTest : public testing::TwoWorkspacesTest {};

TEST_F(AuditDiffInLogTest, AnOpenedEntryWithBothBodiesShowsTheirDiff) {
    FakeClock clock;
    auto repository = std::make_shared<McpAuditRepository>(fixedWorkspaceDatabase(db), &clock);
    // Two rows, 10 and 20 seconds after the epoch, differ in whether the original body is present.
    // Both carry a sanitized body and a count, so the original alone decides whether a diff
    // appears.
    for (auto [second, original] : {std::pair<std::int64_t, bool>{10, true}, {20, false}}) {
        auto row = db::McpAuditLogsCompanion::insert(db::DateTime::fromSeconds(second), "tool_call", "tools/call");
        // Workspace 1 and collection 10 must match the LoadMcpAuditLog event below, or the entries
        // would not be the ones asked for.
        row.workspaceId = std::optional<std::int64_t>(1);
        row.collectionId = std::optional<std::int64_t>(10);
        row.success = true;
        row.sanitizedBody = std::optional<std::string>(R"({"token":"REDACTED"})");
        if (original) row.originalBody = std::optional<std::string>(R"({"token":"s3cret"})");
        row.fieldsReplaced = std::optional<std::int64_t>(1);
        db->mcpAuditLogs().insert(row);
    }
    McpAuditLogBloc bloc(repository);
    McpAuditLogView view(bloc, clock);
    view.resize(900, 700);
    view.show();
    bloc.add(LoadMcpAuditLog{.workspaceId = 1, .collectionId = 10});
    // Being idle is not enough, since the bloc could be idle in some other state. Waiting for
    // McpAuditLogLoaded as well makes the std::get below valid.
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return bloc.idle() && std::holds_alternative<McpAuditLogLoaded>(bloc.state()); }, 30000));
    drainEvents();
    const auto& entries = std::get<McpAuditLogLoaded>(bloc.state()).entries;
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        QTest::mouseClick(view.row(entry.id), Qt::LeftButton);
        drainEvents();
        ASSERT_NE(view.detail(), nullptr);
        auto* diff = view.detail()->findChild<QWidget*>(QStringLiteral("auditSanitizationDiff"));
        // The expectation is taken from the entry itself, so the test does not depend on the order
        // in which the log lists the two rows.
        EXPECT_EQ(diff != nullptr, entry.originalBody.has_value()) << entry.id;
        if (diff) {
            EXPECT_EQ(diff->findChild<QLabel*>(QStringLiteral("auditDiffBodyOriginal"))->text(),
                      QStringLiteral("{\n  \"token\": \"s3cret\"\n}"));
        }
        // A second click on the same row closes it, so that the next pass starts with no entry
        // open and detail() belongs to the row just clicked.
        QTest::mouseClick(view.row(entry.id), Qt::LeftButton);
        drainEvents();
    }
}

}  // namespace
}  // namespace tolvo
