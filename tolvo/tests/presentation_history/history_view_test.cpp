/*
 * Drives the history panel with real mouse and key events and checks both what it shows and what
 * ends up in the database and the tab strip. A test stores entries, selects the workspace and then
 * mounts the view, in that order, because the panel asks for its list according to the current
 * workspace. Work runs through the event loop, so idle() stands between an action and its checks.
 * Dialogs are answered by a driver installed beforehand.
 */
#include "presentation/history/history_view.h"

#include "presentation/history/clear_history_button.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "core/event_loop.h"
#include "model/date_time.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "testing/bloc_probe.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo {
namespace {

// The history panel over the real history holder, tabs holder and workspace database.
struct HistoryViewTest : ::testing::Test, testing::TabsWorld {
    ResponseCleanupService cleanup{clock, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(fixedWorkspaceDatabase(db), &responseFiles, &clock);
    // The bloc takes pointers to members and base fields set up before it, so the declaration
    // order is part of the setup.
    HistoryBloc historyBloc{
        {.history = history, .tabs = bloc.get(), .events = &historyBus, .cleanup = &cleanup, .clock = &clock}};
    std::unique_ptr<HistoryView> view;
    // The names the view suggested to pickCollection, in the order of the calls.
    std::vector<std::string> proposals;

    // Fixed at 15:00 on 12 June 2025, so that this date gets the heading "Today" whenever the test
    // runs.
    HistoryViewTest() { clock.setNow(localTime(2025, 6, 12, 15, 0)); }
    ~HistoryViewTest() override {
        // The drivers capture local variables of a test body, which are gone by now. The view is
        // destroyed next, while the bloc it points to still exists, and the bloc is closed last.
        ModalDialogs::setDriver({});
        view.reset();
        historyBloc.close();
    }

    // Writes the row directly, without telling the bloc. The response file path is only recorded;
    // no file is created here.
    void entry(std::int64_t id, const std::string& name, const std::string& method, TimePoint when) {
        db::ResponseHistoryCompanion h;
        h.id = id;
        h.requestName = name;
        h.requestMethod = method;
        h.requestUrl = std::string("https://api.test/") + std::to_string(id);
        h.requestData =
            std::string(R"({"url":"https://api.test/)" + std::to_string(id) + R"(","method":")" + method + R"("})");
        h.workspaceId = std::optional<std::int64_t>(1);
        h.responseFilePath = std::string("/tmp/history-view-" + std::to_string(id) + ".json");
        h.timestamp = db::DateTime::fromTimePoint(when);
        db->responseHistory().insert(h);
    }
    // Newest first this gives 2, 1, 3: two entries today at 14:00 and 9:00, one yesterday. The
    // keyboard test counts its steps on this order.
    void seed() {
        entry(1, "List users", "GET", localTime(2025, 6, 12, 9, 0));
        entry(2, "Create user", "POST", localTime(2025, 6, 12, 14, 0));
        entry(3, "Budget", "PUT", localTime(2025, 6, 11, 8, 0));
    }
    // Returns nothing because the ASSERT macros of GoogleTest can be used only in void functions.
    void selectWorkspace() {
        workspace->add(SelectWorkspace{1});
        ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace->state()); }));
    }
    void mount() {
        view = std::make_unique<HistoryView>(
            HistoryViewDependencies{.history = &historyBloc,
                                    .tabs = bloc.get(),
                                    .workspace = workspace.get(),
                                    .pickCollection = [this](QWidget*, const std::string& proposed,
                                                             std::int64_t) -> std::optional<HistorySaveTarget> {
                                        // Replaces the dialog that picks a collection: it notes
                                        // the proposed name and answers with node 10 and a changed
                                        // name. "POST Request" comes back as "POST Request copy",
                                        // so a test can tell whether the answer was used instead
                                        // of the proposal.
                                        proposals.push_back(proposed);
                                        return HistorySaveTarget{.parentId = 10, .requestName = proposed + " copy"};
                                    },
                                    .collections = collections,
                                    .tree = nullptr});
        view->resize(320, 480);
        view->show();
        ASSERT_TRUE(idle());
    }
    // The drained events may hand the bloc new work, so it is asked once more after the wait. A
    // timeout gives false, which the callers assert on.
    bool idle() {
        const bool done = waitUntil([&] { return historyBloc.idle() && bloc->idle() && !queue.isProcessing(); });
        drainEvents();
        return done && historyBloc.idle();
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        return view->findChild<W*>(name);
    }
    // Visibility is judged relative to the view. A widget that does not exist counts as not shown.
    bool shows(const QString& name) const {
        auto* w = find(name);
        return w && w->isVisibleTo(view.get());
    }
    void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, button, {}, w->rect().center());
    }
    // Keys go to the view itself and not to whichever child has the focus, so the view's own key
    // handling is tested.
    void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(view.get(), static_cast<Qt::Key>(k), mods); }
    // Null both when the name is unknown and when the widget is of another class.
    ButtonWidget* button(const QString& name) const { return dynamic_cast<ButtonWidget*>(find(name)); }
};

