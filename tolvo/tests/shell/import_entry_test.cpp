// Where the import dialog opens from in the running application, and what follows an import.
#include <QAbstractButton>
#include <QDialog>

#include "app/import_wiring.h"
#include "app_fixture.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/widgets/dialogs.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

struct ImportEntries : testing::RunningApplication {
    // The tab of each import dialog that opened, and the workspace it imports into.
    std::vector<std::pair<ImportTabType, QString>> opened;
    std::vector<QString> otherDialogs;

    void SetUp() override {
        RunningApplication::SetUp();
        ModalDialogs::setDriver([this](QDialog& dialog) {
            if (auto* import = dynamic_cast<UnifiedImportDialog*>(&dialog))
                opened.emplace_back(import->currentTab(), import->objectName());
            else
                otherDialogs.push_back(dialog.objectName());
        });
    }
    void TearDown() override {
        if (app) {
            app->shutDown();
            app->services().contextManager->resetWorkspaceDatabase();
            app.reset();
        }
        RunningApplication::TearDown();
        ModalDialogs::setDriver({});
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    TabViewWidget* strip() {
        TabViewWidget* found = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                found = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                return found && found->welcomePage() && found->welcomePage()->isVisible();
            },
            10000));
        return found;
    }
};

TEST_F(ImportEntries, TheWelcomeScreenAndTheShortcutOpenTheImportDialog) {
    start();
    auto* tabs = strip();
    ASSERT_NE(tabs, nullptr);
    click(tabs->welcomePage()->findChild<QWidget*>(QStringLiteral("importCurlRow")));
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 1; }, 10000));
    EXPECT_EQ(opened[0].first, ImportTabType::curl);
    click(tabs->welcomePage()->findChild<QWidget*>(QStringLiteral("importFileRow")));
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 2; }, 10000));
    EXPECT_EQ(opened[1].first, ImportTabType::file);

    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() != nullptr; }, 5000));
    press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(runEventLoopUntil([&] { return opened.size() == 3; }, 10000));
    EXPECT_EQ(opened[2].first, ImportTabType::file);
    EXPECT_TRUE(otherDialogs.empty()) << otherDialogs.front().toStdString();
}

TEST(PostImportSteps, TheSyncComesFirstThenTheTreeAndTheEnvironmentsEachWithinItsLimit) {
    struct Case {
        bool collections, environments, syncAnswers, treeAnswers;
        std::vector<std::string> steps;
        int doneAfterMs;  // after the sync was asked for
    };
    const Case cases[] = {
        {true, true, true, true, {"sync", "tree", "environments"}, 0},
        {true, true, true, false, {"sync", "tree", "environments"}, 5000},
        {true, false, true, true, {"sync", "tree"}, 0},
        {false, true, true, true, {"sync", "environments"}, 0},
        {true, false, false, false, {"sync", "tree"}, 20000},
        {false, true, false, true, {"sync", "environments"}, 15000},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        std::vector<std::string> steps;
        Promise<void> sync, tree;
        bool done = false;
        runPostImportSteps({.syncWorkspace =
                                [&] {
                                    steps.push_back("sync");
                                    return sync.future();
                                },
                            .refreshTree =
                                [&] {
                                    steps.push_back("tree");
                                    return tree.future();
                                },
                            .syncEnvironments = [&] { steps.push_back("environments"); },
                            .timers = &clock},
                           c.collections, c.environments)
            .then([&] { done = true; });
        drainEvents();
        if (c.syncAnswers) sync.reject(std::runtime_error("offline"));  // a failed sync still moves on
        drainEvents();
        if (c.treeAnswers) tree.resolve();
        drainEvents();
        if (c.doneAfterMs > 0) {
            clock.advance(std::chrono::milliseconds(c.doneAfterMs - 1));
            EXPECT_FALSE(done) << c.doneAfterMs;
            clock.advance(std::chrono::milliseconds(1));
        }
        drainEvents();
        EXPECT_TRUE(done) << c.doneAfterMs;
        EXPECT_EQ(steps, c.steps);
        // Late answers change nothing, and settle while the clock is still there.
        sync.resolve();
        tree.resolve();
        drainEvents();
        EXPECT_EQ(steps, c.steps);
    }
}

}  // namespace
}  // namespace tolvo
