// What the keyboard reaches in the running application: the tree's clipboard and expand keys while
// the tree holds the focus, "Create New..." with a collection selected, the side panels' lists,
// the settings categories.
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "app_fixture.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/environment/environments_list_view.h"
#include "presentation/tree/collection_tree_menu.h"
#include "presentation/widgets/new_item_dialog/new_item_dialog.h"
#include "tab_walk.h"

namespace tolvo {
namespace {

using KeyboardPaths = testing::DrivenApplication;

TEST_F(KeyboardPaths, TheTreesClipboardAndExpandKeysActOnTheFocusedTreeOnly) {
    start();
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    const auto orders = addNode("Orders", NodeType::folder, api);
    const auto list = addNode("List", NodeType::request, users);
    ASSERT_TRUE(waitFor([&] { return shown(list) != nullptr; }));

    // Outside the tree the keys do nothing to it.
    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == window()->rootFocus(); }));
    press(Qt::Key_C, Qt::ControlModifier);
    press(Qt::Key_V, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(storedChildren(orders), std::vector<std::string>{});

    // Copy a request, paste it twice into another folder: two copies, the original stays.
    ASSERT_NO_FATAL_FAILURE(cursorTo(list));
    press(Qt::Key_C, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(cursorTo(orders));
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return storedChildren(orders).size() == 1; }));
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return storedChildren(orders).size() == 2; }));
    EXPECT_EQ(storedChildren(orders), (std::vector<std::string>{"Copy of List", "Copy of List"}));
    EXPECT_EQ(storedChildren(users), (std::vector<std::string>{"List"}));

    // Cut marks the node; pasting it into the other folder moves it there.
    ASSERT_NO_FATAL_FAILURE(cursorTo(list));
    press(Qt::Key_X, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return tree() && tree()->cutNodeId == list; }));
    ASSERT_NO_FATAL_FAILURE(cursorTo(orders));
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return storedChildren(users).empty(); }));
    EXPECT_EQ(storedChildren(orders), (std::vector<std::string>{"Copy of List", "Copy of List", "List"}));
    ASSERT_TRUE(waitFor([&] { return shown(list) && shown(list)->parentId == orders; }));

    // Alt+Left folds the collection and everything in it, Alt+Right unfolds it all again.
    ASSERT_NO_FATAL_FAILURE(cursorTo(api));
    press(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return shown(api) && !shown(api)->isExpand; }));
    press(Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return shown(users) && shown(users)->isExpand && shown(orders)->isExpand; }));
    EXPECT_TRUE(shown(api)->isExpand);
}

// The Menu key and Shift+F10 open the menu of the tree's cursor row, as a right click does; the
// arrows and Return choose in it.
TEST_F(KeyboardPaths, TheTreesMenuOpensOnTheMenuKeyAndOnShiftF10) {
    start();
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    ASSERT_TRUE(waitFor([&] { return shown(users) != nullptr; }));
    for (const auto& [k, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        ASSERT_NO_FATAL_FAILURE(cursorTo(users));
        auto* view = CollectionTreeView::current();
        press(k, modifiers);
        ASSERT_TRUE(waitFor([&] { return view->contextMenu() != nullptr && !view->contextMenu()->isClosed(); })) << k;
        auto* menu = view->contextMenu();
        const int duplicate = static_cast<int>(menu->labels().indexOf(QStringLiteral("Duplicate")));
        ASSERT_GE(duplicate, 0) << menu->labels().join(QStringLiteral(", ")).toStdString();
        for (int i = 0; i < menu->labels().size() && menu->currentIndex() != duplicate; ++i) press(Qt::Key_Down);
        ASSERT_EQ(menu->currentIndex(), duplicate);
        // The row the keys chose stands out from the menu as a focused button does.
        const auto rows = menu->findChildren<FluentMenuItem*>();
        ASSERT_GT(rows.size(), duplicate);
        auto* row = rows[duplicate];
        EXPECT_TRUE(testing::currentItemMarked(menu, QRect(row->mapTo(menu, QPoint(0, 0)), row->size()),
                                               [&] { press(Qt::Key_Down); }));
        press(Qt::Key_Up);
        ASSERT_EQ(menu->currentIndex(), duplicate);
        const auto before = storedChildren(api).size();
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return storedChildren(api).size() == before + 1; })) << k;
    }
}

