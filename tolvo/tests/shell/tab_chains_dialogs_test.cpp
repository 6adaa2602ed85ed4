// The dialogs of the running application walked by Tab and Shift+Tab, each opened by keys or a
// click as a user opens it: Create Runner (out of its request table to Save and Run) and its
// results, the Save Request dialog, the cookie manager and its forms, the import dialog, the
// history of imports, the export dialogs, the request's settings, the snippet picker, a
// variable's editor and the finders.
#include <QAbstractItemView>
#include <QMenu>
#include <QTableView>

#include "dialog_chains.h"
#include "presentation/dialogs/choice_strip.h"
#include "presentation/dialogs/cookie_manager_dialog.h"
#include "presentation/environment/environment_tab_content.h"
#include "presentation/import_dialog/unified_import_dialog.h"
#include "presentation/runner/runner_dialog.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/button_lookup.h"
#include "repository/settings/request_settings_repository.h"

namespace tolvo {
namespace {

using testing::DialogChains;

// Create Runner: Tab leaves the request table for Save and Run; Space on the table ticks its
// current row; Run by keys; the results: their table is one stop, and Back and Run Again follow.
TEST_F(DialogChains, CreateRunnerGoesOutOfItsTablesToItsButtonsAndRunsByKeys) {
    start();
    strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    const auto api = collectionWithTwoRequests();
    auto* tab = openNode(api);
    ASSERT_NE(tab, nullptr);
    QWidget* create = openRunnerPage(tab);
    ASSERT_NE(create, nullptr);
    bool ran = false;
    steps[QStringLiteral("runner_dialog")] = [&](QDialog& d) {
        auto& dialog = static_cast<RunnerDialog&>(d);
        ASSERT_TRUE(waitFor([&] { return dialog.view() == QStringLiteral("configuring"); }));
        drainEvents();
        testing::expectRound("Create Runner", {QStringLiteral("runner_request_table"), QStringLiteral("runner_save"),
                                               QStringLiteral("runner_run")});
        // The arrows move in the table and Space ticks the row: one request left out and back in.
        ASSERT_TRUE(testing::tabTo(dialog.requestTable()));
        testing::pressOnFocus(Qt::Key_Down);
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return dialog.footer()->text() == QStringLiteral("1 of 2 requests selected"); }));
        EXPECT_EQ(QApplication::focusWidget(), dialog.requestTable());
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return dialog.footer()->text() == QStringLiteral("2 of 2 requests selected"); }));

        ASSERT_TRUE(testing::tabTo(dialog.action(QStringLiteral("Run"))));
        testing::pressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return std::holds_alternative<RunnerCompleted>(dialog.bloc().state()); }));
        drainEvents();
        ASSERT_TRUE(dialog.isAncestorOf(QApplication::focusWidget())) << "the run took the keyboard away";
        EXPECT_EQ(QApplication::focusWidget(), dialog.action(QStringLiteral("Run Again")));
        const auto results =
            testing::expectRound("runner results", {QStringLiteral("runner_results_table"),
                                                    QStringLiteral("runner_back"), QStringLiteral("runner_run_again")});
        ran = true;
    };
    ASSERT_TRUE(testing::tabTo(create));
    testing::pressOnFocus(Qt::Key_Space);
    EXPECT_TRUE(ran);

    // Run All on the overview opens the quick run, the same dialog without Save.
    backToWindow();
    ASSERT_TRUE(testing::tabTo(tab->subTabButton(NodeTabContent::overview)));
    testing::pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return tab->runAllButton() && tab->runAllButton()->isVisible(); }));
    steps.clear();
    ASSERT_TRUE(testing::tabTo(tab->runAllButton()));
    testing::pressOnFocus(Qt::Key_Space);
    // It opens once the node's default run is read.
    ASSERT_TRUE(waitFor([&] { return walks.contains(QStringLiteral("runner_dialog")); })) << opened();
    EXPECT_GE(walks[QStringLiteral("runner_dialog")].indexOf(QStringLiteral("runner_run")), 0)
        << walks[QStringLiteral("runner_dialog")].report();
}

