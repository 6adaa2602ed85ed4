/*
 * Exercises the tab strip, its context menu, its closing questions and the welcome screen through
 * clicks, mouse events and static shortcuts, then checks both the widgets and the stored data
 * behind them. Input changes the bloc or opens a dialog, the strip follows the bloc later, and so
 * pump() stands between an action and its checks. Dialog answers are queued before the click that
 * opens the dialog, because the driver takes them while the dialog is up. Width timing runs on the
 * fake clock, which moves only when a test advances it.
 */
#include "presentation/common/tab_view_widget/tab_view_widget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>

#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/unsaved_changes_dialog/unsaved_changes_dialog.h"
#include "tests/presentation_common_tab_view_widget/tab_view_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The active tab gets a " *" suffix, so one ElementsAre checks names, order and selection
// together.
std::vector<std::string> headerNames(const TabViewWidget& view) {
    std::vector<std::string> out;
    for (auto* h : view.headers()) out.push_back(h->tab().tabName + (h->tab().isActive ? " *" : ""));
    return out;
}

// A dialog without the label yields an empty string, so the comparison fails instead of crashing
// on a null pointer.
QString messageOf(QDialog& dialog) {
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("dialogMessage"));
    return label ? label->text() : QString();
}

TEST_F(TabViewTest, WithoutTabsTheWelcomeScreenShowsAndItsNewRequestOpensAnUnsavedTab) {
    makeView();
    auto* welcome = dynamic_cast<WelcomeScreenWidget*>(view->welcomePage());
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(view->strip()->isVisible());
    EXPECT_EQ(welcome->newRequestButton()->accessibleName(), QStringLiteral("New Request"));

    welcome->newRequestButton()->click();
    pump();
    EXPECT_FALSE(welcome->isVisible());
    ASSERT_EQ(view->headers().size(), 1u);
    auto* tab = view->headers().front();
    EXPECT_EQ(tab->accessibleName(), QStringLiteral("Tab Untitled Request"));
    EXPECT_EQ(tab->tab().tabType, TabType::orphanedRequest);
    // The new request already has a node in the collections while it is still unsaved; the tab's
    // sourceId points at that node.
    EXPECT_TRUE(collections->nodeExists(tab->tab().sourceId));
    // No screen is registered for unsaved requests here: a placeholder names the tab.
    ASSERT_NE(view->shownContent(), nullptr);
    EXPECT_EQ(view->shownContent()->objectName(), QStringLiteral("tabPlaceholder"));
    EXPECT_EQ(view->shownContent()->accessibleName(), QStringLiteral("Untitled Request"));
    EXPECT_EQ(TabViewWidget::lastActiveSourceId(), tab->tab().sourceId);
}

TEST_F(TabViewTest, ClickingAHeaderSelectsItsTabAndEachContentIsBuiltOnce) {
    openRequests({"A", "B", "C"});
    makeView();
    // The request opened last is the active one, so C's content is the one shown first.
    EXPECT_THAT(headerNames(*view), ElementsAre("A", "B", "C *"));
    EXPECT_EQ(view->shownContent()->accessibleName(), QStringLiteral("C"));
    click(header("A"));
    pump();
    EXPECT_THAT(headerNames(*view), ElementsAre("A *", "B", "C"));
    EXPECT_EQ(view->shownContent()->accessibleName(), QStringLiteral("A"));
    click(header("C"));
    pump();
    EXPECT_EQ(view->shownContent()->accessibleName(), QStringLiteral("C"));
    EXPECT_EQ(builds[idOf("C")], 1);  // kept while hidden
    // A was built when its header was clicked, and going back to C did not build C again. A second
    // build would discard the state of a hidden screen.
    EXPECT_EQ(builds[idOf("A")], 1);
    EXPECT_EQ(TabViewWidget::lastActiveSourceId(), 102);
    // Opening a saved request reveals it in the tree.
    ASSERT_FALSE(revealed.empty());
    EXPECT_EQ(revealed.back(), std::make_pair(std::int64_t{102}, TabType::apiRequest));
    // Three tabs fit into the 800 pixel view without shrinking, so they get the full width.
    EXPECT_EQ(view->tabWidth(), TabViewWidget::kMaxTabWidth);
}

