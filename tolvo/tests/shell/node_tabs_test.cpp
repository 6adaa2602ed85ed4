// The collection and folder tabs of the running application: their pages show their own node's
// data whichever tab was opened last, and a folder's breadcrumb leads to its ancestors.
#include "app_fixture.h"
#include "model/variable.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/tree/node_breadcrumb.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/variables_editor/variables_editor_view.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {
namespace {

struct NodeTabs : testing::DrivenApplication {
    TabViewWidget* strip = nullptr;

    void SetUp() override {
        DrivenApplication::SetUp();
        strip = startTabs();
        ASSERT_NE(strip, nullptr);
    }
    NodeTabContent* shownNode() const { return dynamic_cast<NodeTabContent*>(strip->shownContent()); }
    // Opens the node's tab from the tree with Enter and waits for its content.
    NodeTabContent* open(std::int64_t id) {
        cursorTo(id);
        press(Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == id; }));
        return shownNode();
    }
    void choose(NodeTabContent* tab, NodeTabContent::Page page) {
        ASSERT_NE(tab->subTabButton(page), nullptr);
        click(tab->subTabButton(page));
        ASSERT_EQ(tab->page(), page);
    }
    static std::vector<std::string> variableKeys(NodeTabContent* tab) {
        std::vector<std::string> keys;
        // Found by name: the views carry no meta-object of their own to find them by type.
        if (auto* editor =
                dynamic_cast<VariablesEditorView*>(tab->findChild<QWidget*>(QStringLiteral("variablesEditor"))))
            for (auto* row : editor->rows()) keys.push_back(row->keyField()->text().toStdString());
        return keys;
    }
    static QString preScript(NodeTabContent* tab) {
        auto* scripts = dynamic_cast<ScriptsTabView*>(tab->findChild<QWidget*>(QStringLiteral("scriptsTab")));
        return scripts ? scripts->editor(ScriptKind::preRequest)->text() : QString();
    }
    void storeData(std::int64_t id, const std::string& key, const std::string& script) {
        Variable variable = Variable::empty();
        variable.key = key;
        variable.value = "v";
        ASSERT_TRUE(app->services().collections->updateNodeVariables(id, Variable::listToText({variable})));
        ASSERT_TRUE(app->services().collections->updateNodePreScript(id, script));
    }
    static std::vector<QString> segmentNames(NodeTabContent* tab) {
        std::vector<QString> names;
        for (auto* segment : tab->breadcrumb()->segments()) names.push_back(segment->name());
        return names;
    }
};

TEST_F(NodeTabs, VariablesAndScriptsShowTheirOwnNodeWhateverTabOpenedLast) {
    const auto shop = addNode("Shop", NodeType::collection);
    const auto blog = addNode("Blog", NodeType::collection);
    ASSERT_NO_FATAL_FAILURE(storeData(shop, "shopKey", "// shop"));
    ASSERT_NO_FATAL_FAILURE(storeData(blog, "blogKey", "// blog"));

    auto* shopTab = open(shop);
    ASSERT_NE(shopTab, nullptr);
    auto* blogTab = open(blog);
    ASSERT_NE(blogTab, nullptr);

    // Back on the first tab, opened before the second: its pages still read its own node.
    click(header(strip, "Shop"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == shopTab; }));
    ASSERT_NO_FATAL_FAILURE(choose(shopTab, NodeTabContent::variables));
    ASSERT_TRUE(waitFor([&] { return variableKeys(shopTab) == std::vector<std::string>{"shopKey"}; }))
        << ::testing::PrintToString(variableKeys(shopTab));
    ASSERT_NO_FATAL_FAILURE(choose(shopTab, NodeTabContent::scripts));
    ASSERT_TRUE(waitFor([&] { return preScript(shopTab) == QStringLiteral("// shop"); }))
        << preScript(shopTab).toStdString();

    // The second tab's page, then the first again on the page it was left on.
    click(header(strip, "Blog"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == blogTab; }));
    ASSERT_NO_FATAL_FAILURE(choose(blogTab, NodeTabContent::scripts));
    ASSERT_TRUE(waitFor([&] { return preScript(blogTab) == QStringLiteral("// blog"); }));
    click(header(strip, "Shop"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == shopTab; }));
    EXPECT_EQ(preScript(shopTab), QStringLiteral("// shop"));
    ASSERT_NO_FATAL_FAILURE(choose(shopTab, NodeTabContent::variables));
    ASSERT_TRUE(waitFor([&] { return variableKeys(shopTab) == std::vector<std::string>{"shopKey"}; }));
}

TEST_F(NodeTabs, AFolderThreeLevelsDownShowsItsBreadcrumbAndOpensItsAncestors) {
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    const auto admin = addNode("Admin", NodeType::folder, users);

    auto* tab = open(admin);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] {
        const auto segments = tab->breadcrumb()->segments();
        return segments.size() == 3 && segments[0]->isLink() && segments[1]->isLink();
    }));
    EXPECT_EQ(segmentNames(tab),
              (std::vector<QString>{QStringLiteral("API"), QStringLiteral("Users"), QStringLiteral("Admin")}));
    EXPECT_TRUE(tab->breadcrumb()->isVisible());
    EXPECT_FALSE(tab->breadcrumb()->segments()[2]->isLink()) << "the folder itself is no link";

    // Renaming an ancestor or the folder patches its segment.
    app->holders().collections->add(RenameNode{users, "People"});
    ASSERT_TRUE(waitFor([&] { return segmentNames(tab)[1] == QStringLiteral("People"); }));
    app->holders().collections->add(RenameNode{admin, "Root"});
    ASSERT_TRUE(waitFor([&] { return segmentNames(tab)[2] == QStringLiteral("Root"); }));

    // A click on the collection's name opens its tab and selects it in the tree; back on the
    // folder, a click on the middle name opens the folder above.
    click(tab->breadcrumb()->segments()[0]);
    ASSERT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == api; }));
    EXPECT_EQ(shownNode()->kind(), NodeType::collection);
    ASSERT_TRUE(waitFor([&] { return tree() && tree()->selectedId == api; }));
    click(header(strip, "Root"));
    ASSERT_TRUE(waitFor([&] { return shownNode() == tab; }));
    click(tab->breadcrumb()->segments()[1]);
    ASSERT_TRUE(waitFor([&] { return shownNode() && shownNode()->nodeId() == users; }));
    EXPECT_EQ(shownNode()->kind(), NodeType::folder);
    EXPECT_EQ(names(strip).size(), 3u);
}

}  // namespace
}  // namespace tolvo