// The dialogs of a request tab: its settings, the cURL export, the cookie manager with its two
// forms, the snippet picker; and the Save Request dialog of a new request.
TEST_F(DialogChains, TheDialogsOfARequestTabGoRound) {
    start();
    strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    collectionWithTwoRequests();
    RequestData request;
    request.method = "GET";
    request.url = url("/echo");
    const auto collection = addNode("Collection", NodeType::collection);
    const auto stored = addNode("Stored", NodeType::request, collection, request);
    auto* tab = openRequestFromTree(collection, stored);
    ASSERT_NE(tab, nullptr);
    for (QWidget* button : std::vector<QWidget*>{tab->settingsButton(), tab->curlExportButton()}) {
        ASSERT_TRUE(testing::tabTo(button)) << testing::describe(button).toStdString();
        testing::pressOnFocus(Qt::Key_Space);
        backToWindow();
    }
    EXPECT_TRUE(walks.contains(QStringLiteral("requestSettingsDialog")));
    EXPECT_TRUE(walks.contains(QStringLiteral("curlExportDialog")));

    // The cookie manager, and the forms its "Add Cookie" menu opens.
    steps[QStringLiteral("cookieManagerDialog")] = [&](QDialog& dialog) {
        auto& manager = static_cast<SimpleCookieManagerDialog&>(dialog);
        walks[dialog.objectName()] = testing::expectRound("cookie manager", {QStringLiteral("cookieAdd")});
        for (int entry = 0; entry < 2; ++entry) {
            ASSERT_TRUE(testing::tabTo(manager.addButton()));
            testing::pressOnFocus(Qt::Key_Space);
            ASSERT_TRUE(waitFor([&] { return manager.addMenu()->isVisible(); }));
            QTest::keyClick(manager.addMenu(), Qt::Key_Down);
            for (int i = 0; i < entry; ++i) QTest::keyClick(manager.addMenu(), Qt::Key_Down);
            const std::size_t before = dialogs.size();
            QTest::keyClick(manager.addMenu(), Qt::Key_Return);
            ASSERT_TRUE(waitFor([&] { return dialogs.size() > before; })) << "entry " << entry << " opened nothing";
            ASSERT_TRUE(testing::keysBackIn(&dialog, "after the form closed"));
        }
        // Import/Export, on both of its tabs.
        steps[QStringLiteral("cookieImportExportDialog")] = [&](QDialog& d) {
            auto* tabs = d.findChild<ChoiceStrip*>(QStringLiteral("cookieImportExportTabs"));
            ASSERT_NE(tabs, nullptr);
            ASSERT_TRUE(testing::tabTo(tabs));
            walks[QStringLiteral("cookie import")] = testing::expectRound("cookie import");
            ASSERT_TRUE(testing::tabTo(tabs));
            testing::pressOnFocus(Qt::Key_Right);
            testing::pressOnFocus(Qt::Key_Space);
            walks[QStringLiteral("cookie export")] = testing::expectRound("cookie export");
        };
        ASSERT_TRUE(testing::tabTo(dialog.findChild<QWidget*>(QStringLiteral("cookieImportExport"))));
        testing::pressOnFocus(Qt::Key_Space);
        EXPECT_TRUE(walks.contains(QStringLiteral("cookie export"))) << opened();
    };
    ASSERT_TRUE(testing::tabTo(tab->cookiesButton()));
    testing::pressOnFocus(Qt::Key_Space);
    EXPECT_TRUE(walks.contains(QStringLiteral("cookieManagerDialog")));
    EXPECT_TRUE(walks.contains(QStringLiteral("cookieEditDialog"))) << opened();
    EXPECT_TRUE(walks.contains(QStringLiteral("pasteRawCookieDialog"))) << opened();
    backToWindow();

    // The snippet picker of the Scripts page.
    auto* bar = tab->subTabs();
    ASSERT_TRUE(testing::tabTo(bar));
    while (bar->currentIndex() < TabContentWidget::kScriptsTab) testing::pressOnFocus(Qt::Key_Right);
    QWidget* snippets = nullptr;
    ASSERT_TRUE(waitFor([&] {
        snippets = tab->findChild<QWidget*>(QStringLiteral("insertSnippet"));
        return snippets && snippets->isVisible();
    }));
    ASSERT_TRUE(testing::tabTo(snippets));
    testing::pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(walks.contains(QStringLiteral("scriptSnippetPicker")));
    EXPECT_GE(walks[QStringLiteral("scriptSnippetPicker")].indexOf(QStringLiteral("snippetList")), 0)
        << walks[QStringLiteral("scriptSnippetPicker")].report();
    backToWindow();

    // Ctrl+S on a new request asks where to save it.
    ASSERT_NE(newRequestByKeys(), nullptr);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return walks.contains(QStringLiteral("collectionSelectionDialog")); })) << opened();
}

