/*
 * Exercises the dialog that starts a request, collection, folder or environment, with its effects
 * recorded in lists by callbacks. A test selects a role, sets parent or environments if needed,
 * and then calls open(). Creating a node has two steps: the dialog calls addNode and closes, and
 * the selection, with a tab for a collection, follows once the test runs the stored callback with
 * an id. The switch of the side panel waits for the event loop, so drainEvents must come before
 * sections is compared.
 */
#include "presentation/widgets/new_item_dialog/new_item_dialog.h"

#include <gtest/gtest.h>

#include <QTest>

#include "workspace_roles_fixture.h"

namespace tolvo {
namespace {

struct OpenedTab {
    std::int64_t workspaceId;
    std::string name;
    TabType type;
    std::int64_t sourceId;
    bool isNewRequest;
    bool operator==(const OpenedTab&) const = default;
};

struct AddedNode {
    std::int64_t workspaceId;
    std::string name;
    NodeType type;
    // Empty for a node at the top level, as for a new collection.
    std::optional<std::int64_t> parent;
    bool operator==(const AddedNode&) const = default;
};

class NewItem : public ::testing::Test, protected testing::WorkspaceRoles {
protected:
    QWidget window;
    std::vector<OpenedTab> tabs;
    std::vector<AddedNode> nodes;
    std::vector<std::string> selected;
    std::vector<std::pair<std::int64_t, std::string>> environmentsAdded;
    std::vector<ActivityBarSection> sections;
    // Empty by default, which keeps New Folder (option 2) disabled; set it before open() for a
    // role that may edit.
    std::optional<std::int64_t> parent;
    std::vector<EnvironmentModel> environments;
    // The dialog's own callback from addNode. A test calls it with an id to act as the store that
    // has finished creating the node.
    std::function<void(std::int64_t)> created;
    std::unique_ptr<NewItemDialog> dialog;