TEST_F(TabViewTest, ASavedTabClosesAtOnceAndAnUnsavedOneAsksFirst) {
    openRequests({"A"});
    openUnsaved();
    makeView();
    header("A")->closeButton()->click();
    pump();
    // A was in the background, so closing it leaves the active tab as it was.
    EXPECT_THAT(headerNames(*view), ElementsAre("Untitled Request *"));
    EXPECT_TRUE(shownDialogs.empty());

    // Read now, because the header that holds the id is gone once the tab has closed.
    const auto source = header("Untitled Request")->tab().sourceId;
    answerWith(pressing(QStringLiteral("cancelButton")));
    header("Untitled Request")->closeButton()->click();
    pump();
    EXPECT_THAT(shownDialogs, ElementsAre(QStringLiteral("unsavedChangesDialog")));
    EXPECT_EQ(view->headers().size(), 1u);

    answerWith([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Unsaved Changes"));
        EXPECT_EQ(messageOf(dialog), QStringLiteral("Your changes haven't been saved. What would you like to do now?"));
        pressing(QStringLiteral("dontSaveButton"))(dialog);
    });
    header("Untitled Request")->closeButton()->click();
    pump();
    EXPECT_TRUE(view->headers().empty());
    EXPECT_TRUE(view->welcomePage()->isVisible());
    // "Don't save" also deletes the request's node. The tab still counts among the closed ones
    // below.
    EXPECT_FALSE(collections->nodeExists(source));
    EXPECT_EQ(bloc->closedTabs().size(), 2u);  // both can be reopened
}

TEST_F(TabViewTest, AViewerIsOfferedOnlyToDiscard) {
    // The user is only a viewer in workspace 2. The fixture has loaded workspace 1 before, so the
    // other workspace must be loaded before the tab is added to it.
    load(2);
    send(AddTabEvent{.workspaceId = 2,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 1,
                     .isNewRequest = true});
    makeView();
    answerWith([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Discard Changes?"));
        // Someone who cannot save must not be offered it: the button is missing altogether, not
        // just disabled.
        EXPECT_EQ(dialog.findChild<QAbstractButton*>(QStringLiteral("saveAndCloseButton")), nullptr);
        pressing(QStringLiteral("keepEditingButton"))(dialog);
    });
    view->headers().front()->closeButton()->click();
    pump();
    EXPECT_THAT(shownDialogs, ElementsAre(QStringLiteral("discardChangesDialog")));
    EXPECT_EQ(view->headers().size(), 1u);
}

TEST_F(TabViewTest, SaveAndCloseProposesANameAndPlacesTheRequestWhereThePickerSays) {
    // The collection the picker answers with further down; its id 10 becomes the saved request's
    // parent.
    node(10, "collection", std::nullopt, std::nullopt, 1, "Shop");
    openUnsaved();
    makeView();
    // The node id serves to find the request in the database after its tab has closed.
    const auto source = view->headers().front()->tab().sourceId;

    // Cancelling the picker keeps the tab.
    answerWith(pressing(QStringLiteral("saveAndCloseButton")));
    view->headers().front()->closeButton()->click();
    pump();
    // The tab is called "Untitled Request", yet the picker is offered "POST Request": the proposal
    // follows the request's method, not the tab's name. pickAnswer is still empty here, which
    // plays the cancelled picker.
    ASSERT_THAT(pickedNames, ElementsAre(QStringLiteral("POST Request")));
    EXPECT_EQ(pickedWorkspaces.front(), 1);
    EXPECT_EQ(view->headers().size(), 1u);
    // The cancelled attempt must also give up its closing mark, since the same tab is closed again
    // below.
    EXPECT_FALSE(view->isClosing(view->headers().front()->tab().id));

    pickAnswer = 10;
    answerWith(pressing(QStringLiteral("saveAndCloseButton")));
    view->headers().front()->closeButton()->click();
    pump();
    EXPECT_TRUE(view->headers().empty());
    // Looked up by the id of the unsaved request: saving renames that node and puts it under the
    // collection, and does not replace it with a new node.
    const auto saved = db->nodes().selectFirst({.where = "id = ?", .params = {source}});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->parentId, 10);
    EXPECT_EQ(saved->name, "POST Request");
}

