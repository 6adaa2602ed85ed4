/*
 * Assembles the tab strip and what its tabs show. The tabs state holder is built first; the tab
 * view then gets a table of content factories keyed by tab type, which it uses to turn a tab model
 * into a widget. Shortcuts reach the editor of the active tab through the actions registry, looked
 * up by the tab's source id. The closures hold the services, state holders, theme and registry by
 * reference or raw pointer, so these have to outlive the tab view and the shortcut dependencies.
 */
#include "app/tab_area.h"

#include "app/collection_tree_area.h"

#include "core/cache/tab_caches.h"
#include "core/cli/tolvo_cli.h"
#include "core/event_loop.h"
#include "core/events/event_buses.h"
#include "core/logging/app_logger.h"
#include "core/logging/collection_logger.h"
#include "core/timer.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "presentation/dialogs/collection_selection/collection_selection_dialog.h"
#include "presentation/dialogs/cookie_manager_dialog.h"
#include "presentation/dialogs/settings/request_settings_dialog.h"
#include "presentation/mcp/agent_readiness_report_dialog.h"
#include "presentation/request/request_tab_view.h"
#include "presentation/tree/node_auth_bloc.h"
#include "presentation/tree/node_tab_content.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/file_choosers.h"
#include "presentation/widgets/tab_search_dialog/tab_search_dialog.h"
#include "repository/agent_readiness/agent_readiness_repository.h"
#include "repository/mcp_audit/mcp_audit_repository.h"
#include "utils/snowflake_id_generator.h"
#include "windows_os_app.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace tolvo {

// The caches, event buses and managers are process-wide instances, the same ones the tab view and
// request tabs below are given, so tab state written on one side is seen on the other. `workspace`
// is kept as a plain pointer and must outlive the result.
std::unique_ptr<TabsBloc> buildTabsBloc(AppServices& services, CurrentWorkspaceBloc& workspace) {
    return std::make_unique<TabsBloc>(TabsBlocDependencies{
        .tabEntries = services.tabEntries,
        .collections = services.collections,
        .requests = services.requests,
        .currentWorkspace = &workspace,
        .collectionEvents = &CollectionEventBus::instance(),
        .environmentEvents = &EnvironmentEventBus::instance(),
        .historyEvents = &HistoryEventBus::instance(),
        .tabListCache = &EnhancedCacheManager::instance(),
        .debouncedTabs = &DebouncedTabManager::instance(),
        .lifecycle = &TabLifecycleManager::instance(),
        .uiState = &TabUIStateCache::instance(),
        .tabContent = &TabContentCache::instance(),
        .timers = &TimerFactory::system(),
        .newTabId = [] { return SnowflakeIDGenerator::instance()->generate(); },
        .signalTabClosure = [](std::int64_t sourceId) { RequestTabBloc::signalTabClosure(sourceId); },
    });
}

