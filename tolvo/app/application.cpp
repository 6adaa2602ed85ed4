/*
 * Carries the application from start-up to exit on the UI thread. start() builds the process
 * objects, the service graph, the state holders and the root window in that order, since each
 * stage borrows pointers or references from the ones before. Screens are made later, by route
 * callbacks that read the members when they run. A loaded workspace fans out from
 * onWorkspaceLoaded() to the tabs, tree, environments, history, MCP server and runner. shutDown()
 * stores pending edits, stops the timers, waits for the pool's workers and checkpoints the
 * databases, while the objects themselves stay alive until the destructor.
 */
#include "app/application.h"
#include "app/mcp_wiring.h"
#include "app/runner_wiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QSysInfo>
#include <QThreadPool>
#include <QUrlQuery>
#include <QWindow>

#include "app/collection_tree_area.h"
#include "app/context_pickers.h"
#include "app/environment_area.h"
#include "app/export_wiring.h"
#include "app/history_area.h"
#include "app/home_lifecycle.h"
#include "app/import_wiring.h"
#include "app/process_objects.h"
#include "app/service_adapters.h"
#include "app/settings_area.h"
#include "app/shortcut_dialogs.h"
#include "app/sign_in_area.h"
#include "app/startup_steps.h"
#include "app/tab_area.h"
#include "core/auth/deep_link_handler.h"
#include "core/auth/local_link_source.h"
#include "core/debounced_async_saver.h"
#include "core/event_loop.h"
#include "core/logging/app_logger.h"
#include "core/logging/collection_logger.h"
#include "core/stopped_transfers.h"
#include "core/termination_signals.h"
#include "core/theme/theme_persistence.h"
#include "data/database_manager.h"
#include "features/scripts/domain/services/script_runtime_variables.h"
#include "log_shipping/loki_logger.h"
#include "network/backend/backend_config.h"
#include "network/backend/network_checker.h"
#include "network/trusted_roots.h"
#include "presentation/account_setup/account_setup.h"
#include "presentation/auth/account_state_dialogs.h"
#include "presentation/common/response_viewer/response_viewer_bloc.h"
#include "presentation/context_selector/context_selector.h"
#include "presentation/dialogs/collection_selection/collection_selection_dialog.h"
#include "presentation/environment/environments_list_view.h"
#include "presentation/history/history_view.h"
#include "presentation/home/home_page.h"
#include "presentation/shortcuts/root_shortcut_actions.h"
#include "presentation/shortcuts/shortcut_dispatch.h"
#include "presentation/theme/fluent_theme.h"
#include "presentation/tree/collection_tree_view.h"
#include "repository/devices/auth_database_node_ids.h"
#include "utils/snowflake_id_generator.h"
#include "windows_os_app.h"

