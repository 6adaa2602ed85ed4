/*
 * Holds the state of one request tab and keeps its draft, the draft cache and the stored node in
 * step. Most edits pass through changeDraft(), which emits, caches, and then writes at once or
 * through a debounced saver; draft writes end in a DraftWriter shared by node id. Stored changes
 * return through watchNode() and PersistedChanged, where echoes of the tab's own writes are told
 * from changes made elsewhere. Database work runs in work(), whose result handlers update the
 * state. close() sets closing_ and resets self_, which is how posted callbacks notice that the tab
 * has gone.
 */
#include "presentation/request/request_tab_bloc.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "common/text/ascii_case.h"
#include "core/logging/app_logger.h"
#include "core/validation/url_param_utils.h"
#include "network/dio_request_data_source.h"
#include "services/auto_headers/auto_header_service.h"
#include "utils/fractional_index.h"

namespace tolvo {

// Writes drafts into one node one after another, on a worker, in the order they were handed
// in; a draft handed in while a write runs replaces any other still waiting, so the node always
// ends with the newest. It outlives the tab, so the last edits are written after the tab went.
class DraftWriter : public std::enable_shared_from_this<DraftWriter> {
public:
    // No thread is started here: submit() starts one when there is a draft to write, and it ends
    // when none is left.
    DraftWriter(std::shared_ptr<RequestRepository> requests, std::int64_t nodeId)
        : requests_(std::move(requests)), nodeId_(nodeId) {}

    // The writer of `nodeId`: a tab opened again for a node shares the writes still running.
    static std::shared_ptr<DraftWriter> forNode(const std::shared_ptr<RequestRepository>& requests,
                                                std::int64_t nodeId) {
        static std::mutex registryMutex;
        // Weak entries do not keep a writer alive. Its owners are the tabs using it and the drain
        // task while it runs.
        static std::map<std::int64_t, std::weak_ptr<DraftWriter>> registry;
        std::lock_guard lock(registryMutex);
        // Entries of writers that have gone are removed on each lookup, so the map does not grow
        // with the nodes opened.
        std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
        // For an unknown id, operator[] adds an empty entry, which locks to null and is filled
        // below. A writer of another repository is not reused; its entry is replaced.
        if (auto existing = registry[nodeId].lock(); existing && existing->requests_ == requests) return existing;
        auto made = std::make_shared<DraftWriter>(requests, nodeId);
        registry[nodeId] = made;
        return made;
    }

    // A write is running or waiting: what the database delivers now may be older than it.
    bool busy() {
        std::lock_guard lock(mutex_);
        return running_ || waiting_.has_value();
    }

    // Calls `done` (on the writer's thread, or at once when idle) after the writes handed in so
    // far have ended.
    void whenIdle(std::function<void()> done) {
        {
            // The lock ends before `done` is called, because `done` may call busy() or submit(),
            // and this mutex cannot be locked twice by one thread.
            std::lock_guard lock(mutex_);
            if (running_ || waiting_) {
                idleCallbacks_.push_back(std::move(done));
                return;
            }
        }
        done();
    }

    // Runs on the writer's thread after each write, before the writer counts as idle again.
    static std::function<void()>& afterEachWrite() {
        static std::function<void()> hook;
        return hook;
    }

    // `onFailure` is called, on the writer's thread, when the write that carries this draft (or
    // a later one that replaced it before it ran) fails.
    void submit(RequestData draft, std::int64_t nodeId, std::function<void()> onFailure = {}) {
        std::lock_guard lock(mutex_);
        // If B and then C are handed in while A is being written, C takes B's place and B is not
        // written. B's failure callback stays in the list and is called if the write of C fails.
        waiting_ = std::move(draft);
        nodeId_ = nodeId;
        if (onFailure) failureCallbacks_.push_back(std::move(onFailure));
        // The running drain picks up the waiting draft itself. A second drain could write two
        // drafts side by side and break their order, so running_ is set under the lock before the
        // task starts.
        if (running_) return;
        running_ = true;
        // The captured pointer keeps the writer alive until drain() returns, even when the tab has
        // already let go of it.
        startOnThreadPool([self = shared_from_this()] { self->drain(); });
    }

private:
    // Writes until no draft waits. The lock is held only while drafts and callbacks change hands,
    // so submit() on the UI thread does not wait for the database.
    void drain() {
        for (;;) {
            RequestData draft;
            std::int64_t nodeId = 0;
            std::vector<std::function<void()>> onFailure;
            {
                std::unique_lock lock(mutex_);
                if (!waiting_) {
                    // Cleared under the same lock that found nothing waiting: a submit() right
                    // after this sees false and starts a new drain. With a gap between the two, a
                    // draft could be left waiting with no task to write it.
                    running_ = false;
                    auto done = std::move(idleCallbacks_);
                    idleCallbacks_.clear();
                    // Idle callbacks run unlocked, since they may use the writer. A new write can
                    // start meanwhile, so a callback that needs an idle writer has to ask busy()
                    // again.
                    lock.unlock();
                    for (const auto& call : done) call();
                    return;
                }
                // The draft, its node and its failure callbacks are taken together, so a draft
                // handed in during the write keeps its own callbacks for the next round.
                draft = std::move(*waiting_);
                waiting_.reset();
                nodeId = nodeId_;
                onFailure.swap(failureCallbacks_);
            }
            try {
                requests_->persistToNode(nodeId, draft);
            } catch (const std::exception& e) {
                // These run on the worker thread; writeNow() wraps the tab's callback so that it
                // reaches the UI loop.
                for (const auto& failed : onFailure) failed();
                // Not retried: the draft stays in the tab and reaches the node with the next write.
                AppLogger::shared()
                    .scoped("ui", "RequestTab")
                    .warning("Failed to write the request draft",
                             {.error = LogError(e), .metadata = LogMetadata{{"nodeId", nodeId}}});
            }
            if (const auto& hook = afterEachWrite()) hook();
        }
    }

