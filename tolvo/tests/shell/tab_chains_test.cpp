// Every screen of the running application walked by Tab and Shift+Tab, as a user with only the
// keyboard goes round it: each stop shows, shows its focus and has a name, and the walk comes
// back to where it started (no control keeps the keyboard, no table holds Tab for its cells).
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/context_selector/context_selector.h"
#include "presentation/context_selector/environment_picker.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/environment/environment_tab_content.h"
#include "presentation/environment/environments_list_view.h"
#include "presentation/history/history_view.h"
#include "presentation/home/activity_bar.h"
#include "presentation/request/auth_editors.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"
#include "request_tab_fixture.h"
#include "tab_walk.h"

namespace tolvo {
namespace {

struct TabChains : testing::RequestTabApp {
    // The request tab of a new request with a response shown, opened from the home page, its
    // address typed and sent by keys.
    TabContentWidget* answeredRequest() {
        auto* tab = openNewRequestByKeys();
        if (!tab) return nullptr;
        QLineEdit* address = tab->urlField()->lineEdit();
        if (!testing::tabTo(address)) return nullptr;
        QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
        keyClicks(address, QString::fromStdString(url("/echo")));
        if (!testing::tabTo(tab->sendButton())) return nullptr;
        testing::pressOnFocus(Qt::Key_Space);
        EXPECT_TRUE(waitFor([&] { return std::holds_alternative<LoadRequestResponse>(tab->executionBloc().state()); }));
        // The headers the send adds are worked out after it; their toggle then shows on Headers.
        EXPECT_TRUE(waitFor([&] { return !tab->tabBloc().state().autoHeaders.empty(); }));
        return tab;
    }
    // Whether a page of `root` still shows that its content is on its way.
    static bool loadingShown(const QWidget* root) {
        for (const auto* w : root->findChildren<QWidget*>())
            if (w->isVisible() && w->objectName().contains(QLatin1String("loading"), Qt::CaseInsensitive)) return true;
        return false;
    }
    // Ctrl+Alt+1 into the tree once it shows `id`.
    void intoTree() {
        WindowsOsApp::requestAppFocus();
        press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(waitFor([&] { return CollectionTreeView::hasFocusStatic(); }));
    }
};

// The welcome page of a workspace without tabs: from its first button round the window and back.
TEST_F(TabChains, TheWelcomePageGoesRound) {
    start();
    strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    QWidget* create = nullptr;
    ASSERT_TRUE(waitFor([&] {
        create = strip->welcomePage()
                     ? strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton"))
                     : nullptr;
        return create && create->isVisible();
    }));
    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(testing::tabTo(create));
    testing::expectRound("welcome page", {QStringLiteral("importCurlRow"), QStringLiteral("importFileRow"),
                                          QStringLiteral("activityBar"), QStringLiteral("sidebarSearchField")});
}

// The home page with the tree and an answered request: from the tree round the sidebar, the tab
// strip, the request and its response, and back; then every page of the request's sub-tabs,
// chosen with the arrows on their bar.
TEST_F(TabChains, TheHomePageAndEveryPageOfARequestTabGoRound) {
    auto* tab = answeredRequest();
    ASSERT_NE(tab, nullptr);
    addNode("API", NodeType::collection);
    ASSERT_NO_FATAL_FAILURE(intoTree());
    testing::expectRound(
        "home page from the tree",
        {QStringLiteral("collectionTree"), QStringLiteral("activityBar"), QStringLiteral("sidebarSearchField"),
         QStringLiteral("tabHeader"), QStringLiteral("requestMethodPicker"), QStringLiteral("suggestInput"),
         QStringLiteral("requestSendButton"), QStringLiteral("requestSubTabs"), QStringLiteral("responseTabBody"),
         QStringLiteral("userProfileAvatar")});

    // Tab from the root of the window (where the keyboard is after a dialog or a click beside the
    // controls) goes into the page; it does not stay there.
    WindowsOsApp::requestAppFocus();
    testing::pressOnFocus(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), window()->rootFocus());

