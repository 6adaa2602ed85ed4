#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/cache/tab_caches.h"
#include "core/cache/tab_operation_queue.h"
#include "core/debounced_async_saver.h"
#include "core/events/event_buses.h"
#include "core/logging/tab_logger.h"
#include "core/timer.h"
#include "presentation/bloc/bloc.h"
#include "presentation/common/bloc_tabs/tabs_event.h"
#include "presentation/common/bloc_tabs/tabs_state.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "repository/collections/collection_repository.h"
#include "repository/requests/request_repository.h"
#include "repository/tabs/tab_entry_repository.h"

namespace tolvo {

// Everything the tabs holder works with; all but `signalTabClosure` are required.
struct TabsBlocDependencies {
    std::shared_ptr<TabEntryRepository> tabEntries{};
    std::shared_ptr<CollectionRepository> collections{};
    std::shared_ptr<RequestRepository> requests{};
    CurrentWorkspaceBloc* currentWorkspace = nullptr;
    CollectionEventBus* collectionEvents = nullptr;
    EnvironmentEventBus* environmentEvents = nullptr;
    HistoryEventBus* historyEvents = nullptr;
    EnhancedCacheManager* tabListCache = nullptr;  // the tab lists by workspace
    DebouncedTabManager* debouncedTabs = nullptr;  // queued row writes and batched removals
    TabLifecycleManager* lifecycle = nullptr;
    TabUIStateCache* uiState = nullptr;
    TabContentCache* tabContent = nullptr;
    TimerFactory* timers = nullptr;  // the debounced active-tab write
    // A new 64-bit id; fails (throws) while no id generator is installed.
    std::function<std::int64_t()> newTabId{};
    // Tells the request tab of a source that its tab is closing, so it takes no late updates.
    std::function<void(std::int64_t sourceId)> signalTabClosure{};
};

// An `AddTabEvent` that made no tab: no tab id could be had, and nothing changed.
struct TabOpeningFailed {
    TabType tabType = TabType::apiRequest;
    bool isNewRequest = false;
    std::string error{};
};

// The open tabs of the current workspace: their order, the active tab and the ten most recently
// closed tabs. Every change is emitted first and stored afterwards: new rows through the tab
// operation queue, removals in a 300 ms batch, the active tab 150 ms after the last switch, the
// rest in the background. Storage failures are logged, never shown; a failed removal or reorder
// is repaired by reading the stored list again.
//
// It follows the current workspace (another loaded workspace replaces the list, none clears it)
// and the change notices of the collection tree, the environments and the history: a renamed
// source renames its tabs, a changed method shows on its request tabs, a deleted source closes
// its tabs for good.
class TabsBloc : public Bloc<TabsBloc, TabsEvent, TabsState> {
public:
    static constexpr std::size_t kClosedTabLimit = 10;

    explicit TabsBloc(TabsBlocDependencies deps, QObject* parent = nullptr);
    ~TabsBloc() override;

    std::optional<std::int64_t> currentWorkspaceId() const { return currentWorkspaceId_; }
    std::optional<std::int64_t> activeTabId() const { return activeTabId_; }
    // Oldest first.
    const std::vector<TabModel>& closedTabs() const { return closedTabs_; }
    // The open tabs, or none outside a list state.
    const std::vector<TabModel>* tabs() const;
    // Whether the tab of this id was closed (its row removed or to be removed): a row write for
    // it that comes later is dropped.
    bool rowClosed(std::int64_t tabId) const { return closedRows_.contains(tabId); }

    // Each `AddTabEvent` that opened nothing, after its handler has returned.
    BroadcastChannel<TabOpeningFailed>& openingFailures() { return openingFailures_; }

    // "tabs_" and the current workspace id, 0 without one.
    std::string cacheKey() const;

    // Before the databases close: the batched removals and the pending active-tab write start
    // now instead of after their pause. `pendingWritesDone` tells when the last of them (and every
    // other write this holder started) ended.
    void writePendingNow();
    bool pendingWritesDone() const;

private:
    friend Bloc;
    using TabList = std::vector<TabModel>;

