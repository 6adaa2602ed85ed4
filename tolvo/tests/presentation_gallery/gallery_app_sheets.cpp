// The running application's main states, photographed from its own window rather than from
// screens built alone: the home page with a collection open in the tree, a request with its
// response from a loopback server, a request's JWT pane in the usual and in the smallest window,
// the collection tab, a folder tab three levels down with its breadcrumb, and each page of the
// settings dialog.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/application.h"
#include "core/credential_store.h"
#include "core/event_loop.h"
#include "core/preferences_store.h"
#include "gallery.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/dialogs/settings/settings_dialog.h"
#include "presentation/home/home_page.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"
#include "windows_os_app.h"

namespace tolvo::gallery {

namespace {

// Upper bound in milliseconds for every wait in this file. A wait ends as soon as its condition
// holds, so the full 20 seconds pass only when a state is never reached.
constexpr int kLimitMs = 20000;

// The whole application on a profile of its own, with a small collection to show.
class RunningShell {
public:
    // An early return after a failed start or state still shuts the application down here. After
    // an explicit stop() this does nothing, because stop() returns at once when app_ is null.
    ~RunningShell() { stop(); }

    // The order matters. The environment has to point at the temporary directory before the
    // application is built, and the echo server has to run before addCollection() writes its base
    // URL into the stored requests. False means a wait ran out or a node was not stored, and the
    // reason is then on stderr.
    bool start() {
        // HOME serves the Unix systems and APPDATA Windows. XDG_DATA_HOME is removed because,
        // where it is set, it takes precedence over the default under HOME and would lead to the
        // user's real data directory. These changes hold for the whole process and are not undone
        // by stop().
        setenv("HOME", home_.path().c_str(), 1);
        setenv("APPDATA", home_.path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        echo_.start();
        // The process id in the link server name keeps two galleries running at the same time from
        // claiming the same one. The window stays hidden at first so that it can be sized below
        // before it is shown.
        app_ = std::make_unique<TolvoApplication>(TolvoApplication::Options{
            .stores = {.preferences = &preferences_, .credentials = &credentials_},
            .linkServerName = QStringLiteral("tolvo-gallery-") + QString::number(QCoreApplication::applicationPid()),
            .showWindow = false,
            .mcpPorts = mcp::McpPortRange::anyFree(),
        });
        app_->start();
        window()->resize(1280, 800);
        window()->show();
        window()->activateWindow();
        // workspaceId() reads the Loaded alternative with std::get, which throws for any other
        // state, so nothing that adds nodes or opens tabs may run before this wait has succeeded.
        auto& workspace = *app_->holders().currentWorkspace;
        if (!runEventLoopUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace.state()); },
                               kLimitMs))
            return fail("the local workspace did not load");
        // strip() is looked up again on each poll, since the home page and its tab view may not
        // exist yet when the wait begins.
        if (!runEventLoopUntil([&] { return strip() != nullptr && strip()->isVisible(); }, kLimitMs))
            return fail("the home page did not show its tabs");
        return addCollection();
    }
    // May be called more than once. The application goes first and the echo server last, so a
    // request still under way during the shutdown has a server to talk to.
    void stop() {
        if (!app_) return;
        app_->shutDown();
        app_.reset();
        echo_.stop();
    }

    // Valid only between start() and stop(): both this and app() dereference app_ without a check.
    WindowsOsApp* window() const { return app_->rootWindow(); }
    TolvoApplication& app() { return *app_; }
    // Null while there is no current home page or it has no child named "tabView". The callers
    // that poll treat null as "not yet"; openSigned() relies on open() having found the strip
    // before.
    static TabViewWidget* strip() {
        auto* page = MyWindowsHomePage::current();
        return page ? page->findChild<TabViewWidget*>(QStringLiteral("tabView")) : nullptr;
    }