    auto* bar = tab->subTabs();
    ASSERT_TRUE(testing::tabTo(bar));
    testing::pressOnFocus(Qt::Key_Home);
    for (int page = 0; page < bar->count(); ++page) {
        if (page > 0) testing::pressOnFocus(Qt::Key_Right);
        ASSERT_EQ(bar->currentIndex(), page);
        ASSERT_EQ(QApplication::focusWidget(), bar);
        testing::expectRound("request page " + bar->tabText(page).toStdString());
    }
}

// Each body kind and each authorization kind, picked with the arrows on its drop-down.
TEST_F(TabChains, EveryBodyAndAuthorizationKindOfARequestGoesRound) {
    auto* tab = answeredRequest();
    ASSERT_NE(tab, nullptr);
    auto* bar = tab->subTabs();
    ASSERT_TRUE(testing::tabTo(bar));
    const auto showPage = [&](int page) {
        while (bar->currentIndex() < page) testing::pressOnFocus(Qt::Key_Right);
        while (bar->currentIndex() > page) testing::pressOnFocus(Qt::Key_Left);
    };
    showPage(TabContentWidget::kBodyTab);
    QComboBox* kinds = tab->bodyTypePicker();
    ASSERT_TRUE(testing::tabTo(kinds));
    for (int kind = 1; kind < kinds->count(); ++kind) {
        testing::pressOnFocus(Qt::Key_Down);
        ASSERT_EQ(kinds->currentIndex(), kind);
        drainEvents();
        testing::expectRound("body " + kinds->currentText().toStdString());
    }

    ASSERT_TRUE(testing::tabTo(bar));
    showPage(TabContentWidget::kAuthTab);
    QComboBox* auths = tab->authScreen()->typePicker();
    ASSERT_TRUE(testing::tabTo(auths));
    for (int kind = 1; kind < auths->count(); ++kind) {
        testing::pressOnFocus(Qt::Key_Down);
        ASSERT_EQ(auths->currentIndex(), kind);
        drainEvents();
        // The picker is made anew with the kind's fields.
        auths = tab->authScreen()->typePicker();
        if (QApplication::focusWidget() != auths) {
            ASSERT_TRUE(testing::tabTo(auths));
        }
        testing::expectRound("authorization " + auths->currentText().toStdString());
    }
}

// A code editor takes Tab as indentation; Escape, then Tab moves on, and Shift+Tab comes back.
TEST_F(TabChains, ACodeEditorIndentsWithTabAndLetsTheKeyboardGoAfterEscape) {
    auto* tab = openNewRequestByKeys();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(testing::tabTo(tab->subTabs()));
    while (tab->subTabs()->currentIndex() < TabContentWidget::kBodyTab) testing::pressOnFocus(Qt::Key_Right);
    ASSERT_TRUE(testing::tabTo(tab->bodyTypePicker()));
    while (tab->bodyTypePicker()->currentText() != QStringLiteral("Raw")) testing::pressOnFocus(Qt::Key_Down);
    auto* editor = tab->rawBodyEditor()->editor()->control();
    ASSERT_TRUE(testing::tabTo(editor));
    EXPECT_EQ(editor->accessibleDescription(), CodeEditorControl::tabHint());
    testing::pressOnFocus(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), editor) << "Tab indents in the editor";
    EXPECT_EQ(editor->text(), QStringLiteral("  "));
    testing::pressOnFocus(Qt::Key_Escape);
    testing::pressOnFocus(Qt::Key_Tab);
    QWidget* after = QApplication::focusWidget();
    EXPECT_NE(after, editor) << "Escape, then Tab, moves on";
    EXPECT_EQ(editor->text(), QStringLiteral("  "));
    testing::pressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

// An environment's tab: round its controls and on through the sidebar and the tab strip, back to
// "Add Variable"; the list of environments shows where the keys are when Tab comes to it.
TEST_F(TabChains, AnEnvironmentTabGoesRoundAndOutToTheRestOfTheWindow) {
    start();
    auto& environments = *app->services().environments;
    const auto environment = environments.insertEnvironment("Dev", workspaceId());
    auto row = db::EnvironmentVariablesCompanion::insert(environment, workspaceId());
    row.variableKey = std::optional<std::string>("host");
    row.initialValue = std::optional<std::string>("api.test");
    row.visible = std::optional<bool>(true);
    environments.insertEnvironmentVariable(row);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : app->holders().environments->currentEnvironments())
            if (e.id == environment) return true;
        return false;
    }));
    EnvironmentTabContent* tab = openEnvironmentByKeys(environment);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitFor([&] { return tab->rows().size() == 1; }));
    ASSERT_TRUE(testing::tabTo(tab->findChild<QWidget*>(QStringLiteral("environmentAddVariable"))));
    const auto walk = testing::expectRound("environment tab",
                                           {QStringLiteral("variableVisible_host"), QStringLiteral("variableEdit_host"),
                                            QStringLiteral("variableDelete_host"), QStringLiteral("activityBar"),
                                            QStringLiteral("environmentsListView"), QStringLiteral("tabHeader")});
    EXPECT_GT(walk.indexOf(QStringLiteral("activityBar")), walk.indexOf(QStringLiteral("variableDelete_host")))
        << "after the tab's last control Tab goes on to the rest of the window";
}