TEST_F(TabViewTest, AskingToCloseTwiceWhileTheQuestionIsOpenAsksOnce) {
    openUnsaved();
    makeView();
    // This answer runs while the question is open, so the shortcut inside it is a second request
    // to close the same tab. Processing events gives a second dialog the chance to appear. Only
    // one answer is queued, so such a dialog would be recorded in shownDialogs and raise the count
    // to 2.
    answerWith([this](QDialog& dialog) {
        TabViewWidget::closeActiveTabStatic();  // the shortcut again, while the question is open
        QApplication::processEvents();
        pressing(QStringLiteral("cancelButton"))(dialog);
    });
    TabViewWidget::closeActiveTabStatic();
    pump();
    // One more pass, so that a question put off by the first pass would still be counted.
    pump();
    EXPECT_EQ(shownDialogs.size(), 1u);
    EXPECT_EQ(view->headers().size(), 1u);

    // The forced close skips the question even for an unsaved tab: the tab goes and the dialog
    // count stays at 1.
    TabViewWidget::forceCloseActiveTabStatic();
    pump();
    EXPECT_TRUE(view->headers().empty());
    EXPECT_EQ(shownDialogs.size(), 1u);
}

TEST_F(TabViewTest, TheTabMenuOffersCloseOthersOnlyWithSeveralTabs) {
    openRequests({"A"});
    makeView();
    rightClick(header("A"));
    ASSERT_NE(view->contextMenu(), nullptr);
    // With a single tab there are no others to close, so the item is shown but disabled.
    EXPECT_FALSE(view->contextMenu()->item(QStringLiteral("tabMenuCloseOthers"))->isEnabled());
    EXPECT_TRUE(view->contextMenu()->item(QStringLiteral("tabMenuClose"))->isEnabled());
    EXPECT_EQ(view->contextMenu()->item(QStringLiteral("tabMenuCloseAll"))->accessibleName(),
              QStringLiteral("Close All"));
    // The first menu is put away before more tabs are opened; the next right click brings up a
    // menu that knows of three tabs.
    view->contextMenu()->dismiss();
    pump();

    openRequests({"B", "C"}, 200);
    pump();
    rightClick(header("B"));
    auto* closeOthers = view->contextMenu()->item(QStringLiteral("tabMenuCloseOthers"));
    ASSERT_TRUE(closeOthers->isEnabled());
    click(closeOthers);
    pump();
    // B ends up active although it was only right-clicked: the tabs closed around it include the
    // one opened last.
    EXPECT_THAT(headerNames(*view), ElementsAre("B *"));
    // Choosing an item also removes the menu, and contextMenu() goes back to null.
    EXPECT_EQ(view->contextMenu(), nullptr);

    rightClick(header("B"));
    click(view->contextMenu()->item(QStringLiteral("tabMenuClose")));
    pump();
    EXPECT_TRUE(view->headers().empty());
}

TEST_F(TabViewTest, TheTabMenuStaysInsideTheWindow) {
    // `at` is where the menu is asked for, and `placed` is where its top left corner must end up.
    struct Case {
        QPoint at;
        QPoint placed;
    };
    // A 160 by 123 menu keeps 8 pixels from the window's edges, so its corner reaches at most x =
    // 800 - 160 - 8 = 632 and y = 600 - 123 - 8 = 469, and at least 8 on both axes. Thus (790,
    // 100) moves left to (632, 100), (100, 590) moves up to (100, 469), and (2, 3) is pushed in to
    // (8, 8).
    const QSize window(800, 600);
    for (const auto& c : std::vector<Case>{{{100, 100}, {100, 100}},
                                           {{790, 100}, {632, 100}},
                                           {{100, 590}, {100, 469}},
                                           {{799, 599}, {632, 469}},
                                           {{2, 3}, {8, 8}}}) {
        EXPECT_EQ(TabContextMenu::placement(c.at, QSize(160, 123), window), c.placed) << c.at.x() << "," << c.at.y();
    }
    openRequests({"A"});
    makeView();
    // The same rule on a real menu, whose size comes from its contents; hence bounds are checked
    // here instead of exact positions.
    view->showTabContextMenu(QPoint(795, 595), idOf("A"));
    const QRect panel = view->contextMenu()->panel()->geometry();
    EXPECT_GE(panel.left(), 8);
    // QRect::right() is left + width - 1, so a panel that keeps the 8 pixel margin ends at 791 and
    // meets the bound.
    EXPECT_LE(panel.right(), 800 - 8);
    EXPECT_LE(panel.bottom(), 600 - 8);
    // A press outside closes it.
    click(view->contextMenu(), QPoint(20, 300));
    pump();
    EXPECT_EQ(view->contextMenu(), nullptr);
}

