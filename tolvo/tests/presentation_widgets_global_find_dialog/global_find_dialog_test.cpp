/*
 * Checks the search across a workspace in two layers: globalFindResults as a plain function over a
 * tree and a list of environments, and the dialog itself, driven by typed text, arrow keys, Enter
 * and clicks. The dialog gets its data and its way of opening tabs through GlobalFindDependencies,
 * so an opened tab is just an entry in a list here. Tests that need a workspace select one before
 * open(), and type only after it.
 */
#include "presentation/widgets/global_find_dialog/global_find_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "testing/event_loop_wait.h"
#include "tests/presentation_widgets_new_item_dialog/workspace_roles_fixture.h"

namespace tolvo {
namespace {

// Children are passed by value and moved in, so nested calls describe a whole subtree in one
// expression.
CollectionItemModel node(std::int64_t id, const std::string& name, NodeType type,
                         std::vector<CollectionItemModel> children = {}) {
    CollectionItemModel item;
    item.id = id;
    item.name = name;
    item.type = type;
    item.collectionItemList = std::move(children);
    return item;
}

// The ids follow depth-first order, and "user" occurs at three depths: in Users, user-admin and
// Get User.
std::vector<CollectionItemModel> shopTree() {
    return {
        node(1, "Users", NodeType::collection, {node(2, "List", NodeType::request)}),
        node(3, "Admin API", NodeType::collection,
             {node(4, "user-admin", NodeType::folder, {node(5, "Get User", NodeType::request)}),
              node(6, "Health check", NodeType::request)}),
    };
}

// Joins name and kind so that one comparison covers the matches, their order and their labels.
std::vector<QString> names(const std::vector<GlobalFindResult>& results) {
    std::vector<QString> out;
    for (const auto& r : results) out.push_back(r.name + QStringLiteral(" (") + r.kind + QStringLiteral(")"));
    return out;
}

TEST(GlobalFindSearch, TreeDepthFirstParentsBeforeChildrenThenEnvironments) {
    const auto tree = shopTree();
    const std::vector<EnvironmentModel> environments = {{.id = 7, .name = "User staging"}, {.id = 8, .name = "Prod"}};
    // Matching ignores case and looks anywhere in a name. Get User is found although Admin API
    // above it does not match, and the environments follow the whole tree.
    EXPECT_EQ(
        names(globalFindResults(QStringLiteral("user"), &tree, &environments)),
        (std::vector<QString>{QStringLiteral("Users (Collection)"), QStringLiteral("user-admin (Folder)"),
                              QStringLiteral("Get User (Request)"), QStringLiteral("User staging (Environment)")}));
    // A lone space is searched for and not trimmed away: it finds the four names that contain one
    // and leaves out Users, List, user-admin, Prod.
    EXPECT_EQ(
        names(globalFindResults(QStringLiteral(" "), &tree, &environments)),
        (std::vector<QString>{QStringLiteral("Admin API (Collection)"), QStringLiteral("Get User (Request)"),
                              QStringLiteral("Health check (Request)"), QStringLiteral("User staging (Environment)")}))
        << "spaces count";
    // An empty query gives nothing rather than everything, and null pointers count as empty
    // sources.
    EXPECT_TRUE(globalFindResults(QString(), &tree, &environments).empty());
    EXPECT_TRUE(globalFindResults(QStringLiteral("user"), nullptr, nullptr).empty()) << "nothing loaded";
    const auto env = globalFindResults(QStringLiteral("prod"), &tree, &environments);
    ASSERT_EQ(env.size(), 1u);
    EXPECT_TRUE(env[0].isEnvironment);
    EXPECT_EQ(env[0].id, 8);
}

struct Opened {
    std::int64_t workspaceId;
    std::string name;
    TabType type;
    std::int64_t sourceId;
    bool isNewRequest;
    bool operator==(const Opened&) const = default;
};

class GlobalFind : public ::testing::Test, protected testing::WorkspaceRoles {
protected:
    QWidget window;
    std::vector<CollectionItemModel> tree = shopTree();
    std::vector<EnvironmentModel> environments = {{.id = 7, .name = "User staging"}};
    std::vector<Opened> opened;
    // Declared last, so it is destroyed first: its callbacks point into the members above, and
    // window, its parent, must still exist when the pointer deletes it.
    std::unique_ptr<GlobalFindDialog> dialog;

    // A failed ASSERT in here leaves only this function, and the calling test runs on.
    void open() {
        window.resize(900, 700);
        window.show();
        GlobalFindDependencies deps;
        deps.workspace = workspace.get();
        deps.openTab = [this](std::int64_t ws, const std::string& name, TabType type, std::int64_t id, bool isNew) {
            opened.push_back({ws, name, type, id, isNew});
        };
        // Hands out the address of the live member, so a test can replace the content of tree
        // before opening the dialog.
        deps.tree = [this] { return &tree; };
        deps.environments = [this] { return &environments; };
        dialog = std::make_unique<GlobalFindDialog>(std::move(deps), &window);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The dialog must bring the focus to the search box by itself; the wait ends after at most
        // 5000 ms.
        ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == dialog->searchBox(); }, 5000));
    }
    void type(const QString& text) { QTest::keyClicks(dialog->searchBox(), text); }
    // Arrows, Enter and Escape are sent to the search box too, so the dialog has to pick them up
    // from there.
    void key(int k) { QTest::keyClick(dialog->searchBox(), static_cast<Qt::Key>(k)); }
};

