// What a user who only has the pointer reaches in the running application: the tree's clipboard
// and folding from its context menu, and the window's commands (reopen a closed tab, search the
// tabs, find, zoom) from the tab strip's menu, each row naming the keys that do the same.
#include "app_fixture.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/tree/collection_tree_menu.h"

namespace tolvo {
namespace {

struct PointerPaths : testing::DrivenApplication {
    // Moves the pointer onto `widget` and clicks it there with `button`.
    static void pointAndClick(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        if (at.isNull()) at = widget->rect().center();
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, button, Qt::NoModifier, at);
    }
    // The tree's menu of a row, opened with a right click on it.
    CollectionTreeMenu* treeMenuOf(std::int64_t id) {
        auto* view = CollectionTreeView::current();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        EXPECT_TRUE(waitFor([&] { return view->model().rowOf(id) >= 0; }));
        const QRect row = view->list()->visualRect(view->model().index(view->model().rowOf(id)));
        pointAndClick(view->list()->viewport(), Qt::RightButton, row.center());
        EXPECT_TRUE(waitFor([&] { return view->contextMenu() != nullptr; }));
        return view->contextMenu();
    }
    // The menu's row with this label, pointed at and clicked.
    static void chooseRow(CollectionTreeMenu* menu, const QString& label) {
        ASSERT_NE(menu, nullptr);
        FluentMenuItem* row = nullptr;
        for (auto* item : menu->items())
            if (item->label() == label) row = item;
        ASSERT_NE(row, nullptr) << label.toStdString() << " among " << menu->labels().join(u',').toStdString();
        pointAndClick(row);
    }
    static QString keysOf(CollectionTreeMenu* menu, const QString& label) {
        for (auto* item : menu->items())
            if (item->label() == label) return item->keys();
        return QStringLiteral("<no row>");
    }
};

TEST_F(PointerPaths, TheTreesMenuCutsCopiesPastesAndFoldsWithTheirKeysShown) {
    start();
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    const auto orders = addNode("Orders", NodeType::folder, api);
    const auto list = addNode("List", NodeType::request, users);
    ASSERT_TRUE(waitFor([&] { return shown(list) != nullptr; }));

    // A request's menu: the clipboard rows with their keys, no paste into a request.
    auto* menu = treeMenuOf(list);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keysOf(menu, QStringLiteral("Cut")), QStringLiteral("Ctrl+X"));
    EXPECT_EQ(keysOf(menu, QStringLiteral("Copy")), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(keysOf(menu, QStringLiteral("Delete")), QStringLiteral("Del"));
    EXPECT_FALSE(menu->labels().contains(QStringLiteral("Paste")));
    EXPECT_FALSE(menu->labels().contains(QStringLiteral("Expand All")));
    for (auto* item : menu->items()) EXPECT_GE(item->width(), item->naturalWidth()) << item->label().toStdString();
    chooseRow(menu, QStringLiteral("Copy"));

    // Pasted into another folder from its menu: a copy, the original stays.
    menu = treeMenuOf(orders);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keysOf(menu, QStringLiteral("Paste")), QStringLiteral("Ctrl+V"));
    chooseRow(menu, QStringLiteral("Paste"));
    ASSERT_TRUE(waitFor([&] { return storedChildren(orders) == std::vector<std::string>{"Copy of List"}; }));
    EXPECT_EQ(storedChildren(users), std::vector<std::string>{"List"});

    // Cut and pasted: it moves.
    chooseRow(treeMenuOf(list), QStringLiteral("Cut"));
    ASSERT_TRUE(waitFor([&] { return tree() && tree()->cutNodeId == list; }));
    chooseRow(treeMenuOf(orders), QStringLiteral("Paste"));
    ASSERT_TRUE(waitFor([&] { return storedChildren(users).empty(); }));
    EXPECT_EQ(storedChildren(orders), (std::vector<std::string>{"Copy of List", "List"}));

    // Collapse All folds the collection and everything in it, Expand All unfolds it all.
    menu = treeMenuOf(api);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keysOf(menu, QStringLiteral("Collapse All")), QStringLiteral("Alt+Left"));
    EXPECT_EQ(keysOf(menu, QStringLiteral("Expand All")), QStringLiteral("Alt+Right"));
    chooseRow(menu, QStringLiteral("Collapse All"));
    ASSERT_TRUE(waitFor([&] { return shown(api) && !shown(api)->isExpand && !shown(users)->isExpand; }));
    chooseRow(treeMenuOf(api), QStringLiteral("Expand All"));
    ASSERT_TRUE(waitFor([&] { return shown(api)->isExpand && shown(users)->isExpand && shown(orders)->isExpand; }));
}