    void on(const GetTabsEvent& e);
    void on(const WorkspaceChangedEvent& e);
    void on(const TabsClearEvent&);
    void on(const AddTabEvent& e);
    void on(const SetActiveTabEvent& e);
    void on(const SwitchToNextTabEvent&);
    void on(const SwitchToPreviousTabEvent&);
    void on(const SwitchToTabAtIndexEvent& e);
    void on(const ReorderTabsEvent& e);
    void on(const UpdateTabName& e);
    void on(const UpdateTabRequestType& e);
    void on(const MarkHistoryTabEdited& e);
    void on(const UpdateTabSourceIdEvent& e);
    void on(const EmitTabsEvent& e);
    void on(const RemoveTabEvent& e);
    void on(const ReopenLastClosedTabEvent&);
    void on(const CloseAllTabsEvent& e);
    void on(const CloseOtherTabsEvent& e);
    void on(const CloseTabForDeletedItem& e);
    void on(const CloseTabsForDeletedNodes& e);
    void on(const SaveOrphanedAndCloseTabEvent& e);
    void on(const DiscardUnsavedTabEvent& e);
    void on(const DiscardUnsavedAndCloseAllEvent&);
    void on(const PrepareUnsavedTabSaveEvent& e);

    // The tab list of a workspace: the cached copy unless `forceRefresh`, else the stored rows;
    // both without the tabs whose removal is pending. A read that finishes after another
    // workspace was chosen is dropped.
    void fetchTabsWithCache(std::int64_t workspaceId, bool forceRefresh, std::function<void(TabList)> onTabs,
                            std::function<void(std::exception_ptr)> onError);
    TabList withoutPendingRemovals(TabList tabs) const;
    void showTabs(TabList tabs);  // caches and emits
    // Emits the list with each history tab's edited mark.
    void emitList(TabList tabs);
    // Reads the stored rows again after a failed optimistic change.
    void refreshFromStorage(void (TabLogger::*onFailure)(const LogError&) const);

    void openNewTab(const AddTabEvent& e, std::int64_t tabId, std::int64_t sourceId);
    void persistRequestTabInBackground(const TabModel& tab);
    void correctRequestTab(std::int64_t tabId, const std::string& method, const std::string& breadcrumb);

    // Forgets what the caches hold for a closed tab and tells its request tab.
    void cleanUpAfter(const TabModel& tab);
    void scheduleRowRemoval(std::int64_t tabId);
    void storeActiveTabNow(std::int64_t tabId);
    void reopenNextClosedTab();
    void reopen(TabModel entry);
    void showReopened(TabModel entry, std::int64_t tabId);

    Future<Result<void>> persistActiveTab(SaverValues values);
    void setActiveTabId(std::optional<std::int64_t> id);

    void onCollectionNotice(const CollectionEvent& event);
    void onWorkspaceState(const CurrentWorkspaceState& state);

    TabsBlocDependencies deps_;
    const TabLogger& log_;
    AppLogger trace_;
    std::shared_ptr<TabEntryWriter> writer_{};
    std::unique_ptr<DebouncedAsyncSaver> tabSwitchSaver_{};
    int activeTabWrites_ = 0;  // started and not yet answered
    std::optional<std::int64_t> currentWorkspaceId_{};
    std::optional<std::int64_t> activeTabId_{};
    // The tab the newest switch asked for, until anything else changes the active tab.
    std::optional<std::int64_t> requestedActiveTabId_{};
    std::vector<TabModel> closedTabs_{};
    // The rows of the unsaved requests "Don't Save" deleted while their tabs are on the closed-tab
    // stack, by node id: a reopened one comes back with what it held.
    std::map<std::int64_t, db::Node> discardedRequests_{};
    std::unordered_set<std::int64_t> closedRows_{};     // ids of the tabs closed, never reused
    std::unordered_set<std::int64_t> editedHistory_{};  // source ids of the history tabs changed
    Subscription collectionSubscription_;
    Subscription environmentSubscription_;
    Subscription historySubscription_;
    Subscription workspaceSubscription_;
    BroadcastChannel<TabOpeningFailed> openingFailures_;
};

// The method a stored request's JSON text names: the first "method" key with a text value,
// in capitals; "GET" when there is none.
std::string methodInRequestJson(std::string_view json);

}  // namespace tolvo
