#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/future.h"
#include "core/timer.h"
#include "model/tab_model.h"

namespace tolvo {

// The values of one tab-row upsert.
struct TabUpsert {
    std::int64_t workspaceId{};
    std::string tabName{};
    TabType tabType = TabType::apiRequest;
    std::int64_t sourceId{};
    std::string method = "GET";
    std::string breadcrumbText{};
    bool skipExistingLookup = false;
    std::optional<std::string> responseFilePath{};
    std::optional<std::int64_t> tabId{};
};

// The writes of the tab repository that the queue runs.
class TabEntryWriter {
public:
    virtual ~TabEntryWriter() = default;
    virtual Future<Result<void>> upsertTab(const TabUpsert& tab) = 0;
    virtual Future<Result<void>> deleteTab(std::int64_t tabId) = 0;
};

class TabOperation {
public:
    virtual ~TabOperation() = default;
    virtual Future<Result<void>> execute() = 0;
    virtual std::string description() const = 0;
};

class AddTabOperation : public TabOperation {
public:
    AddTabOperation(TabUpsert tab, std::shared_ptr<TabEntryWriter> repository)
        : tab_(std::move(tab)), repository_(std::move(repository)) {}
    Future<Result<void>> execute() override { return repository_->upsertTab(tab_); }
    std::string description() const override {
        return "Add tab " + tab_.tabName + " (sourceId=" + std::to_string(tab_.sourceId) + ")";
    }

private:
    TabUpsert tab_;
    std::shared_ptr<TabEntryWriter> repository_;
};

class RemoveTabOperation : public TabOperation {
public:
    RemoveTabOperation(std::int64_t tabId, std::shared_ptr<TabEntryWriter> repository)
        : tabId_(tabId), repository_(std::move(repository)) {}
    Future<Result<void>> execute() override { return repository_->deleteTab(tabId_); }
    std::string description() const override { return "Remove tab " + std::to_string(tabId_); }

private:
    std::int64_t tabId_;
    std::shared_ptr<TabEntryWriter> repository_;
};

// Runs queued tab-row writes one at a time, in order, 5 ms apart after each
// success; a failure is logged and the next operation runs at once.
class TabOperationQueue {
public:
    explicit TabOperationQueue(TimerFactory& timers = TimerFactory::system());
    static TabOperationQueue& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(TabOperationQueue* object);

    void queueOperation(std::shared_ptr<TabOperation> operation);
    // Drops the operations that have not started; the one running finishes.
    void cancelWaiting() { waiting_.clear(); }
    bool isProcessing() const { return processing_; }
    std::size_t waiting() const { return waiting_.size(); }

private:
    void runNext();

    std::deque<std::shared_ptr<TabOperation>> waiting_;
    std::unique_ptr<Timer> pause_;
    bool processing_ = false;
};

// Queues tab additions at once and collects removals for 300 ms.
class DebouncedTabManager {
public:
    explicit DebouncedTabManager(TabOperationQueue& queue, TimerFactory& timers = TimerFactory::system());
    static DebouncedTabManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(DebouncedTabManager* object);

    void scheduleTabAdd(TabUpsert tab, std::shared_ptr<TabEntryWriter> repository);
    // Queues another tab-row write behind the ones already queued.
    void scheduleOperation(std::shared_ptr<TabOperation> operation) { queue_.queueOperation(std::move(operation)); }
    void scheduleTabRemoval(std::int64_t tabId, std::shared_ptr<TabEntryWriter> repository);
    // Deletes the pending removals directly (not through the queue).
    Future<void> flushPendingRemovals();
    std::vector<std::int64_t> pendingRemovalIds() const { return pending_; }
    // Drops the pending removals and the queued operations that have not started.
    void cancelAllOperations();
    // Queues the pending removals now instead of after their pause (before the app closes).
    void queuePendingRemovalsNow();
    // Nothing is waiting for its pause or its turn, and no write runs.
    bool idle() const { return pending_.empty() && !queue_.isProcessing(); }

private:
    void queuePendingRemovals();

    TabOperationQueue& queue_;
    std::unique_ptr<Timer> removalTimer_;
    std::vector<std::int64_t> pending_;  // in the order first scheduled
    std::shared_ptr<TabEntryWriter> repository_;
};

}  // namespace tolvo