// After an inline rename (Return) or a delete answered with Escape the keys are back on the row
// acted on, not on the collection's top row: Up and Down go on from it and the next Delete asks
// about it.
TEST_F(KeyboardPaths, TheTreesKeysStayOnTheRowARenameOrACancelledDeleteActedOn) {
    start();
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    const auto orders = addNode("Orders", NodeType::folder, api);
    ASSERT_TRUE(waitFor([&] { return shown(orders) != nullptr; }));
    auto* view = CollectionTreeView::current();
    const auto keysOn = [&](std::int64_t id) {
        return waitFor([&] { return view->list()->hasFocus() && CollectionTreeView::cursorNodeId() == id; });
    };

    ASSERT_NO_FATAL_FAILURE(cursorTo(orders));
    press(Qt::Key_F2);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor && view->isAncestorOf(editor);
    })) << "F2 opened no name field";
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Invoices"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shown(orders) && shown(orders)->name == "Invoices"; }));
    EXPECT_TRUE(keysOn(orders)) << "after the rename the keys are on "
                                << testing::describe(QApplication::focusWidget()).toStdString() << ", cursor "
                                << CollectionTreeView::cursorNodeId().value_or(-1);
    press(Qt::Key_Up);
    EXPECT_TRUE(keysOn(users)) << "Up after the rename did not move to the row above";

    ASSERT_NO_FATAL_FAILURE(cursorTo(orders));
    bool asked = false;
    answer = [&](QDialog& question) {
        asked = true;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &question, Qt::Key_Escape);
    };
    press(Qt::Key_Delete);
    ASSERT_TRUE(waitFor([&] { return asked && QApplication::activeModalWidget() == nullptr; }))
        << "Delete asked nothing";
    EXPECT_TRUE(keysOn(orders)) << "after the cancelled delete the keys are on "
                                << testing::describe(QApplication::focusWidget()).toStdString() << ", cursor "
                                << CollectionTreeView::cursorNodeId().value_or(-1);
    EXPECT_EQ(storedChildren(api), (std::vector<std::string>{"Invoices", "Users"}));
}

TEST_F(KeyboardPaths, CreateNewMakesAFolderInTheSelectedCollectionAndNumberedEnvironments) {
    start();
    const auto api = addNode("API", NodeType::collection);
    ASSERT_NO_FATAL_FAILURE(cursorTo(api));

    // Down twice from "New Request" reaches "New Folder", enabled with the collection under the
    // tree's cursor.
    answer = [](QDialog& dialog) {
        auto& newItem = dynamic_cast<NewItemDialog&>(dialog);
        EXPECT_TRUE(newItem.isOptionEnabled(2));
        EXPECT_TRUE(newItem.isOptionEnabled(3));
        QTest::keyClick(&newItem, Qt::Key_Down);
        QTest::keyClick(&newItem, Qt::Key_Down);
        QTest::keyClick(&newItem, Qt::Key_Return);
    };
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return storedChildren(api) == std::vector<std::string>{"New Folder"}; }));

    // "New Environment" twice: the second takes the next free name, and the side panel shows
    // the environments; Ctrl+Alt+1 then moves into their list, Home puts the cursor on the first
    // and Enter opens it in a tab.
    answer = [](QDialog& dialog) {
        QTest::keyClick(&dialog, Qt::Key_Up);  // round past the close button
        QTest::keyClick(&dialog, Qt::Key_Up);
        QTest::keyClick(&dialog, Qt::Key_Return);
    };
    for (int i = 0; i < 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(backToWindow());
        WindowsOsApp::requestAppFocus();
        press(Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] {
            return app->services().environments->fetchEnvironments(workspaceId()).size() == std::size_t(i + 1);
        }));
    }
    std::vector<std::string> names;
    for (const auto& e : app->services().environments->fetchEnvironments(workspaceId())) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"New Environment", "New Environment 2"}));
    ASSERT_TRUE(waitFor([&] { return homePage()->sidebarSection() == SliderSelection::environment; }));

    ASSERT_NO_FATAL_FAILURE(backToWindow());
    WindowsOsApp::requestAppFocus();
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return EnvironmentsListView::hasFocusStatic(); }));
    auto* strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    ASSERT_NE(strip, nullptr);
    press(Qt::Key_Home);
    const auto cursor = EnvironmentsListView::current()->keyboardCursor();
    ASSERT_TRUE(cursor.has_value());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        for (auto* h : strip->headers())
            if (h->tab().isActive) return h->tab().tabType == TabType::environment && h->tab().sourceId == *cursor;
        return false;
    }));
}

TEST_F(KeyboardPaths, SettingsCategoriesAreChosenWithTheArrowsAndEnter) {
    start();
    std::vector<SettingsCategory> chosen;
    std::vector<SettingsCategory> listed;
    QString focusedAfterEnter;
    answer = [&](QDialog& dialog) {
        auto* shown = dynamic_cast<SettingsDialog*>(&dialog);
        ASSERT_NE(shown, nullptr) << "another dialog opened: " << dialog.windowTitle().toStdString();
        auto& settings = *shown;
        listed = settings.listed();
        auto* first = settings.sideItem(SettingsCategory::theme);
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return first->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        chosen.push_back(settings.selected());
        focusedAfterEnter = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The row the keys are on (not the chosen one) stands out as a focused button does.
        QWidget* current = QApplication::focusWidget();
        QWidget* list = current->parentWidget();
        EXPECT_TRUE(testing::currentItemMarked(list, current->geometry(),
                                               [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        chosen.push_back(settings.selected());
    };
    press(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return chosen.size() == 2; }));
    ASSERT_GE(listed.size(), 4u);
    EXPECT_EQ(chosen, (std::vector<SettingsCategory>{listed[1], listed[3]}));
    EXPECT_EQ(focusedAfterEnter, QStringLiteral("settingsCategory_requestDefaults"))
        << "the keyboard stays on the chosen row";
}

}  // namespace
}  // namespace tolvo
