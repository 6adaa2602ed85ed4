#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/future.h"
#include "core/timer.h"

namespace tolvo::logs {

// Whether the log endpoint's host resolves, by a name look-up of at most
// 3 seconds, remembered for 30 seconds. Never fails: any error is false.
class NetworkChecker {
public:
    // Completes with true when the host resolved to at least one address.
    using Resolver = std::function<Future<bool>(const std::string& host)>;

    NetworkChecker(std::string host, const Clock& clock, TimerFactory& timers, Resolver resolver = systemResolver());

    Future<bool> isNetworkAvailable();

    // getaddrinfo on a background worker.
    static Resolver systemResolver();

private:
    struct State {
        std::optional<Clock::TimePoint> lastProbe;
        bool lastResult = false;
    };

    std::string host_;
    const Clock& clock_;
    TimerFactory& timers_;
    Resolver resolver_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tolvo::logs
