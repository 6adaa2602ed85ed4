// The collection tree: the sidebar of the home page with a few collections, the tree alone, and
// its context menu for an editor and for a viewer.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/home/home_page.h"
#include "presentation/tree/collection_tree_view.h"
#include "presentation/tree/node_tab_content.h"
#include "repository/settings/request_settings_repository.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::gallery {
namespace {

// A workspace with three collections, folders and requests of several methods, and two tabs:
// workspace 1, which the user owns, or workspace 2, which the user only views.
struct GalleryTree : testing::TabsWorld {
    // Declared before `tree`, which is given a pointer to it. Members are destroyed in reverse
    // order, so the bloc goes first and its channel is still there.
    BroadcastChannel<SyncCoordinatorEvent> sync;
    std::unique_ptr<CollectionBloc> tree;
    std::int64_t workspaceId;

    // Rows are written first, then the tabs are opened, and the tree is loaded last, so that a
    // single load picks up the complete set of nodes.
    explicit GalleryTree(std::int64_t ws = 1) : workspaceId(ws) {
        workspace->add(SelectWorkspace{ws});
        waitUntil([this] { return bloc->tabs() != nullptr; });
        // Inserts one node straight into the database, without an event to the bloc. It must
        // therefore be used before GetCollectionDataEvent is sent below.
        auto add = [this, ws](std::int64_t id, const char* type, std::optional<std::int64_t> parent, const char* name,
                              double order, bool expanded, const char* method = nullptr) {
            auto row = testing::nodeRow(id, ws, type, parent);
            row.name = name;
            row.sortOrder = order;
            row.isExpanded = expanded;
            // Each row gets its own fixed time, one step per id: node 10 gets 1700000010 and node
            // 17 gets 1700000017. The pictures thus do not depend on the time of the run.
            row.createdAt = testing::at(1700000000 + id);
            // Only requests pass a method. For collections and folders the pointer stays null and
            // requestJson is left as the row helper made it.
            if (method) row.requestJson = std::string(R"({"method":")") + method + R"(","url":"https://shop.example"})";
            db->nodes().insert(row);
        };
        // The sort order starts again at 1 under each parent: Orders 1, Customers 2, Health check
        // 3 and Update stock 4 are siblings in collection 10. Nodes 10, 11 and 20 are stored as
        // expanded; a node placed under a folded one would have no visible row.
        add(10, "collection", std::nullopt, "Shop API", 1, true);
        // The add helper does not fill these two columns, so they are updated once row 10 exists.
        // They feed the variables and scripts pages of the collection tab, with one enabled and
        // one disabled variable.
        db->database().execute(
            "UPDATE nodes SET variables_data = ?, prescript = ? WHERE id = 10",
            {std::string(R"([{"id":"v1","key":"baseUrl","value":"https://shop.example","isEnabled":true,"order":0},)"
                         R"({"id":"v2","key":"apiKey","value":"demo-key","isEnabled":false,"order":1}])"),
             std::string("lumo.variables.set(\"ts\", Date.now());\n")});
        add(11, "folder", 10, "Orders", 1, true);
        add(12, "request", 11, "Create order", 1, false, "POST");
        add(13, "request", 11, "List orders", 2, false, "GET");
        add(14, "request", 11, "Cancel an order that was placed by mistake", 3, false, "DELETE");
        add(15, "folder", 10, "Customers", 2, false);
        add(16, "request", 10, "Health check", 3, false, "GET");
        add(17, "request", 10, "Update stock", 4, false, "PATCH");
        add(20, "collection", std::nullopt, "Payments", 2, true);
        // The token is a variable reference in double braces, not a value. Folder 22 lies below
        // this collection and gets no auth data of its own, which is the case the folder tab sheet
        // draws.
        db->database().execute("UPDATE nodes SET auth_data = ? WHERE id = 20",
                               {std::string(R"({"type":"AuthType.bearer","token":"{{paymentsToken}}"})")});
        // Inserted before request 21 although its sort order is 2 and that of the request is 1, so
        // insertion order and sort order differ here.
        add(22, "folder", 20, "Refunds", 2, false);
        add(21, "request", 20, "Charge card", 1, false, "PUT");
        add(30, "collection", std::nullopt, "Internal tools", 3, false);
        tree = std::make_unique<CollectionBloc>(CollectionBlocDependencies{.repository = collections,
                                                                           .collectionEvents = &collectionBus,
                                                                           .syncEvents = &sync,
                                                                           .timers = &TimerFactory::system()});
        bloc->add(
            AddTabEvent{.workspaceId = ws, .tabName = "Shop API", .tabType = TabType::collection, .sourceId = 10});
        bloc->add(
            AddTabEvent{.workspaceId = ws, .tabName = "List orders", .tabType = TabType::apiRequest, .sourceId = 13});
        settle();
        tree->add(GetCollectionDataEvent{ws, false});
        // Loading is asynchronous. Waiting here means that a view made from this world finds its
        // nodes at once and rowOf can be asked for them; the bound keeps a load that does not
        // finish from blocking the gallery forever.
        runEventLoopUntil([this] { return std::holds_alternative<CollectionLoaded>(tree->state()); }, 10000);
    }
};

// The workspace the user owns. The tab sheets define a world() of their own; both sit in unnamed
// namespaces, so they stay apart as long as the two sources are compiled separately.
GalleryTree& world() {
    static GalleryTree& instance = keep<GalleryTree>();
    return instance;
}

// A second, independent fixture with the same node ids in workspace 2. Events sent to world(),
// such as the cut in treeSheet, do not reach it.
GalleryTree& viewerWorld() {
    static GalleryTree& instance = keep<GalleryTree>(2);
    return instance;
}

// The default argument is evaluated only when a call leaves `tree` out, so a viewer sheet does not
// build the editor's world on the side. The view keeps pointers into the chosen world.
CollectionTreeView* treeView(QWidget* parent, GalleryTree& tree = world()) {
    return new CollectionTreeView({.collections = tree.tree.get(),
                                   .tabs = tree.bloc.get(),
                                   .workspace = tree.workspace.get(),
                                   .currentUserId = [] { return std::int64_t{0}; },
                                   // The runner and the export are wired, so that the menu shows their rows.
                                   .runNode = [](std::int64_t, NodeType, const QString&, std::int64_t, QWidget*) {},
                                   .exportCollection = [](QWidget*, std::int64_t, const QString&, std::int64_t) {}},
                                  parent);
}

Sheet sidebarSheet(QString name) {
    return {std::move(name), [](QWidget*&) {
                // Moves the pointer far from the widgets, so that no row or button is drawn as
                // hovered.
                QCursor::setPos(4000, 4000);
                HomePageParts parts;
                parts.workspace = world().workspace.get();
                parts.clock = &Clock::system();
                parts.addActions[SliderSelection::collection] = {[] { return true; }, [] {}, QString()};
                // Both views are made by factories with the parent passed in. They share one
                // world(), so the tree and the tab strip work on the same tabs.
                parts.sectionViews[SliderSelection::collection] = [](QWidget* parent) -> QWidget* {
                    return treeView(parent);
                };
                parts.tabArea = [](QWidget* parent) -> QWidget* {
                    return new TabViewWidget({.tabs = world().bloc.get(),
                                              .currentWorkspace = world().workspace.get(),
                                              .lifecycle = &world().lifecycle,
                                              .timers = &TimerFactory::system(),
                                              .clock = &Clock::system()},
                                             parent);
                };
                auto* page = new MyWindowsHomePage(std::move(parts));
                page->resize(1280, 720);
                return static_cast<QWidget*>(page);
            }};
}

// The tree alone, with the keyboard cursor on a folder and a request cut to the clipboard.
Sheet treeSheet(QString name) {
    return {std::move(name), [](QWidget*&) {
                QCursor::setPos(4000, 4000);
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(320, 460);
                auto* view = treeView(window);
                view->setGeometry(window->rect());
                window->show();
                pump(50);
                // Request 17 is "Update stock", a direct child of the expanded collection 10, so
                // its row is in sight. The event goes to the shared bloc, and what it leaves there
                // remains for sheets built later from world().
                world().tree->add(CutNodeEvent{17});
                pump(50);
                // The list takes the focus first and the cursor is moved afterwards, to the folded
                // folder "Customers". The last pump lets the result be painted.
                view->list()->setFocus();
                view->moveCursor(15);
                pump(50);
                return window;
            }};
}

// The tree with the context menu of a node open at a point of the window, and its row
// `highlighted` chosen from the keyboard (-1: none).
Sheet treeMenuSheet(QString name, bool viewer, std::int64_t nodeId, QPoint at, int highlighted) {
    // `at` is a point in the window, and the node is named separately, so the menu can open away
    // from the row it belongs to. The corner sheet relies on this: (316, 456) in a window of 320
    // by 460 is 4 pixels from both edges.
    return {std::move(name), [viewer, nodeId, at, highlighted](QWidget*&) {
                QCursor::setPos(4000, 4000);
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(320, 460);
                // Only the chosen world is evaluated, and so built.
                auto* view = treeView(window, viewer ? viewerWorld() : world());
                view->setGeometry(window->rect());
                window->show();
                pump(50);
                // The window must be on screen by now, as mapToGlobal depends on its position.
                // rowOf needs a node whose parents are expanded, which holds for 10, 11 and 17.
                view->showContextMenu(view->model().rowOf(nodeId), window->mapToGlobal(at));
                // One more key press than the index: highlighted 1 sends Down twice, first to row
                // 0 and then to row 1. With -1 the loop does not run and no row is chosen.
                if (auto* menu = view->contextMenu())
                    for (int i = 0; i <= highlighted; ++i) {
                        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                        // Sent straight to the menu, so it arrives whichever window has the focus.
                        QApplication::sendEvent(menu, &down);
                    }
                pump(200);
                return window;
            }};
}

// A collection or folder tab on one of its pages.
Sheet collectionTabSheet(QString name, NodeTabContent::Page page, std::int64_t id = 10,
                         NodeType kind = NodeType::collection) {
    // `id` and `kind` must describe the same node: the defaults name collection 10, and the folder
    // sheet passes 22 together with NodeType::folder.
    return {std::move(name), [page, id, kind](QWidget*&) {
                QCursor::setPos(4000, 4000);
                auto* window = new QWidget;
                window->setAutoFillBackground(true);
                window->resize(960, 600);
                // Created by the first tab sheet that runs and reused by the others. It reads the
                // database of world(), the same one the tree and the tabs use.
                static auto& settings =
                    keep<std::shared_ptr<RequestSettingsRepository>>(std::make_shared<RequestSettingsRepository>(
                        fixedWorkspaceDatabase(world().db), nullptr, &Clock::system()));
                auto* tab = new NodeTabContent(
                    kind, id,
                    {.collections = world().tree.get(),
                     .tabs = world().bloc.get(),
                     .workspace = world().workspace.get(),
                     .collectionEvents = &world().collectionBus,
                     .timers = &TimerFactory::system(),
                     // The node has presets: its Runner label has the dot.
                     .runnerPage = [](std::int64_t, NodeType, const QString&, std::int64_t, QWidget* host) -> QWidget* {
                         // An empty widget owned by the host stands in for the runner page, which
                         // none of the sheets selects.
                         return new QWidget(host);
                     },
                     .watchRunnerPresets = [](std::int64_t, NodeType, std::int64_t,
                                              std::function<void(bool)> onChange) -> std::shared_ptr<void> {
                         // Reports the presets at once, before the handle is returned, so no later
                         // event is needed for the dot. The handle is a plain shared bool with
                         // nothing behind it to cancel.
                         onChange(true);
                         return std::make_shared<bool>(true);
                     },
                     .repository = world().collections,
                     .inputs = {.theme = &EnhancedThemeManager::instance(),
                                .timers = &TimerFactory::system(),
                                .clock = &Clock::system()},
                     .requestSettings = settings},
                    std::nullopt, window);
                tab->setGeometry(window->rect());
                window->show();
                // The tab is shown and settled before the page is switched, and the second pump
                // lets the new page build and paint itself.
                pump(100);
                tab->selectPage(page);
                pump(100);
                return window;
            }};
}

// The node ids follow the data stored in GalleryTree: 10 has the variables and the script, 20 the
// auth data. Moving that data to another node means changing the ids here as well.
std::vector<Sheet> treeSheets() {
    return {
        sidebarSheet(QStringLiteral("tree_sidebar")), treeSheet(QStringLiteral("tree_view")),
        // An editor's menu of a collection, its second row chosen from the keyboard.
        treeMenuSheet(QStringLiteral("tree_menu"), false, 10, QPoint(120, 40), 1),
        // Near the bottom right corner the menu opens above and to the left of the pointer.
        treeMenuSheet(QStringLiteral("tree_menu_corner"), false, 17, QPoint(316, 456), -1),
        // A viewer's menu of a folder: "Open Tab" and "Run" only.
        treeMenuSheet(QStringLiteral("tree_menu_viewer"), true, 11, QPoint(90, 70), -1),
        collectionTabSheet(QStringLiteral("collection_tab"), NodeTabContent::overview),
        collectionTabSheet(QStringLiteral("collection_tab_variables"), NodeTabContent::variables),
        collectionTabSheet(QStringLiteral("collection_tab_scripts"), NodeTabContent::scripts),
        collectionTabSheet(QStringLiteral("collection_tab_auth"), NodeTabContent::authentication, 20),
        collectionTabSheet(QStringLiteral("collection_tab_settings"), NodeTabContent::settings),
        collectionTabSheet(QStringLiteral("folder_tab_auth"), NodeTabContent::authentication, 22, NodeType::folder)};
}

TOLVO_GALLERY_SHEETS(treeSheets);

}  // namespace
}  // namespace tolvo::gallery