// selectWorkspace() is left out on purpose: rows are in the database, yet the bloc must stay in
// its initial state.
TEST_F(HistoryViewTest, WithoutAWorkspaceNothingIsAskedAndTheWelcomeShows) {
    seed();
    mount();
    EXPECT_TRUE(std::holds_alternative<HistoryInitial>(historyBloc.state()));
    EXPECT_TRUE(shows(QStringLiteral("historyWelcome")));
    EXPECT_EQ(find<TextLabel>(QStringLiteral("historyWelcomeTitle"))->text(), QStringLiteral("Every Call, Captured."));
}

TEST_F(HistoryViewTest, DaysFoldAwayTheirRowsAndTheEmptySearchAndErrorStatesOfferTheirWayBack) {
    seed();
    selectWorkspace();
    mount();
    ASSERT_TRUE(std::holds_alternative<HistoryLoaded>(historyBloc.state()));
    ASSERT_NE(view->rowOf(1), nullptr);
    EXPECT_EQ(view->rowOf(2)->findChild<MethodLabel*>()->text(), QStringLiteral("POST"));
    auto* today = view->headerOf("2025-06-12");
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->accessibleName(), QStringLiteral("Today"));

    click(today);
    EXPECT_TRUE(view->isCollapsed("2025-06-12"));
    // Folding removes the rows from the lookup. The header is then fetched again by its date, and
    // still counts the two folded entries.
    EXPECT_EQ(view->rowOf(1), nullptr);
    EXPECT_EQ(view->headerOf("2025-06-12")->findChild<QWidget*>(QStringLiteral("historyGroupCount"))->accessibleName(),
              QStringLiteral("2"));
    view->setFocus();
    key(Qt::Key_Down);  // the folded day's entries are skipped
    EXPECT_EQ(view->keyboardCursor(), 3);

    // A text that matches no entry brings up the empty state. Its button must lead back to the
    // full list, which the return of row 1 proves.
    historyBloc.add(SearchHistoryEvent{1, "nothing like it"});
    ASSERT_TRUE(idle());
    EXPECT_FALSE(view->isCollapsed("2025-06-12"));  // a new list starts unfolded
    ASSERT_TRUE(shows(QStringLiteral("historyNoResults")));
    click(button(QStringLiteral("historyNoResultsButton")));
    ASSERT_TRUE(idle());
    ASSERT_NE(view->rowOf(1), nullptr);

    // Dropping the table makes the next load fail for real. It has to come last, since no history
    // can be read in this test afterwards.
    db->database().execute("DROP TABLE response_history");
    historyBloc.add(GetHistoryEvent{1});
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shows(QStringLiteral("historyError")));
    // Compares just the fixed beginning, as the rest is the text of the failure itself.
    EXPECT_TRUE(find<QWidget>(QStringLiteral("historyErrorText"))
                    ->accessibleName()
                    .startsWith(QStringLiteral("Failed to load history: ")));
    EXPECT_NE(button(QStringLiteral("historyErrorButton")), nullptr);
}

