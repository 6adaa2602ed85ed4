#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/application.h"
#include "core/cache/tab_caches.h"
#include "core/credential_store.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "log_shipping/loki_logger.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/home/home_page.h"
#include "presentation/tree/collection_tree_view.h"
#include "presentation/widgets/dialogs.h"
#include "tab_walk.h"
#include "testing/event_loop_wait.h"
#include "testing/process.h"
#include "testing/temp_dir.h"
#include "testing/wait_scale.h"
#include "utils/collection_utils.h"
#include "windows_os_app.h"

namespace tolvo::testing {

// The command line of the real program, started by a test: its MCP server takes a port the
// system picks, so the suite's instances never compete with each other or with the developer's
// running Tolvo for the product's ports.
inline std::vector<std::string> tolvoCommand(std::vector<std::string> arguments = {}) {
    std::vector<std::string> command{testkit::programPath("tolvo").string(), "--mcp-any-port-for-tests"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// The whole application in this process on a fresh profile, shown and on the home page of its
// local workspace.
struct RunningApplication : ::testing::Test {
    testkit::TempDir home;
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
    std::unique_ptr<TolvoApplication> app;
    QStringList arguments;  // the command line the application starts with
    // Where a later start hands its link over; none: a name of this test process.
    QString linkServerName;
    // As the program starts it: a termination signal to this process ends the application.
    bool endOnSignals = false;
    // Runs as soon as the application is built, before its first event is handled (listeners
    // that must hear everything).
    std::function<void()> afterStart;

    void SetUp() override {
        setenv("HOME", home.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        // The MCP server's port file stays in the profile too.
        setenv("APPDATA", home.path().c_str(), 1);
    }
    void TearDown() override {
        if (!app) return;
        app->shutDown();
        app.reset();
    }

    // Starts the application and shows its window, waiting for nothing else; what a test stores
    // in `preferences` before is what it reads. A test of more than one profile names the stores
    // of the one it starts (and points HOME at its folder).
    void launch(AppStores stores = {}) {
        if (!stores.preferences) stores = {.preferences = &preferences, .credentials = &credentials};
        app = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .arguments = arguments,
            .stores = stores,
            .linkServerName = !linkServerName.isEmpty() ? linkServerName
                                                        : QStringLiteral("tolvo-keys-test-") +
                                                              QString::number(QCoreApplication::applicationPid()),
            .showWindow = false,
            .mcpPorts = mcp::McpPortRange::anyFree(),
            .endOnSignals = endOnSignals,
        });
        app->start();
        if (afterStart) afterStart();
        window()->resize(1280, 800);
        window()->show();
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window(), static_cast<int>(5000 * testkit::waitScale())));
    }
    // Launches the application and waits for the home page of its local workspace.
    void start(AppStores stores = {}) {
        launch(stores);
        if (::testing::Test::HasFatalFailure()) return;
        auto& workspace = *app->holders().currentWorkspace;
        ASSERT_TRUE(runEventLoopUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace.state()); },
                                      30000));
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                auto* page = MyWindowsHomePage::current();
                auto* layout = page ? page->findChild<QWidget*>(QStringLiteral("workspaceLayout")) : nullptr;
                return layout != nullptr && layout->isVisible();
            },
            10000));
        WindowsOsApp::requestAppFocus();
        ASSERT_TRUE(runEventLoopUntil([&] { return QApplication::focusWidget() == window()->rootFocus(); }, 5000));
    }

    // Shuts the application down; the next start() opens the same profile. The tab lists and the
    // local database outlive an application in this process: the next application would show
    // this one's tabs, read without the stored rows.
    void stop() {
        if (!app) return;
        EnhancedCacheManager::instance().clearTabList(app->holders().tabs->cacheKey());
        shutDownKeepingTabs();
    }
    // Shuts the application down and lets the next one open the local database anew; the tab
    // lists stay as they are.
    void shutDownKeepingTabs() {
        if (!app) return;
        app->shutDown();
        app->services().contextManager->resetWorkspaceDatabase();
        app.reset();
    }

    WindowsOsApp* window() const { return app->rootWindow(); }
    // The id of the workspace the application shows.
    std::int64_t workspaceId() const {
        return std::get<CurrentWorkspaceLoaded>(app->holders().currentWorkspace->state()).workspace.id;
    }
    MyWindowsHomePage* homePage() const { return MyWindowsHomePage::current(); }
    // Presses the welcome page's "Create Collection" with the pointer and waits for the tab it
    // opens: `strip` is the tab area, `collection` the new collection's id.
    void createCollectionOnWelcomePage(TabViewWidget*& strip, std::int64_t& collection, int limitMs) {
        strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
        ASSERT_TRUE(runEventLoopUntil([&] { return strip && strip->welcomePage(); }, limitMs));
        auto* button = strip->welcomePage()->findChild<QWidget*>(QStringLiteral("createCollectionButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        ASSERT_TRUE(runEventLoopUntil([&] { return strip->headers().size() == 1; }, limitMs));
        collection = strip->headers()[0]->tab().sourceId;
    }
    template <class W = QWidget>
    W* find(const QString& name) const {
        return window()->findChild<W*>(name);
    }
    // A key press and release on whatever holds the keyboard focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
};

// The running application with its modal dialogs driven by the test: each dialog that opens is
// recorded by name and handed to `answer`.
struct DrivenApplication : RunningApplication {
    std::vector<QString> dialogs;
    // What the next dialog that opens modally gets done to it.
    std::function<void(QDialog&)> answer;

    void SetUp() override {
        RunningApplication::SetUp();
        ModalDialogs::setDriver([this](QDialog& dialog) {
            dialogs.push_back(dialog.objectName());
            if (answer) answer(dialog);
        });
    }
    void TearDown() override {
        stop();
        RunningApplication::TearDown();
        ModalDialogs::setDriver({});
    }
    // Starts the application and waits for its tab area with the workspace's tabs loaded.
    TabViewWidget* startTabs() {
        start();
        TabViewWidget* strip = nullptr;
        EXPECT_TRUE(runEventLoopUntil(
            [&] {
                strip = homePage() ? homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
                return strip && strip->isVisible() && app->holders().tabs->tabs() != nullptr;
            },
            10000));
        return strip;
    }
    static std::vector<std::string> names(TabViewWidget* strip) {
        std::vector<std::string> out;
        for (auto* header : strip->headers())
            out.push_back(header->tab().tabName + (header->tab().isActive ? " *" : ""));
        return out;
    }
    static QString shownName(TabViewWidget* strip) {
        return strip->shownContent() ? strip->shownContent()->accessibleName() : QString();
    }
    static TabHeader* header(TabViewWidget* strip, const std::string& name) {
        for (auto* h : strip->headers())
            if (h->tab().tabName == name) return h;
        return nullptr;
    }
    static void clickClose(TabViewWidget* strip, const std::string& name) {
        TabHeader* h = header(strip, name);
        ASSERT_NE(h, nullptr) << name;
        h->closeButton()->show();  // it shows under the pointer
        h->closeButton()->click();
    }

    static bool waitFor(const std::function<bool()>& condition) { return runEventLoopUntil(condition, 10000); }
    // A real press and release of the left button at the middle of `widget`.
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    static std::function<void(QDialog&)> pressing(const QString& button) {
        return [button](QDialog& dialog) {
            auto* b = dialog.findChild<QAbstractButton*>(button);
            ASSERT_NE(b, nullptr) << button.toStdString();
            b->click();
        };
    }
    // After a dialog closes the keys come back to the main window by themselves (the test gives
    // them back to nothing): to a control of it, or to its root where its shortcuts are read (a
    // dialog opened by a shortcut, a tab chosen as it closed). `ringed` where the dialog was
    // opened from a control by keys: they come back to a control, which shows it holds them.
    void backToWindow(bool ringed = false) {
        if (ringed) {
            ASSERT_TRUE(keysBackIn(window(), "after the dialog closed", true));
            return;
        }
        ASSERT_TRUE(waitFor([&] {
            const QWidget* focus = QApplication::focusWidget();
            return QApplication::activeWindow() == window() && focus && focus->window() == window() &&
                   !QApplication::activePopupWidget();
        })) << "after the dialog closed no control of the main window holds the keys; they are on "
            << describe(QApplication::focusWidget()).toStdString();
    }

    // Adds a node through the tree's state holder, once the workspace's tree has loaded (a load
    // still under way would show the tree as it was before), and waits for its id. A request may
    // come with what it sends.
    std::int64_t addNode(const std::string& name, NodeType type, std::optional<std::int64_t> parent = {},
                         std::optional<RequestData> request = {}) {
        EXPECT_TRUE(waitFor([&] { return tree() != nullptr; })) << "the tree did not load";
        std::optional<std::int64_t> id;
        app->holders().collections->add(AddNodeEvent{.name = name,
                                                     .nodeType = type,
                                                     .parentId = parent,
                                                     .workspaceId = workspaceId(),
                                                     .requestData = std::move(request),
                                                     .onCreated = [&id](std::int64_t created) { id = created; }});
        EXPECT_TRUE(waitFor([&] { return id.has_value(); })) << name;
        return id.value_or(0);
    }
    const CollectionLoaded* tree() const { return std::get_if<CollectionLoaded>(&app->holders().collections->state()); }
    const CollectionItemModel* shown(std::int64_t id) const {
        return tree() ? CollectionUtils::findNodeById(tree()->collectionModelList, id) : nullptr;
    }
    // The names under a node as stored.
    std::vector<std::string> storedChildren(std::int64_t id) const {
        std::vector<std::string> names;
        if (const auto node = app->services().collections->getNodeWithChildren(id))
            for (const auto& child : node->collectionItemList) names.push_back(child.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Ctrl+Alt+1 puts the focus into the tree, then the arrows move its cursor onto the row.
    void cursorTo(std::int64_t id) {
        press(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        auto* view = CollectionTreeView::current();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitFor([&] { return view->list()->hasFocus() && view->model().rowOf(id) >= 0; }));
        press(Qt::Key_Home);
        for (int i = 0; i < view->model().rowOf(id); ++i) press(Qt::Key_Down);
        ASSERT_EQ(CollectionTreeView::cursorNodeId(), id);
    }
};

}  // namespace tolvo::testing
