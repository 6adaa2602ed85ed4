#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "core/clock.h"

namespace tolvo {

struct RateLimitResult {
    bool allowed = true;
    std::optional<std::chrono::milliseconds> retryAfter;
    std::optional<std::string> message;

    std::string getMessage() const;
};

// Throttles repeated failed sign-in attempts per key (the normalised e-mail
// address): 2^n seconds after the n-th failure (at most 120), a 900-second
// lock-out from the 5th on; a key without failures for 300 seconds starts over.
class RateLimiter {
public:
    explicit RateLimiter(const Clock& clock = Clock::system()) : clock_(clock) {}

    static RateLimiter& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(RateLimiter* object);

    RateLimitResult checkAllowed(const std::string& key);
    void recordFailedAttempt(const std::string& key);
    void resetAttempts(const std::string& key);

private:
    struct AttemptTracker {
        int count = 0;
        Clock::TimePoint lastFailure;
        Clock::TimePoint nextAllowed;  // the end of the lock-out when locked out
        bool lockedOut = false;
    };

    const Clock& clock_;
    std::map<std::string, AttemptTracker> trackers_;
};

}  // namespace tolvo
