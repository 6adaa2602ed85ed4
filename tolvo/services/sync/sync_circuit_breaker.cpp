/*
 * Gates runs with a three-state machine. canAttempt is asked before a run, and recordFailure or
 * recordSuccess is told the outcome; state changes go through transitionTo, which resets counters,
 * calls the listeners and logs. An open breaker becomes half-open in one of two ways, whichever
 * comes first: a canAttempt call after the wait, or the single-shot timer that recordFailure
 * starts.
 */
#include "services/sync/sync_circuit_breaker.h"

#include <exception>

namespace tolvo {

std::string circuitBreakerStateName(CircuitBreakerState state) {
    switch (state) {
        case CircuitBreakerState::closed:
            return "closed";
        case CircuitBreakerState::open:
            return "open";
        case CircuitBreakerState::halfOpen:
            return "halfOpen";
    }
    return "closed";
}

SyncCircuitBreaker::SyncCircuitBreaker(Clock& clock, TimerFactory& timers, SyncLogger logger)
    : clock_(clock), timers_(timers), logger_(std::move(logger)) {}

SyncCircuitBreaker::~SyncCircuitBreaker() {
    dispose();
}

// Not a plain query: once the wait is over, the call itself moves the breaker to half-open. With
// the latest failure at 100 s, a call at 159 s gets false and one at 160 s gets true. Half-open
// lets each call through, with no limit on trial runs.
bool SyncCircuitBreaker::canAttempt() {
    if (state_ != CircuitBreakerState::open) return true;
    if (!lastFailureAt_) return false;
    if (clock_.now() - *lastFailureAt_ >= recoveryTimeout) {
        transitionTo(CircuitBreakerState::halfOpen);
        return true;
    }
    return false;
}

std::optional<std::chrono::milliseconds> SyncCircuitBreaker::timeUntilRecovery() const {
    if (state_ != CircuitBreakerState::open || !lastFailureAt_) return std::nullopt;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(recoveryTimeout - (clock_.now() - *lastFailureAt_));
    // Clamped to zero, since the wait can be over while the state is still open. 45 s after the
    // failure the result is 15000 ms.
    return left.count() < 0 ? std::chrono::milliseconds(0) : left;
}

void SyncCircuitBreaker::recordFailure() {
    ++consecutiveFailures_;
    consecutiveSuccesses_ = 0;
    lastFailureAt_ = clock_.now();
    // One failed trial reopens the circuit whatever the count. A failure while already open
    // changes no state but has moved lastFailureAt_, so the wait starts again.
    if (state_ == CircuitBreakerState::halfOpen) {
        transitionTo(CircuitBreakerState::open);
        logger_.logCircuitBreakerWarning("Circuit reopened - recovery test failed");
    } else if (state_ == CircuitBreakerState::closed && consecutiveFailures_ >= failureThreshold) {
        transitionTo(CircuitBreakerState::open);
        logger_.logCircuitBreakerWarning("Circuit OPEN", std::nullopt,
                                         LogMetadata{{"failure_threshold", failureThreshold}});
    }
    scheduleResetCheck();
}

void SyncCircuitBreaker::recordSuccess() {
    consecutiveFailures_ = 0;
    if (state_ == CircuitBreakerState::closed) {
        consecutiveSuccesses_ = 0;
        return;
    }
    // Read before transitionTo changes state_. Successes reported while still open can also close
    // the circuit, and those skip the recovery message.
    bool recovering = state_ == CircuitBreakerState::halfOpen;
    if (++consecutiveSuccesses_ >= successThreshold) {
        transitionTo(CircuitBreakerState::closed);
        if (recovering) logger_.logCircuitBreaker("Circuit closed - service recovered");
    }
}

void SyncCircuitBreaker::reset() {
    resetCheckTimer_.reset();
    consecutiveFailures_ = 0;
    consecutiveSuccesses_ = 0;
    lastFailureAt_.reset();
    // Returns at once when already closed, which is why the counters are cleared by hand above.
    transitionTo(CircuitBreakerState::closed);
    logger_.logCircuitBreaker("Circuit reset to initial state");
}

SyncCircuitBreaker::ListenerId SyncCircuitBreaker::addStateListener(Listener listener) {
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void SyncCircuitBreaker::removeStateListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void SyncCircuitBreaker::dispose() {
    resetCheckTimer_.reset();
    listeners_.clear();
}

void SyncCircuitBreaker::scheduleResetCheck() {
    // Each failure replaces the timer, so the check is timed from the latest one. The callback
    // tests the state because failures below the threshold start the timer too, and canAttempt may
    // have made the move first.
    resetCheckTimer_ = timers_.startSingleShot(recoveryTimeout, [this] {
        if (state_ != CircuitBreakerState::open) return;
        transitionTo(CircuitBreakerState::halfOpen);
        logger_.logCircuitBreakerDebug("Recovery check scheduled - entering half-open state");
    });
}

void SyncCircuitBreaker::transitionTo(CircuitBreakerState next) {
    if (next == state_) return;
    auto previous = state_;
    state_ = next;
    if (next == CircuitBreakerState::halfOpen) consecutiveSuccesses_ = 0;
    if (next == CircuitBreakerState::closed) consecutiveFailures_ = consecutiveSuccesses_ = 0;
    // state_ is already set here, so a listener that reads state() sees the new value. One that
    // throws a std::exception doesn't stop the rest.
    for (const auto& [id, listener] : listeners_) {
        try {
            listener(next);
        } catch (const std::exception& e) {
            logger_.logCircuitBreakerWarning("Listener error", LogError(e));
        }
    }
    logger_.logCircuitBreakerDebug("State transition", LogMetadata{{"from", circuitBreakerStateName(previous)},
                                                                   {"to", circuitBreakerStateName(next)}});
}

}  // namespace tolvo
