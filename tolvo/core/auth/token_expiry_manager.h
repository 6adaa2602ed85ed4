#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/future.h"
#include "core/timer.h"

namespace tolvo {

// Asks for a token refresh 300 s before the access token expires. Nothing
// reschedules by itself: the owner schedules again after its refresh.
class TokenExpiryManager {
public:
    using RefreshCallback = std::function<Future<Result<void>>()>;
    static constexpr std::chrono::seconds refreshLeadTime{300};

    TokenExpiryManager(RefreshCallback onRefreshNeeded, const Clock& clock = Clock::system(),
                       TimerFactory& timers = TimerFactory::system());

    void scheduleRefresh(Clock::TimePoint expiresAt);
    void cancelRefresh();
    bool hasPendingRefresh() const { return refreshTimer_ != nullptr && refreshTimer_->isActive(); }

private:
    void triggerRefresh();

    RefreshCallback onRefreshNeeded_;
    const Clock& clock_;
    TimerFactory& timers_;
    std::unique_ptr<Timer> refreshTimer_;
};

}  // namespace tolvo