    // Opens a node's tab as the tree does and waits until the tab area shows it.
    bool open(std::int64_t id, const std::string& name, TabType type, const std::string& method = "GET") {
        app_->holders().collections->add(SelectNode{id});
        app_->holders().tabs->add(AddTabEvent{
            .workspaceId = workspaceId(), .tabName = name, .tabType = type, .sourceId = id, .method = method});
        // Two things must hold: the header for this node is the active one, and the strip shows
        // some content. A tab that was already open satisfies this too, once it is active again.
        // With no strip the loop runs over an empty list and the poll answers false.
        return runEventLoopUntil(
            [&] {
                auto* tabs = strip();
                for (auto* header : tabs ? tabs->headers() : std::vector<TabHeader*>{})
                    if (header->tab().sourceId == id && header->tab().isActive) return tabs->shownContent() != nullptr;
                return false;
            },
            kLimitMs);
    }
    // Sends the request of the open tab and waits for its response on screen.
    bool sendRequest() {
        // Send actions are looked up by the id of the request node, and the entry appears some
        // time after the tab does. Calling send() on a missing entry would dereference an empty
        // value, hence the wait.
        auto& actions = app_->tabActions();
        if (!runEventLoopUntil([&] { return actions.get(request_).has_value(); }, kLimitMs))
            return fail("the request tab registered no send");
        // The stored request reaches the editor after the tab opens.
        if (!runEventLoopUntil(
                [&] {
                    // The named widget is a wrapper; the text sits in a QLineEdit inside it. Both
                    // lookups can fail while the tab is still being built, which counts as not
                    // ready.
                    auto* url = window()->findChild<QWidget*>(QStringLiteral("requestUrlField"));
                    auto* edit = url ? url->findChild<QLineEdit*>() : nullptr;
                    // The stored URL ends in "/pets?limit=10", so finding "/pets" shows that the
                    // stored request has reached the editor. Sending before that could send a
                    // request without its URL.
                    return edit && edit->text().contains(QStringLiteral("/pets"));
                },
                kLimitMs))
            return fail("the request's URL did not show");
        actions.get(request_)->send();
        const bool shown = runEventLoopUntil(
            [&] {
                // Any visible, non-empty status ends the wait. The text itself is not compared
                // with an expected code.
                auto* status =
                    dynamic_cast<TextLabel*>(window()->findChild<QWidget*>(QStringLiteral("responseStatus")));
                return status != nullptr && status->isVisible() && !status->text().isEmpty();
            },
            kLimitMs);
        return shown || fail("no response shown");
    }

    // Opens the signed request's tab on its Auth page.
    bool openSigned() {
        if (!open(signed_, "Signed call", TabType::apiRequest, "GET")) return fail("the signed request did not open");
        auto* tab = dynamic_cast<TabContentWidget*>(strip()->shownContent());
        if (!tab) return fail("no request tab shown");
        // The tab may open on another page, so the Auth page is chosen by hand; the token preview
        // waited for below belongs to it.
        tab->subTabs()->setCurrentIndex(TabContentWidget::kAuthTab);
        const bool shown = runEventLoopUntil(
            [&] {
                auto* line = window()->findChild<QWidget*>(QStringLiteral("jwtTokenPreview"));
                return line != nullptr && line->isVisible();
            },
            kLimitMs);
        return shown || fail("the JWT token did not show");
    }

