/*
 * Turns an expiry time into one single-shot timer, or into an immediate refresh when the lead time
 * has already begun. Both ways end in triggerRefresh, which calls the owner's callback and logs a
 * failed result.
 */
#include "core/auth/token_expiry_manager.h"

#include "core/logging/auth_logger.h"

namespace tolvo {

using namespace std::chrono;

TokenExpiryManager::TokenExpiryManager(RefreshCallback onRefreshNeeded, const Clock& clock, TimerFactory& timers)
    : onRefreshNeeded_(std::move(onRefreshNeeded)), clock_(clock), timers_(timers) {}

void TokenExpiryManager::scheduleRefresh(Clock::TimePoint expiresAt) {
    // Stopped first, so that a timer set for an earlier token cannot fire as well, even when the
    // code below returns early.
    cancelRefresh();
    const auto delay = duration_cast<milliseconds>((expiresAt - refreshLeadTime) - clock_.now());
    // With 200 s left the delay is 200 - 300 = -100 s and the refresh runs at once; with exactly
    // 300 s it is 0 and still goes through the timer.
    if (delay.count() < 0) {
        AuthLogger::shared().logTokenExpiryImmediate();
        triggerRefresh();
        return;
    }
    AuthLogger::shared().logTokenExpiryScheduled(duration_cast<minutes>(delay).count());
    refreshTimer_ = timers_.createTimer(TimerMode::singleShot, [this] { triggerRefresh(); });
    refreshTimer_->start(delay);
}

void TokenExpiryManager::cancelRefresh() {
    if (refreshTimer_) refreshTimer_->stop();
    refreshTimer_.reset();
}

void TokenExpiryManager::triggerRefresh() {
    AuthLogger::shared().logTokenRefreshTriggered();
    if (!onRefreshNeeded_) return;
    // Captures nothing, so a late result does not depend on this manager still existing.
    onRefreshNeeded_().then([](const Result<void>& done) {
        if (!done) AuthLogger::shared().logTokenRefreshTriggerError(LogError(done.error()));
    });
}

}  // namespace tolvo
