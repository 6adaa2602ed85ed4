// The tab area: the strip with its menu, the welcome screen, the unsaved-changes prompts and the tab search.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include "core/event_loop.h"
#include "gallery.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "presentation/home/home_page.h"
#include "presentation/widgets/tab_search_dialog/tab_search_dialog.h"
#include "presentation/widgets/unsaved_changes_dialog/unsaved_changes_dialog.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::gallery {
namespace {

// A workspace with a handful of stored requests and a few open tabs of every kind.
struct GalleryTabs : testing::TabsWorld {
    // The order matters: the workspace is selected and its tabs awaited, then the nodes are
    // stored, then the tabs that refer to them by id are opened. Selecting runs through the event
    // loop, and until tabs() stops being null there is no list to work with.
    GalleryTabs() {
        workspace->add(SelectWorkspace{1});
        waitUntil([this] { return bloc->tabs() != nullptr; });
        // Parents are stored before their children: folder 11 lies in collection 10 and request 12
        // in folder 11, while 13 and 14 hang directly under the collection. An id changed here
        // must change in the tab list below too, which repeats it as sourceId.
        node(10, "collection", std::nullopt, std::nullopt, 1, "Shop API");
        node(11, "folder", 10, std::nullopt, 1, "Orders");
        node(12, "request", 11, R"({"url":"https://shop.example/orders","method":"POST"})", 1, "Create order");
        node(13, "request", 10, R"({"url":"https://shop.example/users","method":"GET"})", 1, "List users");
        node(14, "request", 10, R"({"url":"https://shop.example/users/1","method":"DELETE"})", 1,
             "Remove a user with a long name");
        historyRow(40, "GET users");
        // Eight tabs over six tab types. apiRequest occurs three times, with GET, POST and DELETE
        // requests behind it, and sourceId 40 is the history row stored just above.
        const std::vector<AddTabEvent> open{
            {.workspaceId = 1, .tabName = "List users", .tabType = TabType::apiRequest, .sourceId = 13},
            {.workspaceId = 1, .tabName = "Create order", .tabType = TabType::apiRequest, .sourceId = 12},
            {.workspaceId = 1, .tabName = "Orders", .tabType = TabType::folder, .sourceId = 11},
            {.workspaceId = 1, .tabName = "Shop API", .tabType = TabType::collection, .sourceId = 10},
            {.workspaceId = 1, .tabName = "Staging", .tabType = TabType::environment, .sourceId = 30},
            {.workspaceId = 1,
             .tabName = "Untitled Request",
             .tabType = TabType::orphanedRequest,
             .sourceId = 1,
             .isNewRequest = true},
            {.workspaceId = 1, .tabName = "GET users", .tabType = TabType::historyItem, .sourceId = 40},
            {.workspaceId = 1,
             .tabName = "Remove a user with a long name",
             .tabType = TabType::apiRequest,
             .sourceId = 14},
        };
        for (const auto& e : open) bloc->add(e);
        settle();
        // The tab is looked up by name, so the adds must have settled first. The second settle()
        // lets the activation finish before a sheet reads the bloc.
        bloc->add(SetActiveTabEvent{idOf("Create order")});
        settle();
    }
};

// Canned history for the welcome screen: the rows are the same on each run and need no database.
// Loading and opening do nothing.
struct GalleryHistory : RecentHistorySource {
    void load(std::int64_t) override {}
    // The requested count is ignored, so a caller asking for fewer than three still gets three
    // entries.
    std::vector<HistoryItemModel> newest(std::size_t) const override {
        return {HistoryItemModel{.id = 1, .name = "List users", .method = "GET"},
                HistoryItemModel{.id = 2, .name = "Create order", .method = "POST"},
                HistoryItemModel{.id = 3, .name = "Update a shipping address of a customer", .method = "PATCH"}};
    }
    // The callback is dropped and an empty subscription returned. That suffices because this list
    // does not change.
    Subscription listen(std::function<void()>) override { return {}; }
    void open(std::int64_t, const HistoryItemModel&) override {}
};

// Built by the first sheet builder that runs, since the calls sit inside the builders; listing the
// sheets does not start the fixture. Later sheets share the same tabs, workspace and lifecycle, so
// a change made by one is seen by the next.
GalleryTabs& world() {
    static GalleryTabs& instance = keep<GalleryTabs>();
    return instance;
}

// The window has no parent, so it belongs to the caller, which returns it as the result of the
// sheet. Widgets created with it as parent are deleted along with it.
QWidget* backdrop(int width, int height) {
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    window->resize(width, height);
    return window;
}

// Serves both as the whole content of a backdrop and as the tab area of the home page, so `window`
// can be any parent widget. The view holds raw pointers into world() and must not outlive it.
TabViewWidget* strip(QWidget* window) {
    TabViewDependencies deps{.tabs = world().bloc.get(),
                             .currentWorkspace = world().workspace.get(),
                             .lifecycle = &world().lifecycle,
                             .timers = &TimerFactory::system(),
                             .clock = &Clock::system()};
    auto* view = new TabViewWidget(std::move(deps), window);
    // Takes the size the parent has at this moment; there is no layout here, so the parent must be
    // resized before the call.
    view->setGeometry(window->rect());
    return view;
}

Sheet stripSheet(QString name, int width, bool withMenu) {
    // The builder runs after this function has returned, hence the captures by value. It leaves
    // its reference parameter alone, unlike the prompt and search sheets, which hand out a second
    // widget through it.
    return {std::move(name), [width, withMenu](QWidget*&) {
                QCursor::setPos(4000, 4000);  // no tab under the pointer
                QWidget* window = backdrop(width, 420);
                TabViewWidget* view = strip(window);
                window->show();
                // The headers need their final geometry before the menu point is computed from one
                // of them.
                pump(50);
                if (withMenu) {
                    // Index 1 needs at least two headers; world() opens eight tabs.
                    TabHeader* header = view->headers()[1];
                    // The view fills the window from its top left corner, so a point in window
                    // coordinates is also the right point in the view.
                    const QPoint at = header->mapTo(window, header->rect().center());
                    view->showTabContextMenu(at, header->tab().id);
                }
                return window;
            }};
}

// The home page of the workspace with its open tabs in the tab area.
Sheet homeSheet(QString name) {
    // The page is resized but not shown here, and no events are pumped, in contrast to the strip
    // sheets.
    return {std::move(name), [](QWidget*&) {
                QCursor::setPos(4000, 4000);
                HomePageParts parts;
                parts.workspace = world().workspace.get();
                parts.clock = &Clock::system();
                parts.addActions[SliderSelection::collection] = {[] { return true; }, [] {}, QString()};
                // A factory, not a finished widget: the strip is created with the parent passed
                // in, which then owns it.
                parts.tabArea = [](QWidget* parent) -> QWidget* { return strip(parent); };
                auto* page = new MyWindowsHomePage(std::move(parts));
                page->resize(1280, 720);
                return static_cast<QWidget*>(page);
            }};
}

Sheet welcomeSheet(QString name, bool withHistory, int width, bool rowFocused = false) {
    return {std::move(name), [withHistory, width, rowFocused](QWidget*&) {
                // One history object serves each welcome sheet. It is created even when
                // withHistory is false; the screen then gets a null pointer instead.
                static GalleryHistory& history = keep<GalleryHistory>();
                QWidget* window = backdrop(width, 720);
                auto* welcome =
                    new WelcomeScreenWidget({.tabs = world().bloc.get(),
                                             .currentWorkspace = world().workspace.get(),
                                             .clock = &Clock::system(),
                                             .history = withHistory ? &history : nullptr,
                                             .createCollection = [](std::int64_t, std::function<void(std::int64_t)>) {},
                                             .importCurl = [](std::int64_t) {},
                                             .importFile = [](std::int64_t) {}},
                                            window);
                welcome->setGeometry(window->rect());
                // Ends the entrance before the sheet is returned, so that the picture does not
                // depend on how far it has got.
                welcome->finishEntrance();
                // Tab on to the "Import cURL" row.
                if (rowFocused) {
                    // Qt gives keyboard focus to a widget only in the active window, so the window
                    // is shown and activated before setFocus.
                    window->show();
                    QApplication::setActiveWindow(window);
                    // The row is found by its object name. If that name changes, the sheet is
                    // still produced, but without the focused row.
                    if (auto* row = welcome->findChild<QWidget*>(QStringLiteral("importCurlRow")))
                        row->setFocus(Qt::TabFocusReason);
                    pump(60);
                }
                return window;
            }};
}

// `count` matters to the closeAll sheet, which passes 3; the editor and viewer sheets pass 0.
Sheet promptSheet(QString name, UnsavedChangesPrompt::Kind kind, int count) {
    return {std::move(name), [kind, count](QWidget*& grab) {
                QWidget* window = backdrop(760, 420);
                window->show();
                auto* prompt = new UnsavedChangesPrompt(kind, window, count);
                // show() returns at once. A blocking exec() would keep the builder from returning
                // its window.
                prompt->show();
                // The prompt goes out through the reference while the backdrop stays the return
                // value, because it is the prompt's parent and must live as long.
                grab = prompt;
                return window;
            }};
}

Sheet searchSheet(QString name, QString query, bool rowFocused = false) {
    return {std::move(name), [query, rowFocused](QWidget*& grab) {
                QWidget* window = backdrop(640, 560);
                window->show();
                auto* dialog = new TabSearchDialog(*world().bloc, window);
                dialog->show();
                // An empty query leaves the box untouched. With "us", three of the eight tab names
                // contain the text: "List users", "GET users" and "Remove a user with a long
                // name".
                if (!query.isEmpty()) dialog->searchBox()->insert(query);
                // Tab from the search box to the first tab found.
                if (rowFocused) {
                    pump(100);  // the dialog puts the keys into its search box first
                    QApplication::setActiveWindow(dialog);
                    // Several rows may carry this object name; findChild returns a single one, and
                    // null when the list is empty.
                    if (auto* row = dialog->findChild<QWidget*>(QStringLiteral("tabSearchRow")))
                        row->setFocus(Qt::TabFocusReason);
                }
                grab = dialog;
                return window;
            }};
}

// The two plain strips show the same eight tabs at different widths: 1280 leaves 160 pixels for
// each, 720 only 90.
std::vector<Sheet> tabSheets() {
    return {stripSheet(QStringLiteral("tab_strip"), 1280, false),
            stripSheet(QStringLiteral("tab_strip_overflow"), 720, false),
            stripSheet(QStringLiteral("tab_strip_menu"), 1000, true),
            homeSheet(QStringLiteral("shell_home_tabs")),
            welcomeSheet(QStringLiteral("welcome_screen"), true, 1100),
            welcomeSheet(QStringLiteral("welcome_screen_narrow"), false, 620),
            welcomeSheet(QStringLiteral("welcome_screen_row_focused"), false, 1100, true),
            promptSheet(QStringLiteral("unsaved_changes"), UnsavedChangesPrompt::Kind::editor, 0),
            promptSheet(QStringLiteral("unsaved_changes_viewer"), UnsavedChangesPrompt::Kind::viewer, 0),
            promptSheet(QStringLiteral("close_all_unsaved"), UnsavedChangesPrompt::Kind::closeAll, 3),
            searchSheet(QStringLiteral("tab_search"), QString()),
            searchSheet(QStringLiteral("tab_search_filtered"), QStringLiteral("us")),
            searchSheet(QStringLiteral("tab_search_row_focused"), QString(), true)};
}

TOLVO_GALLERY_SHEETS(tabSheets);

}  // namespace
}  // namespace tolvo::gallery