namespace tolvo {

namespace {

// A floor for the shared pool, not a cap: start() only raises the limit. A machine with 4 CPUs
// goes from 4 threads to 16, and one with 32 keeps its 32.
constexpr int kFewestPoolThreads = 16;

// Built on the first call and kept for the rest of the process, so the reference stays valid for
// callbacks that log late, such as those run during shutDown().
const AppLogger& log() {
    static const AppLogger logger = AppLogger::shared().scoped("lifecycle", "App");
    return logger;
}

// The function label in log lines of several members, among them start(), showWindow() and
// endOnRequest(), so a search for it finds more than the start-up sequence.
constexpr const char* kMain = "main";

// Runs one guarded start-up step: a failure is logged (when `what` is given) and skipped.
template <class F>
void guarded(const char* what, F&& step) {
    // The step runs at once on the calling thread. A throw skips the rest of that step only, and
    // the caller gets no sign of it, so work that later code depends on must not sit in here
    // unchecked. With `what` null the failure leaves no trace in the log. The second handler takes
    // what does not derive from std::exception, where there is no error text to add.
    try {
        step();
    } catch (const std::exception& e) {
        if (what) log().warning(what, {.function = kMain, .error = LogError(e)});
    } catch (...) {
        if (what) log().warning(what, {.function = kMain});
    }
}

}  // namespace

// Both stores are checked here once, which is why start() and the builders dereference them
// without asking again. A throw leaves no constructed object, so the destructor and its shutDown()
// do not run for it.
TolvoApplication::TolvoApplication(Options options) : options_(std::move(options)) {
    if (options_.stores.preferences == nullptr || options_.stores.credentials == nullptr)
        throw std::invalid_argument("The application needs its preferences and credential stores");
}

// Covers an application whose window was never closed: shutDown() does the orderly stop then, and
// returns at once if the closing window already did it or if start() did not get as far as the
// services. It has to come first, because its steps still use the services, holders and logger
// that go away afterwards.
TolvoApplication::~TolvoApplication() {
    shutDown();
    // The theme's accessor lets go of it before it goes away.
    if (theme_) EnhancedThemeManager::install(nullptr);
    // Lines logged from here on stay on the console: the shipper would read the platform and the
    // timers of the process objects, which go with this application. Another application of the
    // process may start its own.
    if (logShipper_ && LokiLogger::current() == logShipper_) LokiLogger::shutDown();
    // Runs also when the shipper was not stopped above, which is the case once another application
    // has made its own the current one. That one keeps running, and only this application's hold
    // on the old one ends.
    logShipper_.reset();
}

// Meant to run once. The order of the steps is the contract here: moving one up can hand a later
// object a null pointer. Callbacks given out before the window exists read `window_` when they are
// called, not when they are made.
void TolvoApplication::start() {
    auto& prefs = *options_.stores.preferences;
    // Before anything reads a process-wide accessor.
    // Some work on the pool's workers waits for an answer from the UI loop, and the loop's painting
    // waits on threads of that same pool. With one thread per CPU, a one-CPU machine stalls for good
    // the first time both happen at once; a few threads keep either able to go on.
    if (auto* pool = QThreadPool::globalInstance(); pool->maxThreadCount() < kFewestPoolThreads)
        pool->setMaxThreadCount(kFewestPoolThreads);
    // A clock given in the options takes the place of the system clock for whatever reads time
    // through the process objects. The log shipper below is handed the system clock regardless.
    processObjects_ =
        std::make_unique<ProcessObjects>(options_.stores, options_.clock ? *options_.clock : Clock::system());
    if (options_.endOnSignals) endRequests_ = std::make_unique<TerminationSignals>([this] { endOnRequest(); });

    // Trusted certificates and desktop notifications: failures skip the step silently.
    guarded(nullptr, [] { TrustedCertsHttpOverrides::create(); });

    // Every start uses the production backend; the debug page may switch later.
    const bool production = initializeDebugSettings(prefs);
    // The backend address settles in these lines: stored settings, then an override from the
    // command line, then the environment. buildAppServices() gets Config::baseUrl() as an argument
    // further down, so whatever should affect the address of the clients must run before that
    // call.
    Config::loadSettings(prefs);
    std::vector<std::string> arguments;
    for (const auto& argument : options_.arguments) arguments.push_back(argument.toStdString());
    if (const auto backend = Config::startupOverride(arguments)) Config::overrideBaseUrl(*backend);
    Config::setupEnv(production ? ApiEnvironment::prod : ApiEnvironment::staging);
    // The log shipper is the process's and keeps the system clock; the one this application
    // starts also holds its timers and platform, so it stops when the application goes.
    logShipper_ =
        initializeLogShipping(prefs, production, Clock::system(), processObjects_->timers, *processObjects_->platform);
    initializeCoreObjects();
    services_ = buildAppServices(options_.stores, *processObjects_, Config::baseUrl());

    // Called even if no window will be shown, since readDarkFlag() also gives the theme
    // persistence its preferences. The flag itself waits until showWindow() picks the backdrop
    // with it.
    const bool dark = readDarkFlag();
    const int build = windowsBuildNumber();
    // The limit itself counts as available: build 22000 and 22631 give true, 19045 gives false.
    // Set before the theme manager is created below.
    EnhancedThemeManager::setMicaAvailable(build >= 22000);
#ifdef Q_OS_WIN
    log().info("Windows build: " + std::to_string(build) +
                   ", Mica available: " + (build >= 22000 ? std::string("true") : std::string("false")),
               {.function = kMain});
#else
    log().info("Operating system: " + QSysInfo::prettyProductName().toStdString() + ", window backdrop: solid",
               {.function = kMain});
#endif

    guarded("Failed to initialize script settings", [this] {
        processObjects_->scriptSettings->initialize();
        log().info("Script settings initialized", {.function = kMain});
    });

    // Links of the tolvo scheme: the start link, and those a second start hands over.
    links_ = std::make_shared<LocalLinkSource>(LocalLinkSource::linkInArguments(options_.arguments),
                                               options_.linkServerName.toStdString());
    deepLinks_ = std::make_unique<DeepLinkHandler>(links_);
    deepLinks_->initialize();

    // Created and installed before the state holders and the window, because the root window and
    // the tab area take this very object. The installed pointer does not own it; the destructor
    // withdraws it before the object goes.
    theme_ = std::make_unique<EnhancedThemeManager>();
    EnhancedThemeManager::install(theme_.get());
    followThemeInApplication(*theme_);
    buildStateHolders();
    // Needs the holders, so it follows buildStateHolders(). The window does not exist yet at this
    // point, hence a callback that looks it up when an export opens, and the cast gives null if
    // there is none.
    services_->exports = exportOpeners(*services_, *processObjects_, holders_,
                                       [this] { return dynamic_cast<WindowsOsApp*>(window_.get()); });
    buildRootWindow();
    mcp_ = std::make_unique<McpWiring>(
        *services_, holders_, *options_.stores.preferences, [this]() -> QWidget* { return window_.get(); },
        options_.mcpPorts);
    runner_ = std::make_unique<RunnerWiring>(
        services_->workspaceDatabase, [this]() -> QWidget* { return window_.get(); },
        services_->runScriptVariables.get());
    // The three runner hooks go in only after `runner_` exists, as they use it without a null
    // check. Until then they are empty functions, and calling an empty std::function throws, so
    // callers test them first, as the tree's run callback in homePageParts() does.
    services_->runnerPage = [this](std::int64_t nodeId, bool isCollection, const QString& name,
                                   std::int64_t workspaceId, QWidget* host) {
        return runner_->runnerPage(nodeId, isCollection, name, workspaceId, host);
    };
    services_->runNode = [this](std::int64_t nodeId, bool isCollection, const QString& name, std::int64_t workspaceId,
                                QWidget* host, std::function<void()> onRunStarted) {
        runner_->runNode(nodeId, isCollection, name, workspaceId, host, std::move(onRunStarted));
    };
    // The returned handle is what keeps the watch alive. A caller that drops it gets no further
    // calls of `onChange`, so it has to be stored as long as the answer matters.
    services_->watchRunnerPresets = [this](std::int64_t nodeId, bool isCollection, std::int64_t workspaceId,
                                           std::function<void(bool)> onChange) {
        return runner_->watchPresets(nodeId, isCollection, workspaceId, std::move(onChange));
    };
    if (options_.showWindow) showWindow(dark);
    // The splash screen, the navigator's first screen, starts the session check.
}

// Runs two jobs one after the other on workers and waits for each, so both have finished before
// buildAppServices() is called. Neither can stop the start: a failed id generator is put off until
// a sign-in, and a failed device id lookup is ignored.
void TolvoApplication::initializeCoreObjects() {
    auto& process = *processObjects_;
    // The account database opens (keys, schema steps) on a worker; the loop keeps running meanwhile.
    const bool initialized = runInBackground([accounts = process.authDatabase] {
                                 AuthDatabaseNodeIds nodeIds(accounts);
                                 // An exception counts as "not initialized", the same as a
                                 // returned false, so both end in the deferred message below
                                 // instead of leaving through wait().
                                 try {
                                     return SnowflakeIDGenerator::initializeFromAuthDB(nodeIds);
                                 } catch (const std::exception&) {
                                     return false;
                                 }
                             }).wait();
    if (!initialized)
        log().info("SnowflakeIDGenerator deferred - will initialize after user login", {.function = kMain});
    runInBackground([ids = process.deviceId.get()] {
        try {
            ids->getDeviceId();
        } catch (...) {
        }
    }).wait();
}

// Any failure derived from std::exception falls back to light, so a damaged theme entry costs the
// stored look and not the start. The persistence must get its store before the load reads from it.
bool TolvoApplication::readDarkFlag() {
    try {
        ThemePersistence::initialize(options_.stores.preferences);
        const bool dark = isDark(ThemePersistence::loadThemeConfig());
        log().info(std::string("Theme config loaded (isDark: ") + (dark ? "true" : "false") + ")", {.function = kMain});
        return dark;
    } catch (const std::exception& e) {
        log().warning("Failed to load theme config", {.function = kMain, .error = LogError(e)});
        return false;
    }
}

// The sequence follows who needs whom: the workspace holder takes `syncStarter_`, tabs take the
// workspace holder, the suggestions take the environments, and history takes the tabs. These are
// passed as dereferenced pointers, so a holder moved above one it needs would dereference null.
// The subscriptions collected in `listeners_` are let go by shutDown().
void TolvoApplication::buildStateHolders() {
    auto& s = *services_;
    syncStarter_ = std::make_shared<CoordinatorSyncStarter>(*s.syncCoordinator);
    holders_.databaseContext =
        std::make_unique<DatabaseContextBloc>(s.contextRepository, *s.contextManager, processObjects_->clock);
    holders_.currentOrganization = std::make_unique<CurrentOrganizationBloc>(CurrentOrganizationBloc::Dependencies{
        .accounts = s.accounts.accounts,
        .organizations = s.accounts.organizations,
        .workspaces = s.accounts.workspaces,
        .manager = s.contextManager,
        .holder = processObjects_->databases.get(),
        .bus = processObjects_->orgAccess.get(),
        .timers = &processObjects_->timers,
    });
    holders_.currentWorkspace = std::make_unique<CurrentWorkspaceBloc>(CurrentWorkspaceBloc::Dependencies{
        .accounts = s.accounts.accounts,
        .manager = s.contextManager,
        .database = s.workspaceDatabase,
        .sync = syncStarter_,
        .clock = &processObjects_->clock,
    });
    holders_.cookieManagement =
        std::make_unique<CookieManagementBloc>(s.cookies, CookieValidationService(false, false));
    holders_.tabs = buildTabsBloc(s, *holders_.currentWorkspace);
    holders_.collections = buildCollectionBloc(s);
    holders_.collectionTab = std::make_unique<CollectionTabBloc>(s.collectionTabRepository);
    holders_.environments = std::make_unique<EnvironmentBloc>(EnvironmentBlocDependencies{
        .environments = s.environments,
        .offline = s.environmentOffline,
        .events = &EnvironmentEventBus::instance(),
        .clock = &Clock::system(),
        .timers = &TimerFactory::system(),
    });
    holders_.environmentSync = buildEnvironmentSyncBloc(s);
    holders_.variableSuggestions = std::make_unique<VariableSuggestionSources>(
        s.environments, *holders_.environments, s.scriptRuntimeVariables.get(),
        currentWorkspaceIdOf(*holders_.currentWorkspace));
    // A value a script kept for an environment counts while that environment is the active one.
    listeners_.push_back(holders_.variableSuggestions->listenActiveEnvironment(
        [runtime = s.scriptRuntimeVariables.get(),
         workspace = currentWorkspaceIdOf(*holders_.currentWorkspace)](const ActiveEnvironment& active) {
            // The workspace is looked up at each change, not once at subscription, so a switch of
            // workspace is followed. With workspace 7 open and environment 3 loaded, the call is
            // setActiveEnvironment(7, 3). Without a workspace, or while the environment is not
            // loaded yet, the previous entry stays as it is.
            const auto id = workspace();
            if (runtime && id && active.loaded) runtime->setActiveEnvironment(*id, active.id);
        }));
    listeners_.push_back(reloadEnvironmentsAfterSync(*holders_.environmentSync, *holders_.environments));
    holders_.history = buildHistoryBloc(s, *holders_.tabs, HistoryEventBus::instance());
    recentHistory_ = std::make_unique<HistoryRecentItems>(*holders_.history);
    listeners_.push_back(followOrganizationState(*holders_.currentOrganization, *holders_.currentWorkspace));
    buildSessionHolders();
    listenToSession();
}

// Called anew for each home page the route builds. The parts hold borrowed pointers and callbacks
// into this object, so the page must go before the holders do. The area callbacks build their
// widgets only when the page asks for them.
HomePageParts TolvoApplication::homePageParts() {
    HomePageParts parts;
    parts.workspace = holders_.currentWorkspace.get();
    parts.clock = &processObjects_->clock;
    parts.onWorkspaceLoaded = [this](const CurrentWorkspaceLoaded& loaded, std::optional<std::int64_t> previous) {
        // The state holders hear of the workspace before its sync is started, so the tabs, tree
        // and environments have already been pointed at the new workspace by then.
        onWorkspaceLoaded(loaded.workspace.id, previous);
        startWorkspaceSync(loaded, previous);
    };
    parts.onWorkspaceCleared = [this] { onWorkspaceCleared(); };
    addLifecycleParts(parts, holders_, *processObjects_->networkChecker);
    parts.tabArea = [this](QWidget* parent) {
        return buildTabArea(*services_, *holders_.tabs, *holders_.currentWorkspace, *holders_.collections,
                            recentHistory_.get(), tabActions_, *theme_, parent,
                            environmentTabContent(*services_, *holders_.environments, *holders_.environmentSync,
                                                  *holders_.currentWorkspace),
                            importOpener(*services_, *processObjects_, holders_),
                            {.variables = holders_.variableSuggestions.get(),
                             .history = holders_.history.get(),
                             .cookies = holders_.cookieManagement.get(),
                             .runShortcut =
                                 [this](ShortcutAction action) {
                                     // An action without a callback is simply ignored. The lookup
                                     // happens on each call, so this uses the same table as the
                                     // key dispatcher.
                                     if (const auto& run = shortcutCallbacks_.get(action)) run();
                                 },
                             .keysOf = [this](ShortcutAction action) { return shortcutKeys(action); }});
    };
    parts.statusControls = [this](QWidget* parent) { return buildStatusControls(parent); };
    parts.cliBanner = [this](QWidget* parent) { return buildCliBanner(parent); };
    addCollectionTreeParts(
        parts, *holders_.collections, *holders_.tabs, *holders_.currentWorkspace,
        [this](std::int64_t nodeId, NodeType kind, const QString& name, std::int64_t workspaceId, QWidget* host) {
            // The second argument tells a collection from a folder: any kind other than
            // NodeType::collection is passed as false. The empty last argument means the tree
            // wants nothing done when the run starts.
            if (services_->runNode)
                services_->runNode(nodeId, kind == NodeType::collection, name, workspaceId, host, {});
        },
        services_->exports, services_->collections, [this](ShortcutAction action) { return shortcutKeys(action); });
    addImportHistoryPart(parts, *services_, *processObjects_, holders_);
    addEnvironmentParts(parts, *holders_.environments, *holders_.tabs, *holders_.currentWorkspace,
                        services_->exports.environment);
    addHistoryParts(
        parts, *holders_.history, *holders_.tabs, *holders_.currentWorkspace, services_->collections,
        *holders_.collections,
        [this](QWidget* context, const std::string& name,
               std::int64_t workspaceId) -> std::optional<HistorySaveTarget> {
            const auto chosen = CollectionSelectionDialog::choose(context,
                                                                  {.repository = services_->collections,
                                                                   .events = processObjects_->collectionEvents.get(),
                                                                   .clock = &processObjects_->clock,
                                                                   .logger = &CollectionLogger::shared()},
                                                                  workspaceId, QString::fromStdString(name));
            // A dialog closed without a choice gives no target, which is how the caller can tell a
            // cancelled save from one with a place and a name.
            if (!chosen) return std::nullopt;
            return HistorySaveTarget{.parentId = chosen->selectedParentId, .requestName = chosen->requestName};
        });
    parts.contextSelector = [this](QWidget* parent) -> QWidget* {
        return new HierarchicalContextSelector(
            {.workspace = holders_.currentWorkspace.get(),
             .environments = holders_.environments.get(),
             .organization = holders_.currentOrganization.get(),
             .auth = holders_.auth.get(),
             .organizationList = holders_.organizationList.get(),
             .workspaceList = holders_.workspaceList.get(),
             .clock = &processObjects_->clock,
             .actions = contextPickerActions(*services_, *processObjects_, holders_,
                                             [this]() -> QWidget* { return window_.get(); })},
            parent);
    };
    return parts;
}

// Gives empty text before the shortcuts are built and while they are switched off, so a menu shows
// no keys that would not work. The binding is read on every call, so a changed key shows up the
// next time a menu asks.
QString TolvoApplication::shortcutKeys(ShortcutAction action) const {
    if (!shortcutManager_ || !shortcutManager_->enabled()) return {};
    return QString::fromStdString(ShortcutSerializer::toMenuText(shortcutManager_->getBinding(action)));
}

// The keyboard shortcuts of the root window and the zoom, over the preferences.
void TolvoApplication::buildShortcuts() {
    // The manager and the zoom come first because shortcutActions() passes plain pointers to them.
    // The callback table must be filled before the dispatcher is built over it, and
    // buildRootWindow() runs all this before it gathers its own parts.
    shortcutManager_ = std::make_unique<AppShortcutManager>(*options_.stores.preferences);
    zoom_ = std::make_unique<ZoomManager>(*options_.stores.preferences);
    shortcutCallbacks_ = buildRootShortcutCallbacks(shortcutActions());
    // Cut, copy, paste, delete, expand all and collapse all act only while the tree holds the focus.
    shortcutDispatcher_ = std::make_unique<RootShortcutDispatcher>(
        *shortcutManager_, shortcutCallbacks_, []() -> QWidget* { return CollectionTreeView::current(); });
}

// Not a plain getter: it also creates the settings area and the tree shortcuts, which the returned
// struct points into. Both are members, so they outlive the struct and the callbacks made from it.
RootShortcutActionsDependencies TolvoApplication::shortcutActions() {
    RootShortcutActionsDependencies deps;
    deps.zoom = zoom_.get();
    deps.workspace = holders_.currentWorkspace.get();
    // Dialogs open over the navigator once the theme is ready and it shows its screens.
    deps.navigator = [this]() -> QWidget* {
        // Null while the window is missing or its theme is not ready, so an action that opens a
        // dialog has to cope with having no screen to open it over.
        return window_ && window_->themeReady() ? window_->currentScreen() : nullptr;
    };
    deps.requestAppFocus = [] { WindowsOsApp::requestAppFocus(); };
    deps.openEnvironmentSelector = [] { HierarchicalContextSelector::openEnvironmentSelector(); };
    // The side panels' lists, by the section the sidebar shows.
    deps.focusEnvironmentList = [] { EnvironmentsListView::requestListFocus(); };
    deps.renameSelectedEnvironment = [] { EnvironmentsListView::renameSelectedStatic(); };
    deps.duplicateSelectedEnvironment = [] { EnvironmentsListView::duplicateSelectedStatic(); };
    deps.focusHistoryList = [] { HistoryView::requestListFocus(); };
    addTabShortcuts(deps, *holders_.tabs, tabActions_);
    addDialogShortcuts(deps, *services_, *holders_.tabs, *holders_.currentWorkspace, *holders_.collections,
                       *holders_.environments);
    // Made once and kept, while the tree shortcuts below are replaced on each call. The MCP server
    // is passed as a lookup because start() creates `mcp_` only after the root window; asked
    // earlier, it answers null.
    if (!settings_)
        settings_ = std::make_unique<SettingsArea>(
            SettingsAreaParts{.services = services_.get(),
                              .shortcuts = shortcutManager_.get(),
                              .updates = processObjects_->autoUpdate.get(),
                              .timers = &processObjects_->timers,
                              .clock = &processObjects_->clock,
                              .auth = holders_.auth.get(),
                              .cli = processObjects_->cli.get(),
                              .mcpServer = [this]() -> mcp::McpServer* { return mcp_ ? &mcp_->server() : nullptr; }});
    addSettingsShortcuts(deps, *settings_);
    deps.showImport = [open = importOpener(*services_, *processObjects_, holders_)](QWidget* context,
                                                                                    std::int64_t workspaceId) {
        open(context, workspaceId, ImportTabType::file);
    };
    treeShortcuts_ = std::make_unique<CollectionTreeShortcuts>(*holders_.collections);
    deps.tree = treeShortcuts_.get();
    return deps;
}

// Shortcuts come first, since the window's parts point at the manager, zoom and dispatcher. The
// listeners come last, once `window_` is set. The route table only stores callbacks, so they may
// mention `window_` before it exists.
void TolvoApplication::buildRootWindow() {
    buildShortcuts();
    RootWindowParts parts;
    parts.theme = theme_.get();
    parts.shortcuts = [this](QKeyEvent* event) { return shortcutDispatcher_->handle(*event); };
    parts.shortcutManager = shortcutManager_.get();
    parts.zoom = zoom_.get();
    parts.routes[QStringLiteral("/home")] = [this](QWidget* parent, const QVariantMap&) -> QWidget* {
        auto* page = new MyWindowsHomePage(homePageParts(), parent);
        // Sent each time a home page is built, before the navigator has received it. A directly
        // connected slot therefore runs while the page exists but is not yet on screen.
        emit homeShown();
        return page;
    };
    parts.routes[QStringLiteral("/create-workspace")] = [this](QWidget* parent, const QVariantMap&) -> QWidget* {
        auto& h = holders_;
        return new InitialWorkspaceSetupScreen(
            InitialWorkspaceSetupDependencies{
                .auth = h.auth.get(),
                .workspaces = h.workspaceList.get(),
                .currentWorkspace = h.currentWorkspace.get(),
                .currentOrganization = h.currentOrganization.get(),
                .isAdminOf =
                    [list = h.organizationList.get()](std::int64_t orgId) {
                        // "Not an admin" is also the answer while the organization list is not
                        // loaded and for an organization missing from it. With 4 and 9 in the
                        // list, asking for 12 gives false.
                        const auto* known = organizationsOf(list->state());
                        if (!known) return false;
                        for (const auto& o : *known)
                            if (o.id == orgId) return o.isAdmin();
                        return false;
                    },
                .organizationList = h.organizationList.get(),
                .hasConnection = [] { return NetworkChecker::shared().hasConnectionNow(); },
                .goHome = [this] { window_->replaceRoutes(QStringLiteral("/home")); },
                .timers = &TimerFactory::system(),
            },
            parent);
    };
    addSignInRoutes(parts.routes, [this] {
        return signInScreenDependencies(
            holders_, [this] { return window_.get(); }, TimerFactory::system());
    });
    addLegacySignInRoutes(parts.routes, [this] {
        return legacySignInDependencies(
            holders_, [this] { return window_.get(); }, TimerFactory::system());
    });
    addAccountRoutes(parts.routes, [this] {
        return accountScreenDependencies(
            holders_, [this] { return window_.get(); }, TimerFactory::system());
    });
    parts.initialRoute = QStringLiteral("/splash");
    // The usual way into shutDown(): closing the window does the work while the event loop is
    // still there, and the destructor's later call finds it done.
    parts.onClosing = [this] { shutDown(); };
    window_ = std::make_unique<WindowsOsApp>(std::move(parts));
    listenForPasswordResetLinks();
    listenForAccountStates();
    // A later start of the application on this profile hands its link over: the window comes back.
    listeners_.push_back(deepLinks_->laterLinkStream().subscribe([this](const QUrl&) {
        // The link's content plays no part here. Password reset links reach their own
        // subscription, made in listenForPasswordResetLinks().
        if (window_) window_->bringToFront();
    }));
}

void TolvoApplication::listenForAccountStates() {
    // The dialogs cover the root window, so a screen that replaces itself does not take them along.
    const DialogTarget target = [this]() -> QWidget* {
        return window_ && window_->themeReady() ? window_.get() : nullptr;
    };
    // The three listeners hold on to the sign-in and organization holders, so shutDown() releases
    // them while those still exist.
    suspendedListener_ =
        std::make_unique<AccountSuspendedListener>(*processObjects_->accountSuspension, *holders_.auth, target);
    revokedListener_ = std::make_unique<OrgAccessRevokedListener>(*holders_.currentOrganization, target);
    expiredListener_ =
        std::make_unique<SessionExpiredListener>(*processObjects_->sessionExpiration, *holders_.auth, target);
}

void TolvoApplication::listenForPasswordResetLinks() {
    constexpr const char* kFunction = "_listenForPasswordResetDeepLinks";
    listeners_.push_back(deepLinks_->passwordResetStream().subscribe([this, kFunction](const QUrl& link) {
        // A link without the parameter and one with an empty value both give an empty string here,
        // so both end in the warning and no navigation. With `token=abc` the reset screen is
        // pushed with abc as its argument. The log lines leave the token out.
        const auto token = QUrlQuery(link).queryItemValue(QStringLiteral("token"));
        if (token.isEmpty()) {
            log().warning("Password reset deep link missing token", {.function = kFunction});
            return;
        }
        log().info("Password reset deep link received, navigating to reset screen", {.function = kFunction});
        if (window_) window_->pushRoute(QStringLiteral("/auth/reset-password"), {{QStringLiteral("token"), token}});
    }));
}

// The frameless flag is set before the window is shown because Qt hides a visible window when its
// flags change. The backdrop is applied afterwards in its own try block, so if that fails the
// window stays open with a warning in the log.
void TolvoApplication::showWindow(bool dark) {
    // No native title bar: the home page draws its own caption buttons.
    window_->setWindowFlag(Qt::FramelessWindowHint, true);
    window_->setMinimumSize(800, 600);
    window_->showMaximized();
    try {
        const int build = windowsBuildNumber();
        const auto request = backdropFor(dark, build);
        SolidColorBackdrop().setEffect(window_.get(), request);
        const char* effect = request.effect == WindowEffect::mica      ? "Mica"
                             : request.effect == WindowEffect::acrylic ? "Acrylic"
                                                                       : "Solid";
        log().info(std::string(effect) + " effect applied (dark: " + (dark ? "true" : "false") + ")",
                   {.function = kMain});
        // Reached for whichever effect was chosen, solid included, and skipped when applying it
        // threw.
        EnhancedThemeManager::markEarlyMicaApplied();
    } catch (const std::exception& e) {
        log().warning("Failed to apply window effect", {.function = kMain, .error = LogError(e)});
    }
}

// Failing to start the cache manager is only logged, and the workspace still opens. Everything
// below gets the same id, so tabs, tree, environments and history agree on the workspace. The
// previous workspace's id is not used here.
void TolvoApplication::onWorkspaceLoaded(std::int64_t workspaceId, std::optional<std::int64_t>) {
    const auto id = std::to_string(workspaceId);
    try {
        services_->collections->startCacheManager();
        log().info("TreeCacheManager started for workspace " + id, {.function = "_onWorkspaceLoaded"});
    } catch (const std::exception& e) {
        log().warning("Failed to start cache manager", {.function = "_onWorkspaceLoaded", .error = LogError(e)});
    }
    holders_.tabs->add(WorkspaceChangedEvent{workspaceId});
    holders_.collections->add(GetCollectionDataEvent{workspaceId, false});
    holders_.environments->add(EnvironmentWorkspaceChangedEvent{workspaceId});
    // A welcome screen shown before the workspace loaded asked for no history.
    recentHistory_->load(workspaceId);
    // The MCP wiring and the runner are created last in start(), after the window, so a call from
    // a home page cannot take them for granted.
    if (mcp_) mcp_->workspaceLoaded();
    if (runner_) runner_->workspaceLoaded(workspaceId);
}

// Undoes only the last two steps of onWorkspaceLoaded(). The reason string differs from the one
// shutDown() passes, which lets the server tell a closed workspace from a closing application.
void TolvoApplication::onWorkspaceCleared() {
    if (mcp_) mcp_->stop("workspace_cleared");
    if (runner_) runner_->workspaceCleared();
}

void TolvoApplication::endOnRequest() {
    log().info("Asked to end: runs cancelled, dialogs closed", {.function = kMain});
    guarded("Failed to cancel the runs", [this] { processObjects_->cli->cancelRuns(); });
    // A dialog's own close may ask (a run in progress); done() closes without asking.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    // Only asks the event loop to return with code 0. Storing edits and closing down is left to
    // shutDown(), which the destructor calls at the latest.
    QCoreApplication::exit(0);
}

// Called by the closing window and again by the destructor, and does its work once. Without
// services there is nothing to stop, as after a start() that failed early. Nearly every step is
// guarded on its own, so one that throws does not keep the later ones from running, and holders
// are checked for null because start() may have ended before making them.
void TolvoApplication::shutDown() {
    if (shutDown_ || !services_) return;
    // Set before the first step, not after the last: several steps below let the event loop turn,
    // and a second close arriving then would otherwise start the whole sequence again inside
    // itself.
    shutDown_ = true;
    // Sends still under way end now, as cancelled: a server that never answers would hold its
    // worker, and the services its job uses, past the wait for the workers below.
    const StoppedTransfers quitting;
    // Edits still waiting out their delay (a URL typed just now) go to their writers, which the
    // wait for the workers below lets finish; keys typed last may still be queued for their state
    // holders, so those are delivered first.
    guarded("Failed to store the pending edits", [] {
        drainEvents();
        DebouncedAsyncSaver::saveAllPending();
    });
    // A tab closed or switched to just before quitting is written before the databases close;
    // otherwise the next start would bring the closed tab back.
    guarded("Failed to store the open tabs", [this] {
        if (!holders_.tabs) return;
        // Starts the writes, and the loop below then turns the event loop until they report done.
        // Writes finished after 40 ms end the wait about then; one that hangs costs three seconds,
        // and closing goes on without it.
        holders_.tabs->writePendingNow();
        QDeadlineTimer limit(std::chrono::seconds(3));
        while (!holders_.tabs->pendingWritesDone() && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    });
    guarded("Failed to stop the MCP server", [this] {
        if (mcp_) mcp_->stop("app_dispose");
    });
    guarded("Failed to stop the runner scheduler", [this] {
        if (runner_) runner_->workspaceCleared();
    });
    // Timers and workers stop while the databases are still open.
    guarded("Failed to stop cache manager", [this] { services_->collections->stopCacheManager(); });
    guarded("Failed to stop the environment list", [this] {
        if (holders_.environments) holders_.environments->close();
    });
    guarded("Failed to stop the history clean-up", [this] {
        if (holders_.history) holders_.history->close();
    });
    guarded("Failed to stop cookie background service", [this] { services_->cookieMaintenance->stop(); });
    guarded("Failed to stop periodic sync", [this] { services_->syncCoordinator->stopPeriodicSync(); });
    guarded("Failed to stop notification polling", [this] {
        if (holders_.notificationPolling) holders_.notificationPolling->add(StopPolling{});
    });
    guarded("Failed to stop the token refresh", [this] {
        if (holders_.auth) holders_.auth->close();
    });
    // Let go before the wait below, because that wait still delivers events, and these handlers
    // would open dialogs or push screens on a window that is closing.
    listeners_.clear();
    suspendedListener_.reset();
    revokedListener_.reset();
    expiredListener_.reset();
    // Work still running on the pool's workers uses services and stores of this application, so
    // they go only once it has ended. The loop keeps turning meanwhile: some of that work waits
    // for an answer from it. Transfers end at once (above), so the limit is only a net for work
    // that never ends.
    guarded("Failed to wait for background work", [] {
        // Waiting and event handling alternate in slices of about 10 ms. One long waitForDone()
        // would block this thread, and a worker waiting for its answer could then not finish until
        // the limit. The pool is the process-wide one, so jobs started elsewhere in the process
        // are waited for too. After ten seconds the sequence moves on even if work is still
        // running.
        QDeadlineTimer limit(std::chrono::seconds(10));
        while (!QThreadPool::globalInstance()->waitForDone(10) && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
    // Whatever ends the process next, the workspace's files alone then hold all it wrote.
    guarded("Failed to checkpoint the workspace database", [this] {
        // Comes after the wait so that what the workers wrote last is included. Either database
        // may be absent, with no workspace open or no local mode in use, and is then passed over.
        if (auto current = DatabaseManager::instance().currentDbOrNull()) current->checkpoint();
        if (auto local = services_->localMode ? services_->localMode->cachedDatabase() : nullptr) local->checkpoint();
    });
}

}  // namespace tolvo
