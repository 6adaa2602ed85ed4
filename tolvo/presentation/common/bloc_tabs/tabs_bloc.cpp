/*
 * Holds the open tabs of the current workspace and turns tab events into a new list, a cache entry
 * and stored rows. Most handlers copy the shown list, change the copy and pass it to showTabs,
 * which caches and emits it, while the matching database write follows in the background or
 * through the debounced tab queue. Because storage lags behind the screen, reads filter out rows
 * that wait for removal, and background results check that the workspace, tab or object they
 * belong to is still there. Notices from the collection, environment, history and workspace
 * sources arrive as events of this same class. The active tab is tracked both as a flag in the
 * list and as activeTabId_, and the two are set together when a tab is opened, closed or reopened.
 */
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "core/required.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <QPointer>

#include "presentation/common/bloc_tabs/tab_entry_row_writer.h"

namespace tolvo {
namespace {

bool isRequestKind(TabType type) {
    return type == TabType::apiRequest || type == TabType::orphanedRequest;
}

std::string upper(std::string text) {
    // toupper is undefined for negative char values, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The id alone does not identify a source: a deleted environment 5 must not close the tab of
// request 5, so the tab's type has to fit the deleted kind too. An unknown source type matches no
// tab.
bool matchesDeletedSource(const TabModel& tab, std::int64_t sourceId, const std::string& sourceType) {
    if (tab.sourceId != sourceId) return false;
    if (sourceType == kDeletedCollectionSource) {
        return isRequestKind(tab.tabType) || tab.tabType == TabType::collection || tab.tabType == TabType::folder;
    }
    if (sourceType == kDeletedEnvironmentSource) return tab.tabType == TabType::environment;
    if (sourceType == kDeletedHistorySource) return tab.tabType == TabType::historyItem;
    return false;
}

// The result points into the given list. For the shown list that means it is good only until the
// next emitState.
const TabModel* findTab(const std::vector<TabModel>& tabs, std::int64_t tabId) {
    auto it = std::ranges::find(tabs, tabId, &TabModel::id);
    return it == tabs.end() ? nullptr : &*it;
}

std::vector<TabModel> onlyActive(std::vector<TabModel> tabs, std::int64_t tabId) {
    // If no tab has this id, the whole list ends up inactive; CloseOtherTabsEvent therefore looks
    // the tab up first.
    for (auto& tab : tabs) tab.isActive = tab.id == tabId;
    return tabs;
}

std::optional<std::int64_t> firstActiveId(const std::vector<TabModel>& tabs) {
    auto it = std::ranges::find_if(tabs, &TabModel::isActive);
    return it == tabs.end() ? std::nullopt : std::optional<std::int64_t>(it->id);
}

// The remaining tabs keep their order; the first becomes the active one.
std::vector<TabModel> firstOneActive(std::vector<TabModel> tabs) {
    for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i].isActive = i == 0;
    return tabs;
}

void skipSpaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
}

template <class T>
void require(const T& value, const char* name) {
    requireDependency(value, "TabsBloc", name);
}

// Runs in the member initializers, before the constructor body subscribes to anything. The
// signalTabClosure callback is not checked here because it may be empty; cleanUpAfter tests it
// before the call.
TabsBlocDependencies validated(TabsBlocDependencies deps) {
    require(deps.tabEntries, "a tab repository");
    require(deps.collections, "a collection repository");
    require(deps.requests, "a request repository");
    require(deps.currentWorkspace, "the current workspace holder");
    require(deps.collectionEvents, "the collection event bus");
    require(deps.environmentEvents, "the environment event bus");
    require(deps.historyEvents, "the history event bus");
    require(deps.tabListCache, "the tab list cache");
    require(deps.debouncedTabs, "the debounced tab manager");
    require(deps.lifecycle, "the tab lifecycle manager");
    require(deps.uiState, "the tab UI state cache");
    require(deps.tabContent, "the tab content cache");
    require(deps.timers, "a timer factory");
    require(deps.newTabId, "an id source");
    return deps;
}

}  // namespace

bool isUnsavedTab(const TabModel& tab) {
    // A history tab counts as unsaved only while it is edited, and that flag is filled in by
    // emitList. Pass tabs from the shown list, not rows fresh from storage.
    return tab.tabType == TabType::orphanedRequest || (tab.tabType == TabType::historyItem && tab.edited);
}

bool isRequestLikeTab(const TabModel& tab) {
    return isRequestKind(tab.tabType) || tab.tabType == TabType::historyItem;
}

// Scans the text for the key instead of parsing it, and takes the first "method" that is followed
// by a colon and a string. For {"method" : "post"} it returns POST; for empty text or "method":
// null it returns GET.
std::string methodInRequestJson(std::string_view json) {
    static constexpr std::string_view kKey = "\"method\"";
    for (auto at = json.find(kKey); at != std::string_view::npos; at = json.find(kKey, at + 1)) {
        std::size_t i = at + kKey.size();
        skipSpaces(json, i);
        // The same word can also be a value, as in "name":"method"; no colon follows it then, and
        // the search goes on behind it.
        if (i >= json.size() || json[i] != ':') continue;
        ++i;
        skipSpaces(json, i);
        if (i >= json.size() || json[i] != '"') continue;
        const auto end = json.find('"', i + 1);
        if (end == std::string_view::npos) continue;
        return upper(std::string(json.substr(i + 1, end - i - 1)));
    }
    return "GET";
}

// The writer is shared with the tab queue, so its closed-tab question goes through a QPointer
// instead of a bare this. Once this object is gone the answer is "not closed", and a waiting
// upsert is written.
TabsBloc::TabsBloc(TabsBlocDependencies deps, QObject* parent)
    : Bloc(TabsInitial{}, parent),
      deps_(validated(std::move(deps))),
      log_(TabLogger::shared()),
      trace_(AppLogger::shared().scoped("ui", "Tab")),
      writer_(std::make_shared<TabEntryRowWriter>(
          deps_.tabEntries,
          [self = QPointer<TabsBloc>(this)](std::int64_t tabId) { return self && self->rowClosed(tabId); })) {
    // The saver gathers quick tab switches under one field name and calls persistActiveTab with
    // the value it holds, so running through several tabs need not write each of them.
    tabSwitchSaver_ = DebouncedAsyncSaver::createForTabSwitch(
        [this](SaverValues values) { return persistActiveTab(std::move(values)); }, "tabSwitch", *deps_.timers);
    collectionSubscription_ =
        deps_.collectionEvents->listen([this](const CollectionEvent& event) { onCollectionNotice(event); });
    environmentSubscription_ = deps_.environmentEvents->listen([this](const EnvironmentEvent& event) {
        if (const auto* e = std::get_if<RenameEnvironment>(&event)) {
            add(UpdateTabName{e->environmentId, e->newName});
        } else if (const auto* d = std::get_if<DeleteEnvironment>(&event)) {
            // The source type travels with the id so that only environment tabs are matched.
            add(CloseTabForDeletedItem{d->environmentId, kDeletedEnvironmentSource});
        }
    });
    historySubscription_ = deps_.historyEvents->listen([this](const HistoryEvent& event) {
        if (const auto* e = std::get_if<DeleteHistoryItemEvent>(&event))
            add(CloseTabForDeletedItem{e->historyItemId, kDeletedHistorySource});
    });
    workspaceSubscription_ =
        deps_.currentWorkspace->listen([this](const CurrentWorkspaceState& state) { onWorkspaceState(state); });
    log_.logWorkspaceSubscribed();
}