// The question "Reset to Defaults" asks in a request's settings opens on its safe answer: Return
// right away resets nothing. "Reset", chosen by Tab and Space, does; either way the keys come back
// to the settings dialog.
TEST_F(DialogChains, TheResetQuestionOfARequestsSettingsOpensOnItsSafeAnswer) {
    start();
    ASSERT_TRUE(waitFor([&] {
        strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
        return strip && strip->isVisible() && app->holders().tabs->tabs() != nullptr;
    }));
    const auto collection = addNode("Collection", NodeType::collection);
    RequestData request;
    request.method = "GET";
    request.url = url("/echo");
    const auto node = addNode("Timed", NodeType::request, collection, request);
    RequestSettingsModel own;
    own.inheritanceMode = InheritanceMode::override;
    own.sectionModes.httpMode = InheritanceMode::override;
    own.httpConfiguration.totalTimeout = 9;
    app->services().requestSettings->saveRequestSettings(node, own);
    const auto storedTimeout = [&]() -> std::optional<std::int64_t> {
        const auto stored = app->services().requestSettings->readRequestSettingsOrThrow(node);
        if (!stored || stored->sectionModes.httpMode != InheritanceMode::override) return std::nullopt;
        return stored->httpConfiguration.totalTimeout;
    };
    auto* tab = openRequestFromTree(collection, node);
    ASSERT_NE(tab, nullptr);

    struct Case {
        const char* answer;
        int key;  // pressed on the question's first focus, or Space on its "Reset" after Tab
        std::optional<std::int64_t> timeoutAfter;
    };
    for (const auto& c : {Case{"Return on the first focus", Qt::Key_Return, 9}, Case{"Reset", Qt::Key_Space, {}}}) {
        SCOPED_TRACE(c.answer);
        QString firstFocus;
        bool answered = false;
        steps[QStringLiteral("Reset Settings")] = [&](QDialog& question) {
            firstFocus = testing::describe(QApplication::focusWidget());
            if (c.key == Qt::Key_Space) {
                ASSERT_TRUE(testing::tabTo(question.findChild<QWidget*>(QStringLiteral("commonActionPositive"))));
            }
            testing::pressOnFocus(c.key);
            answered = true;
        };
        steps[QStringLiteral("requestSettingsDialog")] = [&](QDialog& dialog) {
            ASSERT_TRUE(waitFor([&] { return dialog.findChild<QWidget*>(QStringLiteral("resetSettingsButton")); }));
            ASSERT_TRUE(testing::tabTo(dialog.findChild<QWidget*>(QStringLiteral("resetSettingsButton"))));
            testing::pressOnFocus(Qt::Key_Space);
            ASSERT_TRUE(waitFor([&] { return answered; })) << "no question; opened: " << opened();
            EXPECT_TRUE(testing::keysBackIn(&dialog, "after the reset question"));
            ASSERT_TRUE(waitFor([&] { return storedTimeout() == c.timeoutAfter; }))
                << "stored timeout " << storedTimeout().value_or(-1);
            testing::pressOnFocus(Qt::Key_Escape);
        };
        ASSERT_TRUE(testing::tabTo(tab->settingsButton()));
        testing::pressOnFocus(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return answered; })) << opened();
        EXPECT_TRUE(firstFocus.startsWith(QStringLiteral("commonActionNegative"))) << firstFocus.toStdString();
        backToWindow();
    }
}