TEST_F(HistoryViewTest, KeysMoveFromTheActiveEntryOpenItAndDeleteAfterConfirmationWhichClosesItsTab) {
    seed();
    selectWorkspace();
    mount();
    click(view->rowOf(2));  // "Create user": first of today
    ASSERT_TRUE(idle());
    // strip() lists the tab names and marks the active one with a star.
    ASSERT_EQ(strip(), (std::vector<std::string>{"Create user *"}));
    EXPECT_TRUE(view->isSelected(2));

    view->clearFocus();  // no cursor: navigation starts at the active history tab
    view->setFocus();
    key(Qt::Key_Down);
    // Entry 2 is active, so the first Down goes to the one after it, entry 1, and not to the top
    // of the list.
    EXPECT_EQ(view->keyboardCursor(), 1);
    key(Qt::Key_Down, Qt::ControlModifier);  // left to the application's shortcuts
    EXPECT_EQ(view->keyboardCursor(), 1);
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // on the last entry: stays
    EXPECT_EQ(view->keyboardCursor(), 3);
    // Home goes back to entry 2, the first row, where Up has nowhere to go.
    key(Qt::Key_Home);
    key(Qt::Key_Up);  // no wrap-around
    EXPECT_EQ(view->keyboardCursor(), 2);
    EXPECT_TRUE(view->isOutlined(2));

    key(Qt::Key_Down);
    // Return opens the entry under the cursor, entry 1, as a second tab and makes it active.
    key(Qt::Key_Return);
    ASSERT_TRUE(idle());
    EXPECT_EQ(strip(), (std::vector<std::string>{"Create user", "List users *"}));

    QStringList asked;
    // Called with each modal dialog while it is open. It notes the title and clicks the button
    // labelled "Delete"; a dialog without one fails the test.
    ModalDialogs::setDriver([&](QDialog& dialog) {
        asked << dialog.windowTitle();
        for (auto* b : dialog.findChildren<QAbstractButton*>())
            if (auto* kit = dynamic_cast<ButtonWidget*>(b); kit && kit->props().text == QStringLiteral("Delete")) {
                QTest::mouseClick(kit, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no Delete button";
    });
    key(Qt::Key_Delete);
    ASSERT_TRUE(idle());
    // Deletion goes on after the dialog has closed, so the row is awaited before the repository is
    // asked.
    ASSERT_TRUE(waitUntil([&] { return view->rowOf(1) == nullptr && historyBloc.idle(); }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete History Item")});
    EXPECT_FALSE(history->getHistoryItem(1));
    ASSERT_TRUE(idle());
    // The tab of the deleted entry is gone, and the remaining one is active again.
    EXPECT_EQ(strip(), (std::vector<std::string>{"Create user *"}));
}

TEST_F(HistoryViewTest, TheMenuSavesAnEntryIntoTheChosenCollectionAndStaysInsideTheWindow) {
    // The entry has no name, so the proposal must be made up from its method: "POST Request".
    entry(4, "", "POST", localTime(2025, 6, 12, 10, 0));
    node(10, "collection", std::nullopt, std::nullopt, 1, "Saved");
    selectWorkspace();
    mount();
    view->openContextMenu(4, view->rowOf(4)->mapToGlobal(QPoint(5, 5)));
    ASSERT_NE(view->contextMenu(), nullptr);
    EXPECT_TRUE(view->isSelected(4));
    QAction* save = nullptr;
    // The action is found by its label, so renaming the menu item breaks the test here.
    for (auto* action : view->contextMenu()->actions())
        if (action->text() == QStringLiteral("Save Request")) save = action;
    ASSERT_NE(save, nullptr);
    save->trigger();
    EXPECT_EQ(view->contextMenu(), nullptr);
    EXPECT_FALSE(view->menuTarget());
    EXPECT_EQ(proposals, std::vector<std::string>{"POST Request"});
    const auto children = db->nodes().select({.where = "parent_id = ?", .params = {std::int64_t{10}}});
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].name, "POST Request copy");
    // The copy must carry the request itself and not just its name.
    EXPECT_NE(children[0].requestJson.value_or("").find("https://api.test/4"), std::string::npos);

    struct Case {
        QPoint at, placed;
    };
    const QSize window(1000, 700);
    // The expected points keep 8 pixels free at the edges. At (990, 690) the menu moves to (832,
    // 612), which leaves 168 and 88 pixels to the right and below. At (900, 300) only x changes,
    // and (100, 100) stays as it is.
    for (const auto& c : std::vector<Case>{
             {{100, 100}, {100, 100}}, {{990, 690}, {832, 612}}, {{0, 0}, {8, 8}}, {{900, 300}, {832, 300}}})
        EXPECT_EQ(HistoryView::menuPosition(c.at, window), c.placed) << c.at.x() << "," << c.at.y();
}

TEST_F(HistoryViewTest, ClearAllAsksFirstAndThenDeletesEveryEntryOfTheWorkspace) {
    seed();
    selectWorkspace();
    mount();
    // A widget apart from the view, joined to it only through the bloc. As a local it is destroyed
    // before the fixture closes that bloc.
    ClearAllHistoryButton button(&historyBloc, workspace.get());
    button.show();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Clear all history"));

    // The driver captures this by reference, so assigning a new label later changes its answer
    // without installing it again.
    QString answer = QStringLiteral("Cancel");
    QStringList asked;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        asked << dialog.windowTitle();
        for (auto* b : dialog.findChildren<QAbstractButton*>())
            if (auto* kit = dynamic_cast<ButtonWidget*>(b); kit && kit->props().text == answer) {
                QTest::mouseClick(kit, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no " << answer.toStdString() << " button";
    });
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(idle());
    // After "Cancel" the entry must still be stored.
    EXPECT_TRUE(history->getHistoryItem(1));

    answer = QStringLiteral("Delete");
    QTest::mouseClick(&button, Qt::LeftButton);
    // The button is disabled once there is nothing left to clear, which marks the end of the
    // deletion.
    ASSERT_TRUE(waitUntil([&] { return historyBloc.idle() && !button.isEnabled(); }));
    // One question per click, so the confirmed run asks again after the cancelled one.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Clear All History"), QStringLiteral("Clear All History")}));
    for (std::int64_t id : {1, 2, 3}) EXPECT_FALSE(history->getHistoryItem(id)) << id;
    ASSERT_TRUE(idle());
    // The panel follows the change although the clearing was started from outside it.
    EXPECT_TRUE(shows(QStringLiteral("historyWelcome")));
}

}  // namespace
}  // namespace tolvo
