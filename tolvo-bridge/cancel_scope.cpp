/*
 * Holds a cancelled flag that is never reset and a map of callbacks, both guarded by one mutex.
 * Cancelling sets the flag, wakes the waiters and then runs the callbacks outside the lock, so
 * they may query the scope. Removal waits until that run has ended, so a callback must not remove
 * anything from the scope that is running it.
 */
#include "cancel_scope.h"

#include <vector>

namespace tolvo::bridge {

CancelScope::CancelScope(CancelScope& parent) : parent_(&parent) {
    // If the parent is already cancelled, this calls cancel() at once and stores -1.
    parentCallback_ = parent.onCancel([this] { cancel(); });
}

CancelScope::~CancelScope() {
    if (parent_ != nullptr) parent_->removeOnCancel(parentCallback_);
}

void CancelScope::cancel() {
    std::vector<std::function<void()>> toRun;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        for (auto& [id, callback] : callbacks_) toRun.push_back(std::move(callback));
        callbacks_.clear();
        // Set under the same lock that empties the map, so a remover whose callback has gone from
        // the map still waits for it.
        runningCallbacks_ = true;
    }
    changed_.notify_all();
    for (auto& callback : toRun) callback();
    {
        std::lock_guard lock(mutex_);
        runningCallbacks_ = false;
    }
    changed_.notify_all();
}

bool CancelScope::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool CancelScope::waitFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return cancelled_; });
}

int CancelScope::onCancel(std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            const int id = nextCallback_++;
            callbacks_.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    // Ids count up from 0, so removing -1 erases nothing.
    return -1;
}

void CancelScope::removeOnCancel(int id) {
    std::unique_lock lock(mutex_);
    callbacks_.erase(id);
    // A callback that is running now may touch what its owner is about to destroy.
    changed_.wait(lock, [this] { return !runningCallbacks_; });
}

}  // namespace tolvo::bridge