    // Ids of the nodes the states open, filled by addCollection(). Zero means "not stored", which
    // is also what addNode() returns when a node does not arrive in time.
    std::int64_t collection_ = 0, folder_ = 0, request_ = 0, signed_ = 0;
    std::string folderName_ = "Puppies";

private:
    // Returns false in every case, so that a caller can report and leave in one expression, as in
    // `return shown || fail(...)`.
    bool fail(const char* why) {
        std::fprintf(stderr, "gallery: %s\n", why);
        return false;
    }
    std::int64_t workspaceId() const {
        return std::get<CurrentWorkspaceLoaded>(app_->holders().currentWorkspace->state()).workspace.id;
    }
    // Turns the tree's event and callback into a blocking call: it waits for the tree to be
    // loaded, sends the event, then runs the event loop until onCreated delivers the new id. The
    // id is needed at once, because the next node may name it as its parent.
    std::int64_t addNode(const std::string& name, NodeType type, std::optional<std::int64_t> parent,
                         std::optional<RequestData> request = {}) {
        auto& tree = *app_->holders().collections;
        runEventLoopUntil([&] { return std::holds_alternative<CollectionLoaded>(tree.state()); }, kLimitMs);
        std::optional<std::int64_t> id;
        tree.add(AddNodeEvent{.name = name,
                              .nodeType = type,
                              .parentId = parent,
                              .workspaceId = workspaceId(),
                              .requestData = std::move(request),
                              .onCreated = [&id](std::int64_t created) { id = created; }});
        runEventLoopUntil([&] { return id.has_value(); }, kLimitMs);
        return id.value_or(0);
    }
    // Builds on the echo server's base URL, so it is called only after start() has started that
    // server.
    RequestData requestTo(const std::string& method, const std::string& path) const {
        RequestData data;
        data.method = method;
        data.url = echo_.baseUrl() + path;
        return data;
    }
    // Parents are stored before their children. The result is Pet Store with Pets and Orders below
    // it; Pets holds List pets, Create pet, Signed call and Dogs, and Dogs holds Puppies. That
    // puts Puppies three levels below the collection, which gives the folder tab a breadcrumb of
    // some length.
    bool addCollection() {
        collection_ = addNode("Pet Store", NodeType::collection, std::nullopt);
        const auto pets = addNode("Pets", NodeType::folder, collection_);
        request_ = addNode("List pets", NodeType::request, pets, requestTo("GET", "/pets?limit=10"));
        addNode("Create pet", NodeType::request, pets, requestTo("POST", "/pets"));
        const auto dogs = addNode("Dogs", NodeType::folder, pets);
        folder_ = addNode(folderName_, NodeType::folder, dogs);
        auto signedCall = requestTo("GET", "/me");
        signedCall.auth.type = AuthType::jwt;
        signedCall.auth.jwtSecret = "a-secret-of-thirty-two-bytes-ok!";
        // The payload is kept on several lines so that the editor shows formatted JSON. The token
        // preview is made from this payload and the secret above.
        signedCall.auth.jwtPayload = "{\n  \"sub\": \"ann\",\n  \"scope\": \"pets:read pets:write\"\n}";
        signed_ = addNode("Signed call", NodeType::request, pets, signedCall);
        addNode("Orders", NodeType::folder, collection_);
        // Checks the four ids that the states open later. Create pet and Orders only fill out the
        // tree.
        if (collection_ == 0 || request_ == 0 || folder_ == 0 || signed_ == 0)
            return fail("the collection was not stored");
        return true;
    }

    // Members are destroyed in reverse order, so app_ stays last: the stores, the server and the
    // directory it uses all outlive it.
    testkit::TempDir home_;
    InMemoryPreferencesStore preferences_;
    InMemoryCredentialStore credentials_;
    testkit::EchoServer echo_;
    std::unique_ptr<TolvoApplication> app_;
};

// One state of the application: `show` brings the window into it and answers what to photograph
// (none: it could not).
struct AppState {
    // Serves as the file name without ".png" and as the text that the `only` filter is matched
    // against.
    QString name;
    // Runs once for each zoom and theme, with the window already back at 1280 by 800. It has to
    // cope with whatever tabs earlier states left open, and to open everything it needs itself,
    // since the filter may run it alone.
    std::function<QWidget*(RunningShell&)> show;
};

// The directory must exist already, because saving a pixmap does not create one. "out/light" and
// "app_home" give "out/light/app_home.png". The check for tight texts runs first and has no
// influence on the result.
bool save(QWidget* target, const QString& dir, const QString& name) {
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    reportTightTexts(target, file);
    if (target->grab().save(file)) return true;
    std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(file));
    return false;
}

