/*
 * Chooses how long to wait between retry cycles and decides whether a host name can be looked up.
 * The interval depends only on the count of failures in a row, so one success returns it to the
 * shortest step. An availability check answers from its last result while that is fresh; otherwise
 * it starts a look-up and a timer against the same promise, and the continuation stores the
 * outcome for later calls.
 */
#include <netdb.h>
#include <sys/socket.h>

#include "log_shipping/network_checker.h"
#include "log_shipping/retry_manager.h"

namespace tolvo::logs {

// Thresholds run from the highest down because the first match returns: 7 failures miss the 10
// test, pass the 6 test and give 900 seconds.
std::chrono::seconds RetryManager::currentInterval() const {
    if (failures_ >= 10) return std::chrono::seconds(1800);
    if (failures_ >= 6) return std::chrono::seconds(900);
    if (failures_ >= 3) return std::chrono::seconds(600);
    return std::chrono::seconds(300);
}

std::string RetryManager::getStatusDescription() const {
    if (failures_ == 0) return "Healthy";
    return "Degraded: " + std::to_string(failures_) +
           " consecutive failure(s), cycle interval: " + std::to_string(currentInterval().count() / 60) + "min";
}

std::string RetryManager::toString() const {
    return "RetryManager(failures: " + std::to_string(failures_) +
           ", nextInterval: " + std::to_string(currentInterval().count() / 60) + "min)";
}

NetworkChecker::NetworkChecker(std::string host, const Clock& clock, TimerFactory& timers, Resolver resolver)
    : host_(std::move(host)), clock_(clock), timers_(timers), resolver_(std::move(resolver)) {}

NetworkChecker::Resolver NetworkChecker::systemResolver() {
    return [](const std::string& host) {
        // The host is copied into the job, since the reference parameter may be gone by the time
        // the worker runs.
        return runInBackground([host] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
            const bool found = rc == 0 && result && result->ai_addr && result->ai_addrlen > 0;
            if (result) freeaddrinfo(result);
            return found;
        });
    };
}

Future<bool> NetworkChecker::isNetworkAvailable() {
    const auto now = clock_.now();
    // A remembered false is reused as well, so a host that comes back can be reported unavailable
    // for up to 30 seconds.
    if (state_->lastProbe && now - *state_->lastProbe < std::chrono::seconds(30)) {
        return makeReadyFuture(state_->lastResult);
    }
    Promise<bool> decided;
    std::shared_ptr<Timer> timeout = timers_.createTimer(TimerMode::singleShot, [decided] { decided.resolve(false); });
    timeout->start(std::chrono::seconds(3));
    try {
        resolver_(host_).then([decided](bool found) { decided.resolve(found); });
    } catch (...) {
        decided.resolve(false);
    }
    // The continuation shares the state instead of capturing this, so it can finish after the
    // checker is destroyed; the clock is held by plain pointer and must outlive it.
    auto state = state_;
    const Clock* clock = &clock_;
    return decided.future().then([state, clock, timeout](bool available) mutable {
        // The capture keeps the timer alive until a decision is made; it is released here.
        timeout.reset();
        // Time is read again, so the 30 seconds count from the answer, not from the call.
        state->lastProbe = clock->now();
        state->lastResult = available;
        return available;
    });
}

}  // namespace tolvo::logs
