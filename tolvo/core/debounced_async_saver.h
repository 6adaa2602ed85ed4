#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/future.h"
#include "core/timer.h"

namespace tolvo {

// Values collected by a saver: keys in the order first set since the last
// flush; a key set again keeps its place and takes the new value.
class SaverValues {
public:
    void set(const std::string& key, std::any value);
    const std::any* find(const std::string& key) const;
    template <class T>
    const T* get(const std::string& key) const {
        const std::any* v = find(key);
        return v ? std::any_cast<T>(v) : nullptr;
    }
    std::vector<std::string> keys() const;
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::vector<std::pair<std::string, std::any>> entries_;
};

// Coalesces rapid edits into one save after a quiet period. A failed save is
// not retried and never reaches the caller; it is logged as a warning with
// the saver's name.
class DebouncedAsyncSaver {
public:
    using SaveAction = std::function<Future<Result<void>>(SaverValues)>;

    DebouncedAsyncSaver(std::chrono::milliseconds delay, SaveAction save, std::string name = "DebouncedAsyncSaver",
                        TimerFactory& timers = TimerFactory::system());
    ~DebouncedAsyncSaver();
    DebouncedAsyncSaver(const DebouncedAsyncSaver&) = delete;
    DebouncedAsyncSaver& operator=(const DebouncedAsyncSaver&) = delete;

    static std::unique_ptr<DebouncedAsyncSaver> createForTextField(SaveAction save, std::string name = "textField",
                                                                   TimerFactory& timers = TimerFactory::system());
    static std::unique_ptr<DebouncedAsyncSaver> createForTabSwitch(SaveAction save, std::string name = "tabSwitch",
                                                                   TimerFactory& timers = TimerFactory::system());
    static std::unique_ptr<DebouncedAsyncSaver> createForHeavyData(SaveAction save, std::string name = "heavyData",
                                                                   TimerFactory& timers = TimerFactory::system());

    void saveField(const std::string& key, std::any value);
    // Starts the save of what is pending now, without waiting for it.
    void saveImmediately();
    void cancelPendingOperations();

    bool hasPending() const { return !pending_.empty(); }
    // Starts the save of what every saver still holds, on the event loop thread, where savers
    // live. The quit calls it before it waits for the workers: an edit typed just before quitting
    // would otherwise wait out its delay and be lost with the application.
    static void saveAllPending();
    std::chrono::milliseconds delay() const { return delay_; }

private:
    void flush();

    std::chrono::milliseconds delay_;
    SaveAction save_;
    std::string name_;
    SaverValues pending_;
    std::unique_ptr<Timer> timer_;
};

}  // namespace tolvo