namespace {

// "Create Collection" of the welcome screen: a collection named "New Collection" at the top of
// the workspace, made through the tree's state holder; `onCreated` hears its node id.
auto collectionCreator(CollectionBloc& collections) {
    return [&collections](std::int64_t workspaceId, std::function<void(std::int64_t)> onCreated) {
        createNewCollection(collections, workspaceId, std::move(onCreated));
    };
}

// The request editor's settings button: a stored request's collection is looked up first, so
// that its sections can inherit from it.
auto requestSettingsOpener(std::shared_ptr<RequestSettingsRepository> settings) {
    return [settings](QWidget* context, RequestSettingsTarget target) {
        std::optional<std::int64_t> collectionId;
        // An unsaved request has no stored node to look up, so `collectionId` stays empty and the
        // dialog is identified by the ephemeral source id instead.
        if (target.requestId) collectionId = settings->findCollectionIdForNode(*target.requestId);
        RequestSettingsDialog::showModal(context, {.repository = settings,
                                                   .requestId = target.requestId,
                                                   .collectionId = collectionId,
                                                   .ephemeralSourceId = target.ephemeralSourceId,
                                                   .workspaceId = target.workspaceId});
    };
}

// Stored requests, unsaved requests and history items all open in the request editor.
// What every variable-aware input of the tabs is built with: suggestions and colours follow the
// active environment.
VariableInputServices variableInputs(EnhancedThemeManager& theme, VariableSuggestionSources* variables) {
    // Without variable sources both `search` and `environments` are null, so inputs have to work
    // without suggestions. The two are set or left out together.
    return {.theme = &theme,
            .timers = &TimerFactory::system(),
            .clock = &Clock::system(),
            .search = variables ? &variables->search() : nullptr,
            .environments = variables};
}

void addRequestTabs(TabViewDependencies& deps, AppServices& services, TabsBloc& tabs, CurrentWorkspaceBloc& workspace,
                    CollectionBloc& collections, TabActionsRegistry& actions, EnhancedThemeManager& theme,
                    TabAreaHolders holders) {
    // Static because the request services keep its address, and the factories made from them go on
    // living after this function returns. One instance serves all request tabs.
    static NativeResponseSaveDialog saveDialog;
    RequestTabServices request{
        .tab = {.requests = services.requests,
                .cookies = services.cookies,
                .cache = &TabContentCache::instance(),
                .events = &CollectionEventBus::instance(),
                .timers = &TimerFactory::system()},
        .scripts = services.scripts.get(),
        .scriptConfig = [] { return ScriptSettings::shared().toExecutionConfig(); },
        .actions = &actions,
        .currentWorkspaceId = currentWorkspaceIdOf(workspace),
        .activeEnvironmentId = [variables = holders.variables]() -> std::optional<std::int64_t> {
            // Asked anew at each call, so a change of environment is picked up by tabs that are
            // already open. Without variable sources there is no active environment.
            return variables ? variables->activeEnvironmentId() : std::nullopt;
        },
        .inputs = variableInputs(theme, holders.variables),
        .response = {.theme = &theme,
                     .timers = &TimerFactory::system(),
                     .history = services.history,
                     .currentWorkspaceId = currentWorkspaceIdOf(workspace),
                     .saveDialog = &saveDialog,
                     .temporaryDirectory = QDir::tempPath()},
        .tabs = &tabs,
        .collections = &collections,
        .openSettings = requestSettingsOpener(services.requestSettings),
        .exportCurl = services.exports.curl,
        .parseCurl = [](std::string command) { return TolvoCli::instance().parseCurl(std::move(command)); },
        .canEdit = [&workspace] { return PermissionHelper::canCreate(workspace.state()); },
        .chooseCollection =
            [&services](QWidget* context, std::int64_t workspaceId, const std::string& suggested) {
                // The suggested name is converted here because the callback deals in std::string
                // while the dialog takes a QString.
                return CollectionSelectionDialog::choose(context,
                                                         {.repository = services.collections,
                                                          .events = &CollectionEventBus::instance(),
                                                          .clock = &Clock::system(),
                                                          .logger = &CollectionLogger::shared()},
                                                         workspaceId, QString::fromStdString(suggested));
            },
        .graphql = {.introspection = &GraphQLIntrospectionService::instance(),
                    .cache = &GraphQLSchemaCache::instance()},
        .pickFile = [](QWidget* context) -> std::optional<QString> {
            const QString path =
                FileChoosers::openFile(context, QStringLiteral("selectFileChooser"), QStringLiteral("Select File"));
            // A cancelled chooser gives an empty path, which becomes "no file", so callers need
            // not treat an empty string as a special case.
            return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        },
        .authResolver = std::make_shared<AuthResolver>(repositoryAuthNodeLookup(services.collections)),
        .migrateSettings =
            [settings = services.requestSettings](std::optional<std::int64_t> collectionId, std::int64_t newId,
                                                  std::int64_t oldId, std::int64_t workspaceId) {
                // The new id goes before the old one, in this callback and in the repository call
                // alike. Both are plain integers, so swapping them would still compile.
                settings->migrateEphemeralSettings(collectionId, newId, oldId, workspaceId);
            },
        .openHistoryItem =
            [history = holders.history](std::int64_t workspaceId, std::int64_t historyId, const std::string& title) {
                // The history holder is optional; without it, opening a history item does nothing.
                if (history) history->add(OpenHistoryItemEvent{workspaceId, historyId, title});
            },
        .openCookies =
            [cookies = holders.cookies, jar = services.cookies](QWidget* context, std::int64_t workspaceId) {
                // The dialog gets both the cookie state holder and the repository the requests
                // themselves use, so it edits the cookies that are sent.
                CookieDialogServices dialog;
                dialog.management = cookies;
                dialog.repository = jar;
                SimpleCookieManagerDialog::show(context, workspaceId, std::move(dialog));
            },
        .uiState = &TabUIStateCache::instance(),
    };
    // One factory is copied into three table entries, so the request services are assembled once
    // and not per tab type.
    auto factory = requestTabFactory(std::move(request));
    for (auto type : {TabType::apiRequest, TabType::orphanedRequest, TabType::historyItem})
        deps.content[type] = factory;
}

}  // namespace