// The title bar's segments stay the controls they are while the environments change under them
// (a list loaded, another environment made active, one synced in): the one that holds the keys
// keeps them, with no focus going out and in, and a press on one still opens its flyout when
// the button comes up.
TEST_F(TabChains, TheTitleBarsSegmentsKeepTheKeysAndAPressWhileTheEnvironmentsChange) {
    start();
    auto* selector = window()->findChild<HierarchicalContextSelector*>(QStringLiteral("contextSelector"));
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(waitFor([&] {
        auto* env = selector->segment(QStringLiteral("environment_segment"));
        return env && env->isVisible();
    }));
    const QPointer<QWidget> workspace = selector->segment(QStringLiteral("workspace_segment"));
    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(testing::tabTo(workspace));
    int focusMoves = 0;
    const auto counter = QObject::connect(qApp, &QApplication::focusChanged, [&] { ++focusMoves; });

    const auto dev = environmentWith("Dev", "host", "dev.test");
    ASSERT_NO_FATAL_FAILURE(activate(dev));
    const auto shownEnvironment = [&] {
        auto* env = selector->segment(QStringLiteral("environment_segment"));
        return env ? env->accessibleName() : QString();
    };
    ASSERT_TRUE(waitFor([&] { return shownEnvironment() == QStringLiteral("Dev"); }))
        << "the environment segment shows " << shownEnvironment().toStdString();
    drainEvents();
    QObject::disconnect(counter);
    ASSERT_TRUE(workspace) << "the workspace segment was deleted while it held the keys";
    EXPECT_EQ(QApplication::focusWidget(), workspace.data())
        << "the keys went to " << testing::describe(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(focusMoves, 0) << "the focus left the workspace segment and came back";
    EXPECT_TRUE(testing::ringLit(workspace));
    testing::pressOnFocus(Qt::Key_Tab);
    const QPointer<QWidget> env = selector->segment(QStringLiteral("environment_segment"));
    ASSERT_TRUE(env);
    EXPECT_EQ(QApplication::focusWidget(), env.data());

    // Pressed, the environments change (one synced in from elsewhere), released: the picker opens.
    const QPoint middle = env->rect().center();
    QTest::mouseMove(env, middle);
    QTest::mousePress(env, Qt::LeftButton, Qt::NoModifier, middle);
    const auto prod = environmentWith("Prod", "host", "prod.test");
    ASSERT_TRUE(waitFor([&] {
        for (const auto& e : app->holders().environments->currentEnvironments())
            if (e.id == prod) return true;
        return false;
    }));
    drainEvents();
    EXPECT_TRUE(env) << "the environment segment was deleted under the press";
    // The button under the pointer now, where the press went down.
    QTest::mouseRelease(selector->segment(QStringLiteral("environment_segment")), Qt::LeftButton, Qt::NoModifier,
                        middle);
    ASSERT_TRUE(waitFor([&] { return selector->environmentPicker() != nullptr; }))
        << "the press and release on the environment segment opened no picker";
    EXPECT_EQ(selector->environmentPicker()->itemCount(),
              static_cast<int>(app->holders().environments->currentEnvironments().size()) + 1)
        << "the picker does not list the environment synced in";
    selector->closeFlyouts();
}

// In a narrow window the levels share one button; in its menu the item that holds the keys keeps
// them while the environments change, and shows the new active one.
TEST_F(TabChains, TheCompactContextMenuKeepsTheKeysOnItsItemWhileTheEnvironmentsChange) {
    start();
    window()->resize(900, window()->height());
    auto* selector = window()->findChild<HierarchicalContextSelector*>(QStringLiteral("contextSelector"));
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(waitFor([&] {
        auto* button = selector->segment(QStringLiteral("compact_segment"));
        return button && button->isVisible();
    }));
    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(testing::tabTo(selector->segment(QStringLiteral("compact_segment"))));
    testing::pressOnFocus(Qt::Key_Return);
    const auto item = [&](const char* key) -> QWidget* {
        auto* menu = selector->compactViewWidget();
        return menu ? menu->findChild<QWidget*>(QStringLiteral("compactItem_") + QString::fromLatin1(key)) : nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return item("organization") && item("organization")->isVisible(); }));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), item("organization"))
        << "the menu opened by keys left the keys on " << testing::describe(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(testing::ringLit(item("organization"))) << "the menu's first item shows no focus";
    testing::pressOnFocus(Qt::Key_Tab);
    testing::pressOnFocus(Qt::Key_Tab);
    const QPointer<QWidget> environment = item("environment");
    ASSERT_TRUE(environment);
    ASSERT_EQ(QApplication::focusWidget(), environment.data())
        << testing::describe(QApplication::focusWidget()).toStdString();
    // The arrows go round the menu as the tree's menu does: Down on the last item comes to the
    // first, Up on the first to the last; the menu stays open.
    testing::pressOnFocus(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), item("organization"))
        << "Down on the last item left the keys on " << testing::describe(QApplication::focusWidget()).toStdString();
    testing::pressOnFocus(Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), environment.data())
        << "Up on the first item left the keys on " << testing::describe(QApplication::focusWidget()).toStdString();

    const auto dev = environmentWith("Dev", "host", "dev.test");
    ASSERT_NO_FATAL_FAILURE(activate(dev));
    ASSERT_TRUE(waitFor([&] {
        return environment && environment->accessibleName() == QStringLiteral("ENVIRONMENT: Dev");
    })) << "the menu's environment item was drawn anew or does not show the new environment";
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), environment.data())
        << "the keys went to " << testing::describe(QApplication::focusWidget()).toStdString();
    testing::pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return selector->environmentPicker() != nullptr; }))
        << "Return on the environment item opened no environments";
    selector->closeFlyouts();
}