// Pending work is cancelled here, not written. An owner that wants the last changes stored calls
// writePendingNow and waits until pendingWritesDone is true before destroying this object.
TabsBloc::~TabsBloc() {
    collectionSubscription_.cancel();
    tabSwitchSaver_->cancelPendingOperations();
    environmentSubscription_.cancel();
    historySubscription_.cancel();
    workspaceSubscription_.cancel();
    deps_.debouncedTabs->cancelAllOperations();
}

// Null while no list is shown, that is in TabsInitial and TabsLoading. The pointer leads into the
// current state and dangles after the next emitState, which is why handlers copy the list, or the
// tab they need, before they show a new one.
const std::vector<TabModel>* TabsBloc::tabs() const {
    const auto* list = std::get_if<LoadTabList>(&state());
    return list ? &list->tabs : nullptr;
}

// Follows currentWorkspaceId_ at the moment of the call. Code that clears the cache of the
// workspace being left must do so before it changes that id.
std::string TabsBloc::cacheKey() const {
    return "tabs_" + std::to_string(currentWorkspaceId_.value_or(0));
}

// Translates bus notices into this class's own events; kinds of collection event not listed here
// change nothing.
void TabsBloc::onCollectionNotice(const CollectionEvent& event) {
    if (const auto* e = std::get_if<NodeRequestTypeChanged>(&event)) {
        add(UpdateTabRequestType{e->nodeId, e->newMethod});
    } else if (const auto* r = std::get_if<NodeRenamed>(&event)) {
        add(UpdateTabName{r->nodeId, r->newName});
    } else if (const auto* many = std::get_if<NodesDeleted>(&event)) {
        add(CloseTabsForDeletedNodes{many->nodeIds, kDeletedCollectionSource});
    } else if (const auto* one = std::get_if<NodeDeleted>(&event)) {
        add(CloseTabForDeletedItem{one->nodeId, kDeletedCollectionSource});
    }
}

void TabsBloc::onWorkspaceState(const CurrentWorkspaceState& state) {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state)) {
        // The workspace holder can emit the same workspace again, for instance after a change to
        // its other data; the tabs are not reloaded for that.
        if (loaded->workspace.id == currentWorkspaceId_) return;
        log_.logWorkspaceChange(currentWorkspaceId_, loaded->workspace.id);
        add(WorkspaceChangedEvent{loaded->workspace.id});
    } else if (std::holds_alternative<CurrentWorkspaceNone>(state) && currentWorkspaceId_) {
        // Only the explicit "none" state clears the tabs, and only if a workspace was set; other
        // states leave the list as it is.
        log_.logWorkspaceCleared();
        add(TabsClearEvent{});
    }
}

// ---- loading

TabsBloc::TabList TabsBloc::withoutPendingRemovals(TabList tabs) const {
    // A closed tab's row stays in storage until its delayed removal runs. Without this filter a
    // read in that gap would show the tab again.
    const auto pending = deps_.debouncedTabs->pendingRemovalIds();
    std::erase_if(tabs, [&](const TabModel& t) { return std::ranges::find(pending, t.id) != pending.end(); });
    return tabs;
}

void TabsBloc::fetchTabsWithCache(std::int64_t workspaceId, bool forceRefresh, std::function<void(TabList)> onTabs,
                                  std::function<void(std::exception_ptr)> onError) {
    // Set before the cache is asked, because cacheKey() is built from it.
    currentWorkspaceId_ = workspaceId;
    if (!forceRefresh) {
        // A cache hit calls onTabs before this function returns and does not touch the active tab
        // id, so a caller that needs the id sets it itself.
        if (auto cached = deps_.tabListCache->getTabList(cacheKey())) return onTabs(withoutPendingRemovals(*cached));
    }
    work([repository = deps_.tabEntries, workspaceId] { return repository->fetchTabs(workspaceId); },
         [this, workspaceId, onTabs = std::move(onTabs)](TabList stored) {
             // The workspace changed during the read. The result is dropped without calling
             // onTabs, since cacheKey() would now file it under the other workspace.
             if (currentWorkspaceId_ != workspaceId) return;
             auto tabs = withoutPendingRemovals(std::move(stored));
             deps_.tabListCache->cacheTabList(cacheKey(), tabs);
             setActiveTabId(firstActiveId(tabs));
             onTabs(std::move(tabs));
         },
         std::move(onError));
}

// The usual way to publish a changed list: the cache and the state get the same tabs, so the next
// SetActiveTabEvent, which starts from the cache, does not undo the change.
void TabsBloc::showTabs(TabList tabs) {
    deps_.tabListCache->cacheTabList(cacheKey(), tabs);
    emitList(std::move(tabs));
}

void TabsBloc::emitList(TabList tabs) {
    // The edited flag is worked out again at each emission from editedHistory_, so a stale flag in
    // a cached or stored list has no effect on what is shown.
    for (auto& tab : tabs) tab.edited = tab.tabType == TabType::historyItem && editedHistory_.contains(tab.sourceId);
    emitState(LoadTabList{std::move(tabs)});
}

// Replaces the shown list with the stored rows after a change that could not be completed. The
// caller passes the logger method to use should this read fail as well.
void TabsBloc::refreshFromStorage(void (TabLogger::*onFailure)(const LogError&) const) {
    if (!currentWorkspaceId_) return;
    const std::int64_t workspaceId = *currentWorkspaceId_;
    work([repository = deps_.tabEntries, workspaceId] { return repository->fetchTabs(workspaceId); },
         [this, workspaceId](TabList stored) {
             if (currentWorkspaceId_ != workspaceId) return;
             showTabs(withoutPendingRemovals(std::move(stored)));
         },
         [this, onFailure](std::exception_ptr failure) { (log_.*onFailure)(LogError(errorDetail(failure))); });
}

