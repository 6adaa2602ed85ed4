// The readiness report dialog over a real report table: the list, the chosen report with its
// sections, deleting, failures, and the suggestion and endpoint actions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QTest>

#include "core/event_loop.h"
#include "presentation/mcp/agent_readiness_report_dialog.h"
#include "presentation/mcp/readiness_charts.h"
#include "presentation/mcp/readiness_report_detail_view.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {
namespace {

// Runs the dialog end to end: report rows go into the workspace database through a separate
// repository whose clock is set back, and the dialog then loads them through its own repository
// and bloc. The tests read the outcome from object names, accessible names and bloc state, and act
// by clicking the widgets. Modal dialogs are met by a driver that notes the title and then calls
// the test's answer function. The order is to write reports, open the dialog, set the answer,
// click, settle and only then check.
constexpr const char* kCategories = R"([
  {"name":"Clarity","score":12,"maxScore":20,"findings":[
    {"severity":"warning","message":"Names are vague","suggestion":"Run update_request id=12 with a clear name"},
    {"severity":"warning","message":"No descriptions"}]},
  {"name":"Auth","score":18,"maxScore":20,"findings":[
    {"severity":"critical","message":"Token in query","suggestion":"Move to env as type: secret"},
    {"message":"Bearer used"}]}])";
// The second endpoint leaves out requestId on purpose, which the copy test needs for its unknown
// id. The scores 40 and 90 land in different bars of the histogram.
constexpr const char* kEndpoints = R"([
  {"requestId":"12","requestName":"List orders","method":"GET","url":"https://shop.test/orders","score":40,
   "issues":["No description","Vague name"]},
  {"requestName":"Health","method":"POST","url":"https://shop.test/health","score":90,"issues":[]}])";

class ReadinessDialogTest : public testing::TwoWorkspacesTest {
protected:
    void SetUp() override {
        // The base set-up runs first because the inserts below already go through the inherited
        // db.
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        // Collection 10 is the default of report() and open(). Collection 11 is there so that a
        // report can belong to a neighbour in the same workspace and must stay out of the dialog
        // for 10.
        db->nodes().insert(testing::nodeRow(10, 1, "collection", std::nullopt));
        db->nodes().insert(testing::nodeRow(11, 1, "collection", std::nullopt));
        // The title is recorded before the answer runs, so a test can check which dialog came up
        // whatever the answer does with it. With no answer set, the driver leaves the dialog
        // untouched.
        ModalDialogs::setDriver([this](QDialog& dialog) {
            dialogs.push_back(dialog.windowTitle());
            if (answer) answer(dialog);
        });
    }
    void TearDown() override {
        // The dialog goes before the events are drained, so anything its destruction queued is
        // handled while the fixture's members still exist.
        dialog.reset();
        drainEvents();
        // The driver is set through a static call and captures this, so it has to be cleared
        // before the fixture is destroyed.
        ModalDialogs::setDriver({});
    }