// The two unsaved requests are counted; the history entry's tab, untouched, is not unsaved work.
TEST_F(TabViewTest, CloseAllAsksWhenUnsavedRequestsWouldBeLost) {
    // The history entry the "GET users" tab refers to; its row must survive both rounds.
    historyRow(40, "GET users");
    openRequests({"A"});
    openUnsaved("U1");
    openUnsaved("U2");
    send(AddTabEvent{.workspaceId = 1, .tabName = "GET users", .tabType = TabType::historyItem, .sourceId = 40});
    makeView();
    // Collected while the headers exist, since the ids are needed after the tabs have closed.
    std::vector<std::int64_t> unsavedNodes;
    for (auto* h : view->headers())
        if (h->tab().tabType == TabType::orphanedRequest) unsavedNodes.push_back(h->tab().sourceId);

    answerWith([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Close Tabs with Unsaved Requests?"));
        EXPECT_EQ(
            messageOf(dialog),
            QStringLiteral("Some tabs contain 2 unsaved requests. Closing them will delete these requests. Continue?"));
        // The wide question is as wide as it says: its title stands on one line.
        const auto* title = dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"));
        ASSERT_NE(title, nullptr);
        // A label narrower than its text would have to wrap or cut it, so its width is compared
        // with the advance of the whole title.
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
        pressing(QStringLiteral("cancelButton"))(dialog);
    });
    rightClick(header("A"));
    click(view->contextMenu()->item(QStringLiteral("tabMenuCloseAll")));
    pump();
    // Cancelling keeps the saved and the history tab too: the closing is all or nothing, not just
    // held back for the unsaved ones.
    EXPECT_EQ(view->headers().size(), 4u);
    for (auto id : unsavedNodes) EXPECT_TRUE(collections->nodeExists(id));

    answerWith(pressing(QStringLiteral("closeAllButton")));
    rightClick(header("A"));
    click(view->contextMenu()->item(QStringLiteral("tabMenuCloseAll")));
    pump();
    EXPECT_TRUE(view->headers().empty());
    for (auto id : unsavedNodes) EXPECT_FALSE(collections->nodeExists(id));
    EXPECT_EQ(db->responseHistory().count({}), 1);  // history entries stay
    // One question for each of the two attempts, not one for each unsaved request.
    EXPECT_EQ(shownDialogs.size(), 2u);
}

TEST_F(TabViewTest, CloseAllOfSavedTabsAsksNothing) {
    openRequests({"A", "B"});
    makeView();
    // Calls the handler directly, without the menu. With no unsaved request open it closes the
    // tabs without a dialog.
    view->handleCloseAll();
    pump();
    EXPECT_TRUE(view->headers().empty());
    EXPECT_TRUE(shownDialogs.empty());
}