// A collection's tab and a folder's, on every page of their sub-tabs.
TEST_F(TabChains, CollectionAndFolderTabsGoRoundOnEveryPage) {
    start();
    const auto api = addNode("API", NodeType::collection);
    const auto users = addNode("Users", NodeType::folder, api);
    addNode("List", NodeType::request, users);
    auto* strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
    for (const auto id : {api, users}) {
        ASSERT_NO_FATAL_FAILURE(cursorTo(id));
        press(Qt::Key_Return);
        NodeTabContent* tab = nullptr;
        ASSERT_TRUE(waitFor([&] {
            tab = dynamic_cast<NodeTabContent*>(strip->shownContent());
            return tab && tab->nodeId() == id;
        }));
        for (const auto page :
             {NodeTabContent::overview, NodeTabContent::authentication, NodeTabContent::variables,
              NodeTabContent::scripts, NodeTabContent::runner, NodeTabContent::settings, NodeTabContent::aiAudit}) {
            QAbstractButton* button = tab->subTabButton(page);
            if (!button) continue;
            ASSERT_TRUE(testing::tabTo(button)) << page;
            testing::pressOnFocus(Qt::Key_Space);
            ASSERT_TRUE(waitFor([&] { return tab->page() == page; }));
            // A page that reads its content first (the runner's presets, the variables, the AI
            // activity) says it is loading and then draws its controls in its place ("Create
            // your first preset" on an empty runner): a user waits for them before going round.
            // The page just made shows once the events run.
            drainEvents();
            ASSERT_TRUE(waitFor([&] { return !loadingShown(tab); })) << page;
            drainEvents();
            testing::expectRound((id == api ? "collection page " : "folder page ") + std::to_string(page));
        }
    }
}

