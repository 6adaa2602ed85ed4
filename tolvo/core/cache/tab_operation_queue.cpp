/*
 * Runs tab-row writes in sequence and gathers tab removals into batches before they join that
 * sequence. DebouncedTabManager passes additions straight to TabOperationQueue and holds removal
 * ids until its timer hands them over as operations. The queue goes from one operation to the next
 * through runNext(), by way of the pause timer after a success and through the failure handler
 * otherwise. flushPendingRemovals() takes the other path: it deletes the held ids itself and
 * reports the end through a future.
 */
#include "core/cache/tab_operation_queue.h"

#include <algorithm>

#include "core/installed_instance.h"
#include "core/logging/tab_logger.h"

namespace tolvo {

TabOperationQueue::TabOperationQueue(TimerFactory& timers)
    : pause_(timers.createTimer(TimerMode::singleShot, [this] { runNext(); })) {}

TabOperationQueue& TabOperationQueue::instance() {
    if (auto* installed = InstalledInstance<TabOperationQueue>::installed()) return *installed;
    static TabOperationQueue queue;
    return queue;
}

void TabOperationQueue::install(TabOperationQueue* object) {
    InstalledInstance<TabOperationQueue>::install(object);
}

void TabOperationQueue::queueOperation(std::shared_ptr<TabOperation> operation) {
    waiting_.push_back(std::move(operation));
    // processing_ stays true during the 5 ms pause as well, so an operation queued then waits for
    // the timer instead of starting early.
    if (!processing_) {
        processing_ = true;
        runNext();
    }
}

void TabOperationQueue::runNext() {
    if (waiting_.empty()) {
        processing_ = false;
        return;
    }
    auto operation = waiting_.front();
    // Once taken out, the operation is beyond the reach of cancelWaiting(); the copy held by
    // `failed` keeps it alive until its result arrives.
    waiting_.pop_front();
    auto failed = [this, operation](const std::string& error) {
        TabLogger::shared().logQueueOperationFailed(operation->description(), LogError(error));
        runNext();
    };
    try {
        operation->execute().then([this, failed](const Result<void>& result) {
            if (result) {
                pause_->start(std::chrono::milliseconds(5));
            } else {
                failed(result.error().message);
            }
        });
    } catch (const std::exception& e) {
        // The message is copied because the exception ends with this block, and posting lets this
        // call return before the next operation starts.
        postToEventLoop([failed, what = std::string(e.what())] { failed(what); });
    }
}

DebouncedTabManager::DebouncedTabManager(TabOperationQueue& queue, TimerFactory& timers)
    : queue_(queue), removalTimer_(timers.createTimer(TimerMode::singleShot, [this] { queuePendingRemovals(); })) {}

DebouncedTabManager& DebouncedTabManager::instance() {
    if (auto* installed = InstalledInstance<DebouncedTabManager>::installed()) return *installed;
    // The queue is bound at the first call, so one that should serve this manager has to be
    // installed before it.
    static DebouncedTabManager manager(TabOperationQueue::instance());
    return manager;
}

void DebouncedTabManager::install(DebouncedTabManager* object) {
    InstalledInstance<DebouncedTabManager>::install(object);
}

void DebouncedTabManager::scheduleTabAdd(TabUpsert tab, std::shared_ptr<TabEntryWriter> repository) {
    queue_.queueOperation(std::make_shared<AddTabOperation>(std::move(tab), std::move(repository)));
}

void DebouncedTabManager::scheduleTabRemoval(std::int64_t tabId, std::shared_ptr<TabEntryWriter> repository) {
    // A repeated id keeps its first place: scheduling 7, 9, 7 leaves 7, 9. One repository serves
    // the whole batch, the one passed last.
    if (std::find(pending_.begin(), pending_.end(), tabId) == pending_.end()) pending_.push_back(tabId);
    repository_ = std::move(repository);
    removalTimer_->start(std::chrono::milliseconds(300));
}

void DebouncedTabManager::queuePendingRemovals() {
    if (pending_.empty()) return;
    for (auto id : pending_) queue_.queueOperation(std::make_shared<RemoveTabOperation>(id, repository_));
    pending_.clear();
}

namespace {

// Deletes ids one after another; a failure is logged and the next one goes on.
struct RemovalFlush : std::enable_shared_from_this<RemovalFlush> {
    std::vector<std::int64_t> ids;
    std::shared_ptr<TabEntryWriter> repository;
    Promise<void> done;
    std::size_t next = 0;

    void step() {
        if (next >= ids.size()) {
            done.resolve();
            return;
        }
        // Moving on before the delete means a failing id is not tried again; `self` keeps the
        // flush alive between steps.
        const std::int64_t id = ids[next++];
        auto self = shared_from_this();
        try {
            repository->deleteTab(id).then([self, id](const Result<void>& r) {
                if (!r) TabLogger::shared().logFlushRemovalError(id, LogError(r.error().message));
                self->step();
            });
        } catch (const std::exception& e) {
            TabLogger::shared().logFlushRemovalError(id, LogError(e));
            postToEventLoop([self] { self->step(); });
        }
    }
};

}  // namespace

Future<void> DebouncedTabManager::flushPendingRemovals() {
    if (pending_.empty()) return makeReadyFuture();
    removalTimer_->stop();
    if (!repository_) return makeReadyFuture();
    auto flush = std::make_shared<RemovalFlush>();
    // Taking the ids first lets removals scheduled during the flush form a new batch. The clear()
    // is needed because a moved-from vector has unspecified contents.
    flush->ids = std::move(pending_);
    pending_.clear();
    flush->repository = repository_;
    flush->step();
    return flush->done.future();
}

void DebouncedTabManager::queuePendingRemovalsNow() {
    removalTimer_->stop();
    queuePendingRemovals();
}

void DebouncedTabManager::cancelAllOperations() {
    removalTimer_->stop();
    pending_.clear();
    // An operation already running still finishes, and idle() stays false until runNext() then
    // finds the queue empty.
    queue_.cancelWaiting();
    TabLogger::shared().logCancelAllOperations();
}

}  // namespace tolvo
