/*
 * Declares a breaker that decides from the outcomes of earlier runs whether a new one may start.
 * The state, both counters and the latest failure time live in one object: canAttempt consults it
 * before a run, and recordFailure or recordSuccess updates it afterwards, so a permitted run needs
 * a report of its outcome for the state to move on.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/logging/sync_logger.h"
#include "core/timer.h"

namespace tolvo {

enum class CircuitBreakerState { closed, open, halfOpen };

std::string circuitBreakerStateName(CircuitBreakerState state);

// Counts whole sync runs: after 5 failures in a row it opens and refuses runs
// until 60 s after the latest failure, then lets runs through on trial and
// closes after 2 successes in a row.
class SyncCircuitBreaker {
public:
    using Listener = std::function<void(CircuitBreakerState)>;
    using ListenerId = std::uint64_t;

    static constexpr int failureThreshold = 5;
    static constexpr std::chrono::seconds recoveryTimeout{60};
    static constexpr int successThreshold = 2;

    // The clock and the timer factory are held by reference and must outlive the breaker.
    explicit SyncCircuitBreaker(Clock& clock = Clock::system(), TimerFactory& timers = TimerFactory::system(),
                                SyncLogger logger = SyncLogger());
    ~SyncCircuitBreaker();
    // Not copyable: the timer callback holds this object's address.
    SyncCircuitBreaker(const SyncCircuitBreaker&) = delete;
    SyncCircuitBreaker& operator=(const SyncCircuitBreaker&) = delete;

    CircuitBreakerState state() const { return state_; }
    int consecutiveFailures() const { return consecutiveFailures_; }
    int consecutiveSuccesses() const { return consecutiveSuccesses_; }

    // Not const, because it may move the state from open to half-open.
    bool canAttempt();
    std::optional<std::chrono::milliseconds> timeUntilRecovery() const;
    void recordFailure();
    void recordSuccess();
    void reset();

    ListenerId addStateListener(Listener listener);
    void removeStateListener(ListenerId id);
    void dispose();

private:
    void scheduleResetCheck();
    void transitionTo(CircuitBreakerState next);

    Clock& clock_;
    TimerFactory& timers_;
    SyncLogger logger_;
    CircuitBreakerState state_ = CircuitBreakerState::closed;
    int consecutiveFailures_ = 0;
    int consecutiveSuccesses_ = 0;
    // Empty until the first failure and again after reset(); closing through successes leaves it
    // set.
    std::optional<Clock::TimePoint> lastFailureAt_;
    std::unique_ptr<Timer> resetCheckTimer_;
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    // Ids start at 1 and aren't reused, so an old id can't remove a later listener.
    ListenerId nextListenerId_ = 1;
};

}  // namespace tolvo
