#pragma once

// The running application with a request tab's loopback server, whose modal dialogs are walked
// by Tab and Shift+Tab as they open: a test opens them by keys or clicks as a user does.
#include <QDialog>
#include <functional>
#include <map>

#include "presentation/tree/node_tab_content.h"
#include "request_tab_fixture.h"
#include "tab_walk.h"

namespace tolvo::testing {

struct DialogChains : RequestTabApp {
    // The walks of the dialogs that opened, by object name; a dialog with its own steps in
    // `steps` runs them instead.
    std::map<QString, TabWalk> walks;
    std::map<QString, std::function<void(QDialog&)>> steps;

    void SetUp() override {
        RequestTabApp::SetUp();
        answer = [this](QDialog& dialog) {
            ASSERT_TRUE(waitFor([&] { return dialog.isAncestorOf(QApplication::focusWidget()); }))
                << dialog.objectName().toStdString() << ": nothing in it takes the keyboard";
            const QString name = dialogName(dialog);
            if (const auto it = steps.find(name); it != steps.end()) return it->second(dialog);
            EXPECT_FALSE(name.isEmpty()) << "a dialog with neither a name nor a title";
            walks[name] = expectRound(name.toStdString());
        };
    }
    // Dialogs here are opened by keys: as one closes, the keys come back to a control of the
    // main window with its ring.
    void backToWindow() { RequestTabApp::backToWindow(true); }
    // The walk of the dialog named `name` once it opened, failing the test when it never did.
    const TabWalk& walked(const QString& name) {
        EXPECT_TRUE(waitFor([&] { return walks.contains(name); }))
            << name.toStdString() << " did not open; opened: " << opened();
        return walks[name];
    }
    // Opens `id`'s tab from the tree with Enter.
    NodeTabContent* openNode(std::int64_t id) {
        cursorTo(id);
        press(Qt::Key_Return);
        auto* strip = homePage()->findChild<TabViewWidget*>(QStringLiteral("tabView"));
        NodeTabContent* tab = nullptr;
        EXPECT_TRUE(waitFor([&] {
            tab = dynamic_cast<NodeTabContent*>(strip->shownContent());
            return tab && tab->nodeId() == id;
        }));
        return tab;
    }
    // Opens the stored request `request` of `collection` from the tree by keys: the collection's
    // row, Right to unfold it, the request's row and Enter.
    TabContentWidget* openRequestFromTree(std::int64_t collection, std::int64_t request) {
        cursorTo(collection);
        auto* view = CollectionTreeView::current();
        if (!view || !waitFor([&] { return view->model().rowOf(collection) >= 0; })) return nullptr;
        if (view->model().rowOf(request) < 0) press(Qt::Key_Right);
        EXPECT_TRUE(waitFor([&] { return view->model().rowOf(request) >= 0; })) << "the collection did not unfold";
        cursorTo(request);
        const std::size_t before = strip->headers().size();
        press(Qt::Key_Return);
        return shownTab(before + 1);
    }
    // Opens the Runner page of `tab` by keys and gives its first "create a preset" button once it
    // shows, or null.
    QWidget* openRunnerPage(NodeTabContent* tab) {
        if (!testing::tabTo(tab->subTabButton(NodeTabContent::runner))) return nullptr;
        testing::pressOnFocus(Qt::Key_Space);
        QWidget* create = nullptr;
        const bool shown = waitFor([&] {
            create = tab->findChild<QWidget*>(QStringLiteral("runner_presets_create_first"));
            return create && create->isVisible();
        });
        return shown ? create : nullptr;
    }
    // The dialogs that opened, by name: for a failure message.
    std::string opened() const {
        QStringList names;
        for (const auto& name : dialogs) names << (name.isEmpty() ? QStringLiteral("(no name)") : name);
        return names.join(QStringLiteral(", ")).toStdString();
    }
    std::int64_t collectionWithTwoRequests() {
        const auto api = addNode("API", NodeType::collection);
        RequestData request;
        request.method = "GET";
        for (const char* path : {"/echo/a", "/echo/b"}) {
            request.url = url(path);
            app->services().collections->createRequestInCollection(path, api, request, workspaceId());
        }
        EXPECT_TRUE(waitFor([&] { return storedChildren(api).size() == 2; }));
        return api;
    }
};

}  // namespace tolvo::testing
