/*
 * Drives the environment list with keys, inline editors and the context menu, and checks the
 * stored names and open tabs that result. Environments are usually created first through the
 * offline repository, then mount selects the workspace and shows the list. Most actions are
 * asynchronous, so settle stands between an action and its check, often with the expected result
 * as its condition. Workspace 1 allows editing, and workspace 2 is view only.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "presentation/environment/environments_list_view.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/text_inputs.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_environment/environment_fixture.h"

namespace tolvo::testing {
namespace {

// Adds a shown list to the shared world; `view` is null until mount has run.
struct EnvironmentsListTest : EnvironmentWorld {
    std::unique_ptr<EnvironmentsListView> view;

    void TearDown() override {
        // The list was given raw pointers to the environment, tabs and workspace holders, so it
        // goes before they do.
        view.reset();
        EnvironmentWorld::TearDown();
    }
    void mount(std::int64_t workspace) {
        ASSERT_NO_FATAL_FAILURE(selectWorkspace(workspace));
        // selectWorkspace tells the environment holder but not the tabs holder, which needs the
        // change too because the list opens environments as tabs.
        world.bloc->add(WorkspaceChangedEvent{workspace});
        view = std::make_unique<EnvironmentsListView>(EnvironmentsListDependencies{
            .environments = environments.get(), .tabs = world.bloc.get(), .workspace = world.workspace.get()});
        view->resize(280, 500);
        view->show();
        ASSERT_TRUE(settle());
    }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const auto& e : environments->currentEnvironments()) out.push_back(e.name);
        return out;
    }
    // Reads names through the repository rather than from the widgets, in the order
    // fetchEnvironments returns them, so comparisons check order too.
    std::vector<std::string> stored(std::int64_t workspace = 1) {
        std::vector<std::string> out;
        for (const auto& e : repository->fetchEnvironments(workspace)) out.push_back(e.name);
        return out;
    }
    void key(int k) { QTest::keyClick(view.get(), static_cast<Qt::Key>(k)); }
    // Replaces the editor's text and submits it with Return. Tests ask for the editor again before
    // a second attempt.
    void typeInto(EditableTextView* editor, const QString& text) {
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
};

// Walks the create row through its three outcomes: a name in use keeps it open, a new name creates
// and opens the environment, and blanks discard it.
TEST_F(EnvironmentsListTest, InlineCreationRefusesADuplicateNameAndOpensTheNewEnvironment) {
    offline->createEnvironmentOffline("Staging", 1);
    ASSERT_NO_FATAL_FAILURE(mount(1));
    ASSERT_NE(view->rowOf(repository->fetchEnvironments(1).at(0).id), nullptr);

    view->startCreatingEnvironment();
    view->startCreatingEnvironment();  // one create row only
    ASSERT_TRUE(view->hasCreateRow());
    auto* editor = view->editorOf(EnvironmentsListView::kCreateRowId);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("New Environment"));
    // The blanks around the name must be trimmed before comparing, or " Staging " would pass as a
    // new name.
    typeInto(editor, QStringLiteral(" Staging "));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(view->hasCreateRow());  // the duplicate stays open with its error
    EXPECT_EQ(stored(), (std::vector<std::string>{"Staging"}));

    typeInto(view->editorOf(EnvironmentsListView::kCreateRowId), QStringLiteral("  Production "));
    ASSERT_TRUE(settle([&] { return stored().size() == 2; }));
    // Creation is complete only when the row is gone and the new environment has its tab; the
    // stored name alone comes too early.
    ASSERT_TRUE(settle([&] { return !view->hasCreateRow() && world.tabs().size() == 1; }));
    EXPECT_EQ(stored(), (std::vector<std::string>{"Staging", "Production"}));
    EXPECT_EQ(world.tabs()[0].tabName, "Production");
    EXPECT_EQ(world.tabs()[0].tabType, TabType::environment);
    EXPECT_TRUE(view->isHighlighted(world.tabs()[0].sourceId));

    // Only blanks: the row goes and nothing is sent.
    view->startCreatingEnvironment();
    typeInto(view->editorOf(EnvironmentsListView::kCreateRowId), QStringLiteral("   "));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view->hasCreateRow());
    EXPECT_EQ(stored().size(), 2u);
}

// Goes through the keyboard route from moving to deleting, with the middle environment opened,
// renamed and finally removed.
TEST_F(EnvironmentsListTest, KeysMoveTheCursorOpenRenameAndDeleteWithConfirmation) {
    for (const auto* name : {"Dev", "Test", "Prod"}) offline->createEnvironmentOffline(name, 1);
    ASSERT_NO_FATAL_FAILURE(mount(1));
    // Ids are kept in list order: index 0 is Dev, 1 is Test and 2 is Prod. They stay valid when
    // Test is later renamed.
    const auto ids = repository->fetchEnvironments(1);
    view->setFocus();  // no environment tab: the keys come in on the first row, which shows it
    EXPECT_EQ(view->keyboardCursor(), ids[0].id);

    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(view->keyboardCursor(), ids[2].id);
    key(Qt::Key_Down);  // on the last row: stays
    EXPECT_EQ(view->keyboardCursor(), ids[2].id);
    key(Qt::Key_Home);
    EXPECT_EQ(view->keyboardCursor(), ids[0].id);
    key(Qt::Key_Up);  // no wrap-around
    EXPECT_EQ(view->keyboardCursor(), ids[0].id);
    // One step down from Dev puts the cursor on Test, so Return must open the environment at index
    // 1.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return world.tabs().size() == 1; }));
    EXPECT_EQ(world.tabs()[0].sourceId, ids[1].id);

    view->setFocus();
    key(Qt::Key_F2);
    auto* editor = view->editorOf(ids[1].id);
    ASSERT_NE(editor, nullptr);
    typeInto(editor, QStringLiteral("Dev"));  // another environment's name
    ASSERT_TRUE(settle());
    // The editor still being there means that the taken name was refused and can be corrected in
    // place.
    EXPECT_NE(view->editorOf(ids[1].id), nullptr);
    typeInto(view->editorOf(ids[1].id), QStringLiteral("QA"));
    ASSERT_TRUE(settle([&] { return stored() == std::vector<std::string>{"Dev", "QA", "Prod"}; }));
    // The rename has to reach the open tab as well as the database, and the two are awaited
    // separately.
    ASSERT_TRUE(settle([&] { return !world.tabs().empty() && world.tabs()[0].tabName == "QA"; }));

    QStringList asked;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        asked << dialog.windowTitle();
        ButtonWidget* remove = nullptr;
        // The button is found by its caption, and the cast skips buttons of other classes, whose
        // props could not be read.
        for (auto* b : dialog.findChildren<QAbstractButton*>())
            if (auto* kit = dynamic_cast<ButtonWidget*>(b); kit && kit->props().text == QStringLiteral("Delete"))
                remove = kit;
        ASSERT_NE(remove, nullptr);
        QTest::mouseClick(remove, Qt::LeftButton);
        // The driver returns only after the dialog has hidden, so the deletion has been confirmed
        // before the key press is over.
        runEventLoopUntil([&] { return !dialog.isVisible(); }, 10000);
    });
    view->setFocus();
    key(Qt::Key_Delete);
    ASSERT_TRUE(settle([&] { return stored().size() == 2; }));
    // Comparing the whole list also shows that exactly one dialog was opened.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete Environment")});
    EXPECT_EQ(stored(), (std::vector<std::string>{"Dev", "Prod"}));
    ASSERT_TRUE(settle([&] { return world.tabs().empty(); }));  // its tab closed
}

// Compares the menu for an owned workspace with the one for a viewed workspace, then tries the
// viewer's other routes to renaming and duplicating.
TEST_F(EnvironmentsListTest, TheMenuDuplicatesForEditorsAndOffersOnlyExportToViewers) {
    const auto dev = offline->createEnvironmentOffline("Dev", 1).id;
    ASSERT_NO_FATAL_FAILURE(mount(1));
    view->openContextMenu(dev, view->mapToGlobal(QPoint(10, 10)));
    ASSERT_NE(view->contextMenu(), nullptr);
    EXPECT_EQ(view->menuTarget(), dev);
    EXPECT_TRUE(view->isHighlighted(dev));
    QStringList items;
    // Separators carry no caption and would add empty entries to the comparison.
    for (auto* a : view->contextMenu()->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Rename"), QStringLiteral("Duplicate"), QStringLiteral("Export"),
                                  QStringLiteral("Delete")}));
    view->contextMenu()->findChild<QAction*>(QStringLiteral("environmentMenu_Duplicate"))->trigger();
    ASSERT_TRUE(settle([&] { return stored().size() == 2; }));
    EXPECT_EQ(stored(), (std::vector<std::string>{"Dev", "Copy of Dev"}));
    // The target is cleared once the menu's action is done, so no later command can act on a stale
    // row.
    EXPECT_FALSE(view->menuTarget());

    // The first list is destroyed before a second one is mounted on the other workspace.
    view.reset();
    const auto seen = offline->createEnvironmentOffline("Shared", 2).id;
    ASSERT_NO_FATAL_FAILURE(mount(2));
    view->openContextMenu(seen, view->mapToGlobal(QPoint(10, 10)));
    items.clear();
    for (auto* a : view->contextMenu()->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_EQ(items, QStringList{QStringLiteral("Export")});
    view->setFocus();
    key(Qt::Key_Down);
    key(Qt::Key_F2);
    // F2 bypasses the menu, so the missing Rename entry is not enough: the key itself must be
    // refused too.
    EXPECT_EQ(view->editorOf(seen), nullptr);
    EnvironmentsListView::duplicateSelectedStatic();
    ASSERT_TRUE(settle());
    // The static duplicate command needs no menu either; an unchanged list shows that it respected
    // the viewer's role.
    EXPECT_EQ(stored(2), (std::vector<std::string>{"Shared"}));
}

// The empty state and the create row exclude each other, and Escape brings the empty state back.
TEST_F(EnvironmentsListTest, AnEmptyWorkspaceShowsTheEmptyStateUntilARowIsBeingCreated) {
    ASSERT_NO_FATAL_FAILURE(mount(1));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("environmentsEmptyState")), nullptr);
    view->startCreatingEnvironment();
    // The widget must be gone from the tree, not just hidden, since findChild would still find a
    // hidden one.
    EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("environmentsEmptyState")), nullptr);
    QTest::keyClick(view->editorOf(EnvironmentsListView::kCreateRowId), Qt::Key_Escape);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view->hasCreateRow());
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("environmentsEmptyState")), nullptr);
}

}  // namespace
}  // namespace tolvo::testing