    std::shared_ptr<RequestRepository> requests_;
    std::mutex mutex_;
    // At most one draft waits, and nodeId_ is the node it goes to.
    std::optional<RequestData> waiting_;
    // Callbacks collected since the last draft was taken, including those of drafts that were
    // replaced.
    std::vector<std::function<void()>> failureCallbacks_;
    std::vector<std::function<void()>> idleCallbacks_;
    std::int64_t nodeId_;
    bool running_ = false;
};

namespace {

// Limit of ownWrites_: an echo is recognized only among this many of the latest writes.
constexpr std::size_t kRememberedWrites = 16;

template <class Row>
std::vector<Row> withRowAt(std::vector<Row> rows, int index, Row row) {
    // An index outside the rows changes nothing, so an edit that arrives after its row was removed
    // is dropped.
    if (index >= 0 && index < static_cast<int>(rows.size())) rows[static_cast<std::size_t>(index)] = std::move(row);
    return rows;
}

template <class Row>
std::vector<Row> withoutRowAt(std::vector<Row> rows, int index) {
    if (index >= 0 && index < static_cast<int>(rows.size())) rows.erase(rows.begin() + index);
    return rows;
}

// Moves a row; the list view reports the target position counted before the row is taken out.
template <class Row>
std::vector<Row> moved(std::vector<Row> rows, int oldIndex, int newIndex, int& placedAt) {
    // -1 tells the caller that the old index was out of range and nothing moved.
    placedAt = -1;
    if (oldIndex < 0 || oldIndex >= static_cast<int>(rows.size())) return rows;
    Row row = std::move(rows[static_cast<std::size_t>(oldIndex)]);
    rows.erase(rows.begin() + oldIndex);
    // With rows A B C D, moving 0 to 2 takes A out and inserts it at 1, giving B A C D. Moving 3
    // to 1 needs no correction and gives A D B C.
    int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    // The size is already one smaller here, so the upper bound means the end of the list.
    target = std::clamp(target, 0, static_cast<int>(rows.size()));
    rows.insert(rows.begin() + target, std::move(row));
    placedAt = target;
    return rows;
}

// Params and headers carry a fractional order: the moved row takes one between its new neighbours.
template <class Row>
std::vector<Row> reordered(std::vector<Row> rows, int oldIndex, int newIndex, std::int64_t userId) {
    int at = -1;
    rows = moved(std::move(rows), oldIndex, newIndex, at);
    if (at < 0) return rows;
    // The orders without the moved row, so others[at - 1] and others[at] are its new neighbours.
    // With orders 1, 2, 3 and the first row moved to the end, others is {2, 3} and at is 2. The
    // other rows keep their orders.
    std::vector<double> others;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (i != at) others.push_back(rows[static_cast<std::size_t>(i)].order);
    rows[static_cast<std::size_t>(at)].order = FractionalIndex::atIndex(at, others, userId);
    return rows;
}

template <class Row>
std::optional<double> highestOrder(const std::vector<Row>& rows) {
    // Looks at each row and does not rely on the list being sorted. No rows give nullopt, which
    // appendPosition() takes as the start of an empty list.
    std::optional<double> highest;
    for (const auto& r : rows)
        if (!highest || r.order > *highest) highest = r.order;
    return highest;
}

// After a body type or raw mode change, the manual Content-Type header follows the body. Form
// data has none: its boundary is chosen when it is sent, and the preview lists the header.
RequestData withBodyContentType(RequestData draft) {
    // Without a body, a Content-Type the user entered is left alone.
    if (draft.body.type == BodyType::none) return draft;
    // Header names do not depend on case, so "content-type" and "Content-Type" are the same
    // header. Rows marked automatic are passed over.
    const auto isContentType = [](const Header& h) { return !h.isAuto && common::asciiLower(h.key) == "content-type"; };
    if (draft.body.type == BodyType::formData) {
        std::erase_if(draft.headers, isContentType);
        return draft;
    }
    const std::string type = AutoHeaderService::determineContentType(draft.body);
    if (type.empty()) return draft;
    // An existing row keeps its place, its key as typed and its order; only the value changes.
    auto found = std::ranges::find_if(draft.headers, isContentType);
    if (found == draft.headers.end()) {
        draft.headers.insert(draft.headers.begin(), Header{.key = "Content-Type", .value = type});
    } else {
        found->value = type;
    }
    return draft;
}

// How the tab edits a request: a query still in its URL is in its params.
RequestData asEdited(RequestData request) {
    return UrlParamUtils::withQueryAsParams(std::move(request));
}

AppLogger tabLog() {
    return AppLogger::shared().scoped("ui", "RequestTab");
}

}  // namespace

namespace {

// The request with the OAuth 2 token (access and refresh token, expiry) of `auth`.
RequestData withTokenOf(RequestData request, const Auth& auth) {
    // PersistedChanged uses this twice: to test whether the token is the sole difference between
    // two requests, and to put a new token into the draft.
    request.auth.oauth2AccessToken = auth.oauth2AccessToken;
    request.auth.oauth2RefreshToken = auth.oauth2RefreshToken;
    request.auth.oauth2TokenExpiresAt = auth.oauth2TokenExpiresAt;
    return request;
}

}  // namespace

std::set<std::int64_t>& RequestTabBloc::tabsBeingClosed() {
    // Shared by the tabs of the process and not locked, so it has to be used from one thread.
    static std::set<std::int64_t> ids;
    return ids;
}

void RequestTabBloc::signalTabClosure(std::int64_t tabContentId) {
    // From here on shouldBlockEmission() holds for the tab, before its bloc is closed. close()
    // takes the id out again, so a tab opened later for the same id is not blocked.
    tabsBeingClosed().insert(tabContentId);
}

RequestTabBloc::RequestTabBloc(RequestTabDependencies deps, std::int64_t tabContentId, TabType tabType,
                               std::int64_t workspaceId, QObject* parent)
    : Bloc(RequestTabState{}, parent),
      deps_(std::move(deps)),
      tabContentId_(tabContentId),
      tabType_(tabType),
      workspaceId_(workspaceId),
      settingsSource_(tabType == TabType::apiRequest ? SettingsSource{.requestId = tabContentId}
                                                     : SettingsSource{.ephemeralSourceId = tabContentId}),
      self_(std::make_shared<RequestTabBloc*>(this)) {
    // Cached copies are shown at once; without them the state is a blank request that waits for
    // LoadRequest.
    emitState(initialStateFromCache());
    writer_ = DraftWriter::forNode(deps_.requests, tabContentId_);
    // The savers decide only when to write. The field values they pass are ignored and the whole
    // current draft is written, so either saver carries the edits of both. The future is ready at
    // once because the write itself runs in the DraftWriter.
    const auto save = [this](SaverValues) {
        saveDraftFromSaver();
        return makeReadyFuture(Result<void>{});
    };
    textFieldSaver_ = DebouncedAsyncSaver::createForTextField(save, "requestTabText", *deps_.timers);
    heavyDataSaver_ = DebouncedAsyncSaver::createForHeavyData(save, "requestTabHeavy", *deps_.timers);
    // A history item has no node to follow until it is saved to a collection, which starts the
    // watch then.
    if (tabType_ != TabType::historyItem) watchNode();
    collectionEvents_ = deps_.events->listen([this](const CollectionEvent& event) { handleCollectionEvent(event); });
    autoHeaderTimer_ = deps_.timers->createTimer(TimerMode::singleShot, [this] {
        if (!closing_) add(RefreshAutoHeaders{});
    });
    // Whatever edit or reload changes the URL, the method, the headers, the body or the auth,
    // the list of what the transport adds is made again (a body's length, its type, the host).
    previewMadeOf_ = state().draft;
    previewFollower_ = listen([this](const RequestTabState& next) {
        const RequestData& d = next.draft;
        const RequestData& was = previewMadeOf_;
        if (closing_ || (d.url == was.url && d.method == was.method && d.headers == was.headers && d.body == was.body &&
                         d.auth == was.auth))
            return;
        // RefreshAutoHeaders emits a state of its own. As that leaves these five fields equal to
        // the remembered draft, it schedules no further refresh; without the comparison the two
        // would trigger each other endlessly.
        previewMadeOf_ = d;
        scheduleAutoHeaderRefresh();
    });
    curlUndoTimer_ = deps_.timers->createTimer(TimerMode::singleShot, [this] {
        if (!closing_) add(ClearCurlPasteSnapshot{});
    });
    curlErrorTimer_ = deps_.timers->createTimer(TimerMode::singleShot, [this] {
        if (!closing_) add(ClearCurlPasteError{});
    });
    // The first refresh is scheduled from the event loop, after the code creating the bloc has had
    // the chance to call setSettingsSource(). The weak pointer covers a bloc closed before that.
    postToEventLoop(
        [weak = std::weak_ptr<RequestTabBloc*>(self_)] {
            if (auto self = weak.lock(); self && !(*self)->closing_) (*self)->scheduleAutoHeaderRefresh();
        },
        this);
}

RequestTabBloc::~RequestTabBloc() {
    close();
}

RequestTabState RequestTabBloc::initialStateFromCache() const {
    RequestTabState state;
    auto draft = deps_.cache->getCachedDraft(tabContentId_);
    auto persisted = deps_.cache->getCachedPersisted(tabContentId_);
    // Both copies are needed. With one missing, needsLoading is set, which makes LoadRequest read
    // the stored request.
    if (draft && persisted) {
        state.draft = std::move(*draft);
        state.persisted = std::move(*persisted);
        state.lastResponseFilePath = deps_.cache->getCachedResponsePath(tabContentId_);
        return state;
    }
    state.draft = RequestData{.method = "GET"};
    state.persisted = state.draft;
    state.needsLoading = true;
    return state;
}

bool RequestTabBloc::shouldBlockEmission() const {
    return closing_ || tabsBeingClosed().contains(tabContentId_);
}

bool RequestTabBloc::hasPendingEdits() const {
    return (textFieldSaver_ && textFieldSaver_->hasPending()) || (heavyDataSaver_ && heavyDataSaver_->hasPending());
}

void RequestTabBloc::close() {
    // The destructor calls this too, so a second call must do nothing.
    if (closing_) return;
    // Set before the rest, so timers and posted callbacks that still arrive see a closing tab.
    closing_ = true;
    tabsBeingClosed().erase(tabContentId_);
    nodeWatch_.reset();
    collectionEvents_ = Subscription();
    for (auto* timer : {autoHeaderTimer_.get(), curlUndoTimer_.get(), curlErrorTimer_.get()})
        if (timer) timer->stop();
    // Edits still waiting are flushed through saveDraftFromSaver() to the writer. This has to come
    // before cancelSavers(), which would drop them; the write itself may finish after the bloc has
    // gone.
    textFieldSaver_->saveImmediately();
    heavyDataSaver_->saveImmediately();
    cancelSavers();
    // Weak pointers held by callbacks on other threads or in the event queue now lock to null.
    self_.reset();
}

void RequestTabBloc::watchNode() {
    // The database calls back on its own worker; the request comes to this holder on the UI loop,
    // and only while it follows this node (a later watch replaces the generation).
    const auto generation = ++watchGeneration_;
    auto requests = deps_.requests;
    const auto nodeId = tabContentId_;
    auto weak = std::weak_ptr<RequestTabBloc*>(self_);
    work(
        [requests, nodeId, weak, generation] {
            // Marks the first delivery of this watch. It is shared because the callback outlives
            // this function, and made anew for each watch, so a new node gets a first read of its
            // own.
            auto first = std::make_shared<bool>(true);
            return std::make_shared<db::WatchSubscription>(
                requests->watchPersistedRequest(nodeId, [weak, generation, first](const RequestData& request) {
                    const bool firstRead = std::exchange(*first, false);
                    postToEventLoop([weak, generation, request, firstRead] {
                        auto self = weak.lock();
                        if (!self || (*self)->watchGeneration_ != generation) return;
                        (*self)->add(PersistedChanged{request, firstRead});
                    });
                }));
        },
        [this, generation](std::shared_ptr<db::WatchSubscription> subscription) {
            // The tab may have closed or changed nodes while the watch was being set up. The
            // subscription is then not kept and goes with its last shared pointer.
            if (closing_ || generation != watchGeneration_) return;
            nodeWatch_ = std::make_unique<db::WatchSubscription>(std::move(*subscription));
        },
        [nodeId](std::exception_ptr failure) {
            tabLog().warning("Failed to follow the saved request", {.function = "watchPersistedRequest",
                                                                    .error = LogError(errorDetail(failure)),
                                                                    .metadata = LogMetadata{{"nodeId", nodeId}}});
        });
}

void RequestTabBloc::cancelSavers() {
    textFieldSaver_->cancelPendingOperations();
    heavyDataSaver_->cancelPendingOperations();
}

void RequestTabBloc::writeNow(const RequestData& draft, std::function<void()> onFailure) {
    if (tabType_ == TabType::historyItem) return;
    // Remembered before the draft is handed over, because the watch can deliver the echo as soon
    // as the write has ended.
    ownWrites_.push_back(draft.toJson());
    while (ownWrites_.size() > kRememberedWrites) ownWrites_.pop_front();
    std::function<void()> failed;
    // The writer calls this on its own thread, possibly after the tab has closed. It is posted to
    // the UI loop and runs there only while the bloc is open.
    if (onFailure)
        failed = [weak = std::weak_ptr<RequestTabBloc*>(self_), onFailure = std::move(onFailure)] {
            postToEventLoop([weak, onFailure] {
                if (auto self = weak.lock(); self && !(*self)->closing_) onFailure();
            });
        };
    writer_->submit(draft, tabContentId_, std::move(failed));
}

void RequestTabBloc::saveDraftFromSaver() {
    writeNow(state().draft);
}

void RequestTabBloc::changeDraft(RequestData draft, Saving saving, const std::string& key,
                                 std::optional<bool> paramUpdate, std::optional<bool> urlFieldUpdate) {
    // The common end of the edit handlers. The state comes first, then the cache, then the write,
    // so the savers and the writer see the new draft. The two flags change only when the caller
    // gives a value.
    RequestTabState next = state();
    next.draft = std::move(draft);
    if (paramUpdate) next.isParamUpdate = *paramUpdate;
    if (urlFieldUpdate) next.isUrlFieldUpdate = *urlFieldUpdate;
    emitState(next);
    deps_.cache->cacheDraft(tabContentId_, state().draft);
    // `key` names the edited field for the saver, though the write that follows carries the whole
    // draft. With Saving::none, used for a newly added blank row, the row stays in the state and
    // the cache until another edit causes a write.
    switch (saving) {
        case Saving::now:
            writeNow(state().draft);
            break;
        case Saving::text:
            textFieldSaver_->saveField(key, true);
            break;
        case Saving::heavy:
            heavyDataSaver_->saveField(key, true);
            break;
        case Saving::none:
            break;
    }
}

void RequestTabBloc::scheduleAutoHeaderRefresh() {
    if (autoHeaderTimer_) autoHeaderTimer_->start(kAutoHeaderDelay);
}

void RequestTabBloc::on(const LoadRequest& e) {
    const auto current = state();
    auto requests = deps_.requests;
    const auto id = e.tabContentId;
    // A cached draft with a URL is kept, as it may hold edits newer than the stored request; only
    // a missing response path is looked up. With an empty URL the stored request is read again.
    if (!current.draft.url.empty() && !current.needsLoading) {
        if (!current.lastResponseFilePath) {
            work([requests, id] { return requests->getLastResponseFilePath(id); },
                 [this, id](std::optional<std::string> path) {
                     if (path) {
                         deps_.cache->cacheResponsePath(id, path);
                         auto next = state();
                         next.lastResponseFilePath = path;
                         emitState(next);
                     }
                     if (!closing_) add(CheckRequestSaveStatus{id});
                 },
                 [this, id](std::exception_ptr) {
                     // Not finding the response path does not stop the save status from being
                     // checked.
                     if (!closing_) add(CheckRequestSaveStatus{id});
                 });
            return;
        }
        add(CheckRequestSaveStatus{id});
        return;
    }
    const bool history = tabType_ == TabType::historyItem;
    work(
        [requests, id, history] {
            auto request = history ? requests->getHistoryRequestData(id) : requests->getPersisted(id);
            return std::pair{request, history ? std::optional<std::string>{} : requests->getLastResponseFilePath(id)};
        },
        [this, id](std::pair<RequestData, std::optional<std::string>> loaded) {
            auto& [stored, path] = loaded;
            // Converted before it is cached and shown, so the draft and the persisted copy start
            // equal and moving the query into the params does not count as an edit.
            const RequestData request = asEdited(std::move(stored));
            if (!deps_.cache->isCacheValidForNode(id, request, request)) deps_.cache->clearNodeCache(id);
            deps_.cache->cacheDraft(id, request);
            deps_.cache->cachePersisted(id, request);
            if (path) deps_.cache->cacheResponsePath(id, path);
            // A new state, so console entries and save results start empty. The automatic headers
            // are carried over until the next refresh. syncRevision counts on from the old value,
            // which tells views such as the scripts screen that the content was replaced.
            RequestTabState next;
            next.draft = request;
            next.persisted = request;
            next.lastResponseFilePath = path;
            next.syncRevision = state().syncRevision + 1;
            next.autoHeaders = state().autoHeaders;
            emitState(next);
            if (!closing_) add(CheckRequestSaveStatus{id});
        },
        [this, id](std::exception_ptr failure) {
            tabLog().error("Failed to load the request", {.function = "LoadRequest",
                                                          .error = LogError(errorDetail(failure)),
                                                          .metadata = LogMetadata{{"nodeId", id}}});
            auto next = state();
            // The tab stops waiting and keeps the draft it had.
            next.needsLoading = false;
            emitState(next);
        });
}

void RequestTabBloc::on(const UpdateUrlSilent& e) {
    if (shouldBlockEmission()) return;
    RequestData draft = state().draft;
    draft.url = e.url;
    // The text and the rows agree after every edit: the pairs the text holds are the rows that
    // are on, whether it holds some or none; rows that are off stay.
    auto rows = UrlParamUtils::rowsAfterTextEdit(draft.params, e.params);
    // Rows that existed before keep their order. A row whose id is new was typed into the URL and
    // still needs one.
    std::set<std::string> known;
    for (const auto& p : draft.params) known.insert(p.id);
    std::optional<double> last = highestOrder(draft.params);
    // `last` moves on with each new row, so two pairs typed at once get two different positions,
    // both after the highest existing one and in the order of the text.
    for (auto& row : rows)
        if (!known.contains(row.id)) last = row.order = FractionalIndex::appendPosition(last, userId());
    draft.params = std::move(rows);
    // The flags mark the edit as coming from the URL field and not from the rows.
    changeDraft(std::move(draft), Saving::text, "url", false, true);
    scheduleAutoHeaderRefresh();
}

void RequestTabBloc::on(const UpdateRequestType& e) {
    RequestData draft = state().draft;
    draft.method = e.method;
    // Passes a copy, since the event below still needs the draft. State and cache already hold the
    // new method when listeners hear of it.
    changeDraft(draft, Saving::now, {});
    deps_.events->emitEvent(
        NodeRequestTypeChanged{.nodeId = tabContentId_, .newMethod = e.method, .requestData = draft});
    if (!closing_) scheduleAutoHeaderRefresh();
}

// The blank row goes after the highest order and is not written yet; the next write of the draft
// includes it.
void RequestTabBloc::on(const AddRequestParam&) {
    RequestData draft = state().draft;
    draft.params.push_back(Param{.order = FractionalIndex::appendPosition(highestOrder(draft.params), userId())});
    changeDraft(std::move(draft), Saving::none, {}, true);
}

void RequestTabBloc::on(const UpdateRequestParam& e) {
    RequestData draft = state().draft;
    draft.params = withRowAt(draft.params, e.index, e.param);
    // The key holds the row index, so the saver tracks each edited row as a field of its own.
    changeDraft(std::move(draft), Saving::text, "param_" + std::to_string(e.index), true);
}

void RequestTabBloc::on(const RemoveRequestParam& e) {
    RequestData draft = state().draft;
    // Removing or moving a row is one finished action and is written at once, while typing waits
    // for the saver.
    draft.params = withoutRowAt(draft.params, e.index);
    changeDraft(std::move(draft), Saving::now, {}, true);
}

void RequestTabBloc::on(const ReorderRequestParams& e) {
    RequestData draft = state().draft;
    draft.params = reordered(draft.params, e.oldIndex, e.newIndex, userId());
    // The URL field shows the new order too.
    changeDraft(std::move(draft), Saving::now, {}, true);
}

void RequestTabBloc::on(const AddRequestHeader&) {
    RequestData draft = state().draft;
    draft.headers.push_back(Header{.order = FractionalIndex::appendPosition(highestOrder(draft.headers), userId())});
    changeDraft(std::move(draft), Saving::none, {});
}

void RequestTabBloc::on(const UpdateRequestHeader& e) {
    RequestData draft = state().draft;
    draft.headers = withRowAt(draft.headers, e.index, e.header);
    changeDraft(std::move(draft), Saving::text, "header_" + std::to_string(e.index));
}

void RequestTabBloc::on(const RemoveRequestHeader& e) {
    RequestData draft = state().draft;
    draft.headers = withoutRowAt(draft.headers, e.index);
    changeDraft(std::move(draft), Saving::now, {});
}

void RequestTabBloc::on(const ReorderRequestHeaders& e) {
    RequestData draft = state().draft;
    draft.headers = reordered(draft.headers, e.oldIndex, e.newIndex, userId());
    changeDraft(std::move(draft), Saving::now, {});
}

void RequestTabBloc::on(const UpdateBodyType& e) {
    RequestData draft = state().draft;
    // Only the change into raw resets the mode. Choosing raw again keeps a mode such as XML.
    if (e.bodyType == BodyType::raw && draft.body.type != BodyType::raw) draft.body.rawMode = "JSON";
    draft.body.type = e.bodyType;
    changeDraft(withBodyContentType(std::move(draft)), Saving::now, {});
    if (!closing_) scheduleAutoHeaderRefresh();
}

void RequestTabBloc::on(const UpdateRawBodyContent& e) {
    RequestData draft = state().draft;
    draft.body.rawContent = e.content;
    changeDraft(std::move(draft), Saving::heavy, "rawBodyContent");
}

void RequestTabBloc::on(const UpdateRawBodyMode& e) {
    RequestData draft = state().draft;
    draft.body.rawMode = e.mode;
    // A new raw mode can mean another Content-Type, so the manual header is adjusted in the same
    // write.
    changeDraft(withBodyContentType(std::move(draft)), Saving::now, {});
    if (!closing_) scheduleAutoHeaderRefresh();
}

void RequestTabBloc::on(const UpdateBinaryFilePath& e) {
    RequestData draft = state().draft;
    // No path clears the chosen file.
    draft.body.binaryFilePath = e.filePath.value_or("");
    changeDraft(std::move(draft), Saving::now, {});
}

void RequestTabBloc::on(const UpdateGraphQLBody& e) {
    RequestData draft = state().draft;
    draft.body.graphqlQuery = e.query;
    draft.body.graphqlVariables = e.variables;
    changeDraft(std::move(draft), Saving::text, "graphql");
}

void RequestTabBloc::on(const AddBodyFormData&) {
    RequestData draft = state().draft;
    draft.body.formData.push_back(BodyFormData{});
    changeDraft(std::move(draft), Saving::none, {});
}

void RequestTabBloc::on(const UpdateBodyFormData& e) {
    RequestData draft = state().draft;
    draft.body.formData = withRowAt(draft.body.formData, e.index, e.formData);
    changeDraft(std::move(draft), Saving::text, "formData_" + std::to_string(e.index));
}

void RequestTabBloc::on(const RemoveBodyFormData& e) {
    RequestData draft = state().draft;
    draft.body.formData = withoutRowAt(draft.body.formData, e.index);
    changeDraft(std::move(draft), Saving::now, {});
}

// Form rows have no order of their own: only their sequence moves.
void RequestTabBloc::on(const ReorderBodyFormData& e) {
    RequestData draft = state().draft;
    int at = -1;
    // The final position is not needed, as there is no order value to compute from it.
    draft.body.formData = moved(std::move(draft.body.formData), e.oldIndex, e.newIndex, at);
    changeDraft(std::move(draft), Saving::now, {});
}

void RequestTabBloc::on(const AddBodyUrlEncoded&) {
    RequestData draft = state().draft;
    draft.body.urlEncoded.push_back(URLEncoded{});
    changeDraft(std::move(draft), Saving::none, {});
}

void RequestTabBloc::on(const UpdateBodyUrlEncoded& e) {
    RequestData draft = state().draft;
    draft.body.urlEncoded = withRowAt(draft.body.urlEncoded, e.index, e.urlEncoded);
    changeDraft(std::move(draft), Saving::text, "urlEncoded_" + std::to_string(e.index));
}

void RequestTabBloc::on(const RemoveBodyUrlEncoded& e) {
    RequestData draft = state().draft;
    draft.body.urlEncoded = withoutRowAt(draft.body.urlEncoded, e.index);
    changeDraft(std::move(draft), Saving::now, {});
}

void RequestTabBloc::on(const ReorderBodyUrlEncoded& e) {
    RequestData draft = state().draft;
    int at = -1;
    draft.body.urlEncoded = moved(std::move(draft.body.urlEncoded), e.oldIndex, e.newIndex, at);
    changeDraft(std::move(draft), Saving::now, {});
}

void RequestTabBloc::on(const UpdateAuth& e) {
    RequestData draft = state().draft;
    draft.auth = e.auth;
    changeDraft(std::move(draft), Saving::text, "auth");
    scheduleAutoHeaderRefresh();
}

void RequestTabBloc::on(const UpdatePreScript& e) {
    RequestData draft = state().draft;
    draft.prescript = e.script;
    changeDraft(std::move(draft), Saving::heavy, "prescript");
}

void RequestTabBloc::on(const UpdatePostScript& e) {
    RequestData draft = state().draft;
    draft.postscript = e.script;
    changeDraft(std::move(draft), Saving::heavy, "postscript");
}

void RequestTabBloc::on(const UpdateVariablesData& e) {
    RequestData draft = state().draft;
    draft.variablesData = e.variablesData;
    changeDraft(std::move(draft), Saving::text, "variablesData");
}

void RequestTabBloc::on(const UpdateSkipParentScripts& e) {
    RequestData draft = state().draft;
    draft.skipParentScripts = e.skipParentScripts;
    changeDraft(std::move(draft), Saving::heavy, "skipParentScripts");
}

void RequestTabBloc::on(const AddConsoleEntries& e) {
    auto next = state();
    // Console lines live in the state alone: they are neither cached nor written to the node.
    next.consoleEntries.insert(next.consoleEntries.end(), e.entries.begin(), e.entries.end());
    emitState(next);
}

void RequestTabBloc::on(const ClearConsoleEntries&) {
    auto next = state();
    next.consoleEntries.clear();
    emitState(next);
}

void RequestTabBloc::on(const UpdateHierarchyVariables& e) {
    auto next = state();
    next.hierarchyVariables = e.variables;
    emitState(next);
}

void RequestTabBloc::on(const UpdateLastResponseFilePath& e) {
    if (!e.filePath) return;
    auto requests = deps_.requests;
    const auto id = tabContentId_;
    const auto path = *e.filePath;
    // Cache and state take the path at once; the node gets it afterwards on the worker, and a
    // failure there leaves both as they are.
    deps_.cache->cacheResponsePath(id, path);
    auto next = state();
    next.lastResponseFilePath = path;
    emitState(next);
    if (tabType_ == TabType::historyItem) return;
    work([requests, id, path] { requests->updateNodeResponseFilePath(id, path); }, [] {},
         [](std::exception_ptr failure) {
             tabLog().warning("Failed to store the response file path", {.error = LogError(errorDetail(failure))});
         });
}

void RequestTabBloc::on(const PersistRequest& e) {
    // Writes no draft itself: that is the work of the savers and the writer. This checks that the
    // node exists and then takes the draft as the persisted copy.
    if (state().hasDuplicateVariables()) return;
    auto requests = deps_.requests;
    const auto id = e.tabContentId;
    work([requests, id] { return requests->isNodeIdExists(id); },
         [this](bool exists) {
             // Read when the answer arrives, so edits made during the check are part of what is
             // announced and compared.
             auto next = state();
             if (exists) {
                 deps_.events->emitEvent(
                     NodeRequestTypeChanged{.nodeId = tabContentId_,
                                            .newMethod = next.draft.method,
                                            .requestData = RequestData::fromJson(next.draft.toJson())});
                 next.persisted = next.draft;
                 deps_.cache->cachePersisted(tabContentId_, next.persisted);
             } else {
                 // Without a node there is nothing to save into; the flag reports this in the
                 // state until ResetSaveError clears it.
                 next.blocPersistentSave = true;
             }
             emitState(next);
         },
         [](std::exception_ptr failure) {
             tabLog().error("Failed to save the request", {.error = LogError(errorDetail(failure))});
         });
}

void RequestTabBloc::on(const ResetSaveError&) {
    auto next = state();
    next.blocPersistentSave = false;
    emitState(next);
}

void RequestTabBloc::on(const CheckRequestSaveStatus& e) {
    auto started = state();
    started.isCheckingSaveStatus = true;
    started.saveError.reset();
    emitState(started);
    // After a save to a collection the tab may stand for another node than the one in the event,
    // and that node counts.
    const auto nodeId = state().effectiveSourceId.value_or(e.tabContentId);
    auto requests = deps_.requests;
    work(
        [requests, nodeId] {
            try {
                const auto node = requests->collections().getNodeById(nodeId);
                // A node with a parent lies in a collection and can be saved in place. A missing
                // node, a node without a parent and a failed read all ask for a collection.
                return node && node->parentId ? RequestSaveStatus::canSaveExisting
                                              : RequestSaveStatus::requiresCollection;
            } catch (const std::exception&) {
                return RequestSaveStatus::requiresCollection;
            }
        },
        [this](RequestSaveStatus status) {
            auto next = state();
            next.isCheckingSaveStatus = false;
            next.saveStatus = status;
            next.saveError.reset();
            emitState(next);
        },
        [this](std::exception_ptr failure) {
            auto next = state();
            next.isCheckingSaveStatus = false;
            next.saveError = RequestSaveError{errorMessage("Failed to check save status", failure)};
            emitState(next);
        });
}

void RequestTabBloc::on(const SaveRequestToCollection& e) {
    if (state().hasDuplicateVariables()) return;
    // Keys typed just before the save are still waiting in the savers: the node is moved into the
    // collection only once it holds them, or the saved request would be the one before them.
    if (hasPendingEdits()) {
        // The savers are cancelled first, since the one write that follows already carries what
        // both were waiting with.
        cancelSavers();
        writeNow(state().draft);
    }
    if (writer_->busy()) {
        // Shown as saving during the wait as well, before saveToCollection() starts.
        auto startedBefore = state();
        startedBefore.isSavingToCollection = true;
        emitState(startedBefore);
        // The callback may run on the writer's thread, so it only posts. The event is captured by
        // value because it has gone by then.
        writer_->whenIdle([weak = std::weak_ptr<RequestTabBloc*>(self_), e] {
            postToEventLoop([weak, e] {
                if (auto self = weak.lock(); self && !(*self)->closing_) (*self)->saveToCollection(e);
            });
        });
        return;
    }
    saveToCollection(e);
}

void RequestTabBloc::saveToCollection(const SaveRequestToCollection& e) {
    auto started = state();
    started.isSavingToCollection = true;
    started.saveError.reset();
    started.saveResult.reset();
    emitState(started);
    auto requests = deps_.requests;
    const auto sourceId = e.tabContentId;
    const auto name = e.selection.requestName;
    const auto parentId = e.selection.selectedParentId;
    const bool history = tabType_ == TabType::historyItem;
    // The steps run in order in one task: create, or rename and move, then read the breadcrumb,
    // then update the tab's row. Read any earlier, the breadcrumb would name the old place.
    work(
        [requests, sourceId, name, parentId, history, draft = started.draft, workspace = workspaceId_] {
            auto& collections = requests->collections();
            std::int64_t target = sourceId;
            // A history entry, or a request whose node went (discarded elsewhere), is saved as a
            // new request with the tab's content.
            if (history || !collections.nodeExists(sourceId)) {
                target = collections.createRequestInCollection(name, parentId, draft, workspace);
            } else {
                collections.renameNodeName(sourceId, name);
                collections.moveRequestToCollection(sourceId, parentId);
            }
            const std::string breadcrumb = collections.getBreadcrumbDirect(target).value_or(std::string());
            // A moved node keeps its id, so only the breadcrumb changes. A new node has an id of
            // its own, and the tab's row has to point to it.
            if (target == sourceId) {
                collections.updateTabBreadcrumb(sourceId, breadcrumb);
            } else {
                collections.updateTabSourceId(sourceId, target, breadcrumb);
            }
            return std::pair{target, breadcrumb};
        },
        [this, sourceId, name, parentId](std::pair<std::int64_t, std::string> saved) {
            const auto& [target, breadcrumb] = saved;
            // Announced for a moved request as well as for a new one, with the id it has in the
            // collection.
            deps_.events->emitEvent(RequestCreated{.nodeId = target, .parentId = parentId, .requestName = name});
            auto next = state();
            next.isSavingToCollection = false;
            next.saveResult = RequestSavedToCollection{.nodeId = target, .name = name, .breadcrumb = breadcrumb};
            next.saveError.reset();
            next.saveStatus = RequestSaveStatus::canSaveExisting;
            emitState(next);
            // The bloc still follows the old node at this point; this event moves the watch, the
            // writer and the cache to the saved one.
            if (!closing_) add(UpdateTabSourceIdAfterSave{sourceId, target, name, breadcrumb});
        },
        [this](std::exception_ptr failure) {
            auto next = state();
            next.isSavingToCollection = false;
            next.saveError = RequestSaveError{errorMessage("Failed to save request to collection", failure)};
            emitState(next);
        });
}

void RequestTabBloc::on(const UpdateTabSourceIdAfterSave& e) {
    auto requests = deps_.requests;
    work(
        [requests, e] {
            auto& collections = requests->collections();
            collections.updateTabName(e.newSourceId, e.requestName);
            collections.updateTabBreadcrumb(e.newSourceId, e.breadcrumb);
            // Caught on its own, so a failure here does not keep the bloc from following the new
            // node.
            try {
                collections.updateTabType(e.newSourceId, "apiRequest");
            } catch (const std::exception&) {
                // The tab row keeps its old type until the next write of the tab list.
            }
        },
        [this, e] {
            deps_.events->emitEvent(NodeRenamed{.nodeId = e.oldSourceId, .newName = e.requestName});
            // Id and type change before the writer and the watch are made, because watchNode()
            // reads the id and writeNow() the type. For a history tab this is also what turns on
            // draft writes.
            tabContentId_ = e.newSourceId;
            tabType_ = TabType::apiRequest;
            if (e.newSourceId != e.oldSourceId) writer_ = DraftWriter::forNode(deps_.requests, tabContentId_);
            // Raises the generation, so deliveries of the former watch still in the queue are
            // ignored.
            watchNode();
            if (e.newSourceId != e.oldSourceId) {
                // The three copies are read before the old node's cache is cleared, then stored
                // under the new id. Otherwise a tab opened for the saved request would find no
                // draft.
                auto draft = deps_.cache->getCachedDraft(e.oldSourceId);
                auto persisted = deps_.cache->getCachedPersisted(e.oldSourceId);
                auto path = deps_.cache->getCachedResponsePath(e.oldSourceId);
                deps_.cache->clearNodeCache(e.oldSourceId);
                if (draft) deps_.cache->cacheDraft(e.newSourceId, *draft);
                if (persisted) deps_.cache->cachePersisted(e.newSourceId, *persisted);
                if (path) deps_.cache->cacheResponsePath(e.newSourceId, path);
            }
            auto next = state();
            next.persisted = next.draft;
            next.saveStatus = RequestSaveStatus::canSaveExisting;
            next.effectiveSourceId = e.newSourceId;
            next.saveResult.reset();
            deps_.cache->cachePersisted(tabContentId_, next.persisted);
            emitState(next);
        },
        [this](std::exception_ptr failure) {
            auto next = state();
            next.saveError = RequestSaveError{errorMessage("Failed to update tab after save", failure)};
            emitState(next);
        });
}

void RequestTabBloc::on(const RefreshFromDatabase&) {
    // Edits still waiting are given up: the stored request replaces the draft.
    cancelSavers();
    auto requests = deps_.requests;
    const auto id = tabContentId_;
    work([requests, id] { return requests->getPersisted(id); },
         [this, id](RequestData request) {
             deps_.cache->cacheDraft(id, request);
             deps_.cache->cachePersisted(id, request);
             auto next = state();
             next.draft = request;
             next.persisted = request;
             next.isUrlFieldUpdate = false;
             next.syncRevision += 1;
             emitState(next);
         },
         [id](std::exception_ptr failure) {
             tabLog().error("Failed to refresh from database",
                            {.error = LogError(errorDetail(failure)), .metadata = LogMetadata{{"nodeId", id}}});
         });
}

void RequestTabBloc::on(const PersistedChanged& e) {
    // Decides what a delivery from the database means: the first read of a known request, an echo
    // of an own write, a renewed token, a change arriving during a write, or a change from
    // elsewhere. Only the last replaces the draft here.
    if (shouldBlockEmission()) return;
    const RequestData request = asEdited(e.requestData);
    const auto& current = state();
    // The watch reads the row once as it starts, which may come after the load and after the
    // user began typing: the stored copy the tab already has is no news, and the edits stay.
    if (e.firstRead && !current.needsLoading && request == current.persisted) return;
    // The cache takes the stored copy first, whichever way the delivery is judged below.
    deps_.cache->cachePersisted(tabContentId_, request);
    const bool urlFlag = current.isUrlFieldUpdate && request.url == current.draft.url;
    // Compared as JSON text, the form in which ownWrites_ remembers the drafts.
    const std::string delivered = request.toJson();
    const bool pending = hasPendingEdits();
    // The echo of one of this tab's own writes: edits made since that write are newer than it.
    const auto own = std::ranges::find(ownWrites_, delivered);
    const bool echo = own != ownWrites_.end();
    // Older writes are forgotten with the one found. With writes 1, 2 and 3 remembered, the echo
    // of 2 removes 1 and 2 and leaves 3 to be recognized later.
    if (echo) ownWrites_.erase(ownWrites_.begin(), own + 1);
    const bool writing = !echo && writer_->busy();
    // While a write of this tab runs, a change from elsewhere may be older than that write, which
    // then replaces it, or newer, when it landed after the write: which one is known once the
    // writes have ended.
    if (writing && delivered != current.draft.toJson()) recheckWhenWritesEnd(request);
    // An OAuth 2 token renewed while sending, stored from elsewhere: it joins what is being typed,
    // which the next save writes with it (never the spent token again).
    // A write of this tab under way carries the spent token: the draft is written again after it.
    if (!echo && (pending || writing) && !(request == current.persisted) &&
        withTokenOf(current.persisted, request.auth) == request) {
        // The persisted copy with the new token equals the delivery, so nothing else changed. Only
        // the token goes into the draft, and what was typed stays.
        auto next = current;
        next.persisted = request;
        next.draft.auth = withTokenOf(current.draft, request.auth).auth;
        deps_.cache->cachePersisted(tabContentId_, next.persisted);
        deps_.cache->cacheDraft(tabContentId_, next.draft);
        emitState(next);
        // With pending edits the saver will write the merged draft anyway. Without them a write is
        // asked for here, to follow the running one that carries the old token.
        if (!pending) writeNow(state().draft);
        return;
    }
    if (echo || writing || delivered == current.draft.toJson()) {
        // Nothing is being edited, so the state can stay as it is. With pending edits only the
        // persisted copy moves on, and the draft keeps what was typed.
        if (!pending) return;
        auto next = current;
        next.persisted = request;
        next.isUrlFieldUpdate = urlFlag;
        emitState(next);
        return;
    }
    takeOutsideRequest(request, urlFlag);
}

void RequestTabBloc::takeOutsideRequest(const RequestData& request, bool urlFieldUpdate) {
    // Edits still waiting in the savers give way to the request from elsewhere.
    if (hasPendingEdits()) cancelSavers();
    deps_.cache->cacheDraft(tabContentId_, request);
    auto next = state();
    next.draft = request;
    next.persisted = request;
    next.isUrlFieldUpdate = urlFieldUpdate;
    next.needsLoading = false;
    // Lets views that compare the revision know that the draft was replaced and not edited.
    next.syncRevision += 1;
    emitState(next);
}

void RequestTabBloc::recheckWhenWritesEnd(const RequestData& delivered) {
    // Only the latest delivery is kept. If two arrive during one write, the second replaces the
    // first, and the one scheduled check compares with the second.
    deferredOutside_ = delivered.toJson();
    if (recheckScheduled_) return;
    recheckScheduled_ = true;
    writer_->whenIdle([weak = std::weak_ptr<RequestTabBloc*>(self_)] {
        postToEventLoop([weak] {
            if (auto self = weak.lock(); self && !(*self)->closing_) (*self)->recheckOutsideChange();
        });
    });
}

// The change from elsewhere is newer than this tab's writes when the node still holds it now
// that they have ended; a write of this tab that came after it left other text in the node.
void RequestTabBloc::recheckOutsideChange() {
    // Cleared first, so that the check can schedule itself again below.
    recheckScheduled_ = false;
    auto expected = std::exchange(deferredOutside_, std::string());
    if (expected.empty()) return;
    // The idle callback came through the event loop, and a new write may have started in between;
    // the check then waits for that one too.
    if (writer_->busy()) {
        recheckWhenWritesEnd(RequestData::fromJson(expected));
        return;
    }
    auto requests = deps_.requests;
    const auto id = tabContentId_;
    work([requests, id] { return requests->getPersisted(id); },
         [this, expected = std::move(expected)](RequestData read) {
             if (shouldBlockEmission()) return;
             const RequestData stored = asEdited(std::move(read));
             const auto text = stored.toJson();
             // Other text in the node means that the change was overwritten or followed by
             // another. Text equal to the draft leaves nothing to take over.
             if (text != expected || text == state().draft.toJson()) return;
             // Text that this tab wrote itself is no change from elsewhere.
             if (std::ranges::find(ownWrites_, text) != ownWrites_.end()) return;
             // A write may have begun while the node was being read, so the answer could already
             // be out of date.
             if (writer_->busy()) return recheckWhenWritesEnd(stored);
             takeOutsideRequest(stored, state().isUrlFieldUpdate && stored.url == state().draft.url);
         },
         [id](std::exception_ptr failure) {
             tabLog().warning("Failed to read the saved request again",
                              {.error = LogError(errorDetail(failure)), .metadata = LogMetadata{{"nodeId", id}}});
         });
}

bool RequestTabBloc::writingDraft() const {
    return writer_ && writer_->busy();
}

void RequestTabBloc::holdDraftWritesForTesting(std::function<void()> afterEachWrite) {
    // The hook runs on the writer's thread while the writer still counts as busy, so a hook that
    // blocks keeps writingDraft() true.
    DraftWriter::afterEachWrite() = std::move(afterEachWrite);
}

// ---- cURL paste ----

void RequestTabBloc::on(const ApplyCurlToRequest& e) {
    if (shouldBlockEmission()) return;
    const auto& current = state();
    RequestData draft = current.draft;
    const RequestData pasted = asEdited(e.requestData);
    // Only what a cURL command describes is replaced; scripts, variables and the other fields of
    // the draft stay.
    draft.url = pasted.url;
    draft.method = pasted.method;
    draft.params = pasted.params;
    draft.headers = pasted.headers;
    draft.body = pasted.body;
    draft.auth = pasted.auth;
    auto next = current;
    next.draft = draft;
    next.isUrlFieldUpdate = false;
    next.isParamUpdate = false;
    next.syncRevision += 1;
    deps_.cache->cacheDraft(tabContentId_, draft);
    // A history item gets the new draft in state and cache, with no undo copy and no write.
    if (tabType_ == TabType::historyItem) return emitState(next);
    // The timer of an earlier paste would otherwise remove the new undo copy too soon. The savers
    // are cancelled because the write below carries the whole draft.
    curlUndoTimer_->stop();
    cancelSavers();
    // The undo copy goes through the JSON form, so it shares nothing with the new draft.
    next.curlPasteSnapshot = RequestData::fromJson(current.draft.toJson());
    emitState(next);
    // Runs on the UI loop if the write fails, and withdraws the undo offer. The pasted draft stays
    // in the tab.
    writeNow(draft, [this] {
        auto failed = state();
        if (!failed.curlPasteSnapshot) return;
        curlUndoTimer_->stop();
        failed.curlPasteSnapshot.reset();
        emitState(failed);
    });
    curlUndoTimer_->start(kCurlUndoPeriod);
}

void RequestTabBloc::on(const UndoCurlPaste&) {
    if (shouldBlockEmission()) return;
    curlUndoTimer_->stop();
    const auto& current = state();
    if (!current.curlPasteSnapshot) return;
    cancelSavers();
    // A copy, since the snapshot in the state is cleared before the restored draft is cached and
    // written.
    const RequestData restored = *current.curlPasteSnapshot;
    auto next = current;
    next.draft = restored;
    next.persisted = restored;
    next.curlPasteSnapshot.reset();
    next.isUrlFieldUpdate = false;
    next.isParamUpdate = false;
    next.syncRevision += 1;
    deps_.cache->cacheDraft(tabContentId_, restored);
    emitState(next);
    writeNow(restored);
    if (!closing_) add(RefreshAutoHeaders{});
}

void RequestTabBloc::on(const ClearCurlPasteSnapshot&) {
    if (shouldBlockEmission()) return;
    curlUndoTimer_->stop();
    // No state is emitted when there is nothing to clear, as after an undo.
    if (!state().curlPasteSnapshot) return;
    auto next = state();
    next.curlPasteSnapshot.reset();
    emitState(next);
}

void RequestTabBloc::on(const ShowCurlPasteError& e) {
    if (shouldBlockEmission()) return;
    // Stopped and started again, so a second error is shown for its full period and not cut short
    // by the first one's timer.
    curlErrorTimer_->stop();
    auto next = state();
    next.curlPasteError = e.message;
    emitState(next);
    curlErrorTimer_->start(kCurlErrorPeriod);
}

void RequestTabBloc::on(const ClearCurlPasteError&) {
    if (shouldBlockEmission()) return;
    curlErrorTimer_->stop();
    if (!state().curlPasteError) return;
    auto next = state();
    next.curlPasteError.reset();
    emitState(next);
}

void RequestTabBloc::setSettingsSource(SettingsSource source) {
    settingsSource_ = source;
    scheduleAutoHeaderRefresh();
}

namespace {

// The draft as the send resolves it: the URL, the query and the body with the variables put in
// (a body of "{{name}}" goes out as the value, so its length is the value's). The auth stays as
// written: the preview shows no secret the variables hold.
RequestData resolvedForPreview(const RequestData& draft, const VariableOptions& variables) {
    std::vector<EnvironmentValue> environment;
    ExtraVariables scoped;
    for (const auto& v : variables) {
        if (!v.isVariable || v.name.isEmpty()) continue;
        const std::string name = v.name.toStdString();
        // Environment variables go to the resolver with both initial and current value. Those of
        // other scopes go into the map by name, where a later entry replaces an earlier one of the
        // same name.
        if (v.scope == QStringLiteral("Environment"))
            environment.push_back({.variableKey = name,
                                   .initialValue = v.initialValue.value_or(QString()).toStdString(),
                                   .currentValue = v.value.value_or(QString()).toStdString()});
        else
            scoped[name] = v.value.value_or(QString()).toStdString();
    }
    const RequestData resolved =
        DioRequestDataSource::resolveEnvironmentVariables(draft, EnvironmentVariableResolver(environment), scoped);
    // Built from the draft and not from the resolved request, so the auth fields keep their
    // written form.
    RequestData preview = draft;
    preview.url = resolved.url;
    preview.params = resolved.params;
    preview.headers = resolved.headers;
    preview.body = resolved.body;
    return preview;
}

}  // namespace

void RequestTabBloc::on(const UpdatePreviewVariables& e) {
    // The same variables again would give the same headers, so no refresh is scheduled.
    if (e.variables == previewVariables_) return;
    previewVariables_ = e.variables;
    scheduleAutoHeaderRefresh();
}

void RequestTabBloc::on(const RefreshAutoHeaders&) {
    // The worker gets copies of the draft, the variables and the settings source, so edits made
    // during the computation do not touch its input.
    const auto draft = state().draft;
    auto cookies = deps_.cookies;
    const auto workspace = workspaceId_;
    work(
        [draft, variables = previewVariables_, requests = deps_.requests, source = settingsSource_, cookies,
         workspace] {
            // The settings the send will use: their cache policy, compression and custom headers.
            RequestSettingsModel settings;
            try {
                if (requests)
                    settings = requests->effectiveSettingsFor(source.requestId, workspace, source.ephemeralSourceId);
            } catch (const std::exception& e) {
                // The preview goes on with default settings when the stored ones cannot be read.
                tabLog().warning("Failed to read the request settings for the headers preview", {.error = LogError(e)});
            }
            const RequestData preview = resolvedForPreview(draft, variables);
            return AutoHeaderService::generateAutoHeaders(preview, settings, cookies.get(), preview.headers, workspace);
        },
        [this](std::vector<Header> headers) {
            // The state is read again here, so only the header list is replaced and edits made
            // during the computation stay.
            auto next = state();
            next.autoHeaders = std::move(headers);
            emitState(next);
        },
        [](std::exception_ptr failure) {
            tabLog().warning("Failed to compute the automatic headers", {.error = LogError(errorDetail(failure))});
        });
}

void RequestTabBloc::handleCollectionEvent(const CollectionEvent& event) {
    if (shouldBlockEmission()) return;
    if (const auto* sync = std::get_if<NodeSyncDataUpdated>(&event)) {
        // Updates of other nodes, and of nodes that are not requests, are ignored.
        if (sync->nodeId == tabContentId_ && sync->nodeType == "request") add(RefreshFromDatabase{sync->source});
    }
}

}  // namespace tolvo