// The Runner page of node tabs, when the application wired its runner.
static std::function<QWidget*(std::int64_t, NodeType, const QString&, std::int64_t, QWidget*)> runnerPageOf(
    AppServices& services) {
    // An empty function stands for "no runner", so the node page can test it before offering the
    // page. The check is made when a node tab's content is built, as this is called from inside
    // the content factory; a runner wired after the tab area was built still counts for tabs
    // opened later.
    if (!services.runnerPage) return {};
    return
        [&services](std::int64_t nodeId, NodeType kind, const QString& name, std::int64_t workspaceId, QWidget* host) {
            // The runner takes a flag where the tabs have a node kind: a collection gives true, a
            // folder false.
            return services.runnerPage(nodeId, kind == NodeType::collection, name, workspaceId, host);
        };
}

// "Run All" of node tabs, when the application wired its runner.
static std::function<void(std::int64_t, NodeType, const QString&, std::int64_t, QWidget*, std::function<void()>)>
runAllOf(AppServices& services) {
    // Follows the same pattern as the Runner page: an empty result when nothing is wired, and the
    // node kind reduced to a flag. `onRunStarted` is handed on untouched, so the runner decides
    // when to call it.
    if (!services.runNode) return {};
    return [&services](std::int64_t nodeId, NodeType kind, const QString& name, std::int64_t workspaceId, QWidget* host,
                       std::function<void()> onRunStarted) {
        services.runNode(nodeId, kind == NodeType::collection, name, workspaceId, host, std::move(onRunStarted));
    };
}

// The Runner label's dot, when the application wired its runner.
static std::function<std::shared_ptr<void>(std::int64_t, NodeType, std::int64_t, std::function<void(bool)>)>
presetsWatchOf(AppServices& services) {
    // Here too an empty function means there is nothing to watch. Otherwise the runner's own
    // handle is returned as it is, so its lifetime is up to the caller.
    if (!services.watchRunnerPresets) return {};
    return [&services](std::int64_t nodeId, NodeType kind, std::int64_t workspaceId, std::function<void(bool)> told) {
        return services.watchRunnerPresets(nodeId, kind == NodeType::collection, workspaceId, std::move(told));
    };
}