void TabsBloc::on(const GetTabsEvent& e) {
    fetchTabsWithCache(
        e.workspaceId, false,
        [this](TabList tabs) {
            // A list without an active tab gets its first one activated, and the choice goes to
            // the cache and to storage so that the next load finds it.
            if (!tabs.empty() && !firstActiveId(tabs)) {
                tabs.front().isActive = true;
                deps_.tabListCache->cacheTabList(cacheKey(), tabs);
                // currentWorkspaceId_ has a value here: fetchTabsWithCache sets it, and a result
                // from storage arrives only while it still matches.
                deps_.tabEntries->setActiveTab(tabs.front().id, *currentWorkspaceId_);
            }
            // Needed for the cached path, where fetchTabsWithCache leaves the active id alone.
            if (auto active = firstActiveId(tabs)) setActiveTabId(active);
            emitList(std::move(tabs));
        },
        [this, workspaceId = e.workspaceId](std::exception_ptr failure) {
            log_.logTabsLoadError(workspaceId, LogError(errorDetail(failure)));
        });
}

void TabsBloc::on(const WorkspaceChangedEvent& e) {
    // Another event, such as AddTabEvent, may have set this workspace already; then there is
    // nothing to switch.
    if (e.workspaceId == currentWorkspaceId_) return;
    log_.logWorkspaceChange(currentWorkspaceId_, e.workspaceId);
    emitState(TabsLoading{});
    if (currentWorkspaceId_) {
        log_.logCacheClearForWorkspace(*currentWorkspaceId_);
        // Must come before currentWorkspaceId_ is reassigned, or the new workspace's entry would
        // be cleared in place of the old one.
        deps_.tabListCache->clearTabList(cacheKey());
    }
    deps_.lifecycle->clear();
    deps_.uiState->clear();
    currentWorkspaceId_ = e.workspaceId;
    // This also drops the requested id, so a switch still being written for the old workspace
    // cannot set its tab as active here.
    setActiveTabId(std::nullopt);
    const std::int64_t workspaceId = e.workspaceId;
    // The waiting removals run before the read, so the rows of tabs closed just before the switch
    // are gone from storage when it starts.
    follow(deps_.debouncedTabs->flushPendingRemovals(), [this, workspaceId] {
        // A further switch may have happened during the flush; that one does its own loading.
        if (currentWorkspaceId_ != workspaceId) return;
        fetchTabsWithCache(
            workspaceId, true,
            [this, workspaceId](TabList tabs) {
                const auto count = static_cast<std::int64_t>(tabs.size());
                // Only emitted, since the fetch has put the list in the cache already.
                emitList(std::move(tabs));
                log_.logTabsLoaded(count, workspaceId);
            },
            [this, workspaceId](std::exception_ptr failure) {
                log_.logTabsLoadError(workspaceId, LogError(errorDetail(failure)));
                // An empty list ends the loading state after a failure. The check keeps a late
                // failure from blanking the tabs of a workspace opened since.
                if (currentWorkspaceId_ == workspaceId) emitList({});
            });
    });
}

void TabsBloc::on(const TabsClearEvent&) {
    log_.logTabsClearStart();
    // The cache entry is cleared while its key can still be built; after the reset below,
    // cacheKey() would name workspace 0.
    if (currentWorkspaceId_) deps_.tabListCache->clearTabList(cacheKey());
    currentWorkspaceId_.reset();
    setActiveTabId(std::nullopt);
    deps_.lifecycle->clear();
    deps_.uiState->clear();
    emitState(TabsInitial{});
    log_.logTabsClearComplete();
}

// ---- opening

void TabsBloc::on(const AddTabEvent& e) {
    currentWorkspaceId_ = e.workspaceId;
    // Opening something that is already open activates its tab instead of adding a second one. The
    // type is compared as well, because sources of different kinds can share an id. A new request
    // skips this search and always gets its own tab.
    if (!e.isNewRequest) {
        if (const auto* open = tabs()) {
            auto it = std::ranges::find_if(
                *open, [&](const TabModel& t) { return t.sourceId == e.sourceId && t.tabType == e.tabType; });
            if (it != open->end()) {
                // Copied out because showTabs replaces the state that the iterator points into.
                const std::int64_t id = it->id;
                showTabs(onlyActive(*open, id));
                setActiveTabId(id);
                // activeTabId_ is already set, so this only gets the choice stored after the
                // saver's pause.
                tabSwitchSaver_->saveField("activeTabId", id);
                return;
            }
        }
    }
    std::int64_t tabId = 0;
    try {
        tabId = deps_.newTabId();
    } catch (const std::exception& error) {
        log_.logTabError("addTab", LogError(error));
        // No tab has been added at this point; listeners to openingFailures_ learn which kind of
        // tab could not be opened and why.
        openingFailures_.publish({.tabType = e.tabType, .isNewRequest = e.isNewRequest, .error = error.what()});
        return;
    }
    // A new request first gets a node of its own, whose id becomes the tab's source id. If the
    // node cannot be created the tab still opens, with the source id the event carried.
    if (e.isNewRequest && isRequestKind(e.tabType)) {
        work([collections = deps_.collections, workspaceId = e.workspaceId,
              json = e.requestJson] { return collections->createOrphanedRequest(workspaceId, json); },
             [this, e, tabId](std::int64_t nodeId) { openNewTab(e, tabId, nodeId); },
             [this, e, tabId](std::exception_ptr failure) {
                 log_.logTabError("createOrphanedRequest", LogError(errorDetail(failure)));
                 openNewTab(e, tabId, e.sourceId);
             });
        return;
    }
    openNewTab(e, tabId, e.sourceId);
}

// Shows the tab at once and leaves the row to be written later. A saved request goes through
// PersistRequestTab, because its method and breadcrumb have to be read first; other tabs already
// hold all their row needs and go to the debounced queue.
void TabsBloc::openNewTab(const AddTabEvent& e, std::int64_t tabId, std::int64_t sourceId) {
    const bool existingRequest = !e.isNewRequest && isRequestKind(e.tabType);
    TabList list;
    if (const auto* open = tabs()) list = *open;
    std::int64_t order = 0;
    for (auto& tab : list) {
        // The new tab is numbered one above the highest order in the list: orders 1, 4, 2 give 5,
        // and an empty list gives 1.
        order = std::max(order, tab.tabOrder);
        tab.isActive = false;
    }
    TabModel tab{.id = tabId,
                 .workspaceId = e.workspaceId,
                 .tabName = e.tabName,
                 .tabType = e.tabType,
                 .method = existingRequest ? upper(e.method) : e.method,
                 .tabOrder = order + 1,
                 .isActive = true,
                 .sourceId = sourceId,
                 .breadcrumbText = e.tabName,
                 .responseFilePath = e.responseFilePath};
    list.push_back(tab);
    showTabs(std::move(list));
    setActiveTabId(tabId);
    if (existingRequest) return persistRequestTabInBackground(tab);
    // The row is written under the id the shown tab already has, so later removals and switches by
    // that id reach it. For a new request the search for an existing row of the same source is
    // skipped.
    deps_.debouncedTabs->scheduleTabAdd(TabUpsert{.workspaceId = tab.workspaceId,
                                                  .tabName = tab.tabName,
                                                  .tabType = tab.tabType,
                                                  .sourceId = tab.sourceId,
                                                  .method = tab.method,
                                                  .breadcrumbText = tab.breadcrumbText,
                                                  .skipExistingLookup = e.isNewRequest,
                                                  .responseFilePath = tab.responseFilePath,
                                                  .tabId = tab.id},
                                        writer_);
}