TEST_F(GlobalFind, CaptionsForNoQueryAndNoResults) {
    ASSERT_TRUE(select(kOwned));
    open();
    EXPECT_EQ(dialog->caption()->text(), QStringLiteral("Start typing to search..."));
    EXPECT_TRUE(dialog->caption()->isVisible());
    type(QStringLiteral("zzz"));
    EXPECT_EQ(dialog->caption()->text(), QStringLiteral("No results found"));
    EXPECT_FALSE(dialog->list()->isVisible());
}

TEST_F(GlobalFind, TheSearchHintShowsWhole) {
    ASSERT_TRUE(select(kOwned));
    open();
    QLineEdit* field = dialog->searchBox();
    // Measured in the field's own font, so the check adapts to the font the platform supplies,
    // with 16 px to spare.
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->placeholderText()) + 16);
}

TEST_F(GlobalFind, ArrowsWrapDownwardsAndUpFromTheFirstRemovesTheHighlight) {
    ASSERT_TRUE(select(kOwned));
    open();
    type(QStringLiteral("user"));
    ASSERT_EQ(dialog->results().size(), 4u);
    key(Qt::Key_Return);
    EXPECT_TRUE(opened.empty()) << "Enter without a highlight does nothing";
    std::vector<int> visited;
    for (int i = 0; i < 5; ++i) {
        // With four results the fifth press goes from 3 back to 0.
        key(Qt::Key_Down);
        visited.push_back(dialog->focusedIndex());
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_TRUE(dialog->rows()[0]->isFocusedRow());
    // Up does not mirror Down: from 0 it drops the highlight to -1, and from -1 it stays there
    // instead of jumping to 3.
    key(Qt::Key_Up);
    EXPECT_EQ(dialog->focusedIndex(), -1);
    key(Qt::Key_Up);
    EXPECT_EQ(dialog->focusedIndex(), -1);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // The query becomes "users" and one result is left. The highlight stood at 1, which would now
    // lie beyond the end of the list.
    type(QStringLiteral("s"));
    EXPECT_EQ(dialog->focusedIndex(), -1) << "typing removes the highlight";
    EXPECT_EQ(dialog->results().size(), 1u);
}

TEST_F(GlobalFind, EnterOpensTheHighlightedRequestAndAnEnvironmentOpensNothing) {
    ASSERT_TRUE(select(kEdited));
    open();
    type(QStringLiteral("user"));
    // Four presses from no highlight end at index 3, the environment. Both Enter and a click on it
    // must leave the dialog open and the list of tabs empty.
    for (int i = 0; i < 4; ++i) key(Qt::Key_Down);
    ASSERT_TRUE(dialog->results()[3].isEnvironment);
    key(Qt::Key_Return);
    QTest::mouseClick(dialog->rows()[3], Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialog->isVisible());
    // Moves to index 2, the request with id 5. Opening it also closes the dialog.
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<Opened>{{kEdited, "Get User", TabType::apiRequest, 5, false}}));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(GlobalFind, AClickOnAFolderOpensItsTab) {
    ASSERT_TRUE(select(kOwned));
    open();
    type(QStringLiteral("admin"));
    // The matches are Admin API and user-admin, so row 1 is the folder with id 4.
    ASSERT_EQ(dialog->results().size(), 2u);
    QTest::mouseClick(dialog->rows()[1], Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<Opened>{{kOwned, "user-admin", TabType::folder, 4, false}}));
}

TEST_F(GlobalFind, WithoutALoadedWorkspaceAChoiceLeavesTheDialogOpen) {
    // No role was selected, yet the tree has data: search and highlight work, but there is no
    // workspace to open a tab in.
    open();
    type(QStringLiteral("users"));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialog->isVisible());
    key(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(GlobalFind, TheHighlightedRowStaysInView) {
    ASSERT_TRUE(select(kOwned));
    tree.clear();
    for (int i = 0; i < 20; ++i) tree.push_back(node(100 + i, "Item " + std::to_string(i), NodeType::collection));
    open();
    type(QStringLiteral("item"));
    ASSERT_EQ(dialog->results().size(), 20u);
    auto* bar = dialog->list()->verticalScrollBar();
    const int viewport = dialog->list()->viewport()->height();
    for (int i = 0; i < 12; ++i) {
        key(Qt::Key_Down);
        // Rows follow one another from 0 in content coordinates, so index 5 starts at 5 *
        // kRowHeight. The whole row must lie between the scroll value and that value plus the
        // viewport height.
        const int top = dialog->focusedIndex() * GlobalFindDialog::kRowHeight;
        EXPECT_GE(top, bar->value()) << i;
        EXPECT_LE(top + GlobalFindDialog::kRowHeight, bar->value() + viewport) << i;
    }
    // Proves that twelve rows did not fit, since without any scrolling the loop would have shown
    // nothing.
    EXPECT_GT(bar->value(), 0);
    // The highlight stands at 11. Eight presses reach 19 and the ninth goes to 0, so the list must
    // scroll back to the top.
    for (int i = 0; i < 9; ++i) key(Qt::Key_Down);  // wraps to the first
    EXPECT_EQ(dialog->focusedIndex(), 0);
    EXPECT_EQ(bar->value(), 0);
}

}  // namespace
}  // namespace tolvo