    // A report saved `minutesAgo` before the test clock's now.
    std::int64_t report(std::int64_t score, int minutesAgo, std::string categories = "[]", std::string endpoints = "[]",
                        std::optional<std::string> notes = std::nullopt, std::int64_t maximum = 100,
                        std::int64_t collection = 10) {
        // The age comes from the writer's clock, not from a field of the row: minutesAgo = 120
        // makes a repository whose now is two hours before the test's. Both objects live only for
        // this call, and the returned id is what tests use to find the tile.
        FakeClock at(clock.now() - std::chrono::minutes(minutesAgo));
        AgentReadinessRepository writer(fixedWorkspaceDatabase(db), &at);
        return writer.insert({.collectionId = collection,
                              .collectionName = "Shop API",
                              .workspaceId = 1,
                              .overallScore = score,
                              .maxScore = maximum,
                              .summary = "Score " + std::to_string(score),
                              .categoriesData = std::move(categories),
                              .endpointScoresData = std::move(endpoints),
                              .comparisonNotesData = std::move(notes)});
    }
    // Builds a new dialog on the shared repository and waits for its first load, so the rows must
    // be written before this call. The title text stays "Shop API" whichever collection is given.
    void open(std::int64_t collection = 10) {
        dialog = std::make_unique<AgentReadinessReportDialog>(collection, QStringLiteral("Shop API"), repository, clock,
                                                              nullptr);
        dialog->show();
        settle();
    }
    // Waits for the bloc to finish its work, then drains the event queue so that widgets rebuilt
    // from the new state are in place. A timeout fails the test but returns only from this helper,
    // because ASSERT_TRUE leaves just the function it stands in.
    void settle() {
        ASSERT_TRUE(runEventLoopUntil([&] { return dialog->bloc().idle(); }, 30000));
        drainEvents();
    }
    // Gives the first match that would show if the dialog itself were shown, or null. isVisibleTo
    // also looks at the parents up to the dialog, so a widget inside a collapsed section does not
    // count. Pass a tile as the second argument to search only there, since object names repeat
    // from tile to tile.
    template <class W = QWidget>
    W* find(const QString& name, QWidget* in = nullptr) {
        for (auto* w : (in ? in : dialog.get())->findChildren<W*>(name)) {
            if (!w->isHidden() && w->isVisibleTo(dialog.get())) return w;
        }
        return nullptr;
    }
    // Same visibility rule as find(), but collects the accessible name of each match in the order
    // findChildren yields them, which follows the object tree and not the positions on screen.
    template <class W = QWidget>
    std::vector<QString> names(const QString& objectName, QWidget* in = nullptr) {
        std::vector<QString> out;
        for (auto* w : (in ? in : dialog.get())->findChildren<W*>(objectName)) {
            if (!w->isHidden() && w->isVisibleTo(dialog.get())) out.push_back(w->accessibleName());
        }
        return out;
    }
    // Walks the bloc's reports and keeps those that have a tile. The order is therefore that of
    // the state, and a tile whose report has left the state would not show up here.
    std::vector<std::int64_t> listed() {
        std::vector<std::int64_t> out;
        for (const auto& r : dialog->bloc().state().reports) {
            if (dialog->tile(r.id)) out.push_back(r.id);
        }
        return out;
    }
    // A click where the widget is: scrolled into view first, as a user would.
    void click(QWidget* w) {
        ASSERT_TRUE(w);
        // Goes through the whole parent chain because scroll areas can be nested, and scrolling
        // just the nearest one could leave the widget outside an outer one. The events are drained
        // afterwards so that the new position holds before the mouse event is sent.
        for (auto* p = w->parentWidget(); p; p = p->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(w, 0, 0);
        }
        drainEvents();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        settle();
    }