namespace {

// The row of a saved request's tab, written in the tab operation queue behind the rows of the
// tabs opened before it, so that the stored order is the order the tabs were opened in. The
// method and breadcrumb come from the stored request; `onStored` hears them once the row exists.
class PersistRequestTab : public TabOperation {
public:
    // What the stored request says about itself, carried from the read to the row and then to the
    // shown tab.
    struct Stored {
        std::string method;
        std::string breadcrumb;
    };

    PersistRequestTab(TabModel tab, std::shared_ptr<CollectionRepository> collections,
                      std::shared_ptr<TabEntryRepository> tabEntries, QPointer<TabsBloc> holder,
                      std::function<Future<void>()> flushRemovals, std::function<void(const Stored&)> onStored)
        : tab_(std::move(tab)),
          collections_(std::move(collections)),
          tabEntries_(std::move(tabEntries)),
          holder_(std::move(holder)),
          flushRemovals_(std::move(flushRemovals)),
          onStored_(std::move(onStored)) {}

    std::string description() const override {
        return "Persist request tab " + tab_.tabName + " (sourceId=" + std::to_string(tab_.sourceId) + ")";
    }

    // Works in three steps: read the request in the background, flush waiting removals, then write
    // the row. The steps capture copies of the members, so they do not depend on this operation
    // object still existing. Failures are logged and a success is returned.
    Future<Result<void>> execute() override {
        auto read = runInBackground([collections = collections_, tab = tab_]() -> Result<Stored> {
            // A request without stored JSON is read as empty text and so gets GET; one without a
            // breadcrumb uses the tab's name.
            const std::string json = collections->getNodeRequestJson(tab.sourceId).value_or("");
            return Stored{methodInRequestJson(json),
                          collections->getBreadcrumbDirect(tab.sourceId).value_or(tab.tabName)};
        });
        return read.then([tab = tab_, tabEntries = tabEntries_, holder = holder_, flush = flushRemovals_,
                          onStored = onStored_](const Result<Stored>& stored) -> Future<Result<void>> {
            if (!stored) return failed(stored.error().message);
            // With the holder gone there is no one left to say whether the tab was closed, so the
            // row is not written.
            if (!holder) return makeReadyFuture(Result<void>());
            // A row of the same source closed moments ago goes first, so the upsert cannot find it.
            return flush().then([tab, tabEntries, holder, onStored, value = *stored]() -> Future<Result<void>> {
                // Closed while it waited: its removal may have run already, and a row written
                // now would bring the tab back at the next start.
                if (!holder || holder->rowClosed(tab.id)) return makeReadyFuture(Result<void>());
                auto write = runInBackground([tab, tabEntries, value]() -> Result<void> {
                    // The false leaves the search for an existing row of this source switched on,
                    // which is why the removals had to run before.
                    tabEntries->upsertTab(false, tab.workspaceId, tab.tabName, tab.tabType, tab.sourceId,
                                          value.breadcrumb, tab.responseFilePath,
                                          TabEntryRepository::UpsertOptions{.method = value.method, .tabId = tab.id});
                    return {};
                });
                return write.then([holder, onStored, value](const Result<void>& written) -> Result<void> {
                    if (!written) {
                        TabLogger::shared().logTabError("persistTierCBackground", LogError(written.error().message));
                    } else if (holder) {
                        // The shown tab is corrected only after the row exists, so a failed write
                        // leaves it with the values it was opened with.
                        onStored(value);
                    }
                    return {};
                });
            });
        });
    }

private:
    // Logged here as the holder's own failure; the queue goes on either way.
    static Future<Result<void>> failed(const std::string& message) {
        TabLogger::shared().logTabError("persistTierCBackground", LogError(message));
        return makeReadyFuture(Result<void>());
    }

    // The tab as it was when opened. Its method and breadcrumb are not used for the row; the
    // stored request supplies both.
    TabModel tab_;
    std::shared_ptr<CollectionRepository> collections_;
    std::shared_ptr<TabEntryRepository> tabEntries_;
    // Watches the holder without keeping it alive; it is tested again after each wait, because the
    // holder can go away in between.
    QPointer<TabsBloc> holder_;
    std::function<Future<void>()> flushRemovals_;
    std::function<void(const Stored&)> onStored_;
};

// The new row of a reopened tab, written in the tab operation queue behind the writes queued
// before it (the closed tab's removal among them), so that the stored order is the shown one.
// `onWritten` hears whether the row was written.
class ReopenTabRow : public TabOperation {
public:
    // `prepare` runs on the worker before the row is written; a failure of it fails the reopen.
    ReopenTabRow(TabModel entry, std::int64_t tabId, std::shared_ptr<TabEntryRepository> tabEntries,
                 std::function<void(bool)> onWritten, std::function<void()> prepare = {})
        : entry_(std::move(entry)),
          tabId_(tabId),
          tabEntries_(std::move(tabEntries)),
          onWritten_(std::move(onWritten)),
          prepare_(std::move(prepare)) {}

    std::string description() const override {
        return "Reopen tab " + entry_.tabName + " (sourceId=" + std::to_string(entry_.sourceId) + ")";
    }

    // Reports the outcome through onWritten and itself returns success in both cases, so the
    // caller's callback is the place where a failed reopen is handled.
    Future<Result<void>> execute() override {
        auto write = runInBackground(
            [entry = entry_, tabId = tabId_, tabEntries = tabEntries_, prepare = prepare_]() -> Result<void> {
                // Runs in the same task and ahead of the row, so a restored request is back before
                // a tab row refers to it.
                if (prepare) prepare();
                // Here the search for an existing row is skipped: a reopened tab gets a new row
                // under its new id.
                tabEntries->upsertTab(true, entry.workspaceId, entry.tabName, entry.tabType, entry.sourceId,
                                      entry.breadcrumbText, entry.responseFilePath,
                                      TabEntryRepository::UpsertOptions{.method = entry.method, .tabId = tabId});
                return {};
            });
        return write.then([onWritten = onWritten_](const Result<void>& written) -> Result<void> {
            onWritten(static_cast<bool>(written));
            return {};
        });
    }

private:
    // Still carries the id of the closed tab; the row is written under tabId_ instead.
    TabModel entry_;
    std::int64_t tabId_;
    std::shared_ptr<TabEntryRepository> tabEntries_;
    std::function<void(bool)> onWritten_;
    std::function<void()> prepare_;
};

}  // namespace