TEST_F(TabViewTest, TheCloseAllQuestionNamesOneRequestInTheSingular) {
    EXPECT_EQ(UnsavedChangesDialog::closeAllMessage(1),
              QStringLiteral("Some tabs contain 1 unsaved request. Closing them will delete these request. Continue?"));
    // reject() is what Escape does in a QDialog. For the close-all question that counts as "no",
    // so the tabs would stay.
    answerWith([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(UnsavedChangesDialog::showCloseAllConfirmation(host.get(), 1));
    // Each dialog uses up one answer, so the second needs its own. Its result has to tell "no
    // choice made" from its buttons, hence an empty optional instead of false.
    answerWith([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(UnsavedChangesDialog::show(host.get()), std::nullopt);  // closed another way: no answer
}

TEST_F(TabViewTest, DraggingTheFirstOfFourTabsToTheEndMovesItThere) {
    openRequests({"A", "B", "C", "D"});
    makeView();
    TabHeader* a = header("A");
    const int width = a->width();
    // Positions are given in the parent's coordinates. The header moves while it is dragged, so
    // a->x() is read again for each event; a fixed local position would travel along with the
    // header and distort the drag.
    auto mouse = [a](QEvent::Type type, int parentX, Qt::MouseButtons buttons) {
        const QPointF local(parentX - a->x(), a->height() / 2.0);
        QMouseEvent e(type, local, a->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(a, &e);
    };
    // The drag starts at the middle of A and ends 3.5 widths further on, at the right end of the
    // fourth tab.
    const int start = a->x() + width / 2;
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Moves in steps of a quarter width, as a real drag passes over the tabs between. With a width
    // of 200 and A at 0, x runs from 100 to 800 in steps of 50, which makes 15 moves.
    for (int x = start; x <= start + 3 * width + width / 2; x += width / 4) mouse(QEvent::MouseMove, x, Qt::LeftButton);
    EXPECT_TRUE(a->isDragging());
    // On release the button is no longer among the held ones, hence NoButton.
    mouse(QEvent::MouseButtonRelease, start + 3 * width + width / 2, Qt::NoButton);
    pump();
    // Moving A does not select it: D stays active and shifts one place to the left.
    EXPECT_THAT(headerNames(*view), ElementsAre("B", "C", "D *", "A"));
    // The new order reaches storage later than the strip, so the test waits for B to come first
    // before it compares the whole list.
    waitUntil([&] { return storedStrip().front() == "B"; });
    EXPECT_THAT(storedStrip(), ElementsAre("B", "C", "D *", "A"));
}

TEST_F(TabViewTest, PlusOpensANewRequestAndManyTabsScroll) {
    makeView();
    // Narrow enough that six tabs do not fit even at their smallest width, so the strip has to
    // scroll.
    view->resize(500, 400);
    for (int i = 0; i < 6; ++i) {
        click(view->addButton());
        pump();
    }
    ASSERT_EQ(view->headers().size(), 6u);
    EXPECT_EQ(view->tabWidth(), TabViewWidget::kMinTabWidth);
    EXPECT_TRUE(view->scrollBackButton()->isVisible());
    // Either direction will do: the point is that the strip overflows, not where the scroll stands
    // right now.
    EXPECT_TRUE(view->canScrollForward() || view->canScrollBackward());
    // The active (last) tab is scrolled into view.
    pump();
    // The furthest the strip can scroll: the width of six tabs minus the width of the area the
    // headers sit in. There the last tab ends flush with the right edge.
    EXPECT_EQ(view->scrollTarget(), 6 * TabViewWidget::kMinTabWidth - view->headers().front()->parentWidget()->width());
    for (auto* h : view->headers()) EXPECT_EQ(h->tab().tabType, TabType::orphanedRequest);
}

TEST_F(TabViewTest, AfterACloseTheTabsKeepTheirWidthForASecond) {
    openRequests({"A", "B", "C", "D", "E"});
    makeView();
    view->resize(700, 400);
    pump();
    const int before = view->tabWidth();
    // Guards the checks below: tabs already at full width could not grow, and the delay would not
    // be seen.
    ASSERT_LT(before, TabViewWidget::kMaxTabWidth);
    header("E")->closeButton()->click();
    pump();
    EXPECT_EQ(view->tabWidth(), before);
    // One millisecond short of the second, the width must still hold; the next millisecond lets
    // the tabs grow. This pins the delay to exactly 1000 ms.
    clock.advance(999ms);
    EXPECT_EQ(view->tabWidth(), before);
    clock.advance(1ms);
    EXPECT_GT(view->tabWidth(), before);
}

TEST_F(TabViewTest, OnlyTheFifteenMostRecentRequestTabsKeepTheirContent) {
    std::vector<std::string> names;
    // Two more than the fifteen that are kept, so exactly two must lose their content.
    for (int i = 0; i < 17; ++i) names.push_back("R" + std::to_string(i));
    openRequests(names);
    makeView();
    for (const auto& name : names) {
        // Visiting R0 to R16 in turn makes the visiting order the order of use: R2 to R16 are the
        // last fifteen, and R0 and R1 are dropped.
        send(SetActiveTabEvent{idOf(name)});
        pump();
    }
    EXPECT_EQ(view->contentOf(idOf("R0")), nullptr);
    EXPECT_EQ(view->contentOf(idOf("R1")), nullptr);
    EXPECT_NE(view->contentOf(idOf("R2")), nullptr);
    // Taken as a baseline, since R0 was already built when it was visited. Going back to it must
    // add exactly one build.
    const int r0Builds = builds[idOf("R0")];
    click(header("R0"));
    pump();
    EXPECT_NE(view->contentOf(idOf("R0")), nullptr);
    EXPECT_EQ(builds[idOf("R0")], r0Builds + 1);
}

TEST_F(TabViewTest, TheWelcomeScreenLetsOnlyCreatorsCreateCollections) {
    std::vector<std::int64_t> created;
    auto build = [&](QWidget* parent) {
        return new WelcomeScreenWidget({.tabs = bloc.get(),
                                        .currentWorkspace = workspace.get(),
                                        .clock = &clock,
                                        .createCollection =
                                            [&](std::int64_t ws, std::function<void(std::int64_t)> done) {
                                                // Stands in for the dialog that creates a
                                                // collection. The node is added before done(77)
                                                // runs, so it exists by the time the screen opens a
                                                // tab for it.
                                                created.push_back(ws);
                                                node(77, "collection", std::nullopt, std::nullopt, ws,
                                                     "New Collection");
                                                done(77);
                                            }},
                                       parent);
    };
    std::unique_ptr<WelcomeScreenWidget> welcome(build(host.get()));
    welcome->show();
    ASSERT_TRUE(welcome->createCollectionButton()->isEnabled());
    welcome->createCollectionButton()->click();
    pump();
    EXPECT_THAT(created, ElementsAre(1));
    // No TabViewWidget exists in this test; the strip is read from the tabs world, where the
    // screen's own event has put the new tab.
    EXPECT_THAT(strip(), ElementsAre("New Collection *"));
    EXPECT_EQ(tabs().front().tabType, TabType::collection);
    EXPECT_EQ(tabs().front().sourceId, 77);

    load(2);  // a viewer
    pump();
    EXPECT_FALSE(welcome->createCollectionButton()->isEnabled());
    EXPECT_EQ(welcome->createCollectionButton()->toolTip(), QStringLiteral("Viewers cannot create collections"));
    // Only creating collections depends on the role here; a viewer can still start a request.
    EXPECT_TRUE(welcome->newRequestButton()->isEnabled());
    // Without an import dialog wired in, the import rows stay disabled.
    EXPECT_FALSE(welcome->findChild<QWidget*>(QStringLiteral("importCurlRow"))->isEnabled());
}

// A history source under the test's control: it records what the screen loads and opens, and tells
// it of changes only when the test calls notify.
struct ScriptedHistory : RecentHistorySource {
    std::vector<HistoryItemModel> items;
    std::vector<std::int64_t> loads;
    std::vector<std::int64_t> opened;
    std::function<void()> notify;
    void load(std::int64_t workspaceId) override { loads.push_back(workspaceId); }
    std::vector<HistoryItemModel> newest(std::size_t limit) const override {
        // The limit is cut to the number of items, so a short or empty list does not read past its
        // end.
        return {items.begin(), items.begin() + static_cast<long>(std::min(limit, items.size()))};
    }
    Subscription listen(std::function<void()> onChange) override {
        notify = std::move(onChange);
        // Ending the subscription clears the callback, and does so through `this`. The source must
        // therefore outlive the screen, which is why the test declares it first.
        return Subscription([this] { notify = nullptr; });
    }
    void open(std::int64_t, const HistoryItemModel& item) override { opened.push_back(item.id); }
};

TEST_F(TabViewTest, TheWelcomeScreenListsTheFiveNewestHistoryEntries) {
    ScriptedHistory history;
    WelcomeScreenWidget welcome(
        {.tabs = bloc.get(), .currentWorkspace = workspace.get(), .clock = &clock, .history = &history}, host.get());
    welcome.show();
    pump();
    EXPECT_THAT(history.loads, ElementsAre(1));
    ASSERT_NE(welcome.findChild<TextLabel*>(QStringLiteral("recentEmptyText")), nullptr);
    EXPECT_EQ(welcome.findChild<TextLabel*>(QStringLiteral("recentEmptyText"))->text(),
              QStringLiteral("No recent items"));

    // Twelve entries, more than are shown, with ids 100 to 111, so that an id tells which row was
    // opened.
    for (int i = 0; i < 12; ++i)
        history.items.push_back(HistoryItemModel{.id = 100 + i, .name = "Call " + std::to_string(i), .method = "GET"});
    history.notify();
    pump();
    auto rows = welcome.findChildren<QWidget*>(QStringLiteral("recentItemRow"));
    // findChildren also returns hidden children, so only the rows really on screen are counted.
    rows.removeIf([](QWidget* w) { return !w->isVisible(); });
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.front()->accessibleName(), QStringLiteral("Call 0"));
    click(rows[1]);
    // The second row is "Call 1", whose id is 100 + 1.
    EXPECT_THAT(history.opened, ElementsAre(101));
}

}  // namespace
}  // namespace tolvo::testing