    // Declared before the repository and the dialog, which both refer to it: members are destroyed
    // in reverse order, so the clock outlasts them.
    FakeClock clock;
    // Read each time the repository asks for its database, so a test can flip it while the dialog
    // is open. report() does not look at it, since it writes through a fixed database.
    bool workspaceOpen = true;
    std::shared_ptr<AgentReadinessRepository> repository = std::make_shared<AgentReadinessRepository>(
        [this]() -> std::shared_ptr<WorkspaceDatabase> {
            if (!workspaceOpen)
                throw std::runtime_error("No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
            return db;
        },
        &clock);
    std::unique_ptr<AgentReadinessReportDialog> dialog;
    std::vector<QString> dialogs;
    std::function<void(QDialog&)> answer;
};

// The report stored under collection 11 proves that the empty page comes from filtering by
// collection and not from an empty table.
TEST_F(ReadinessDialogTest, ACollectionWithoutReportsShowsHowToMakeOne) {
    report(50, 5, "[]", "[]", std::nullopt, 100, 11);
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Agent readiness \u2014 Shop API"));
    ASSERT_TRUE(find(QStringLiteral("readinessEmpty")));
    EXPECT_EQ(find(QStringLiteral("readinessEmptyText"))->accessibleName(),
              QStringLiteral("Use the audit_agent_readiness MCP tool from Claude Code to generate a report for this "
                             "collection."));
}

TEST_F(ReadinessDialogTest, TheNewestIsShownWithItsTrendAndComparedWithTheOneBefore) {
    // Ten days old with a maximum of 0, so its percentage has no divisor. The last part of the
    // test selects it.
    const auto oldest = report(0, 60 * 24 * 10, "[]", "[]", std::nullopt, 0);
    const auto middle = report(60, 120, R"([{"name":"Clarity","score":10,"maxScore":20}])");
    const auto newest = report(72, 1, kCategories, kEndpoints,
                               std::string(R"({"previousScore":60,"currentScore":72,"improvementAreas":)"
                                           R"(["Clarity: 50% \u2192 60%"],"regressionAreas":[]})"));
    open();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{newest, middle, oldest}));
    ASSERT_TRUE(dialog->detail());
    EXPECT_EQ(dialog->detail()->reportId(), newest);
    EXPECT_EQ(find<TextLabel>(QStringLiteral("readinessScoreText"))->text(), QStringLiteral("72 / 100"));
    EXPECT_EQ(find<TextLabel>(QStringLiteral("readinessPercentText"))->text(), QStringLiteral("72%"));
    EXPECT_EQ(find<TextLabel>(QStringLiteral("readinessTimestamp"))->text(), QStringLiteral("1 minute ago"));
    EXPECT_EQ(find<TextLabel>(QStringLiteral("readinessTrendCount"))->text(), QStringLiteral("3 reports"));
    auto* sparkline = find<ReadinessTrendSparkline>(QStringLiteral("readinessTrendSparkline"));
    ASSERT_TRUE(sparkline);
    EXPECT_EQ(sparkline->points().front().reportId, oldest) << "the trend runs oldest first";
    // The first and last points sit 4 pixels inside the edges, so three reports span the width
    // from 4 to kWidth - 4.
    EXPECT_DOUBLE_EQ(sparkline->pointAt(0).x(), 4.0);
    EXPECT_DOUBLE_EQ(sparkline->pointAt(2).x(), ReadinessTrendSparkline::kWidth - 4.0);
    // The counts run over both categories: one critical in Auth, two warnings in Clarity, and the
    // Auth finding without a severity, which counts as info.
    EXPECT_EQ(
        names(QStringLiteral("readinessSeverityPill")),
        (std::vector<QString>{QStringLiteral("1 critical"), QStringLiteral("2 warnings"), QStringLiteral("1 info")}));

    // The comparison: the stored scores, then each category beside its namesake in the report before.
    EXPECT_EQ(find(QStringLiteral("readinessDeltaChip"))->accessibleName(), QStringLiteral("+20%"));
    EXPECT_EQ(names(QStringLiteral("readinessComparisonRow")),
              (std::vector<QString>{QStringLiteral("Overall"), QStringLiteral("Clarity"), QStringLiteral("Auth")}));
    std::vector<QString> previous;
    // Reads the earlier values row by row: 60 overall, 10/20 for Clarity, and a dash for Auth
    // because the middle report has no category of that name.
    for (auto* label : dialog->findChildren<TextLabel*>(QStringLiteral("readinessPreviousValue")))
        previous.push_back(label->text());
    EXPECT_EQ(previous,
              (std::vector<QString>{QStringLiteral("60"), QStringLiteral("10/20"), QStringLiteral("\u2014")}));
    EXPECT_TRUE(find(QStringLiteral("readinessNew"))) << "a category the report before lacked is new";
    EXPECT_EQ(names(QStringLiteral("readinessComparisonList")), std::vector<QString>{QStringLiteral("Improvements")});
    EXPECT_EQ(names(QStringLiteral("readinessCategoryCard")),
              (std::vector<QString>{QStringLiteral("Clarity"), QStringLiteral("Auth")}));
    EXPECT_EQ(names(QStringLiteral("readinessEndpointRow")),
              (std::vector<QString>{QStringLiteral("List orders"), QStringLiteral("Health")}));
    EXPECT_TRUE(names(QStringLiteral("readinessBottomEndpointRow")).empty()) << "the distribution starts closed";
    click(find(QStringLiteral("readinessDistributionToggle")));
    EXPECT_EQ(names(QStringLiteral("readinessBottomEndpointRow")),
              (std::vector<QString>{QStringLiteral("List orders"), QStringLiteral("Health")}));
    auto* histogram = find<ReadinessScoreHistogram>(QStringLiteral("readinessScoreHistogram"));
    ASSERT_TRUE(histogram);
    // 90 falls in the last bin and 40 in the second. With five equal bins over 0 to 100, a score
    // on an edge thus belongs to the lower bin.
    EXPECT_EQ(histogram->bins(), (std::array<int, 5>{0, 1, 0, 0, 1}));

    // The oldest has no report before it, and a maximum of 0 grades F.
    click(dialog->tile(oldest));
    EXPECT_EQ(dialog->detail()->reportId(), oldest);
    EXPECT_FALSE(find(QStringLiteral("readinessComparison")));
    EXPECT_EQ(find(QStringLiteral("readinessTileGrade"), dialog->tile(oldest))->accessibleName(), QStringLiteral("F"));
    auto* ring = find<ReadinessScoreRing>(QStringLiteral("ring-%1").arg(oldest));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->gradeText(), QStringLiteral("Grade F"));
    EXPECT_EQ(ring->targetFraction(), 0.0);
}

