#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "app/application.h"
#include "core/cache/tab_caches.h"
#include "core/credential_store.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "presentation/home/home_page.h"
#include "testing/temp_dir.h"
#include "windows_os_app.h"

namespace tolvo::testing {

// The whole application in this process on a fresh profile, shown and on the home page of its
// local workspace.
struct RunningApplication : ::testing::Test {
    testkit::TempDir home;
    InMemoryPreferencesStore preferences;
    InMemoryCredentialStore credentials;
    std::unique_ptr<TolvoApplication> app;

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
    // in `preferences` before is what it reads.
    void launch() {
        app = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .stores = {.preferences = &preferences, .credentials = &credentials},
            .linkServerName = QStringLiteral("tolvo-keys-test-") + QString::number(QCoreApplication::applicationPid()),
            .showWindow = false,
        });
        app->start();
        window()->resize(1280, 800);
        window()->show();
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    // Launches the application and waits for the home page of its local workspace.
    void start() {
        launch();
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
        app->shutDown();
        app->services().contextManager->resetWorkspaceDatabase();
        app.reset();
    }

    WindowsOsApp* window() const { return app->rootWindow(); }
    MyWindowsHomePage* homePage() const { return MyWindowsHomePage::current(); }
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

}  // namespace tolvo::testing