void TabsBloc::persistRequestTabInBackground(const TabModel& tab) {
    QPointer<TabsBloc> self(this);
    // The callbacks reach this object through a QPointer, since the queued operation can outlive
    // it. Without it the flush step answers with a finished future and the correction is left out.
    deps_.debouncedTabs->scheduleOperation(std::make_shared<PersistRequestTab>(
        tab, deps_.collections, deps_.tabEntries, self,
        [self] { return self ? self->deps_.debouncedTabs->flushPendingRemovals() : makeReadyFuture(); },
        [self, id = tab.id](const PersistRequestTab::Stored& stored) {
            if (self) self->correctRequestTab(id, stored.method, stored.breadcrumb);
        }));
}

// Only the method and breadcrumb of that one tab change, in the list shown now: what other
// events did to the list meanwhile stays.
void TabsBloc::correctRequestTab(std::int64_t tabId, const std::string& method, const std::string& breadcrumb) {
    const auto* open = tabs();
    if (!open) return;
    const TabModel* tab = findTab(*open, tabId);
    // The tab may have been closed meanwhile, or may already show the stored values; in both cases
    // there is nothing to emit.
    if (!tab || (tab->method == method && tab->breadcrumbText == breadcrumb)) return;
    TabList list = *open;
    for (auto& t : list) {
        if (t.id != tabId) continue;
        t.method = method;
        t.breadcrumbText = breadcrumb;
    }
    showTabs(std::move(list));
}

// ---- activation and order

void TabsBloc::setActiveTabId(std::optional<std::int64_t> id) {
    activeTabId_ = id;
    // Choosing a tab directly overrules a switch that is still being written: persistActiveTab
    // finds no matching requested id and leaves activeTabId_ as set here.
    requestedActiveTabId_.reset();
}

// With a cached list the switch shows at once and is stored after a pause. Without one only the
// write is scheduled, and activeTabId_ follows when that write succeeds.
void TabsBloc::on(const SetActiveTabEvent& e) {
    if (e.tabId == activeTabId_) return;
    if (!currentWorkspaceId_) {
        log_.logSetActiveTabNoWorkspace();
        return;
    }
    if (auto cached = deps_.tabListCache->getTabList(cacheKey())) {
        auto list = onlyActive(std::move(*cached), e.tabId);
        emitList(list);
        deps_.tabListCache->cacheTabList(cacheKey(), list);
        setActiveTabId(e.tabId);
        try {
            // Preloading the neighbours is an extra; a failure is logged and the switch goes on.
            deps_.tabContent->preloadAdjacentTabs(e.tabId, list);
        } catch (const std::exception& error) {
            log_.logPreloadAdjacentError(LogError(error));
        }
    }
    // Has to come after setActiveTabId, which resets this field. The finished write compares its
    // own tab id with it.
    requestedActiveTabId_ = e.tabId;
    tabSwitchSaver_->saveField("activeTabId", e.tabId);
}

// Called by the saver with the last switch it collected. Without a tab id or a workspace there is
// nothing to store, and that counts as success.
Future<Result<void>> TabsBloc::persistActiveTab(SaverValues values) {
    const auto* id = values.get<std::int64_t>("activeTabId");
    if (!id || !currentWorkspaceId_) return makeReadyFuture(Result<void>());
    const std::int64_t tabId = *id;
    // Counts the writes under way, because the saver no longer reports a switch as pending once it
    // has handed it over; pendingWritesDone needs both.
    ++activeTabWrites_;
    return deps_.tabEntries->setActiveTab(tabId, *currentWorkspaceId_).then(this, [this, tabId](const Result<void>& r) {
        --activeTabWrites_;
        // A switch that was overtaken by a newer one (or by opening or closing a tab) while it
        // was written must not become the active tab id again.
        if (r && requestedActiveTabId_ == tabId) activeTabId_ = tabId;
        return r;
    });
}

// Starts the delayed writes without waiting for them to end; pendingWritesDone tells when they are
// through.
void TabsBloc::writePendingNow() {
    tabSwitchSaver_->saveImmediately();
    deps_.debouncedTabs->queuePendingRemovalsNow();
}

bool TabsBloc::pendingWritesDone() const {
    // All four must hold: no background work of this class, no switch waiting, no switch being
    // written, and an empty tab queue.
    return idle() && !tabSwitchSaver_->hasPending() && activeTabWrites_ == 0 && deps_.debouncedTabs->idle();
}

void TabsBloc::on(const SwitchToNextTabEvent&) {
    const auto* open = tabs();
    if (!open || open->empty()) return;
    auto it = std::ranges::find_if(*open, &TabModel::isActive);
    if (it == open->end()) return;
    const auto i = static_cast<std::size_t>(it - open->begin());
    // Wraps around at the end: with three tabs, index 2 leads to (2 + 1) % 3 = 0. A single tab
    // leads back to itself, which SetActiveTabEvent ignores when it is already the active id.
    add(SetActiveTabEvent{(*open)[(i + 1) % open->size()].id});
}

void TabsBloc::on(const SwitchToPreviousTabEvent&) {
    const auto* open = tabs();
    if (!open || open->empty()) return;
    auto it = std::ranges::find_if(*open, &TabModel::isActive);
    if (it == open->end()) return;
    const auto i = static_cast<std::size_t>(it - open->begin());
    // The size is added before 1 is subtracted, because the index is unsigned and would wrap below
    // zero: with three tabs, index 0 gives (0 + 3 - 1) % 3 = 2.
    add(SetActiveTabEvent{(*open)[(i + open->size() - 1) % open->size()].id});
}

void TabsBloc::on(const SwitchToTabAtIndexEvent& e) {
    const auto* open = tabs();
    if (!open || open->empty()) return;
    const auto count = static_cast<int>(open->size());
    // Index -1 stands for the last tab, however many are open. Other indexes outside the list are
    // ignored, so index 4 with four tabs does nothing.
    if (e.index == -1) return add(SetActiveTabEvent{open->back().id});
    if (e.index < 0 || e.index >= count) return;
    add(SetActiveTabEvent{(*open)[static_cast<std::size_t>(e.index)].id});
}

