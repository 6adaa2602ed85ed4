// A modal dialog whose screen goes while it is open: an environment an agent or sync removes while
// its variable dialog is open. The dialog goes with its tab, the code that opened it reads no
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
