// A modal dialog whose screen goes while it is open: an environment an agent or sync removes while
// its variable dialog is open, a collection deleted under the runner, the snippet picker or the
// deletion question of its tab. The dialog goes with its tab, the code that opened it reads no
// answer, and the application carries on (a dialog on the stack was deleted by its tab and then
// once more as the stack unwound).
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <map>

#include "app_fixture.h"
#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/node_tab_content.h"

namespace tolvo {
namespace {

struct ModalParentGone : testing::DrivenApplication {
    // What each dialog that opens gets done to it, by its name.
    std::map<QString, std::function<void(QDialog&)>> answers;
    TabViewWidget* strip = nullptr;

    void SetUp() override {
        DrivenApplication::SetUp();
        answer = [this](QDialog& dialog) {
            if (const auto it = answers.find(dialog.objectName()); it != answers.end()) it->second(dialog);
        };
        strip = startTabs();
        ASSERT_NE(strip, nullptr);
    }
    // Removes what the tab shows while `dialog` is open, and waits until the dialog went with it.
    void removeUnder(QDialog& dialog, const std::function<void()>& remove, bool& gone) {
        const QPointer<QDialog> open(&dialog);
        remove();
        gone = waitFor([&] { return open.isNull(); });
    }
    bool tabShown() const { return !strip->headers().empty(); }
};

// The dialogs of a collection's tab, each opened by the pointer from its page (and `through` a
// dialog on the way), while an agent deletes the collection.
struct CollectionTabCase {
    const char* name;
    NodeTabContent::Page page;
    const char* opener;   // on the page
    const char* through;  // a dialog that opens the one asked, by its control `inner`; none: ""
    const char* inner;
    const char* dialog;  // the dialog open when the collection goes
};

struct CollectionTabDialogs : ModalParentGone, ::testing::WithParamInterface<CollectionTabCase> {};

TEST_P(CollectionTabDialogs, GoWithTheTabWhenTheCollectionIsDeletedWhileTheyAreOpen) {
    const auto& c = GetParam();
    const auto collection = addNode("Shop", NodeType::collection);
    addNode("List", NodeType::request, collection);
    cursorTo(collection);
    press(Qt::Key_Return);
    NodeTabContent* tab = nullptr;
    ASSERT_TRUE(waitFor([&] {
        tab = dynamic_cast<NodeTabContent*>(strip->shownContent());
        return tab && tab->nodeId() == collection && tab->subTabButton(c.page);
    }));
    click(tab->subTabButton(c.page));
    QWidget* opener = nullptr;
    ASSERT_TRUE(waitFor([&] {
        opener = tab->findChild<QWidget*>(QString::fromLatin1(c.opener));
        return opener && opener->isVisible();
    })) << c.opener;

    if (*c.through) {
        answers[QString::fromLatin1(c.through)] = [&](QDialog& dialog) {
            QWidget* inner = nullptr;
            ASSERT_TRUE(waitFor([&] {
                inner = dialog.findChild<QWidget*>(QString::fromLatin1(c.inner));
                return inner && inner->isVisible() && inner->isEnabled();
            })) << c.inner;
            click(inner);
        };
    }
    bool gone = false;
    answers[QString::fromLatin1(c.dialog)] = [&](QDialog& dialog) {
        removeUnder(
            dialog, [&] { app->holders().collections->add(DeleteNode{.nodeId = collection}); }, gone);
    };
    click(opener);

    EXPECT_TRUE(gone) << "the dialog outlived its tab";
    EXPECT_TRUE(std::find(dialogs.begin(), dialogs.end(), QString::fromLatin1(c.dialog)) != dialogs.end());
    EXPECT_TRUE(waitFor([&] { return !tabShown() && shown(collection) == nullptr; }));
    // The application goes on: the next collection opens in a tab of its own.
    answers.clear();
    const auto next = addNode("Next", NodeType::collection);
    cursorTo(next);
    press(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] {
        auto* shownTab = dynamic_cast<NodeTabContent*>(strip->shownContent());
        return shownTab && shownTab->nodeId() == next;
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, CollectionTabDialogs,
    ::testing::Values(
        // The deletion question has no name of its own.
        CollectionTabCase{"DeletionQuestion", NodeTabContent::overview, "overviewDelete", "", "", ""},
        CollectionTabCase{"Runner", NodeTabContent::runner, "runner_presets_create_first", "", "", "runner_dialog"},
        CollectionTabCase{"PresetNameOverTheRunner", NodeTabContent::runner, "runner_presets_create_first",
                          "runner_dialog", "runner_save", "save_preset_dialog"},
        CollectionTabCase{"SnippetPicker", NodeTabContent::scripts, "insertSnippet", "", "", "scriptSnippetPicker"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalParentGone, TheVariableDialogGoesWithItsEnvironmentWhenAnAgentRemovesIt) {
    const auto env = app->services().environmentOffline->createEnvironmentOffline("Dev", workspaceId()).id;
    app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                         .tabName = "Dev",
                                         .tabType = TabType::environment,
                                         .sourceId = env,
                                         .isNewRequest = false,
                                         .method = "GET"});
    QWidget* add = nullptr;
    ASSERT_TRUE(waitFor([&] {
        add = find(QStringLiteral("environmentAddVariable"));
        return add && add->isVisible();
    }));

    bool gone = false;
    answers[QStringLiteral("environmentVariableEditModal")] = [&](QDialog& dialog) {
        // Half typed when the environment goes.
        auto* key = dialog.findChild<QLineEdit*>(QStringLiteral("variableKeyInput"));
        ASSERT_NE(key, nullptr);
        QTest::keyClicks(key, QStringLiteral("API_KEY"));
        removeUnder(
            dialog, [&] { app->holders().environments->add(DeleteEnvironment{.environmentId = env}); }, gone);
    };
    click(add);

    EXPECT_TRUE(gone) << "the dialog outlived its tab";
    EXPECT_TRUE(waitFor([&] { return !tabShown(); }));
    // Nothing the dialog held was saved anywhere.
    EXPECT_TRUE(app->services().environments->getVariablesForEnvironment(env).empty());
    // The list and the tabs go on: another environment opens in a tab with its own dialog.
    answers.clear();
    const auto next = app->services().environmentOffline->createEnvironmentOffline("Next", workspaceId()).id;
    app->holders().tabs->add(AddTabEvent{.workspaceId = workspaceId(),
                                         .tabName = "Next",
                                         .tabType = TabType::environment,
                                         .sourceId = next,
                                         .isNewRequest = false,
                                         .method = "GET"});
    ASSERT_TRUE(waitFor([&] {
        add = find(QStringLiteral("environmentAddVariable"));
        return add && add->isVisible();
    }));
    click(add);
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), QStringLiteral("environmentVariableEditModal")), 2);
}

}  // namespace
}  // namespace tolvo