TEST_F(ReadinessDialogTest, AFirstReportsTrendHintShowsWholeAndThePageFillsThePanel) {
    report(48, 5);
    open();
    auto* sparkline = find<ReadinessTrendSparkline>(QStringLiteral("readinessTrendSparkline"));
    ASSERT_TRUE(sparkline);
    ASSERT_EQ(sparkline->points().size(), 1u);
    // Measures the hint in the caption style with the sparkline's own theme, so the limit follows
    // the font in use. The 16 pixels are the room taken by the dot before the text.
    const double hint = AppTextStyles::fluentCaption(sparkline->theme(), QColor())
                            .measure(QStringLiteral("Trend emerges after 2+ reports"))
                            .width();
    EXPECT_GE(sparkline->width(), 16 + hint) << "the hint beside the dot is cut";

    // The title bar at the panel's top and the page down to its bottom: no strip of the panel
    // shows above or below them.
    QWidget* panel = dialog->panel();
    QWidget* title = find(QStringLiteral("readinessTitleBar"));
    QWidget* body = find(QStringLiteral("readinessBody"));
    ASSERT_TRUE(title && body);
    EXPECT_EQ(title->mapTo(panel, QPoint(0, 0)).y(), 0);
    EXPECT_EQ(body->mapTo(panel, QPoint(0, body->height())).y(), panel->height());
}

TEST_F(ReadinessDialogTest, OnlyTheFiftyNewestAreListed) {
    // Each later report is a minute younger: i = 0 is 100 minutes old and i = 52 is 48. The fifty
    // kept are scores 52 down to 3, with 52 in front.
    for (int i = 0; i < 53; ++i) report(i, 100 - i);
    open();
    EXPECT_EQ(dialog->bloc().state().reports.size(), 50u);
    EXPECT_EQ(dialog->bloc().state().trendPoints().size(), 50u);
    EXPECT_EQ(dialog->bloc().state().reports.front().overallScore, 52);
}

TEST_F(ReadinessDialogTest, DeletingAsksFirstAndMovesTheSelectionToTheNewestLeft) {
    const auto a = report(10, 30);
    const auto b = report(20, 20);
    const auto c = report(30, 10);
    open();
    ASSERT_EQ(dialog->bloc().state().selectedId, c);
    // Returns the tile's delete button. The selected tile already shows it; for the others an
    // enter event stands in for the pointer, and the button is looked up again afterwards.
    const auto deleteOf = [&](std::int64_t id) -> QAbstractButton* {
        auto* tile = dialog->tile(id);
        EXPECT_TRUE(tile);
        if (!tile) return nullptr;
        if (auto* shown = find<QAbstractButton>(QStringLiteral("readinessTileDelete"), tile)) return shown;
        // The pointer comes over the tile.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(tile, &enter);
        return find<QAbstractButton>(QStringLiteral("readinessTileDelete"), tile);
    };
    {
        auto* tile = dialog->tile(b);
        ASSERT_TRUE(tile);
        EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("readinessTileDelete"), tile))
            << "the delete button shows only on the chosen or pointed-at tile";
    }

    answer = [](QDialog& d) { dynamic_cast<ContentDialog&>(d).closeWith(false); };
    deleteOf(c)->click();
    settle();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], QStringLiteral("Delete readiness report"));
    EXPECT_EQ(listed().size(), 3u) << "Cancel deletes nothing";

    answer = [](QDialog& d) { dynamic_cast<ContentDialog&>(d).closeWith(true); };
    // Selects the report before deleting it, so the deletion removes the current choice and a new
    // one has to be made.
    click(dialog->tile(a));
    deleteOf(a)->click();
    settle();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{c, b}));
    EXPECT_EQ(dialog->bloc().state().selectedId, c) << "the newest left is chosen";
    EXPECT_FALSE(repository->getById(a));

    // Here b is selected and c, the newest, is deleted. If the selection were simply reset after
    // each deletion, this case and the previous one could not be told apart, so the choice is
    // checked before and after.
    click(dialog->tile(b));
    ASSERT_TRUE(dialog->bloc().state().selectedId == b);
    deleteOf(c)->click();
    settle();
    EXPECT_EQ(dialog->bloc().state().selectedId, b) << "deleting another report keeps the choice";
    deleteOf(b)->click();
    settle();
    EXPECT_TRUE(find(QStringLiteral("readinessEmpty")));
}