TEST_F(PointerPaths, TheTabStripsMenuReopensSearchesFindsAndZoomsWithTheirKeysShown) {
    TabViewWidget* strip = startTabs();
    ASSERT_NE(strip, nullptr);
    std::int64_t collection = 0;
    ASSERT_NO_FATAL_FAILURE(createCollectionOnWelcomePage(strip, collection, 10000));

    // On a tab: its own rows, then the window's, each with its keys.
    pointAndClick(strip->headers()[0], Qt::RightButton);
    TabContextMenu* menu = strip->contextMenu();
    ASSERT_NE(menu, nullptr);
    for (const auto& [row, keys] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("tabMenuReopenClosedTab"), QStringLiteral("Ctrl+Shift+T")},
             {QStringLiteral("tabMenuSearchTabs"), QStringLiteral("Ctrl+Shift+A")},
             {QStringLiteral("tabMenuFind"), QStringLiteral("Ctrl+Shift+F")},
             {QStringLiteral("tabMenuZoomIn"), QStringLiteral("Ctrl+=")},
             {QStringLiteral("tabMenuZoomOut"), QStringLiteral("Ctrl+-")},
             {QStringLiteral("tabMenuResetZoom"), QStringLiteral("Ctrl+0")}}) {
        QWidget* entry = menu->item(row);
        ASSERT_NE(entry, nullptr) << row.toStdString();
        EXPECT_EQ(entry->property("keys").toString(), keys) << row.toStdString();
    }
    pointAndClick(menu->item(QStringLiteral("tabMenuClose")));
    ASSERT_TRUE(waitFor([&] { return strip->headers().empty() && strip->welcomePage()->isVisible(); }));

    // With no tab open, the welcome screen's menu brings the closed tab back.
    pointAndClick(strip->welcomePage(), Qt::RightButton, QPoint(10, 10));
    ASSERT_NE(strip->contextMenu(), nullptr);
    EXPECT_EQ(strip->contextMenu()->item(QStringLiteral("tabMenuClose")), nullptr);
    pointAndClick(strip->contextMenu()->item(QStringLiteral("tabMenuReopenClosedTab")));
    ASSERT_TRUE(waitFor([&] { return strip->headers().size() == 1; }));
    EXPECT_EQ(strip->headers()[0]->tab().sourceId, collection);

    // Beside the tabs: zoom in, out and back; the tab search and the find open their dialogs.
    const auto besideTheTabs = [&] {
        QWidget* bar = strip->strip();
        pointAndClick(bar, Qt::RightButton, QPoint(bar->width() - 60, bar->height() / 2));
        return strip->contextMenu();
    };
    const struct {
        const char* row;
        double zoom;
    } zooms[] = {{"tabMenuZoomIn", 1.1}, {"tabMenuZoomIn", 1.2}, {"tabMenuZoomOut", 1.1}, {"tabMenuResetZoom", 1.0}};
    for (const auto& z : zooms) {
        auto* opened = besideTheTabs();
        ASSERT_NE(opened, nullptr);
        pointAndClick(opened->item(QString::fromLatin1(z.row)));
        ASSERT_TRUE(waitFor([&] { return std::abs(app->zoom().zoomLevel() - z.zoom) < 1e-6; }))
            << z.row << " gave " << app->zoom().zoomLevel();
    }
    for (const char* row : {"tabMenuSearchTabs", "tabMenuFind"}) {
        auto* opened = besideTheTabs();
        ASSERT_NE(opened, nullptr);
        pointAndClick(opened->item(QString::fromLatin1(row)));
        ASSERT_TRUE(waitFor([&] { return !strip->contextMenu() || !strip->contextMenu()->isVisible(); })) << row;
    }
    ASSERT_TRUE(waitFor([&] { return dialogs.size() == 2; }));
    EXPECT_EQ(dialogs, (std::vector<QString>{QStringLiteral("tabSearchDialog"), QStringLiteral("globalFindDialog")}));
    EXPECT_EQ(strip->headers().size(), 1u);
}

}  // namespace
}  // namespace tolvo
