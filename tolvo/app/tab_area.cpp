#include "app/tab_area.h"

#include "core/cache/tab_caches.h"
#include "core/events/event_buses.h"
#include "core/logging/app_logger.h"
#include "core/timer.h"
#include "presentation/common/tab_view_widget/tab_view_widget.h"
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "utils/snowflake_id_generator.h"
#include "windows_os_app.h"

namespace tolvo {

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
        .signalTabClosure = {},
    });
}

namespace {

// "Create Collection" of the welcome screen: a collection named "New Collection" at the top of
// the workspace; `onCreated` hears its node id on the UI loop. A failure is logged and opens
// nothing.
auto collectionCreator(std::shared_ptr<CollectionRepository> collections, QObject* context) {
    return [collections, context](std::int64_t workspaceId, std::function<void(std::int64_t)> onCreated) {
        runInBackground([collections, workspaceId]() -> std::optional<std::int64_t> {
            try {
                return collections->insertNode("New Collection", "collection", workspaceId, std::nullopt);
            } catch (const std::exception& e) {
                AppLogger::shared()
                    .scoped("ui", "Welcome")
                    .error("Failed to create collection", {.function = "_createCollection", .error = LogError(e)});
                return std::nullopt;
            }
        }).then(context, [onCreated = std::move(onCreated)](const std::optional<std::int64_t>& nodeId) {
            if (nodeId) onCreated(*nodeId);
        });
    };
}

}  // namespace

QWidget* buildTabArea(AppServices& services, TabsBloc& tabs, CurrentWorkspaceBloc& workspace, QWidget* parent) {
    TabViewDependencies deps{
        .tabs = &tabs,
        .currentWorkspace = &workspace,
        .lifecycle = &TabLifecycleManager::instance(),
        .timers = &TimerFactory::system(),
        .clock = &Clock::system(),
    };
    deps.welcome = [&services, &tabs, &workspace](QWidget* host) -> QWidget* {
        return new WelcomeScreenWidget({.tabs = &tabs,
                                        .currentWorkspace = &workspace,
                                        .clock = &Clock::system(),
                                        .createCollection = collectionCreator(services.collections, &tabs)},
                                       host);
    };
    deps.requestAppFocus = [] { WindowsOsApp::requestAppFocus(); };
    return new TabViewWidget(std::move(deps), parent);
}

}  // namespace tolvo