    // The lambdas capture this, so the dialog must not outlive the fixture; as the last member it
    // is destroyed first.
    NewItemDialogDependencies deps() {
        NewItemDialogDependencies d;
        d.workspace = workspace.get();
        d.clock = &clock;
        d.openTab = [this](std::int64_t ws, const std::string& name, TabType type, std::int64_t source, bool isNew) {
            tabs.push_back({ws, name, type, source, isNew});
        };
        d.folderParent = [this] { return parent; };
        d.addNode = [this](std::int64_t ws, const std::string& name, NodeType type, std::optional<std::int64_t> p,
                           std::function<void(std::int64_t)> onCreated) {
            nodes.push_back({ws, name, type, p});
            // Kept and not run, so a test can check the state between asking for a node and
            // getting its id.
            created = std::move(onCreated);
        };
        d.selectNode = [this](std::int64_t ws, std::int64_t node, NodeType type) {
            // Flattened to workspace/node/type: node 42 in workspace 1 gives "1/42/collection".
            selected.push_back(std::to_string(ws) + "/" + std::to_string(node) + "/" + std::string(nodeTypeName(type)));
        };
        // Wrapped even when empty, so the dialog can tell an empty list from no list.
        d.environments = [this] { return std::optional(environments); };
        d.addEnvironment = [this](std::int64_t ws, const std::string& name) {
            environmentsAdded.emplace_back(ws, name);
        };
        d.showSection = [this](ActivityBarSection s) { sections.push_back(s); };
        return d;
    }
    void open() {
        window.resize(800, 600);
        window.show();
        dialog = std::make_unique<NewItemDialog>(deps(), &window);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(dialog.get(), static_cast<Qt::Key>(k), m);
    }
    // The cursor positions visited by pressing `k` `n` times.
    std::vector<int> walk(int k, int n, Qt::KeyboardModifiers m = Qt::NoModifier) {
        std::vector<int> visited;
        for (int i = 0; i < n; ++i) {
            key(k, m);
            visited.push_back(dialog->focusedIndex());
        }
        return visited;
    }
};

TEST_F(NewItem, AViewerMayOnlyOpenARequestAndTheCursorSkipsTheRest) {
    ASSERT_TRUE(select(kViewed));
    open();
    EXPECT_EQ(dialog->focusedIndex(), 0);
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(dialog->isOptionEnabled(i));
    // Options 1 to 3 are disabled, so Down goes from 0 to 4 and then wraps to 0.
    EXPECT_EQ(walk(Qt::Key_Down, 2), (std::vector<int>{4, 0}));
    EXPECT_TRUE(dialog->titleBar()->closeFocused() == false);
    // Up from the first option reaches the close button instead of wrapping to 4.
    key(Qt::Key_Up);
    EXPECT_TRUE(dialog->titleBar()->closeFocused());
}

TEST_F(NewItem, AnEditorWithoutASelectedNodeSkipsNewFolder) {
    ASSERT_TRUE(select(kEdited));
    open();
    EXPECT_FALSE(dialog->isOptionEnabled(2));
    // Option 2 is skipped in both directions: Down visits 1, 3, 4 and 0, Tab takes the same steps,
    // and Shift+Tab goes back from 3 to 1.
    EXPECT_EQ(walk(Qt::Key_Down, 4), (std::vector<int>{1, 3, 4, 0}));
    EXPECT_EQ(walk(Qt::Key_Tab, 2), (std::vector<int>{1, 3}));
    EXPECT_EQ(walk(Qt::Key_Tab, 2, Qt::ShiftModifier), (std::vector<int>{1, 0}));
}

TEST_F(NewItem, ShiftTabFromNewRequestReachesCloseAndEnterThereCloses) {
    ASSERT_TRUE(select(kOwned));
    // With a parent the folder option is enabled too, so the walk below visits all five options.
    parent = 9;
    open();
    EXPECT_EQ(walk(Qt::Key_Down, 5), (std::vector<int>{1, 2, 3, 4, 0}));
    // The walk ended on option 0, and from there Shift+Tab leaves the options for the close
    // button.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(dialog->focusedIndex(), NewItemDialog::kCloseButtonIndex);
    // Return must act on the close button and not on New Request: the dialog is rejected and no
    // tab opens.
    key(Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(tabs.empty());
}

TEST_F(NewItem, NewRequestOpensAnUnsavedRequestTabWithTheTimeAsItsSourceId) {
    ASSERT_TRUE(select(kViewed));
    open();
    // The cursor starts on option 0, so Space chooses New Request without any move.
    key(Qt::Key_Space);
    // The dialog reads the same clock through deps(), so the id can be compared exactly; with a
    // real clock the two readings would differ.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(clock.now().time_since_epoch()).count();
    EXPECT_EQ(tabs, (std::vector<OpenedTab>{{kViewed, "Untitled Request", TabType::orphanedRequest, micros, true}}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(NewItem, NewCollectionOpensItsTabSelectsItAndShowsTheCollections) {
    ASSERT_TRUE(select(kOwned));
    open();
    QTest::mouseClick(dialog->option(1), Qt::LeftButton);
    EXPECT_EQ(nodes, (std::vector<AddedNode>{{kOwned, "New Collection", NodeType::collection, std::nullopt}}));
    EXPECT_FALSE(dialog->isVisible());
    // The dialog has already closed here, but the panel switch is still queued.
    EXPECT_TRUE(sections.empty()) << "the side panel switches after the frame";
    drainEvents();
    EXPECT_EQ(sections, (std::vector<ActivityBarSection>{ActivityBarSection::collection}));
    // Stops the test if no callback was stored, as calling an empty std::function throws.
    ASSERT_TRUE(created);
    // The tab needs the id as its source, so it can open only now.
    created(42);
    EXPECT_EQ(tabs, (std::vector<OpenedTab>{{kOwned, "New Collection", TabType::collection, 42, false}}));
    EXPECT_EQ(selected, (std::vector<std::string>{"1/42/collection"}));
}

TEST_F(NewItem, NewFolderGoesIntoTheSelectedNodeAndOpensNoTab) {
    ASSERT_TRUE(select(kEdited));
    parent = 9;
    open();
    QTest::mouseClick(dialog->option(2), Qt::LeftButton);
    EXPECT_EQ(nodes, (std::vector<AddedNode>{{kEdited, "New Folder", NodeType::folder, 9}}));
    // The id leads to a selection just as for a collection, but a folder gets no tab.
    created(43);
    drainEvents();
    EXPECT_TRUE(tabs.empty());
    EXPECT_EQ(selected, (std::vector<std::string>{"2/43/folder"}));
    EXPECT_EQ(sections, (std::vector<ActivityBarSection>{ActivityBarSection::collection}));
}

TEST_F(NewItem, NewEnvironmentTakesTheFirstFreeNameAndShowsTheEnvironments) {
    ASSERT_TRUE(select(kOwned));
    environments = {{.id = 1, .name = "New Environment"}, {.id = 2, .name = "New Environment 2"}};
    open();
    QTest::mouseClick(dialog->option(3), Qt::LeftButton);
    drainEvents();
    // The plain name and number 2 are taken, so 3 is the first free one.
    EXPECT_EQ(environmentsAdded, (std::vector<std::pair<std::int64_t, std::string>>{{kOwned, "New Environment 3"}}));
    EXPECT_EQ(sections, (std::vector<ActivityBarSection>{ActivityBarSection::environment}));

    using Names = std::vector<std::string>;
    // Existing names are compared without outer spaces but with their case: "  New Environment  "
    // blocks the plain name, while "new environment" does not. In the last case the 2 is taken
    // despite its leading space, and 3 fills the gap before 4.
    const std::vector<std::pair<Names, std::string>> cases = {
        {{}, "New Environment"},
        {{"  New Environment  "}, "New Environment 2"},
        {{"new environment"}, "New Environment"},
        {{"New Environment", " New Environment 2", "New Environment 4"}, "New Environment 3"},
    };
    for (const auto& [names, expected] : cases) {
        std::vector<EnvironmentModel> existing;
        for (const auto& n : names) existing.push_back({.name = n});
        EXPECT_EQ(NewItemDialog::newEnvironmentName(existing), expected);
    }
}

TEST_F(NewItem, WithoutALoadedWorkspaceNothingIsCreatedAndTheDialogStays) {
    open();
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(dialog->isOptionEnabled(i));
    // The cursor rests on option 0, so Return and the click try the same choice in two ways.
    // Without a workspace neither may open a tab or close the dialog.
    key(Qt::Key_Return);
    QTest::mouseClick(dialog->option(0), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(tabs.empty());
    key(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(NewItem, ADisabledRowIgnoresPressesAndNeverShowsTheHighlight) {
    ASSERT_TRUE(select(kEdited));
    open();
    auto* folder = dialog->option(2);
    // With no parent set, option 2 is disabled for this role. Moving the pointer over it must
    // neither highlight it nor take the highlight from option 0.
    QTest::mouseMove(folder);
    EXPECT_FALSE(folder->showsHighlight());
    QTest::mouseClick(folder, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(dialog->option(0)->showsHighlight()) << "the cursor rests on New Request";
}

}  // namespace
}  // namespace tolvo