// The import dialog on each of its tabs, the history of imports, the export of a collection, a
// variable's editor, and the dialogs of the shortcuts that find things.
TEST_F(DialogChains, ImportExportVariableAndFindDialogsGoRound) {
    start();
    strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    steps[QStringLiteral("unifiedImportDialog")] = [&](QDialog& dialog) {
        auto& import = dynamic_cast<UnifiedImportDialog&>(dialog);
        auto* tabs = dialog.findChild<ChoiceStrip*>(QStringLiteral("importTabs"));
        ASSERT_NE(tabs, nullptr);
        for (const auto kind : {ImportTabType::file, ImportTabType::curl}) {
            ASSERT_TRUE(testing::tabTo(tabs));
            if (kind == ImportTabType::curl) {
                testing::pressOnFocus(Qt::Key_Right);
                testing::pressOnFocus(Qt::Key_Space);
            }
            ASSERT_EQ(import.currentTab(), kind);
            testing::expectRound(kind == ImportTabType::file ? "import from a file" : "import cURL");
        }
        walks[dialog.objectName()] = {};
    };
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(walks.contains(QStringLiteral("unifiedImportDialog"))) << opened();
    backToWindow();
    // The history of imports, from the button above the tree.
    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(testing::tabTo(find<QWidget>(QStringLiteral("importHistoryButton"))));
    testing::pressOnFocus(Qt::Key_Space);
    walked(QStringLiteral("importHistoryDialog"));
    backToWindow();

    const auto api = collectionWithTwoRequests();
    auto* tab = openNode(api);
    ASSERT_NE(tab, nullptr);
    auto* exportButton = tab->findChild<QWidget*>(QStringLiteral("overviewExport"));
    ASSERT_NE(exportButton, nullptr);
    ASSERT_TRUE(testing::tabTo(exportButton));
    testing::pressOnFocus(Qt::Key_Space);
    EXPECT_TRUE(walks.contains(QStringLiteral("exportDialog"))) << opened();
    backToWindow();

    for (const auto& [k, modifiers] :
         std::vector<std::pair<int, Qt::KeyboardModifiers>>{{Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier},
                                                            {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier}}) {
        WindowsOsApp::requestAppFocus();
        press(k, modifiers);
        backToWindow();
    }
    EXPECT_TRUE(walks.contains(QStringLiteral("globalFindDialog")));
    EXPECT_TRUE(walks.contains(QStringLiteral("tabSearchDialog")));

    // A variable's editor, from an environment's "Add Variable": the environment's tab opened from
    // the activity bar and the sidebar's list by keys.
    const auto environment = app->services().environments->insertEnvironment("Dev", workspaceId());
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : app->holders().environments->currentEnvironments())
            if (e.id == environment) return true;
        return false;
    }));
    EnvironmentTabContent* environmentTab = openEnvironmentByKeys(environment);
    ASSERT_NE(environmentTab, nullptr);
    ASSERT_TRUE(testing::tabTo(buttonWidget(*environmentTab, QStringLiteral("environmentAddVariable"))));
    testing::pressOnFocus(Qt::Key_Space);
    EXPECT_TRUE(walks.contains(QStringLiteral("environmentVariableEditModal"))) << opened();
    backToWindow();
}

}  // namespace
}  // namespace tolvo