TEST_F(ReadinessDialogTest, AFailedLoadSaysWhyAndRetryTriesAgain) {
    report(80, 5);
    workspaceOpen = false;
    open();
    ASSERT_TRUE(find(QStringLiteral("readinessError")));
    EXPECT_EQ(find(QStringLiteral("readinessErrorText"))->accessibleName(),
              QStringLiteral("No workspace is currently loaded. Reopen a workspace in Tolvo and retry."));
    // The provider works again from here on, but the error stays until Retry starts another load
    // through the same repository.
    workspaceOpen = true;
    find<QAbstractButton>(QStringLiteral("readinessRetry"))->click();
    settle();
    EXPECT_FALSE(find(QStringLiteral("readinessError")));
    EXPECT_EQ(listed().size(), 1u);
}

TEST_F(ReadinessDialogTest, DamagedTextsLeaveOutOnlyTheirSections) {
    // Three kinds of damage: valid JSON with a number where the name should be text, JSON cut off
    // after its first brace, and text that is no JSON at all. The score header and the summary
    // come from plain columns and must survive.
    report(55, 5, R"([{"name":5}])", "{", std::string("not json"));
    open();
    ASSERT_TRUE(dialog->detail());
    EXPECT_EQ(find(QStringLiteral("readinessSummaryText"))->accessibleName(), QStringLiteral("Score 55"));
    EXPECT_TRUE(find(QStringLiteral("readinessScoreHeader")));
    for (const char* gone :
         {"readinessCategoryCard", "readinessEndpointScores", "readinessComparison", "readinessSeverityPill"})
        EXPECT_FALSE(find(QString::fromUtf8(gone))) << gone;
}

TEST_F(ReadinessDialogTest, SuggestionsAndEndpointsCopyWhatTheyOffer) {
    report(72, 1, kCategories, kEndpoints);
    open();
    // Four findings but two actions: a finding without a suggestion offers none. The wording picks
    // the label, update_request giving the first and "type: secret" the second.
    EXPECT_EQ(names(QStringLiteral("readinessSuggestionAction")),
              (std::vector<QString>{QStringLiteral("Update request"), QStringLiteral("Open environment editor")}));

    // A known text on the clipboard makes a missing copy visible, as the later check can tell
    // "nothing written" from "something written".
    QApplication::clipboard()->setText(QStringLiteral("before"));
    answer = [](QDialog& d) { dynamic_cast<ContentDialog&>(d).closeWith(false); };
    find<QAbstractButton>(QStringLiteral("readinessSuggestionAction"))->click();
    settle();
    ASSERT_EQ(dialogs.back(), QStringLiteral("Update request"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "Close copies nothing";

    answer = [](QDialog& d) { dynamic_cast<ContentDialog&>(d).closeWith(true); };
    find<QAbstractButton>(QStringLiteral("readinessSuggestionAction"))->click();
    settle();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Run update_request id=12 with a clear name"));

    click(find(QStringLiteral("readinessDistributionToggle")));
    std::vector<QString> shownIds;
    answer = [&](QDialog& d) {
        for (auto* id : d.findChildren<TextLabel*>(QStringLiteral("readinessDetailsRequestId")))
            shownIds.push_back(id->text());
        dynamic_cast<ContentDialog&>(d).closeWith(true);
    };
    std::vector<QWidget*> rows;
    // The pointers are collected once and used for both clicks, so opening the details must not
    // rebuild the rows.
    for (auto* row : dialog->findChildren<QWidget*>(QStringLiteral("readinessBottomEndpointRow"))) rows.push_back(row);
    ASSERT_EQ(rows.size(), 2u);
    // Health goes first because the clipboard still holds the suggestion: finding it empty
    // afterwards shows that the copy really took place.
    click(rows[1]);
    EXPECT_EQ(dialogs.back(), QStringLiteral("POST Health"));
    EXPECT_EQ(shownIds, std::vector<QString>{QStringLiteral("(unknown)")});
    EXPECT_EQ(QApplication::clipboard()->text(), QString()) << "an unknown id copies an empty text";
    click(rows[0]);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("12"));
}

}  // namespace
}  // namespace tolvo