void TabsBloc::on(const ReorderTabsEvent& e) {
    currentWorkspaceId_ = e.workspaceId;
    const auto* open = tabs();
    if (!open) return;
    const auto count = static_cast<int>(open->size());
    // Both indexes must lie inside the shown list, since erase and insert below use them
    // unchecked.
    if (e.oldIndex < 0 || e.newIndex < 0 || e.oldIndex >= count || e.newIndex >= count) {
        log_.logReorderInvalid(e.oldIndex, e.newIndex);
        return;
    }
    TabList list = *open;
    TabModel moved = list[static_cast<std::size_t>(e.oldIndex)];
    list.erase(list.begin() + e.oldIndex);
    // newIndex counts positions after the tab was taken out: moving 0 to 2 in A, B, C gives B, C,
    // A. An index equal to the shortened list's size inserts at the end.
    list.insert(list.begin() + e.newIndex, std::move(moved));
    showTabs(std::move(list));
    // The new order is shown before it is stored. If storing fails, the stored rows are read again
    // and replace it.
    work([repository = deps_.tabEntries, e] { repository->reorderTabs(e.workspaceId, e.oldIndex, e.newIndex); }, [] {},
         [this](std::exception_ptr failure) {
             log_.logReorderError(LogError(errorDetail(failure)));
             refreshFromStorage(&TabLogger::logReorderFallbackError);
         });
}

// ---- in-place updates

void TabsBloc::on(const UpdateTabName& e) {
    if (!tabs()) return;
    // Other than the handlers that show a change first, this one writes first, so a failed rename
    // leaves the shown name as it was.
    work([repository = deps_.tabEntries, e] { repository->renameTabName(e.sourceId, e.newName); },
         [this, e] {
             // The rename shows once the rows carry it, on the list as it is then.
             const auto* open = tabs();
             if (!open) return;
             TabList list = *open;
             for (auto& tab : list)
                 if (tab.sourceId == e.sourceId) tab.tabName = e.newName;
             showTabs(std::move(list));
             log_.logTabNameUpdated(e.sourceId, e.newName);
         },
         [this](std::exception_ptr failure) { log_.logTabError("renameTabName", LogError(errorDetail(failure))); });
}

void TabsBloc::on(const UpdateTabRequestType& e) {
    const auto* open = tabs();
    if (!open) return;
    const std::string method = upper(e.method);
    TabList list = *open;
    // History and environment tabs may carry the same id number for another source, so only
    // request tabs take the new method.
    for (auto& tab : list)
        if (tab.sourceId == e.sourceId && isRequestKind(tab.tabType)) tab.method = method;
    showTabs(std::move(list));
    // The tab shows the method already; a failed write is logged and the shown value stays.
    work([repository = deps_.tabEntries, sourceId = e.sourceId,
          method] { repository->updateTabMethod(sourceId, method); },
         [] {},
         [this](std::exception_ptr failure) { log_.logTabError("updateTabMethod", LogError(errorDetail(failure))); });
}

void TabsBloc::on(const MarkHistoryTabEdited& e) {
    // Repeated notices of the same state, such as one per keystroke, end here and emit no new
    // list.
    if (e.edited == editedHistory_.contains(e.sourceId)) return;
    if (e.edited)
        editedHistory_.insert(e.sourceId);
    else
        editedHistory_.erase(e.sourceId);
    // Emitted without caching, since emitList works the flag out from the set whenever a list is
    // shown.
    if (const auto* open = tabs()) emitList(*open);
}

// Used when a tab's content has become a saved request: the tab keeps its id and place but now
// points to the new source and counts as an apiRequest, so isUnsavedTab no longer holds for it.
// This handler changes the list and the cache and writes no row.
void TabsBloc::on(const UpdateTabSourceIdEvent& e) {
    const auto* open = tabs();
    if (!open) return;
    TabList list = *open;
    for (auto& tab : list) {
        if (tab.sourceId != e.oldSourceId) continue;
        tab.sourceId = e.newSourceId;
        // Without a new name the tab keeps the one it has, while the breadcrumb is replaced in any
        // case.
        if (e.tabName) tab.tabName = *e.tabName;
        tab.breadcrumbText = e.breadcrumb;
        tab.tabType = TabType::apiRequest;
    }
    showTabs(std::move(list));
}

void TabsBloc::on(const EmitTabsEvent& e) {
    // Shows the given list without caching it, so a later handler that starts from the cache does
    // not see it.
    emitList(e.tabs);
}

// ---- closing

void TabsBloc::cleanUpAfter(const TabModel& tab) {
    // Some of these stores go by tab id and others by source id: cached tab data and the lifecycle
    // use the first, while content, the closure signal and UI state use the second. Mixing them up
    // would clear another tab's data.
    deps_.tabListCache->removeTabData(tab.id);
    deps_.tabContent->clearNodeCache(tab.sourceId);
    if (deps_.signalTabClosure) deps_.signalTabClosure(tab.sourceId);
    deps_.lifecycle->markClosed(tab.id);
    deps_.uiState->remove(tab.sourceId);
}

void TabsBloc::scheduleRowRemoval(std::int64_t tabId) {
    // Recorded before the removal is scheduled, so an upsert of this tab still waiting in the
    // queue is dropped when its turn comes. A reopened tab needs a new id for the same reason.
    closedRows_.insert(tabId);
    deps_.debouncedTabs->scheduleTabRemoval(tabId, writer_);
}

void TabsBloc::storeActiveTabNow(std::int64_t tabId) {
    if (!currentWorkspaceId_) return;
    // A switch still waiting for its pause is older than this one; written after it, it would
    // make a closed tab the stored active one.
    tabSwitchSaver_->cancelPendingOperations();
    // Written without the saver's pause, because the tab stored as active until now is about to
    // lose its row.
    work([repository = deps_.tabEntries, tabId,
          workspaceId = *currentWorkspaceId_] { repository->setActiveTabImmediate(tabId, workspaceId); },
         [] {},
         [this, tabId](std::exception_ptr failure) {
             log_.logSetActiveTabError(tabId, LogError(errorDetail(failure)));
         });
}

