/*
 * Drives the collection tree with mouse, key and drag events and checks the rows shown, the tabs
 * opened and the nodes stored in the database. The fixture seeds nodes and builds the collection
 * state holder in SetUp; a test may add nodes or set the run and export callbacks, and then calls
 * open(), which selects a workspace and creates the view. The state holders work asynchronously,
 * so results are awaited through settled(), which also moves the test clock. Menu tests open the
 * menu with menuAt() or showContextMenu() and press its rows with choose().
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTest>

#include <algorithm>

#include "presentation/tree/collection_tree_view.h"
#include "presentation/widgets/dialogs.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"
#include "utils/collection_utils.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

// The real tree view over the tree and tabs state holders of a real workspace database
// (workspace 1 owned, 2 viewed). Collection "API" (10) holds folder "Users" (11) with requests
// "List" (12) and "Create" (13), and request "Health" (14); collection "Shop" (20) holds
// folder "Orders" (21).
struct TreeViewTest : ::testing::Test {
    // Declared first and so destroyed last: the state holder and the view below keep pointers into
    // it.
    TabsWorld world;
    BroadcastChannel<SyncCoordinatorEvent> sync;
    std::unique_ptr<CollectionBloc> collections;
    std::unique_ptr<BlocProbe<CollectionBloc>> probe;
    std::unique_ptr<CollectionTreeView> view;
    // These three callbacks are handed to the view in open(), so a test sets them before that
    // call. Left empty, they keep their entries out of the menu, which is why most menus here list
    // neither Run nor Export.
    decltype(CollectionTreeViewDependencies::runNode) runNode{};
    decltype(CollectionTreeViewDependencies::exportCollection) exportCollection{};
    decltype(CollectionTreeViewDependencies::exportCurl) exportCurl{};

    void SetUp() override {
        node(10, "collection", std::nullopt, "API", 1, true);
        node(11, "folder", 10, "Users", 1, true);
        node(12, "request", 11, "List", 1);
        node(13, "request", 11, "Create", 2);
        node(14, "request", 10, "Health", 3);
        node(20, "collection", std::nullopt, "Shop", 2, true);
        node(21, "folder", 20, "Orders", 1);
        collections =
            std::make_unique<CollectionBloc>(CollectionBlocDependencies{.repository = world.collections,
                                                                        .collectionEvents = &world.collectionBus,
                                                                        .syncEvents = &sync,
                                                                        .timers = &world.clock});
        probe = std::make_unique<BlocProbe<CollectionBloc>>(*collections);
    }
    void TearDown() override {
        // A driver may capture locals of the test that set it, so it is cleared before anything
        // else.
        ModalDialogs::setDriver({});
        // The view holds raw pointers to the state holder and the probe is built on it, so both go
        // before it does.
        view.reset();
        probe.reset();
        collections.reset();
    }

    // Writes a row straight into the database, past the state holders. Tests call it before
    // open(), whose load then picks the row up.
    void node(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent, const std::string& name,
              double order, bool expanded = false, std::int64_t workspace = 1) {
        auto row = nodeRow(id, workspace, type, parent);
        row.name = name;
        row.sortOrder = order;
        row.isExpanded = expanded;
        // Collections order by creation time.
        row.createdAt = at(1700000000 + id);
        world.db->nodes().insert(row);
    }

    // Shows the tree of one workspace and returns once its collections are loaded. A second call
    // replaces the view, as the export test does to switch from owner to viewer. A failed ASSERT
    // in here leaves only this helper, so the calling test would still go on.
    void open(std::int64_t workspace = 1) {
        world.workspace->add(SelectWorkspace{workspace});
        // The workspace must be loaded before its tabs are requested and the view is built on it.
        ASSERT_TRUE(
            world.waitUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(world.workspace->state()); }));
        world.bloc->add(GetTabsEvent{workspace});
        view = std::make_unique<CollectionTreeView>(
            CollectionTreeViewDependencies{.collections = collections.get(),
                                           .tabs = world.bloc.get(),
                                           .workspace = world.workspace.get(),
                                           .currentUserId = [] { return std::int64_t{0}; },
                                           .runNode = runNode,
                                           .exportCollection = exportCollection,
                                           .repository = world.collections,
                                           .exportCurl = exportCurl});
        view->resize(300, 500);
        view->show();
        // Waiting here lets the tests use row rectangles and names right after open().
        ASSERT_TRUE(settled([&] { return std::holds_alternative<CollectionLoaded>(collections->state()); }));
    }
    // Runs the loop until both holders rest and `done` holds.
    bool settled(const std::function<bool()>& done = [] { return true; }) {
        // Each poll moves the test clock on by 50 ms, so that timers the collection state holder
        // sets on it come due without real waiting.
        const bool ok = world.waitUntil([&] {
            world.clock.advance(std::chrono::milliseconds(50));
            return collections->idle() && world.bloc->idle() && done();
        });
        // Events posted by the last state change are delivered too, so that widgets have caught up
        // before the caller checks them.
        drainEvents();
        return ok;
    }

    // Gives the visible rows from top to bottom, indented two spaces per level: "List" at level 2
    // comes out as four spaces and its name.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& r : view->model().rows())
            out.push_back(std::string(static_cast<std::size_t>(r.level) * 2, ' ') + r.name.toStdString());
        return out;
    }
    // The row's rectangle in viewport coordinates, which is what the mouse and drop helpers send.
    QRect rectOf(std::int64_t id) const {
        return view->list()->visualRect(view->model().index(view->model().rowOf(id)));
    }
    // The middle of the name, a spot clear of the chevron. The row is dereferenced, so the node
    // must be in the model, with its ancestors expanded.
    QPoint nameOf(std::int64_t id) const {
        const auto* row = view->model().rowAt(view->model().rowOf(id));
        return treeRowGeometry(rectOf(id), *row, false).name.center();
    }
    // Opens the menu of a node (closing the one open) and gives its entries.
    QStringList menuAt(std::int64_t id) {
        // An open menu is closed and its events drained first, so that the labels returned belong
        // to the new menu. When the node gets no menu the list is empty.
        if (view->contextMenu()) view->contextMenu()->close();
        drainEvents();
        view->showContextMenu(view->model().rowOf(id), QPoint(10, 10));
        return view->contextMenu() ? view->contextMenu()->labels() : QStringList{};
    }
    // Clicks the row of the open menu named `name`.
    void choose(const QString& name) {
        // Rows are found by object name, which is "treeMenu_" and the label without its spaces, so
        // "Expand All" is treeMenu_ExpandAll.
        ASSERT_NE(view->contextMenu(), nullptr);
        auto* item = view->contextMenu()->item(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(item, Qt::LeftButton);
    }
    QRect menuPanel() const { return view->contextMenu()->panelRect(); }
    TreeRowLook lookAt(std::int64_t id) const { return view->lookOf(view->model().rows()[rowIndex(id)]); }
    // A node missing from the model has a negative row, which this cast would turn into a huge
    // index, so lookAt() is for visible nodes.
    std::size_t rowIndex(std::int64_t id) const { return static_cast<std::size_t>(view->model().rowOf(id)); }
    void click(std::int64_t id) { QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, nameOf(id)); }
    void key(int k) { QTest::keyClick(view->list(), static_cast<Qt::Key>(k)); }
    // Drags node `dragged` over the list and drops it at `pos`; whether the list took it.
    bool drop(std::int64_t dragged, QPoint pos) {
        // Plays the event sequence Qt sends during a drag: enter, move, then drop. The data is the
        // node id as decimal text under the tree's own type. sendEvent delivers at once, so the
        // data can live on the stack.
        QMimeData mime;
        mime.setData(QString::fromLatin1(CollectionTreeView::kNodeMimeType), QByteArray::number(dragged));
        auto* viewport = view->list()->viewport();
        QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        // Qt drops nothing where the last move was refused, so the helper stops here as well.
        if (!move.isAccepted()) return false;
        QDropEvent dropEvent(pos, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dropEvent);
        return dropEvent.isAccepted();
    }
    std::optional<TabModel> activeTab() const {
        for (const auto& t : world.tabs())
            if (t.isActive) return t;
        return std::nullopt;
    }
    // Reads the node from the database rather than from the view. The result is dereferenced, so
    // the node must still exist; the deletion test therefore asks the database directly.
    db::Node stored(std::int64_t id) const { return *world.db->getNodeIncludingDeleted(id); }
};

TEST_F(TreeViewTest, TheTreeShowsItsRowsInOrderAndAClickOpensTheNodesTab) {
    open();
    EXPECT_THAT(rows(), ElementsAre("API", "  Users", "    List", "    Create", "  Health", "Shop", "  Orders"));
    click(13);
    ASSERT_TRUE(settled([&] { return activeTab().has_value(); }));
    EXPECT_EQ(activeTab()->sourceId, 13);
    EXPECT_EQ(activeTab()->tabType, TabType::apiRequest);
    EXPECT_EQ(activeTab()->tabName, "Create");
    // The selection in the collection state is awaited separately, since the tab can open before
    // that state has followed.
    ASSERT_TRUE(settled([&] { return std::get<CollectionLoaded>(collections->state()).selectedId == 13; }));
    EXPECT_EQ(view->lookOf(view->model().rows()[3]).selected, true);
    // The same node again focuses its tab instead of opening a second.
    click(13);
    settled();
    // The count is checked after everything has come to rest, so a second tab would have had time
    // to appear.
    EXPECT_EQ(world.tabs().size(), 1u);
    // A collapsed folder opens when it is activated, and its tab is a folder tab.
    click(21);
    // "Orders" has no children, so opening it adds no row; the stored flag is what shows that it
    // opened.
    ASSERT_TRUE(settled([&] { return rows().back() != "  Orders" || stored(21).isExpanded; }));
    EXPECT_TRUE(stored(21).isExpanded);
    EXPECT_EQ(activeTab()->tabType, TabType::folder);
}

TEST_F(TreeViewTest, TheChevronTogglesAFolderWithoutOpeningIt) {
    open();
    const auto* row = view->model().rowAt(view->model().rowOf(11));
    const auto chevron = treeRowGeometry(rectOf(11), *row, false).chevron.center();
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, chevron);
    // Folding "Users" hides its two requests, which takes the seven rows down to five.
    ASSERT_TRUE(settled([&] { return rows().size() == 5; }));
    EXPECT_THAT(rows(), ElementsAre("API", "  Users", "  Health", "Shop", "  Orders"));
    EXPECT_FALSE(stored(11).isExpanded);
    // A click on the name would have opened a folder tab, so an empty tab list shows that the
    // chevron was handled apart from the row.
    EXPECT_TRUE(world.tabs().empty());
}

TEST_F(TreeViewTest, ChevronsTurnOnlyOnRowsOnScreen) {
    open();
    view->resize(300, 100);  // "API", "Users" and "List" on screen
    settled();
    std::vector<std::optional<double>> users, orders;
    // The turns are sampled at every state change, because the start of an animation would be over
    // by the time the tree has settled.
    auto seen = collections->listen([&](const CollectionState&) {
        users.push_back(view->rowAnimations().chevronTurn(11));
        orders.push_back(view->rowAnimations().chevronTurn(21));
    });
    collections->add(UpdateExpandType{11, false});
    collections->add(UpdateExpandType{21, true});
    ASSERT_TRUE(settled([&] { return stored(21).isExpanded && rows().size() == 5; }));
    // "Users" starts its turn back from a quarter; "Orders", below the fold, just ends turned.
    EXPECT_NE(std::find(users.begin(), users.end(), std::optional<double>(1.0)), users.end());
    // Every sample must be empty, meaning that no animation was ever started for "Orders". The
    // check cannot pass for lack of samples: both lists grow together, and the search above needs
    // at least one entry.
    EXPECT_EQ(std::count(orders.begin(), orders.end(), std::nullopt), static_cast<long>(orders.size()));
    ASSERT_TRUE(world.waitUntil([&] { return !view->rowAnimations().running(); }));
    // At rest a collapsed node has a turn of 0 and an expanded one 1; "API", which was not
    // touched, stays at 1.
    EXPECT_EQ(lookAt(11).chevronTurn, 0);
    EXPECT_EQ(lookAt(21).chevronTurn, 1);
    EXPECT_EQ(lookAt(10).chevronTurn, 1);
}

TEST_F(TreeViewTest, TheMarkerGrowsOnTheNewlySelectedRowAndShrinksOnTheOldOne) {
    open();
    std::vector<std::pair<std::optional<double>, std::optional<double>>> seen;  // of "Create" and "List"
    auto listening = world.bloc->listen([&](const TabsState&) {
        seen.emplace_back(view->rowAnimations().markerHeight(13), view->rowAnimations().markerHeight(12));
    });
    using Seen = std::pair<std::optional<double>, std::optional<double>>;
    click(13);
    ASSERT_TRUE(settled([&] { return activeTab() && activeTab()->sourceId == 13; }));
    // With nothing selected before, "Create" starts growing from 0 while "List" has no animation
    // at all.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Seen{0.0, std::nullopt}), seen.end());
    ASSERT_TRUE(world.waitUntil([&] { return !view->rowAnimations().running(); }));
    EXPECT_EQ(lookAt(13).markerHeight, 22);
    EXPECT_EQ(lookAt(12).markerHeight, 0);

    // Samples of the first selection are dropped, so that the next search can match only the
    // change from "Create" to "List".
    seen.clear();
    click(12);
    ASSERT_TRUE(settled([&] { return activeTab() && activeTab()->sourceId == 12; }));
    // Both animations must start in the same sample: the old row from the full height of 22, the
    // new one from 0.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Seen{22.0, 0.0}), seen.end());
    ASSERT_TRUE(world.waitUntil([&] { return !view->rowAnimations().running(); }));
    EXPECT_EQ(lookAt(13).markerHeight, 0);
    EXPECT_EQ(lookAt(12).markerHeight, 22);
}

TEST_F(TreeViewTest, TheKeyboardMovesTheCursorOpensClosesAndActivates) {
    open();
    view->list()->setFocus();  // the keys come in on the first row, which shows it
    EXPECT_EQ(view->keyboardCursorId(), 10);
    key(Qt::Key_Up);  // on the first row: stays
    EXPECT_EQ(view->keyboardCursorId(), 10);
    key(Qt::Key_Down);
    key(Qt::Key_Right);  // an expanded folder with children: into its first child
    EXPECT_EQ(view->keyboardCursorId(), 12);
    key(Qt::Key_Left);  // a request: up to its parent
    EXPECT_EQ(view->keyboardCursorId(), 11);
    key(Qt::Key_Left);  // an expanded folder: collapses
    ASSERT_TRUE(settled([&] { return rows().size() == 5; }));
    // Collapsing the folder leaves the cursor on it; a second Left would be needed to go further
    // up.
    EXPECT_EQ(view->keyboardCursorId(), 11);
    // End goes to the last visible row, which is "Orders" in "Shop", not the end of the current
    // collection.
    key(Qt::Key_End);
    EXPECT_EQ(view->keyboardCursorId(), 21);
    key(Qt::Key_Return);
    ASSERT_TRUE(settled([&] { return activeTab().has_value(); }));
    EXPECT_EQ(activeTab()->sourceId, 21);
    // Ctrl combinations belong to the application.
    QTest::keyClick(view->list(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view->keyboardCursorId(), 21);
}

// Covers both ways out of the rename field: Return stores the text and marks the node for pushing,
// while Escape leaves the stored name alone.
TEST_F(TreeViewTest, F2RenamesInPlaceAndEscapeCancels) {
    open();
    view->list()->setFocus();
    view->moveCursor(14);
    key(Qt::Key_F2);
    auto* field = view->list()->findChild<QLineEdit*>(QStringLiteral("treeRenameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Health"));
    // The field opens with the current name, so it is selected whole for the typed text to replace
    // it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Status"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settled([&] { return stored(14).name == "Status"; }));
    EXPECT_EQ(stored(14).syncStatus, "pending_push");
    // The database and the tree are awaited separately, because the stored name can change before
    // the row shows it. Index 4 is the row that was "Health".
    ASSERT_TRUE(settled([&] { return rows()[4] == "  Status"; }));

    view->moveCursor(12);
    key(Qt::Key_F2);
    field = view->list()->findChild<QLineEdit*>(QStringLiteral("treeRenameField"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Ignored"));
    QTest::keyClick(field, Qt::Key_Escape);
    // Settling first gives a wrongly submitted name time to reach the database, so that the check
    // below means something.
    settled();
    EXPECT_EQ(stored(12).name, "List");
}

// A name can hold characters that turn the text around or hide (an agent named it, or an
// import did): the tree shows them as escapes, and renaming starts from the name itself.
TEST_F(TreeViewTest, ANameWithDirectionOrControlCharactersShowsThemAsEscapes) {
    node(15, "request", 10, "Invoices \u202Etxt.exe\u202C safe\nnext", 4);
    open();
    const auto index = view->model().index(view->model().rowOf(15));
    // Each special character becomes a backslash, the letter u and four upper-case hex digits, so
    // the newline, value 10, ends in 000A. The doubled backslashes in this literal stand for
    // single ones in the text shown.
    const auto shown = QStringLiteral("Invoices \\u202Etxt.exe\\u202C safe\\u000Anext");
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), shown);
    view->list()->setFocus();
    view->moveCursor(15);
    key(Qt::Key_F2);
    auto* field = view->list()->findChild<QLineEdit*>(QStringLiteral("treeRenameField"));
    ASSERT_NE(field, nullptr);
    // The field holds the real characters; if it held the escapes, submitting an unchanged name
    // would store them as plain text.
    EXPECT_EQ(field->text().toStdString(), "Invoices \u202Etxt.exe\u202C safe\nnext");
    QTest::keyClick(field, Qt::Key_Escape);
    settled();
    EXPECT_EQ(stored(15).name, "Invoices \u202Etxt.exe\u202C safe\nnext") << "showing it changes nothing";
}

// The drop position within a row decides the result: the middle of a folder moves the node into
// it, and the upper edge of a row puts the node before that row.
TEST_F(TreeViewTest, DragAndDropMovesIntoFoldersAndBetweenSiblingsButNeverIntoItself) {
    open();
    // Onto the middle of a folder row of another collection: into it.
    ASSERT_TRUE(drop(14, rectOf(21).center()));
    ASSERT_TRUE(settled([&] { return stored(14).parentId == 21; }));
    EXPECT_EQ(stored(14).syncStatus, "pending_push");
    // Onto its own row, into its own child, or onto a request's middle: refused.
    EXPECT_FALSE(drop(11, rectOf(11).center()));
    // "Users" lies inside "API", so accepting this drop would make the collection a descendant of
    // itself.
    EXPECT_FALSE(drop(10, rectOf(11).center()));
    // Above "List": "Create" takes the first place among the requests of "Users".
    ASSERT_TRUE(drop(13, rectOf(12).topLeft() + QPoint(60, 3)));
    // Only the relation of the two sort orders is checked, which leaves the view free in the
    // numbers it picks.
    ASSERT_TRUE(settled([&] { return stored(13).sortOrder < stored(12).sortOrder; }));
    EXPECT_EQ(stored(13).parentId, 11);
    // Index 2 is the first row under "Users", after "API" and "Users" itself.
    ASSERT_TRUE(settled([&] { return rows()[2] == "    Create"; }));
}

TEST_F(TreeViewTest, AViewerGetsNoDropsNoRenameAndAMenuWithoutEdits) {
    // Both nodes are put in workspace 2, where the user is a viewer; the nodes from SetUp are in
    // workspace 1 and do not show.
    node(30, "collection", std::nullopt, "Seen", 1, true, 2);
    node(31, "request", 30, "Look", 1, false, 2);
    open(2);
    EXPECT_THAT(rows(), ElementsAre("Seen", "  Look"));
    EXPECT_FALSE(drop(31, rectOf(30).center()));
    view->list()->setFocus();
    view->moveCursor(31);
    key(Qt::Key_F2);
    // F2 acts at once for an owner, so the missing field right after the key press shows that the
    // rename was refused.
    EXPECT_EQ(view->list()->findChild<QLineEdit*>(QStringLiteral("treeRenameField")), nullptr);
    view->showContextMenu(view->model().rowOf(30), QPoint(10, 10));
    ASSERT_NE(view->contextMenu(), nullptr);
    EXPECT_EQ(view->contextMenu()->labels(),
              (QStringList{QStringLiteral("Open Tab"), QStringLiteral("Expand All"), QStringLiteral("Collapse All")}));
    view->contextMenu()->close();
}

TEST_F(TreeViewTest, TheMenuCreatesAFolderAndOpensItsTab) {
    open();
    view->showContextMenu(view->model().rowOf(20), QPoint(10, 10));
    auto* menu = view->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(),
              (QStringList{QStringLiteral("New Folder"), QStringLiteral("New Request"), QStringLiteral("Open Tab"),
                           QStringLiteral("Rename"), QStringLiteral("Duplicate"), QStringLiteral("Cut"),
                           QStringLiteral("Copy"), QStringLiteral("Expand All"), QStringLiteral("Collapse All"),
                           QStringLiteral("Delete")}));
    // Every row is named for the tools that read the screen, and "Delete" alone is red.
    for (auto* item : menu->items()) {
        EXPECT_EQ(item->accessibleName(), item->label());
        // The label is copied into a new QString because remove() changes the string it is called
        // on.
        EXPECT_EQ(item->objectName(), QStringLiteral("treeMenu_") + QString(item->label()).remove(QLatin1Char(' ')));
        EXPECT_EQ(item->isDestructive(), item->label() == QStringLiteral("Delete"));
    }
    // Two dividers: before the clipboard and folding rows, and right before "Delete".
    auto dividers = menu->findChildren<QWidget*>(QStringLiteral("treeMenuDivider"));
    ASSERT_EQ(dividers.size(), 2);
    // findChildren does not promise order by position, so the dividers are sorted from top to
    // bottom before they are indexed.
    std::sort(dividers.begin(), dividers.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    // QRect::bottom() is the last pixel inside the rectangle, so adding 1 gives the first one
    // below it. These four checks prove that each divider touches both of its neighbours without a
    // gap.
    EXPECT_EQ(dividers[0]->geometry().top(), menu->item(QStringLiteral("treeMenu_Duplicate"))->geometry().bottom() + 1);
    EXPECT_EQ(dividers[0]->geometry().bottom() + 1, menu->item(QStringLiteral("treeMenu_Cut"))->geometry().top());
    EXPECT_EQ(dividers[1]->geometry().top(),
              menu->item(QStringLiteral("treeMenu_CollapseAll"))->geometry().bottom() + 1);
    EXPECT_EQ(dividers[1]->geometry().bottom() + 1, menu->item(QStringLiteral("treeMenu_Delete"))->geometry().top());
    // While it is open the row shows as selected and hovered, wherever the pointer is.
    EXPECT_TRUE(lookAt(20).selected);
    EXPECT_TRUE(lookAt(20).hovered);
    choose(QStringLiteral("treeMenu_NewFolder"));
    EXPECT_EQ(view->contextMenu(), nullptr);
    EXPECT_FALSE(lookAt(20).selected);
    // The new folder's id is not known beforehand; it is taken from the tab that opens for it.
    ASSERT_TRUE(settled([&] { return activeTab() && activeTab()->tabName == "New Folder"; }));
    EXPECT_EQ(activeTab()->tabType, TabType::folder);
    EXPECT_EQ(stored(activeTab()->sourceId).parentId, 20);
    // The tree row may arrive after the tab does, so it has its own wait; rowOf() is negative
    // until then.
    ASSERT_TRUE(settled([&] { return view->model().rowOf(activeTab()->sourceId) >= 0; }));
}

// Checks the position for a press with enough room around it and for one in the corner, where the
// menu has to be pushed back inside.
TEST_F(TreeViewTest, TheMenuOpensAtTheRightClickAndStaysEightInsideTheWindow) {
    open();
    const QPoint press(40, rectOf(10).center().y());
    QTest::mouseClick(view->list()->viewport(), Qt::RightButton, {}, press);
    ASSERT_NE(view->contextMenu(), nullptr);
    // The press is in viewport coordinates and the panel in those of the view, so the point is
    // mapped before they are compared.
    EXPECT_EQ(menuPanel().topLeft(), view->list()->viewport()->mapTo(view.get(), press));
    // Ten rows of 34, the padding of 12 and two dividers of 9.
    EXPECT_EQ(menuPanel().size(), QSize(160, 10 * 34 + 12 + 2 * 9));

    // Near the bottom right corner it opens above and to the left of the pointer.
    const QPoint corner(view->width() - 4, view->height() - 4);
    view->showContextMenu(view->model().rowOf(12), view->mapToGlobal(corner));
    // A request has no entries for creating, opening a tab or folding, which leaves Rename,
    // Duplicate, Cut, Copy and Delete.
    ASSERT_EQ(view->contextMenu()->labels().size(), 5);
    // The view is 300 by 500, so the panel's right edge is at 292 and its bottom at 492. Position
    // plus size is used because QRect's right() and bottom() are one less.
    EXPECT_EQ(menuPanel().x() + menuPanel().width(), view->width() - 8);
    EXPECT_EQ(menuPanel().y() + menuPanel().height(), view->height() - 8);
    EXPECT_EQ(menuPanel().height(), 5 * 34 + 12 + 2 * 9);
    view->contextMenu()->close();
}

TEST_F(TreeViewTest, TheMenuGrowsWithTheText) {
    open();
    // This local manager ends before TearDown runs, so the view that refers to it has to be reset
    // at the end of the test.
    EnhancedThemeManager theme;
    provideThemeManager(view.get(), &theme);
    struct Case {
        double baseFontSize, textScale;
        int windowHeight, width, rowHeight;
    };
    // A text of 21: 160 and 34 times 1.5; a base of 18: each rounded up. In a window too short
    // for them the rows close up until the menu, padding and dividers included, fits 8 inside.
    for (const auto& c : {Case{14, 1.5, 700, 240, 51}, Case{18, 1, 700, 206, 44}, Case{14, 1.5, 500, 240, 45}}) {
        view->resize(300, c.windowHeight);
        theme.setBaseFontSize(c.baseFontSize);
        theme.setTextScale(c.textScale);
        // The menu is opened anew in each case, after the window and the text sizes have changed,
        // so that its layout is computed from them.
        EXPECT_EQ(menuAt(20).size(), 10);
        EXPECT_EQ(menuPanel().size(), QSize(c.width, 10 * c.rowHeight + 12 + 2 * 9)) << c.windowHeight;
        EXPECT_LE(menuPanel().bottom() + 1, c.windowHeight - 8);
        for (auto* item : view->contextMenu()->items()) EXPECT_EQ(item->height(), c.rowHeight);
        view->contextMenu()->close();
    }
    view.reset();
}

TEST_F(TreeViewTest, TheMenuWorksFromTheKeyboardAndHandsTheFocusBack) {
    open();
    // The list gets the focus first, so that the menu has something to hand back when it closes.
    view->list()->setFocus();
    ASSERT_EQ(menuAt(11).size(), 10);
    auto* menu = view->contextMenu();
    EXPECT_EQ(QApplication::focusWidget(), menu);
    QTest::keyClick(menu, Qt::Key_Up);  // from no row: the last
    EXPECT_EQ(menu->currentIndex(), 9);
    QTest::keyClick(menu, Qt::Key_Down);  // and round to the first
    EXPECT_EQ(menu->currentIndex(), 0);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    // Two steps down from the first row reach index 2, which is "Open Tab" after "New Folder" and
    // "New Request".
    EXPECT_TRUE(menu->item(QStringLiteral("treeMenu_OpenTab"))->isHighlighted());
    EXPECT_FALSE(menu->item(QStringLiteral("treeMenu_NewFolder"))->isHighlighted());
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(view->contextMenu(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), view->list());
    ASSERT_TRUE(settled([&] { return activeTab().has_value(); }));
    EXPECT_EQ(activeTab()->sourceId, 11);

    // Escape closes it without acting.
    menuAt(13);
    // A row is highlighted before Escape, so a menu that ran its current row on closing would be
    // noticed.
    QTest::keyClick(view->contextMenu(), Qt::Key_Down);
    QTest::keyClick(view->contextMenu(), Qt::Key_Escape);
    EXPECT_EQ(view->contextMenu(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), view->list());
    settled();
    // The one tab is that of "Users", opened from the menu above.
    EXPECT_EQ(world.tabs().size(), 1u);
}

TEST_F(TreeViewTest, APressOutsideTheMenuClosesItAndStillReachesTheTree) {
    open();
    ASSERT_FALSE(menuAt(11).isEmpty());
    // A click on another row beside the panel closes the menu and opens that row's tab.
    auto* viewport = view->list()->viewport();
    const QPoint beside(viewport->width() - 20, rectOf(13).center().y());
    // Guards the premise of the test: if the point were covered by the menu, the click would say
    // nothing about presses outside it.
    ASSERT_FALSE(view->contextMenu()->geometry().contains(viewport->mapTo(view.get(), beside)));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, beside);
    EXPECT_EQ(view->contextMenu(), nullptr);
    ASSERT_TRUE(settled([&] { return activeTab().has_value(); }));
    EXPECT_EQ(activeTab()->sourceId, 13);

    // A right click on another row moves the menu to that row.
    ASSERT_FALSE(menuAt(11).isEmpty());
    // The menu of "Users" is still open here, so this single press has to close it and open the
    // one for "Shop".
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(beside.x(), rectOf(20).center().y()));
    ASSERT_NE(view->contextMenu(), nullptr);
    EXPECT_TRUE(lookAt(20).selected);
    EXPECT_FALSE(lookAt(11).selected);
    view->contextMenu()->close();
}

TEST_F(TreeViewTest, RenameFromTheMenuKeepsItsFieldUntilSubmitted) {
    open();
    view->list()->setFocus();
    ASSERT_FALSE(menuAt(14).isEmpty());
    choose(QStringLiteral("treeMenu_Rename"));
    // Closing the menu hands the focus back to the list, which could end the rename just begun.
    // The field is therefore checked after that has settled, for being visible and for having the
    // focus.
    settled();
    auto* field = view->list()->findChild<QLineEdit*>(QStringLiteral("treeRenameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Status"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settled([&] { return stored(14).name == "Status"; }));
}

TEST_F(TreeViewTest, AMenuLeftOpenWhenTheViewEndsGoesWithIt) {
    open();
    auto* host = new QWidget;
    host->resize(400, 600);
    // Qt hides a widget when its parent is changed, so the view is shown again below.
    view->setParent(host);
    view->show();
    host->show();
    settled();
    ASSERT_FALSE(menuAt(14).isEmpty());
    // QPointer turns null when the menu is deleted, so it can be tested safely afterwards.
    QPointer<CollectionTreeMenu> menu = view->contextMenu();
    // The menu is a child of the host and not of the view, so Qt's parent ownership alone would
    // not remove it together with the view.
    EXPECT_EQ(menu->parentWidget(), host);
    view.reset();
    EXPECT_TRUE(menu->isHidden());
    // The menu is hidden at once but deleted later, so the deferred deletions are delivered here
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    // The host goes after the view: as the view's parent it would otherwise delete a widget that
    // the unique_ptr still owns.
    delete host;
}

TEST_F(TreeViewTest, RunOpensTheRunnerOfACollectionOrFolderAlsoForAViewer) {
    node(30, "collection", std::nullopt, "Seen", 1, true, 2);
    node(31, "folder", 30, "Part", 1, false, 2);
    node(32, "request", 30, "Look", 2, false, 2);
    std::vector<std::tuple<std::int64_t, NodeType, QString, std::int64_t>> opened;
    runNode = [&](std::int64_t id, NodeType kind, const QString& name, std::int64_t workspace, QWidget* host) {
        // The callback receives the view itself as the host for what it opens.
        EXPECT_EQ(host, view.get());
        opened.emplace_back(id, kind, name, workspace);
    };
    open(2);
    const QStringList viewerRows{QStringLiteral("Open Tab"), QStringLiteral("Run"), QStringLiteral("Expand All"),
                                 QStringLiteral("Collapse All")};
    EXPECT_EQ(menuAt(30), viewerRows);
    choose(QStringLiteral("treeMenu_Run"));
    EXPECT_EQ(menuAt(31), viewerRows);
    // Without "Delete" the one divider sets the folding rows apart.
    EXPECT_EQ(view->contextMenu()->findChildren<QWidget*>(QStringLiteral("treeMenuDivider")).size(), 1);
    choose(QStringLiteral("treeMenu_Run"));
    // Requests have no Run entry, not even when the callback is set.
    EXPECT_FALSE(menuAt(32).contains(QStringLiteral("Run")));
    // The node may have no menu at all for a viewer, hence the check before closing.
    if (view->contextMenu()) view->contextMenu()->close();
    using Opened = std::tuple<std::int64_t, NodeType, QString, std::int64_t>;
    // The two runs are recorded in the order chosen, each with the kind of node and the viewer's
    // workspace, 2.
    EXPECT_EQ(opened, (std::vector<Opened>{{30, NodeType::collection, QStringLiteral("Seen"), 2},
                                           {31, NodeType::folder, QStringLiteral("Part"), 2}}));
}

TEST_F(TreeViewTest, ExportsOpenTheCollectionOrTheStoredRequestInTheirDialogsForEveryRole) {
    RequestData health;
    health.method = "POST";
    health.url = "https://api.example.com/health";
    health.headers = {{.key = "Accept", .value = "application/json"}};
    // Built by hand instead of with node(), because this request needs stored content for the
    // export to read.
    auto row = nodeRow(15, 1, "request", 10);
    row.name = "Status";
    row.sortOrder = 4;
    row.requestJson = health.toJson();
    world.db->nodes().insert(row);
    node(30, "collection", std::nullopt, "Seen", 1, true, 2);
    node(31, "folder", 30, "Part", 1, false, 2);
    std::vector<std::tuple<std::int64_t, QString, std::int64_t>> collectionsOpened;
    exportCollection = [&](QWidget* host, std::int64_t id, const QString& name, std::int64_t workspace) {
        // The view is looked up when the callback runs, so the check also holds for the second
        // view, which open(2) creates below.
        EXPECT_EQ(host, view.get());
        collectionsOpened.emplace_back(id, name, workspace);
    };
    std::vector<std::tuple<RequestData, std::int64_t, QString>> curlOpened;
    exportCurl = [&](QWidget*, const RequestData& request, std::int64_t id, const QString& title) {
        curlOpened.emplace_back(request, id, title);
    };
    auto trigger = [&](const char* name) { choose(QString::fromLatin1(name)); };

    open();
    EXPECT_EQ(menuAt(10),
              (QStringList{QStringLiteral("New Folder"), QStringLiteral("New Request"), QStringLiteral("Open Tab"),
                           QStringLiteral("Rename"), QStringLiteral("Duplicate"), QStringLiteral("Export"),
                           QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Expand All"),
                           QStringLiteral("Collapse All"), QStringLiteral("Delete")}));
    trigger("treeMenu_Export");
    // Export is offered on collections alone, while Run in the test above is also offered on
    // folders.
    EXPECT_FALSE(menuAt(11).contains(QStringLiteral("Export")));
    EXPECT_EQ(menuAt(15),
              (QStringList{QStringLiteral("Rename"), QStringLiteral("Duplicate"), QStringLiteral("Export as cURL"),
                           QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Delete")}));
    trigger("treeMenu_ExportascURL");
    // The exported request has to match what was stored in the row, and it is awaited because the
    // callback need not run within the click.
    ASSERT_TRUE(settled([&] { return !curlOpened.empty(); }));
    EXPECT_EQ(std::get<0>(curlOpened[0]).url, health.url);
    EXPECT_EQ(std::get<0>(curlOpened[0]).headers, health.headers);
    EXPECT_EQ(std::get<1>(curlOpened[0]), 15);
    EXPECT_EQ(std::get<2>(curlOpened[0]), QStringLiteral("Export \"Status\" as cURL"));
    if (view->contextMenu()) view->contextMenu()->close();

    // A viewer exports too: the collection, never a folder.
    open(2);
    EXPECT_EQ(menuAt(30), (QStringList{QStringLiteral("Open Tab"), QStringLiteral("Export"),
                                       QStringLiteral("Expand All"), QStringLiteral("Collapse All")}));
    trigger("treeMenu_Export");
    EXPECT_EQ(menuAt(31),
              (QStringList{QStringLiteral("Open Tab"), QStringLiteral("Expand All"), QStringLiteral("Collapse All")}));
    if (view->contextMenu()) view->contextMenu()->close();
    using Opened = std::tuple<std::int64_t, QString, std::int64_t>;
    // One entry comes from the owner's view of workspace 1 and one from the viewer's of workspace
    // 2, in that order.
    EXPECT_EQ(collectionsOpened,
              (std::vector<Opened>{{10, QStringLiteral("API"), 1}, {30, QStringLiteral("Seen"), 2}}));
}

TEST_F(TreeViewTest, DeleteAsksFirstAndTheDialogWaitsForItsOwnDeletion) {
    open();
    QStringList titles;
    // The driver stands in for the user: it is called with the dialog, presses its button and then
    // keeps the event loop running until the dialog closes or 10 seconds pass.
    ModalDialogs::setDriver([&](QDialog& dialog) {
        titles << dialog.windowTitle();
        auto* deletion = dynamic_cast<AsyncDeletionDialog*>(&dialog);
        // ASSERT returns from this lambda only, so the checks after the key press still run if the
        // dialog has another type.
        ASSERT_NE(deletion, nullptr);
        // An unrelated state while the deletion runs does not close the dialog.
        collections->add(SetNodeEditable{20});
        QTest::mouseClick(deletion->deleteButton(), Qt::LeftButton);
        runEventLoopUntil([&] { return !dialog.isVisible(); }, 10000);
    });
    view->list()->setFocus();
    view->moveCursor(11);
    key(Qt::Key_Delete);
    // No wait is needed here, since the driver has already run inside the key press.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Delete FOLDER")});
    // This lookup also finds nodes merely marked as deleted, so an empty result means that the row
    // itself is gone, and its child "List" with it.
    EXPECT_FALSE(world.db->getNodeIncludingDeleted(11).has_value());
    EXPECT_FALSE(world.db->getNodeIncludingDeleted(12).has_value());
    // "Users" and its two requests leave the tree, which takes seven rows down to four.
    ASSERT_TRUE(settled([&] { return rows().size() == 4; }));
}

TEST_F(TreeViewTest, TheEmptyStatesNameWhatIsMissing) {
    // The seeded nodes are removed before open(), so the tree loads a workspace without any
    // collection.
    world.db->database().execute("DELETE FROM nodes");
    open();
    EXPECT_EQ(view->emptyTitle(), QStringLiteral("From Chaos to Catalog."));
    // The tree is just as empty as before; the active search alone changes the title.
    collections->add(SearchNode{"zzz"});
    ASSERT_TRUE(settled([&] { return view->emptyTitle() == QStringLiteral("Nothing Matches… Yet."); }));
}

}  // namespace
}  // namespace tolvo::testing