// Fills the dependencies step by step and hands them to the view at the end. Order matters for the
// content table: the factories made here are entered first and those in `moreContent` last, so a
// caller can replace a built-in one.
QWidget* buildTabArea(AppServices& services, TabsBloc& tabs, CurrentWorkspaceBloc& workspace,
                      CollectionBloc& collections, RecentHistorySource* history, TabActionsRegistry& actions,
                      EnhancedThemeManager& theme, QWidget* parent, std::map<TabType, TabContentFactory> moreContent,
                      ImportOpener openImport, TabAreaHolders holders) {
    TabViewDependencies deps{
        .tabs = &tabs,
        .currentWorkspace = &workspace,
        .lifecycle = &TabLifecycleManager::instance(),
        .timers = &TimerFactory::system(),
        .clock = &Clock::system(),
    };
    deps.welcome = [&collections, &tabs, &workspace, history, openImport](QWidget* host) -> QWidget* {
        // Makes the import callback for one tab of the import dialog. The host is held through a
        // QPointer because the callback may be called after the welcome screen has gone; it then
        // does nothing.
        const auto importOn = [openImport,
                               host = QPointer<QWidget>(host)](ImportTabType tab) -> std::function<void(std::int64_t)> {
            // With no opener the welcome screen gets empty import callbacks, not ones that
            // silently do nothing, so it can tell that importing is unavailable.
            if (!openImport) return {};
            return [openImport, host, tab](std::int64_t workspaceId) {
                if (host) openImport(host->window(), workspaceId, tab);
            };
        };
        return new WelcomeScreenWidget({.tabs = &tabs,
                                        .currentWorkspace = &workspace,
                                        .clock = &Clock::system(),
                                        .history = history,
                                        .createCollection = collectionCreator(collections),
                                        .importCurl = importOn(ImportTabType::curl),
                                        .importFile = importOn(ImportTabType::file)},
                                       host);
    };
    // Collection and folder tabs show their node's pages; the active tab's node is revealed in the tree.
    auto audit = std::make_shared<McpAuditRepository>(services.workspaceDatabase, &Clock::system());
    // Built once and held by shared pointer in both factories below, so the audit and readiness
    // repositories live as long as a factory or a page that uses them.
    auto readiness = std::make_shared<AgentReadinessRepository>(services.workspaceDatabase, &Clock::system());
    for (const auto type : {TabType::collection, TabType::folder})
        deps.content[type] = [&collections, &tabs, &workspace, &services, &theme, audit, readiness,
                              variables = holders.variables,
                              scripts = services.scripts.get()](const TabModel& tab, QWidget* host) -> QWidget* {
            // The factory is entered for two tab types only, so anything that is not a collection
            // tab is a folder tab. The tab's source id is the id of the node it shows.
            return new NodeTabContent(
                tab.tabType == TabType::collection ? NodeType::collection : NodeType::folder, tab.sourceId,
                {.collections = &collections,
                 .tabs = &tabs,
                 .workspace = &workspace,
                 .collectionEvents = &CollectionEventBus::instance(),
                 .timers = &TimerFactory::system(),
                 .scripts = scripts ? scripts->hierarchicalScripts() : nullptr,
                 .runnerPage = runnerPageOf(services),
                 .watchRunnerPresets = presetsWatchOf(services),
                 .runAll = runAllOf(services),
                 .exportCollection = services.exports.collection,
                 .openReadiness =
                     [readiness](QWidget* host, std::int64_t collectionId, const QString& name) {
                         AgentReadinessReportDialog::show(host, collectionId, name, readiness, Clock::system());
                     },
                 .repository = services.collections,
                 .inputs = variableInputs(theme, variables),
                 .scope = {.scripts = scripts, .workspace = &workspace, .events = &CollectionEventBus::instance()},
                 .requestSettings = services.requestSettings,
                 .audit = audit,
                 .clock = &Clock::system()},
                tab.tabName, host);
        };
    deps.revealInTree = [&collections](std::int64_t workspaceId, std::int64_t nodeId, TabType type) {
        // Tab types other than collection and folder are taken as requests, so a node opened from
        // a request tab is selected in the tree with the request kind.
        const auto kind = type == TabType::collection ? NodeType::collection
                          : type == TabType::folder   ? NodeType::folder
                                                      : NodeType::request;
        collections.add(SelectNode{workspaceId, nodeId, kind});
    };
    deps.requestAppFocus = [] { WindowsOsApp::requestAppFocus(); };
    // Only once the new request has loaded: the loaded address would replace keys put in before.
    deps.focusNewRequest = [](QWidget* content, std::function<void()> focused) -> Subscription {
        // Content that is not a request editor has no address field and nothing to wait for: it
        // takes the focus at once, and the empty subscription leaves nothing to cancel.
        auto* request = dynamic_cast<TabContentWidget*>(content);
        if (!request) {
            content->setFocus(Qt::OtherFocusReason);
            focused();
            return {};
        }
        // Only the lifetime of this flag matters, not its value. After the return the strong
        // reference sits in the subscription's closure, while `focus` holds a weak one. A focus
        // that is already posted when the subscription is dropped therefore finds the flag expired
        // and does not take the focus away from the user.
        auto wanted = std::make_shared<bool>(true);
        auto focus = [tab = QPointer<TabContentWidget>(request), focused, weak = std::weak_ptr<bool>(wanted)] {
            if (!tab || weak.expired()) return;
            tab->focusUrl();
            focused();
        };
        // The request is already loaded, so no later state change need come; waiting for one could
        // leave the address unfocused.
        if (!request->tabBloc().state().needsLoading) {
            focus();
            return {};
        }
        // Allocated before `listen` so that the listener can capture the handle that is assigned
        // only when the call returns. This lets the listener cancel its own subscription.
        auto loaded = std::make_shared<Subscription>();
        *loaded = request->tabBloc().listen(
            [focus, loaded, tab = QPointer<TabContentWidget>(request)](const RequestTabState& state) {
                if (state.needsLoading) return;
                // Cancelled before the focus is posted, so later state changes, such as the user's
                // first edits, do not post another one.
                loaded->cancel();
                // After this state has reached the content.
                postToEventLoop(focus, tab);
            });
        // Dropping this ends the wait in both of its stages: the listener is cancelled if the
        // request is still loading, and the flag goes if the focus is already on its way.
        return Subscription([wanted, loaded] { loaded->cancel(); });
    };
    deps.runShortcut = holders.runShortcut;
    deps.keysOf = holders.keysOf;
    addRequestTabs(deps, services, tabs, workspace, collections, actions, theme, holders);
    // The map was taken by value, so its factories can be moved out. An entry for a type already
    // in the table replaces the factory set above.
    for (auto& [type, factory] : moreContent) deps.content[type] = std::move(factory);
    // The widget belongs to `parent` by Qt's ownership rules; with a null parent the caller has to
    // delete it.
    return new TabViewWidget(std::move(deps), parent);
}

