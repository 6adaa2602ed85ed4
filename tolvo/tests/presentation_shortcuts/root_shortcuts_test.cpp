#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "core/preferences_store.h"
#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/shortcuts/shortcut_dispatch.h"
#include "presentation/widgets/dialogs.h"
#include "tests/presentation_widgets_new_item_dialog/workspace_roles_fixture.h"

// Stands in for the code editor control, which the dispatch knows by its type's name.
class QsciScintillaBase : public QWidget {
    Q_OBJECT
};

namespace tolvo {
namespace {

using A = ShortcutAction;

TEST(TextInputFocus, EditorsTheirInsidesAndTheirNearHostsCount) {
    QWidget window;
    auto* line = new QLineEdit(&window);
    auto* plain = new QPlainTextEdit(&window);
    // The class declares no constructor that takes a parent, so the parent is set in a second
    // step. The window then owns it like the others.
    auto* code = new QsciScintillaBase();
    code->setParent(&window);
    auto* button = new QWidget(&window);
    // A host whose editor sits three levels down, and one whose editor sits five levels down.
    auto* near = new QWidget(&window);
    // A parent counts when an editor is found not too deep below it: three levels down is found,
    // five levels down is not.
    new QLineEdit(new QWidget(new QWidget(near)));
    auto* far = new QWidget(&window);
    new QLineEdit(new QWidget(new QWidget(new QWidget(new QWidget(far)))));

    EXPECT_TRUE(isTextInputFocused(line));
    // The viewport is a child of the editor, so the check has to look upwards as well as at the
    // widget itself.
    EXPECT_TRUE(isTextInputFocused(plain->viewport())) << "inside an editor";
    EXPECT_TRUE(isTextInputFocused(code));
    EXPECT_TRUE(isTextInputFocused(near));
    EXPECT_FALSE(isTextInputFocused(far));
    EXPECT_FALSE(isTextInputFocused(button));
    // Null is a normal input: Qt reports a null focus widget when nothing has the focus.
    EXPECT_FALSE(isTextInputFocused(nullptr));
}

TEST(KeyPressOf, ShiftTabReadsAsTabWithShift) {
    // Qt delivers Shift+Tab as a key of its own, Key_Backtab. Reading it as Tab plus the shift
    // flag lets a binding written with Tab match it.
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    const auto press = keyPressOf(backtab);
    EXPECT_EQ(press.key, Qt::Key_Tab);
    EXPECT_TRUE(press.control && press.shift && !press.alt && !press.meta);
    // The last argument marks the event as an automatic repeat of a held key.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, QString(), true);
    EXPECT_TRUE(keyPressOf(repeat).repeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(keyPressOf(release).keyDown);
}

// A collection tree that records what the shortcuts asked of it.
struct FakeTree : TreeShortcutTarget {
    bool loaded = true;
    // An empty value means that no node is selected, which is different from a selected id that
    // findNode does not know.
    std::optional<std::int64_t> selected;
    std::vector<TreeNodeSummary> nodes;
    std::vector<std::string> calls;
    bool deleteSucceeds = true;

    bool isLoaded() const override { return loaded; }
    std::optional<std::int64_t> selectedNode() const override { return selected; }
    // Returns a copy of the first node with this id, or an empty value when there is none.
    std::optional<TreeNodeSummary> findNode(std::int64_t id) const override {
        for (const auto& n : nodes)
            if (n.id == id) return n;
        return std::nullopt;
    }
    void requestFocus() override { calls.push_back("focus"); }
    void expandAll(std::optional<std::int64_t> n) override { calls.push_back("expandAll " + text(n)); }
    void collapseAll(std::optional<std::int64_t> n) override { calls.push_back("collapseAll " + text(n)); }
    void startRename(std::int64_t n) override { calls.push_back("rename " + std::to_string(n)); }
    void cut(std::int64_t n) override { calls.push_back("cut " + std::to_string(n)); }
    void copy(std::int64_t n) override { calls.push_back("copy " + std::to_string(n)); }
    void paste(std::int64_t n) override { calls.push_back("paste " + std::to_string(n)); }
    void duplicate(std::int64_t n) override { calls.push_back("duplicate " + std::to_string(n)); }
    // Answers before it returns, so the whole deletion is over by the time the click that began it
    // comes back. The done function must not be empty, since it is called without a check.
    void deleteNode(std::int64_t n, std::function<void(bool)> done) override {
        calls.push_back("delete " + std::to_string(n));
        done(deleteSucceeds);
    }
    static std::string text(std::optional<std::int64_t> n) { return n ? std::to_string(*n) : "none"; }
};

class RootActions : public ::testing::Test, protected testing::WorkspaceRoles {
protected:
    QWidget window;
    FakeTree tree;
    // Declared before the two managers that are built on it, because members are constructed in
    // this order and destroyed in reverse.
    InMemoryPreferencesStore prefs;
    AppShortcutManager manager{prefs};
    ZoomManager zoom{prefs};
    std::vector<std::string> log;
    std::vector<QString> dialogs;
    ShortcutCallbacks callbacks;

    void SetUp() override {
        // The pointers and captured references lead to members of the fixture, so the callbacks
        // may only be used while the fixture lives.
        RootShortcutActionsDependencies deps;
        deps.zoom = &zoom;
        deps.workspace = workspace.get();
        deps.navigator = [this] { return &window; };
        deps.requestAppFocus = [this] { log.push_back("app focus"); };
        deps.tree = &tree;
        deps.switchToTab = [this](int i) { log.push_back("tab " + std::to_string(i)); };
        deps.showNewItemDialog = [this](QWidget*) { log.push_back("new item"); };
        deps.showTabSearch = [this](QWidget*) { log.push_back("tab search"); };
        deps.showImport = [this](QWidget*, std::int64_t ws) { log.push_back("import " + std::to_string(ws)); };
        deps.saveRequest = [this] { log.push_back("save"); };
        callbacks = buildRootShortcutCallbacks(std::move(deps));
        // The folder with id 5 is selected at the start, so tests that set no selection of their
        // own act on "Orders".
        tree.nodes = {{5, "Orders", NodeType::folder}, {6, "Shop", NodeType::collection}};
        tree.selected = 5;
        // Notes the title of each dialog that opens and presses Delete if it is a deletion dialog,
        // so asking and confirming both happen inside the call that runs the action.
        ModalDialogs::setDriver([this](QDialog& dialog) {
            dialogs.push_back(dialog.windowTitle());
            if (auto* deletion = dynamic_cast<AsyncDeletionDialog*>(&dialog))
                QTest::mouseClick(deletion->deleteButton(), Qt::LeftButton);
        });
    }
    void TearDown() override { ModalDialogs::setDriver({}); }
    // Goes straight to the callback, past the key bindings and the focus rules of the dispatcher.
    void run(A action) { callbacks.get(action)(); }
};

TEST_F(RootActions, EveryActionButTheTreeNavigationHasACallback) {
    int with = 0;
    for (const auto action : allShortcutActions()) with += callbacks.get(action) ? 1 : 0;
    // Has to be adjusted when an action gains or loses a callback, so such a change cannot pass
    // unnoticed.
    EXPECT_EQ(with, 40);
    EXPECT_FALSE(callbacks.get(A::nextItem));
    EXPECT_FALSE(callbacks.get(A::selectItem));
}

TEST_F(RootActions, NumberedTabsAndTheLastTabAndDialogsThatGiveTheFocusBack) {
    // Tabs are numbered from one in the actions but from zero in the call: tab 1 gives 0 and tab 8
    // gives 7. The last tab is asked for with -1, so the callback need not know how many tabs
    // there are.
    run(A::switchToTab1);
    run(A::switchToTab8);
    run(A::switchToLastTab);
    run(A::newDialog);
    run(A::searchTabs);
    run(A::importDialog);  // no workspace loaded: nothing
    ASSERT_TRUE(select(kOwned));
    run(A::importDialog);
    run(A::saveRequest);
    // The focus goes back to the application after the new item and import dialogs, but not after
    // the tab search. The import that ran before a workspace was selected left no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"tab 0", "tab 7", "tab -1", "new item", "app focus", "tab search",
                                             "import 1", "app focus", "save"}));
}