// Opens the settings dialog with its shortcut and photographs each page (those whose names hold
// `only`); the number written, -1 on a failure.
int photographSettings(RunningShell& shell, const QString& dir, const QString& only) {
    int written = 0;
    bool failed = false;
    bool opened = false;
    ModalDialogs::setDriver([&](QDialog& dialog) {
        auto* settings = dynamic_cast<SettingsDialog*>(&dialog);
        if (!settings) return;
        // Set before the pages are filtered, so that a dialog which opened but had no matching
        // page is not reported as missing.
        opened = true;
        for (const auto category : settings->listed()) {
            // Spaces become underscores and letters lower case, so a label such as "Key Bindings"
            // would give "app_settings_key_bindings".
            const QString name = QStringLiteral("app_settings_") +
                                 SettingsDialog::label(category).toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
            if (!only.isEmpty() && !name.contains(only)) continue;
            settings->select(category);
            pump(400);
            if (!save(settings, dir, name)) failed = true;
            // Counts failed writes as well, which does no harm: `failed` turns the whole result
            // into -1.
            ++written;
        }
    });
    WindowsOsApp::requestAppFocus();
    pump(50);
    // A key event has to be delivered to some widget. When nothing holds the focus, the window's
    // root focus widget receives it, so the shortcut still arrives inside the window.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell.window()->rootFocus();
    QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
    runEventLoopUntil([&] { return opened; }, kLimitMs);
    // The driver captures local variables by reference, so it must be removed before this function
    // returns.
    ModalDialogs::setDriver({});
    pump(100);
    if (!opened) std::fprintf(stderr, "gallery: the settings dialog did not open\n");
    return failed || !opened ? -1 : written;
}

// The home page comes first because it closes all tabs, so the states after it start from an empty
// strip in each theme and zoom. When the filter leaves it out, tabs from an earlier pass stay open
// and open() activates them again.
std::vector<AppState> appStates() {
    return {
        {QStringLiteral("app_home"),
         [](RunningShell& shell) -> QWidget* {
             // The tabs the states after it opened (in an earlier theme or zoom) are closed: the
             // home page shows its welcome screen.
             shell.app().holders().tabs->add(CloseAllTabsEvent{.includeUnsaved = true});
             if (!runEventLoopUntil(
                     [&] {
                         auto* tabs = shell.strip();
                         // A missing strip counts as closed, since it then shows no tabs either.
                         return tabs == nullptr || tabs->headers().empty();
                     },
                     kLimitMs)) {
                 std::fprintf(stderr, "gallery: the open tabs did not close\n");
                 return nullptr;
             }
             shell.app().holders().collections->add(SelectNode{shell.collection_});
             return shell.window();
         }},
        {QStringLiteral("app_request_response"),
         [](RunningShell& shell) -> QWidget* {
             if (!shell.open(shell.request_, "List pets", TabType::apiRequest, "GET")) {
                 std::fprintf(stderr, "gallery: the request tab did not open\n");
                 return nullptr;
             }
             // sendRequest() prints its own reason, so nothing is added here.
             if (!shell.sendRequest()) return nullptr;
             return shell.window();
         }},
        // The token line whole under the fields, which scroll.
        {QStringLiteral("app_request_auth_jwt"),
         [](RunningShell& shell) -> QWidget* { return shell.openSigned() ? shell.window() : nullptr; }},
        {QStringLiteral("app_request_auth_jwt_smallest_window"),
         [](RunningShell& shell) -> QWidget* {
             // Shrunk before the tab opens, so the tab is laid out at the smallest size from the
             // start. The caller restores the usual size before the next state.
             shell.window()->resize(shell.window()->minimumSize());
             return shell.openSigned() ? shell.window() : nullptr;
         }},
        {QStringLiteral("app_collection_tab"),
         [](RunningShell& shell) -> QWidget* {
             return shell.open(shell.collection_, "Pet Store", TabType::collection) ? shell.window() : nullptr;
         }},
        {QStringLiteral("app_folder_tab"),
         [](RunningShell& shell) -> QWidget* {
             if (!shell.open(shell.folder_, shell.folderName_, TabType::folder)) return nullptr;
             // Its breadcrumb arrives from the tree.
             runEventLoopUntil(
                 [&] {
                     // The result of this wait is not used: if the breadcrumb does not show in
                     // time, the window is photographed as it is.
                     auto* crumb = shell.window()->findChild<QWidget*>(QStringLiteral("folderBreadcrumb"));
                     return crumb != nullptr && crumb->isVisible();
                 },
                 kLimitMs);
             return shell.window();
         }},
        // The window at its smallest: the sub-tabs scroll and the actions wrap.
        {QStringLiteral("app_collection_tab_smallest_window"),
         [](RunningShell& shell) -> QWidget* {
             shell.window()->resize(shell.window()->minimumSize());
             return shell.open(shell.collection_, "Pet Store", TabType::collection) ? shell.window() : nullptr;
         }},
    };
}

}  // namespace