namespace {

// The source id of the active tab: the first tab marked active, else the first tab.
std::optional<std::int64_t> activeSourceId(const TabsBloc& tabs) {
    // A missing list and an empty one both count as "no active tab", which also keeps `front()`
    // below from being called on an empty list.
    const auto* open = tabs.tabs();
    if (!open || open->empty()) return std::nullopt;
    // With source ids 11, 12 and 13 and the second tab marked active this gives 12; with none
    // marked it gives 11.
    auto active = std::ranges::find_if(*open, &TabModel::isActive);
    return active != open->end() ? active->sourceId : open->front().sourceId;
}

// Runs one of the request actions of the active tab, else of the tab the strip last showed
// as active. A tab whose editor is still being built registers in the same frame, so with
// neither registered the lookup is tried once more after it.
std::function<void()> requestAction(TabsBloc& tabs, TabActionsRegistry& actions,
                                    std::function<void()> TabActions::*which) {
    // `which` picks the action as a pointer to a member of TabActions, so one lookup serves save,
    // send, focus and download. Tabs and registry are consulted at each key press, not when the
    // shortcut is set up.
    return [&tabs, &actions, which] {
        const auto run = [which](const std::optional<TabActions>& found) {
            // A tab can be registered without offering this action, for its slot may be empty;
            // calling an empty std::function would throw.
            if (!found || !((*found).*which)) return false;
            ((*found).*which)();
            return true;
        };
        const auto active = activeSourceId(tabs);
        const auto fallback = TabViewWidget::lastActiveSourceId();
        // Without any id there is nothing to look up, now or after the frame, so no second try is
        // scheduled.
        if (!active && !fallback) return;
        // Say the active tab is 12 and the strip last showed 11. If 12 is registered its action
        // runs; if only 11 is, that one runs. A registered tab 12 whose slot is empty ends the
        // search: the key press does nothing and is not passed to 11.
        std::optional<TabActions> found = active ? actions.get(*active) : std::nullopt;
        if (!found && fallback) found = actions.get(*fallback);
        if (found) {
            run(found);
            return;
        }
        // Runs once control is back in the event loop, when an editor under construction has had
        // its chance to register. `tabs` is the context object, so the call is dropped if the
        // state holder is destroyed first.
        QTimer::singleShot(0, &tabs, [&tabs, &actions, run] {
            const auto id = activeSourceId(tabs);
            // The ids are read again because the active tab may have changed meanwhile. The last
            // shown tab is used only when there is no active one, so if 12 is active and still not
            // registered, nothing runs, even if 11 is registered. There is no third try.
            const auto again = id ? id : TabViewWidget::lastActiveSourceId();
            if (again) run(actions.get(*again));
        });
    };
}

}  // namespace

// Closing goes through the tab view's static functions, switching and reopening through events to
// the state holder, and the request actions through the registry. The closures refer to `tabs` and
// `actions`, which must outlive `deps`.
void addTabShortcuts(RootShortcutActionsDependencies& deps, TabsBloc& tabs, TabActionsRegistry& actions) {
    deps.closeActiveTab = [] { TabViewWidget::closeActiveTabStatic(); };
    deps.forceCloseActiveTab = [] { TabViewWidget::forceCloseActiveTabStatic(); };
    deps.switchNextTab = [&tabs] { tabs.add(SwitchToNextTabEvent{}); };
    deps.switchPreviousTab = [&tabs] { tabs.add(SwitchToPreviousTabEvent{}); };
    // The index is passed on unchecked, so whether it names an open tab is left to the state
    // holder.
    deps.switchToTab = [&tabs](int index) { tabs.add(SwitchToTabAtIndexEvent{index}); };
    deps.reopenLastClosedTab = [&tabs] { tabs.add(ReopenLastClosedTabEvent{}); };
    deps.showTabSearch = [&tabs](QWidget* context) { TabSearchDialog::showModal(context, tabs); };
    // The four request shortcuts differ only in the member they name; they share the fallback and
    // the delayed second try of `requestAction`.
    deps.saveRequest = requestAction(tabs, actions, &TabActions::save);
    deps.sendRequest = requestAction(tabs, actions, &TabActions::send);
    deps.focusRequestUrl = requestAction(tabs, actions, &TabActions::focusUrl);
    deps.sendAndDownloadRequest = requestAction(tabs, actions, &TabActions::sendAndDownload);
}

}  // namespace tolvo