TEST_F(RootActions, DeletingAskesWithTheItemsKindAndNameThenGivesTheTreeTheFocus) {
    ASSERT_TRUE(select(kEdited));
    // The action opens the dialog, the driver presses Delete, the tree deletes and reports
    // success, and only then is the focus given to the tree.
    run(A::deleteItem);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], QStringLiteral("Delete FOLDER"));
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"delete 5", "focus"}));
    EXPECT_EQ(deletionMessage("Orders"),
              QStringLiteral("Are you sure you want to delete \"Orders\"? This action cannot be undone."));
    EXPECT_EQ(deletionTitle(NodeType::collection), QStringLiteral("Delete COLLECTION"));
    EXPECT_EQ(deletionTitle(NodeType::request), QStringLiteral("Delete REQUEST"));
}

TEST_F(RootActions, AViewerCannotDeleteOrRenameButTheTreeJudgesTheRest) {
    ASSERT_TRUE(select(kViewed));
    // Both are stopped before they reach the dialog or the tree, so neither leaves a trace in the
    // lists checked below.
    run(A::deleteItem);
    run(A::renameItem);
    EXPECT_TRUE(dialogs.empty());
    // These are passed on even for a viewer, so refusing them is left to the tree.
    run(A::duplicateItem);
    run(A::cutItem);
    run(A::copyItem);
    run(A::pasteItem);
    run(A::expandAll);
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"duplicate 5", "cut 5", "copy 5", "paste 5", "expandAll 5"}));
}

TEST_F(RootActions, NothingHappensToTheTreeWithoutASelectionOrWhileItIsNotLoaded) {
    ASSERT_TRUE(select(kOwned));
    // Node 5 is still selected here, so it is the loading state alone that stops the deletion.
    tree.loaded = false;
    run(A::deleteItem);
    tree.loaded = true;
    tree.selected.reset();
    run(A::deleteItem);
    run(A::renameItem);
    // Works without a selection: the empty value is passed on and recorded as "none", while delete
    // and rename need a node.
    run(A::collapseAll);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"collapseAll none"}));
    tree.selected = 6;
    run(A::renameItem);
    EXPECT_EQ(tree.calls.back(), "rename 6");
}

TEST_F(RootActions, DispatchTakesTreeKeysOnlyWhileTheTreeHasTheFocus) {
    window.resize(400, 300);
    auto* treeView = new QWidget(&window);
    auto* row = new QWidget(treeView);
    row->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    // Keyboard focus only takes hold in the active window, so the focus checks below would be
    // meaningless before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    RootShortcutDispatcher dispatcher(manager, callbacks, [treeView] { return treeView; });
    const QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    other->setFocus();
    EXPECT_FALSE(dispatcher.handle(copy));
    // The focus sits on a child of the tree and not on the tree itself, and that counts as the
    // tree having it.
    row->setFocus();
    EXPECT_TRUE(dispatcher.handle(copy));
    // A single entry shows that the refused key press above did not reach the tree.
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"copy 5"}));
}

}  // namespace
}  // namespace tolvo

#include "root_shortcuts_test.moc"