// The history panel with an entry: the list shows the keyboard's row.
TEST_F(TabChains, TheHistoryPanelGoesRound) {
    ASSERT_NE(answeredRequest(), nullptr);
    auto* bar = find<ActivityBar>(QStringLiteral("activityBar"));
    WindowsOsApp::requestAppFocus();
    ASSERT_TRUE(testing::tabTo(bar));
    testing::pressOnFocus(Qt::Key_End);
    testing::pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return homePage()->sidebarSection() == SliderSelection::history; }));
    ASSERT_TRUE(waitFor([&] {
        auto* history = HistoryView::current();
        return history && history->findChild<QWidget*>(QStringLiteral("historyListScroll"))->isVisible();
    }));
    press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([] { return HistoryView::hasFocusStatic(); }));
    testing::expectRound("history", {QStringLiteral("historyView"), QStringLiteral("activityBar")});
}

// Every page of the settings; on the Theme page the arrows move between the modes and leave the
// page where it is.
TEST_F(TabChains, EverySettingsPageGoesRoundAndTheThemeModesTakeTheArrows) {
    start();
    bool ran = false;
    answer = [&](QDialog& dialog) {
        auto* settings = dynamic_cast<SettingsDialog*>(&dialog);
        ASSERT_NE(settings, nullptr) << dialog.objectName().toStdString();
        ran = true;
        ASSERT_TRUE(waitFor([&] { return settings->isAncestorOf(QApplication::focusWidget()); }));
        for (const auto category : settings->listed()) {
            QWidget* side = settings->sideItem(category);
            ASSERT_TRUE(testing::tabTo(side)) << SettingsDialog::label(category).toStdString();
            testing::pressOnFocus(Qt::Key_Return);
            ASSERT_EQ(settings->selected(), category);
            // The command-line tool's page draws its buttons anew once its check of the tool ends.
            ASSERT_TRUE(waitFor([&] {
                for (auto* title : settings->findChildren<QLabel*>(QStringLiteral("statusTitle")))
                    if (title->isVisible() && title->text().startsWith(QStringLiteral("Checking"))) return false;
                return true;
            }));
            drainEvents();
            testing::expectRound("settings " + SettingsDialog::label(category).toStdString());
        }
        ASSERT_TRUE(testing::tabTo(settings->sideItem(SettingsCategory::theme)));
        testing::pressOnFocus(Qt::Key_Return);
        auto* light = settings->findChild<QWidget*>(QStringLiteral("themeMode_light"));
        ASSERT_NE(light, nullptr);
        ASSERT_TRUE(testing::tabTo(light));
        auto* scroll = settings->findChild<QScrollArea*>(QStringLiteral("themeSettingsScroll"));
        ASSERT_NE(scroll, nullptr);
        const int scrolled = scroll->verticalScrollBar()->value();
        testing::pressOnFocus(Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), settings->findChild<QWidget*>(QStringLiteral("themeMode_dark")));
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled) << "Down scrolled the page";
    };
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace tolvo