void TabsBloc::on(const RemoveTabEvent& e) {
    if (!currentWorkspaceId_) {
        log_.logRemoveTabNoWorkspace();
        return;
    }
    const auto* open = tabs();
    if (!open) return;
    try {
        const TabModel* found = findTab(*open, e.tabId);
        if (!found) {
            log_.logTabNotFound(e.tabId);
            return;
        }
        // A copy, because showTabs below replaces the list that found points into.
        const TabModel closed = *found;
        // Tabs closed because their source was deleted come with skipStack set, as there would be
        // nothing left to reopen.
        if (!e.skipStack) {
            closedTabs_.push_back(closed);
            if (closedTabs_.size() > kClosedTabLimit) {
                // The oldest entry leaves the stack, and the discarded request kept for it goes
                // too, since reopen is what would have used it.
                discardedRequests_.erase(closedTabs_.front().sourceId);
                closedTabs_.erase(closedTabs_.begin());
            }
        }
        TabList remaining;
        for (const auto& tab : *open)
            if (tab.id != closed.id) remaining.push_back(tab);
        // The leftmost tab takes over, not the closed tab's neighbour.
        const bool moveActive = closed.isActive && !remaining.empty();
        if (moveActive) remaining.front().isActive = true;
        // Passed as a copy, because the first remaining tab's id is still needed below.
        showTabs(remaining);
        cleanUpAfter(closed);
        if (moveActive) {
            setActiveTabId(remaining.front().id);
            storeActiveTabNow(remaining.front().id);
        } else if (activeTabId_ == closed.id) {
            // Covers closing the last tab, and an active id that names the closed tab although its
            // flag was not set.
            setActiveTabId(std::nullopt);
        }
        scheduleRowRemoval(closed.id);
    } catch (const std::exception& error) {
        log_.logRemoveTabError(LogError(error));
        // The list may be half updated after an exception, so the stored rows are shown in its
        // place.
        refreshFromStorage(&TabLogger::logRemoveTabFallbackError);
    }
}

void TabsBloc::on(const ReopenLastClosedTabEvent&) {
    reopenNextClosedTab();
}

// Takes entries off the stack until one can be reopened. With A, B on the stack and B's source
// gone, B is dropped and A is tried.
void TabsBloc::reopenNextClosedTab() {
    if (closedTabs_.empty() || !currentWorkspaceId_) return;
    TabModel entry = closedTabs_.back();
    closedTabs_.pop_back();
    work([repository = deps_.tabEntries, entry] { return repository->sourceExistsForTab(entry); },
         [this, entry](bool exists) {
             if (!exists) return reopenNextClosedTab();
             reopen(entry);
         },
         [this, entry](std::exception_ptr) { reopen(entry); });
}

void TabsBloc::reopen(TabModel entry) {
    std::int64_t tabId = 0;
    try {
        tabId = deps_.newTabId();
    } catch (const std::exception&) {
        // The entry was already taken off the stack; putting it back lets a later attempt use it.
        closedTabs_.push_back(std::move(entry));
        return;
    }
    // An unsaved request "Don't Save" deleted comes back as it was when it was closed, into the
    // database of its own workspace only.
    std::function<void()> prepare;
    // The kept row is restored only if it belongs to this unsaved request and its workspace is the
    // current one; otherwise prepare stays empty and just the tab row is written.
    if (const auto discarded = discardedRequests_.find(entry.sourceId);
        entry.tabType == TabType::orphanedRequest && discarded != discardedRequests_.end() &&
        currentWorkspaceId_ == discarded->second.workSpaceId)
        prepare = [collections = deps_.collections, row = discarded->second] {
            collections->restoreDiscardedRequest(row);
        };
    QPointer<TabsBloc> self(this);
    deps_.debouncedTabs->scheduleOperation(std::make_shared<ReopenTabRow>(
        entry, tabId, deps_.tabEntries,
        [self, entry, tabId](bool written) {
            if (!self) return;
            // Without a row the tab is not shown, and the entry returns to the stack for another
            // try.
            if (!written) return self->closedTabs_.push_back(entry);
            // Dropped only after the write, so a failed attempt still has the request's content to
            // restore next time.
            self->discardedRequests_.erase(entry.sourceId);
            self->showReopened(entry, tabId);
        },
        std::move(prepare)));
}

// The tabs shown now, with the reopened one after them and active. Not the stored rows: the
// rows of tabs opened or closed moments ago may still wait in the queue.
void TabsBloc::showReopened(TabModel entry, std::int64_t tabId) {
    const auto* open = tabs();
    if (!open || currentWorkspaceId_ != entry.workspaceId) return;  // the next read shows it
    TabList list = *open;
    std::int64_t order = 0;
    for (auto& tab : list) {
        order = std::max(order, tab.tabOrder);
        tab.isActive = false;
    }
    // The entry takes the new id the row was written under; the old one is in closedRows_, where
    // the writer would treat it as closed.
    entry.id = tabId;
    entry.tabOrder = order + 1;
    entry.isActive = true;
    list.push_back(std::move(entry));
    setActiveTabId(tabId);
    showTabs(std::move(list));
}

// Closes the tabs in one pass and shows the result once. They do not go onto the closed-tab stack,
// so ReopenLastClosedTabEvent does not bring them back.
void TabsBloc::on(const CloseAllTabsEvent& e) {
    const auto* open = tabs();
    if (!currentWorkspaceId_ || !open) return;
    TabList remaining;
    for (const auto& tab : *open) {
        // Unless includeUnsaved is set, unsaved tabs survive: with a saved request, an unsaved
        // request and an edited history item open, the last two remain.
        if (!e.includeUnsaved && isUnsavedTab(tab)) {
            remaining.push_back(tab);
            continue;
        }
        cleanUpAfter(tab);
        scheduleRowRemoval(tab.id);
    }
    remaining = firstOneActive(std::move(remaining));
    if (!remaining.empty()) {
        setActiveTabId(remaining.front().id);
        // The surviving first tab is stored as active at once, because the row marked active
        // before may be among those being removed.
        storeActiveTabNow(remaining.front().id);
    } else {
        setActiveTabId(std::nullopt);
    }
    showTabs(std::move(remaining));
}

void TabsBloc::on(const CloseOtherTabsEvent& e) {
    const auto* open = tabs();
    if (!currentWorkspaceId_ || !open) return;
    // Without this check an unknown id would close every saved tab and leave no active one.
    if (!findTab(*open, e.tabId)) {
        log_.logTabNotFound(e.tabId);
        return;
    }
    TabList remaining;
    for (const auto& tab : *open) {
        // Unsaved tabs stay open too; unlike closing all tabs, this event has no option to include
        // them.
        if (tab.id == e.tabId || isUnsavedTab(tab)) {
            remaining.push_back(tab);
            continue;
        }
        cleanUpAfter(tab);
        scheduleRowRemoval(tab.id);
    }
    storeActiveTabNow(e.tabId);
    setActiveTabId(e.tabId);
    showTabs(onlyActive(std::move(remaining), e.tabId));
}

void TabsBloc::on(const CloseTabForDeletedItem& e) {
    const auto* open = tabs();
    if (!open) return;
    bool any = false;
    // More than one tab can match, for example a collection's tab opened twice as a new request,
    // so the search does not stop at the first.
    for (const auto& tab : *open) {
        if (!matchesDeletedSource(tab, e.sourceId, e.sourceType)) continue;
        any = true;
        trace_.info(
            "Auto-closing tab for deleted item",
            {.function = "_onCloseTabForDeletedItem",
             .metadata = LogMetadata{{"tab_id", tab.id}, {"source_id", e.sourceId}, {"source_type", e.sourceType}}});
        // Goes through RemoveTabEvent so that clean-up, the next active tab and the row removal
        // are handled as for any closed tab; true keeps it off the closed-tab stack.
        add(RemoveTabEvent{tab.id, true});
    }
    if (!any) log_.logNoTabsForDeleted(e.sourceId, e.sourceType);
}

