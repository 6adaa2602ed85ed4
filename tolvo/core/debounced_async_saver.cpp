/*
 * Gathers edits by key and hands them to a save action as one batch once a timer runs out.
 * saveField stores the value and starts the timer again; the timer, saveImmediately and
 * saveAllPending end in flush, which empties pending_ before the action runs. Savers list
 * themselves in a process-wide set for as long as they exist, and saveAllPending works from that
 * set. The set has a mutex but pending_ has none, so one saver's edits and flushes belong on one
 * thread.
 */
#include "core/debounced_async_saver.h"

#include <mutex>
#include <set>

#include "core/logging/app_logger.h"

namespace tolvo {

namespace {

const AppLogger& saverLog() {
    static const AppLogger logger = AppLogger::shared().scoped("service", "DebouncedAsyncSaver");
    return logger;
}

std::mutex& liveMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<DebouncedAsyncSaver*>& live() {
    static std::set<DebouncedAsyncSaver*> savers;
    return savers;
}

void logSaveFailure(const std::string& saver, const std::string& error) {
    saverLog().warning("Debounced save failed",
                       {.function = "flush", .error = error, .metadata = LogMetadata{{"saver", saver}}});
}

}  // namespace

void SaverValues::set(const std::string& key, std::any value) {
    for (auto& [k, v] : entries_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

// The pointer aims into the vector, so it is good only until the next set or clear.
const std::any* SaverValues::find(const std::string& key) const {
    for (const auto& [k, v] : entries_) {
        if (k == key) return &v;
    }
    return nullptr;
}

std::vector<std::string> SaverValues::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : entries_) out.push_back(k);
    return out;
}

// The timer's callback holds this. The timer is the last member, so it is destroyed first, before
// the values that flush uses.
DebouncedAsyncSaver::DebouncedAsyncSaver(std::chrono::milliseconds delay, SaveAction save, std::string name,
                                         TimerFactory& timers)
    : delay_(delay),
      save_(std::move(save)),
      name_(std::move(name)),
      timer_(timers.createTimer(TimerMode::singleShot, [this] { flush(); })) {
    std::lock_guard lock(liveMutex());
    live().insert(this);
}

DebouncedAsyncSaver::~DebouncedAsyncSaver() {
    std::lock_guard lock(liveMutex());
    live().erase(this);
}

void DebouncedAsyncSaver::saveAllPending() {
    std::vector<DebouncedAsyncSaver*> pending;
    {
        // The lock covers the collecting only. A save runs the owner's code, which may create or
        // destroy savers; both take this same mutex, which one thread can't lock twice.
        std::lock_guard lock(liveMutex());
        for (auto* saver : live())
            if (saver->hasPending()) pending.push_back(saver);
    }
    // A save may end another saver's owner: each is looked up again before it is flushed.
    for (auto* saver : pending) {
        {
            std::lock_guard lock(liveMutex());
            if (!live().contains(saver)) continue;
        }
        saver->saveImmediately();
    }
}

std::unique_ptr<DebouncedAsyncSaver> DebouncedAsyncSaver::createForTextField(SaveAction save, std::string name,
                                                                             TimerFactory& timers) {
    return std::make_unique<DebouncedAsyncSaver>(std::chrono::milliseconds(300), std::move(save), std::move(name),
                                                 timers);
}

std::unique_ptr<DebouncedAsyncSaver> DebouncedAsyncSaver::createForTabSwitch(SaveAction save, std::string name,
                                                                             TimerFactory& timers) {
    return std::make_unique<DebouncedAsyncSaver>(std::chrono::milliseconds(150), std::move(save), std::move(name),
                                                 timers);
}

std::unique_ptr<DebouncedAsyncSaver> DebouncedAsyncSaver::createForHeavyData(SaveAction save, std::string name,
                                                                             TimerFactory& timers) {
    return std::make_unique<DebouncedAsyncSaver>(std::chrono::seconds(1), std::move(save), std::move(name), timers);
}

// With a delay of 300 ms, edits at 0, 100 and 200 ms give one save at about 500 ms, holding the
// last value of each key.
void DebouncedAsyncSaver::saveField(const std::string& key, std::any value) {
    pending_.set(key, std::move(value));
    timer_->start(delay_);
}

void DebouncedAsyncSaver::saveImmediately() {
    timer_->stop();
    flush();
}

void DebouncedAsyncSaver::cancelPendingOperations() {
    timer_->stop();
    pending_.clear();
}

void DebouncedAsyncSaver::flush() {
    if (pending_.empty()) return;
    // Moved out first, so an edit made while the save runs goes into the next batch. A moved-from
    // vector has no promised content, hence the clear.
    SaverValues batch = std::move(pending_);
    pending_.clear();
    // Copied because the save may end this saver: the continuation still has the name, and nothing
    // after the call to save_ reads a member.
    const std::string name = name_;
    try {
        save_(std::move(batch)).then([name](const Result<void>& result) {
            if (!result) logSaveFailure(name, result.error().message);
        });
    } catch (const std::exception& e) {
        logSaveFailure(name, e.what());
    }
}

}  // namespace tolvo