// Zooms the window in by its keys, as a user does, until its zoom is `level`.
bool zoomByKeys(RunningShell& shell, double level) {
    // Zooms in only, with at most 20 presses. The tolerance is there because zoom steps add up in
    // floating point: 1.0 plus 0.1 twice gives 1.2000000000000002, which still has to count as
    // 1.2.
    for (int step = 0; step < 20 && shell.app().zoom().zoomLevel() < level - 1e-6; ++step) {
        // Focus is requested again for each press, as a change of zoom may have moved it.
        WindowsOsApp::requestAppFocus();
        pump(50);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shell.window()->rootFocus();
        QTest::keyClick(target, Qt::Key_Equal, Qt::ControlModifier);
    }
    // Catches both ends: a level not reached within the presses, and a zoom that was above the
    // level from the beginning.
    if (std::abs(shell.app().zoom().zoomLevel() - level) < 1e-6) return true;
    std::fprintf(stderr, "gallery: the zoom keys reached %.2f, not %.2f\n", shell.app().zoom().zoomLevel(), level);
    return false;
}

// Returns the number of images written, 0 when the filter excludes this part, and -1 on the first
// failure. One application serves all passes, so theme, zoom and open tabs carry over from one to
// the next.
int photographRunningApp(const QString& output, const QString& only) {
    // Spares starting the application for filters meant for other sheets. The filter must begin
    // with "app" here, although further down it may match anywhere in a name: "app_home" yields
    // that state, while "home" alone yields nothing.
    if (!only.isEmpty() && !only.startsWith(QStringLiteral("app"))) return 0;
    const auto states = appStates();
    RunningShell shell;
    if (!shell.start()) return -1;
    int written = 0;
    // The pass with the empty name must come before the zoomed one, because zoomByKeys() never
    // zooms out.
    for (const QString& zoomFolder : zoomFolders()) {
        // The second pass: Ctrl+= twice.
        if (!zoomFolder.isEmpty() && !zoomByKeys(shell, 1.2)) return -1;
        for (const auto& [mode, folder] :
             {std::pair{AppThemeMode::light, "light"}, std::pair{AppThemeMode::dark, "dark"}}) {
            shell.app().theme().setThemeMode(mode);
            pump(300);
            // No separator is added between the two folder names, so a zoom folder has to bring
            // its own. With output "out" and an empty zoom folder, the light theme goes to
            // "out/light".
            const QString dir = output + QLatin1Char('/') + zoomFolder + QString::fromUtf8(folder);
            QDir().mkpath(dir);
            for (const auto& state : states) {
                if (!only.isEmpty() && !state.name.contains(only)) continue;
                shell.window()->resize(1280, 800);  // a state may have changed it
                QWidget* target = state.show(shell);
                if (!target) {
                    std::fprintf(stderr, "gallery: the application did not reach %s\n", qPrintable(state.name));
                    return -1;
                }
                pump(400);
                if (!save(target, dir, state.name)) return -1;
                ++written;
            }
            // Runs in every theme and zoom, even when the filter names a single state; the dialog
            // then opens and 0 images are added.
            const int settings = photographSettings(shell, dir, only);
            if (settings < 0) return -1;
            written += settings;
        }
    }
    shell.stop();
    return written;
}

}  // namespace tolvo::gallery
