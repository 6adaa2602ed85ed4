#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace tolvo::bridge {

// A cancellable scope: work bound to it stops once it is cancelled. A child
// scope is cancelled with its parent, and may also be cancelled on its own.
class CancelScope {
public:
    CancelScope() = default;
    explicit CancelScope(CancelScope& parent);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

    void cancel();
    bool cancelled() const;

    // Waits up to `duration`; returns true when the scope was cancelled first.
    bool waitFor(std::chrono::milliseconds duration);

    // Runs `callback` on cancellation (at once when already cancelled). The
    // callback must not block; it typically wakes a waiting network call.
    int onCancel(std::function<void()> callback);
    void removeOnCancel(int id);

private:
    CancelScope* parent_ = nullptr;
    int parentCallback_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    bool runningCallbacks_ = false;
    int nextCallback_ = 0;
    std::map<int, std::function<void()>> callbacks_;
};

}  // namespace tolvo::bridge
