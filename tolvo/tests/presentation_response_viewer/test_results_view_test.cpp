/*
 * Drives the test results panel as a user would, by building it from a list of results, clicking
 * rows and reading back the labels. The fixture works out the summary from the same list, so badge
 * and rows describe one run. Queued events are drained after a click or a new run, before the rows
 * are looked at.
 */
#include <QLabel>
#include <QTest>

#include "core/event_loop.h"
#include "presentation/common/response_viewer/script_results_views.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

class TestResultsViewTest : public WidgetFixture {
protected:
    TestResultsView* make(std::vector<TestResult> results) {
        // Taken before the list is moved into the view; afterwards there would be nothing reliable
        // left to count.
        const auto summary = TestSummary::fromResults(results);
        return place(new TestResultsView(std::move(results), summary, QStringLiteral("Tests")), QRect(0, 0, 480, 400));
    }
    static QString badgeText(TestResultsView* view) {
        auto* text = view->findChild<TextLabel*>(QStringLiteral("testSummaryText"));
        // A missing badge and a hidden one both read as an empty string. isVisibleTo asks about
        // the label relative to the view, so the answer does not depend on the view itself being
        // on screen.
        return text && text->isVisibleTo(view) ? text->text() : QString();
    }
    void click(QWidget* row) {
        QTest::mouseClick(row, Qt::LeftButton);
        drainEvents();
    }
};

TEST_F(TestResultsViewTest, TheBadgeCountsThePassedTestsInTheColourOfTheOutcome) {
    auto* empty = make({});
    EXPECT_EQ(badgeText(empty), QString());
    EXPECT_TRUE(empty->findChild<QWidget*>(QStringLiteral("testResultsEmpty")));

    auto* mixed =
        make({{"a", true, {}, 2ms}, {"b", true, {}, {}}, {"c", false, "expected 1", 1500ms}, {"d", true, {}, {}}});
    EXPECT_EQ(badgeText(mixed), QStringLiteral("3/4 passed"));
    EXPECT_FALSE(mixed->summaryIsSuccess());
    auto* passed = make({{"a", true, {}, {}}, {"b", true, {}, {}}});
    EXPECT_EQ(badgeText(passed), QStringLiteral("2/2 passed"));
    EXPECT_TRUE(passed->summaryIsSuccess());

    // 900us is under one millisecond and gives no text, while 1500ms stays in milliseconds rather
    // than becoming 1.5 seconds.
    EXPECT_EQ(TestResultsView::durationText({"fast", true, {}, 900us}), QString());
    EXPECT_EQ(TestResultsView::durationText({"slow", true, {}, 1500ms}), QStringLiteral("1500ms"));
}

TEST_F(TestResultsViewTest, AFailureMessageOpensUnderItsRowAndStaysOpenByPositionAcrossRuns) {
    auto* view = make({{"ok", true, {}, {}}, {"no message", false, std::string(), {}}, {"broken", false, "boom", {}}});
    ASSERT_EQ(view->rowCount(), 3);
    EXPECT_EQ(view->expandedMessage(2), nullptr);
    // Row 1 failed with an empty message, so it has no chevron and a click opens nothing.
    EXPECT_EQ(view->row(1)->findChild<QWidget*>(QStringLiteral("testResultChevron")), nullptr);
    click(view->row(1));
    EXPECT_EQ(view->expandedMessage(1), nullptr);

    click(view->row(2));
    auto* message = qobject_cast<QLabel*>(view->expandedMessage(2));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("boom"));
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);

    // A new run keeps position 2 open when that row has a message.
    const std::vector<TestResult> next{{"x", true, {}, {}}, {"y", true, {}, {}}, {"z", false, "again", {}}};
    view->setResults(next, TestSummary::fromResults(next));
    drainEvents();
    // Looked up again, since the label from the first run may have been replaced.
    ASSERT_NE(view->expandedMessage(2), nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(view->expandedMessage(2))->text(), QStringLiteral("again"));
    click(view->row(2));
    EXPECT_EQ(view->expandedMessage(2), nullptr);
}

}  // namespace
}  // namespace tolvo::testing