void TabsBloc::on(const CloseTabsForDeletedNodes& e) {
    const auto* open = tabs();
    if (!open) return;
    // One notice can name many nodes, most of them without an open tab; those are passed over
    // without a log entry.
    for (const auto id : e.nodeIds)
        for (const auto& tab : *open)
            if (matchesDeletedSource(tab, id, e.sourceType)) add(RemoveTabEvent{tab.id, true});
}

// ---- unsaved tabs

void TabsBloc::on(const SaveOrphanedAndCloseTabEvent& e) {
    log_.logSaveOrphanedStart(e.requestName, e.parentId);
    work(
        [collections = deps_.collections, e] {
            // Without JSON the request already has a node, which is renamed and moved. With JSON,
            // as for an edited history item, a new request is created from it in the chosen
            // parent.
            if (!e.requestJson) {
                // Saving into a node that is gone would report a request that is nowhere.
                if (!collections->nodeExists(e.sourceId)) throw std::runtime_error("The request no longer exists");
                collections->renameNodeName(e.sourceId, e.requestName);
                collections->moveRequestToCollection(e.sourceId, e.parentId);
            } else {
                collections->createRequestInCollection(e.requestName, e.parentId, RequestData::fromJson(*e.requestJson),
                                                       e.workspaceId);
            }
        },
        [this, tabId = e.tabId] {
            log_.logSaveOrphanedSuccess();
            // The tab closes only after the save succeeded; on failure it stays open with its
            // content.
            add(RemoveTabEvent{tabId, false});
        },
        [this](std::exception_ptr failure) { log_.logSaveOrphanedError(LogError(errorDetail(failure))); });
}

void TabsBloc::on(const DiscardUnsavedTabEvent& e) {
    const auto* open = tabs();
    const TabModel* tab = open ? findTab(*open, e.tabId) : nullptr;
    // Only an unsaved request has a node to delete. Other tabs, edited history items among them,
    // are simply closed.
    if (!tab || tab->tabType != TabType::orphanedRequest) return add(RemoveTabEvent{e.tabId, false});
    const auto close = [this, tabId = e.tabId] { add(RemoveTabEvent{tabId, false}); };
    // What the request held, its draft as last shown included (edits wait a moment before they
    // are written), is kept beside its entry on the closed-tab stack.
    work(
        [collections = deps_.collections, sourceId = tab->sourceId,
         draft = deps_.tabContent->getCachedDraft(tab->sourceId)] {
            // Read before the deletion, because afterwards there is no row left to keep for
            // reopening.
            auto row = collections->getNodeById(sourceId);
            // The draft is newer than the stored JSON when the last edits were not written yet, so
            // it takes precedence in the kept copy.
            if (row && draft) row->requestJson = draft->toJson();
            collections->deleteNode(sourceId);
            return row;
        },
        [this, close](const std::optional<db::Node>& row) {
            // Filed under the node id, which equals the tab's source id; reopen looks it up by
            // that.
            if (row) discardedRequests_[row->id] = *row;
            close();
        },
        [this, close](std::exception_ptr failure) {
            log_.logTabCloseError(LogError(errorDetail(failure)));
            // The tab closes even if the deletion failed, with the reason in the log and no kept
            // copy.
            close();
        });
}

void TabsBloc::on(const DiscardUnsavedAndCloseAllEvent&) {
    const auto* open = tabs();
    if (!open) return;
    std::vector<std::int64_t> unsavedRequests;
    // Only the source ids are taken along, because the list can change while the deletions run.
    // Edited history items have no node of their own to delete.
    for (const auto& tab : *open)
        if (tab.tabType == TabType::orphanedRequest) unsavedRequests.push_back(tab.sourceId);
    work(
        [collections = deps_.collections, unsavedRequests] {
            // One failed deletion does not keep the others or the closing from happening.
            std::vector<std::string> failures;
            for (const auto id : unsavedRequests) {
                try {
                    // Unlike the discarding of a single tab, this keeps no copy of the request for
                    // reopening.
                    collections->deleteNode(id);
                } catch (const std::exception& error) {
                    failures.emplace_back(error.what());
                }
            }
            return failures;
        },
        [this](std::vector<std::string> failures) {
            for (const auto& failure : failures) log_.logTabCloseError(LogError(failure));
            // true includes the unsaved tabs, whose requests have just been deleted.
            add(CloseAllTabsEvent{true});
        },
        [this](std::exception_ptr failure) {
            log_.logTabCloseError(LogError(errorDetail(failure)));
            add(CloseAllTabsEvent{true});
        });
}

// Gathers a name and content for the save dialog without changing anything. Once a callback is
// given, each path answers it: with a proposal, or with nullopt if the tab is missing, is not
// unsaved or cannot be read.
void TabsBloc::on(const PrepareUnsavedTabSaveEvent& e) {
    if (!e.onReady) return;
    const auto* open = tabs();
    const TabModel* found = open ? findTab(*open, e.tabId) : nullptr;
    if (!found || !isUnsavedTab(*found)) return e.onReady(std::nullopt);
    const TabModel tab = *found;
    work(
        [requests = deps_.requests, tab] {
            UnsavedTabSaveProposal proposal{.tabId = tab.id, .sourceId = tab.sourceId, .workspaceId = tab.workspaceId};
            if (tab.tabType == TabType::historyItem) {
                proposal.requestName = tab.tabName;
                // The JSON is sent along for a history item only; its presence later makes
                // SaveOrphanedAndCloseTabEvent create a request instead of moving a node.
                proposal.requestJson = requests->getHistoryRequestData(tab.sourceId).toJson();
                return proposal;
            }
            std::string method = requests->getPersisted(tab.sourceId).method;
            // The tab's own method fills in when the persisted request has none.
            if (method.empty()) method = tab.method;
            // A placeholder name gives way to the method: "Untitled 2" with POST becomes "POST
            // Request", while "Login" is kept.
            proposal.requestName = tab.tabName.starts_with("Untitled") ? method + " Request" : tab.tabName;
            return proposal;
        },
        [onReady = e.onReady](UnsavedTabSaveProposal proposal) { onReady(proposal); },
        [this, onReady = e.onReady](std::exception_ptr failure) {
            log_.logOrphanedSaveError(LogError(errorDetail(failure)));
            onReady(std::nullopt);
        });
}

}  // namespace tolvo
