/*
 * Decides whether a key may try again after failed attempts, words the refusal, and tells whether
 * synchronised data is too old. recordFailedAttempt() writes a key's count and next allowed time;
 * checkAllowed() reads them and drops trackers that have run out. Time comes from a Clock that the
 * caller can supply.
 */
#include <algorithm>
#include <stdexcept>

#include "core/installed_instance.h"
#include "core/validation/rate_limiter.h"
#include "core/validation/staleness_config.h"

namespace tolvo {

namespace {

using namespace std::chrono_literals;

std::string plural(long long n, const std::string& unit) {
    return std::to_string(n) + " " + unit + (n >= 2 ? "s" : "");
}

std::chrono::seconds delayAfter(int failures) {
    // Failures 1 to 4 give 2, 4, 8 and 16 seconds; 7 gives 128, cut to 120. Stopping at 7 keeps
    // the shift within range for large counts.
    const long long seconds = failures >= 7 ? 128 : (1LL << failures);
    return std::chrono::seconds(std::min<long long>(seconds, 120));
}

}  // namespace

std::string RateLimitResult::getMessage() const {
    if (allowed) return "Request allowed";
    if (message) return *message;
    if (!retryAfter) return "Request denied";
    // Both conversions round down: 90000 ms is 90 seconds and reads as "1 minute".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*retryAfter).count();
    if (seconds < 60) return "Please wait " + plural(seconds, "second") + " before trying again.";
    return "Please wait " + plural(seconds / 60, "minute") + " before trying again.";
}

RateLimiter& RateLimiter::instance() {
    if (auto* installed = InstalledInstance<RateLimiter>::installed()) return *installed;
    static RateLimiter limiter;
    return limiter;
}

void RateLimiter::install(RateLimiter* object) {
    InstalledInstance<RateLimiter>::install(object);
}

RateLimitResult RateLimiter::checkAllowed(const std::string& key) {
    auto it = trackers_.find(key);
    if (it == trackers_.end()) return {};
    const auto now = clock_.now();
    const AttemptTracker& t = it->second;
    const auto remaining = std::max(Clock::TimePoint::duration::zero(), t.nextAllowed - now);
    const auto remainingMs = std::chrono::duration_cast<std::chrono::milliseconds>(remaining);
    // The lock-out is tested before the 300-second rule; otherwise a lock-out of 900 seconds would
    // end after 300.
    if (t.lockedOut) {
        // Less than one second left counts as over, so a refusal always carries a wait of at least
        // 1000 ms.
        if (remaining >= 1s) return {false, remainingMs, "Too many failed attempts. Please try again later."};
        trackers_.erase(it);
        return {};
    }
    // Old counts are forgotten here and not in recordFailedAttempt(), so this check must come
    // before each attempt, or a long-past failure still adds to the count.
    if (now - t.lastFailure > 300s) {
        trackers_.erase(it);
        return {};
    }
    if (remaining >= 1s) return {false, remainingMs, "Please wait before trying again."};
    return {};
}

void RateLimiter::recordFailedAttempt(const std::string& key) {
    const auto now = clock_.now();
    auto it = trackers_.find(key);
    if (it == trackers_.end()) {
        trackers_[key] = AttemptTracker{1, now, now + 2s, false};
        return;
    }
    const int n = it->second.count + 1;
    // The fourth failure waits 16 seconds and the fifth locks out. A further failure while locked
    // starts a new 900 seconds from now.
    if (n < 5) {
        it->second = AttemptTracker{n, now, now + delayAfter(n), false};
    } else {
        it->second = AttemptTracker{n, now, now + 900s, true};
    }
}

void RateLimiter::resetAttempts(const std::string& key) {
    trackers_.erase(key);
}

std::chrono::seconds StalenessConfig::getThreshold(const std::string& entityType) {
    if (entityType == "organizations") return 300s;
    if (entityType == "workspaces" || entityType == "environments") return 120s;
    // Unknown types throw, also through isEntityStale(), which looks up the threshold even when
    // there was no sync.
    throw std::invalid_argument("Invalid entity type: " + entityType);
}

bool StalenessConfig::isStale(const std::optional<Clock::TimePoint>& lastSync, std::chrono::seconds threshold,
                              const Clock& clock) {
    if (!lastSync) return true;
    // The comparison is strict: with a threshold of 120 seconds, data exactly that old is still
    // fresh.
    return clock.now() - *lastSync > threshold;
}

bool StalenessConfig::isEntityStale(const std::string& entityType, const std::optional<Clock::TimePoint>& lastSync,
                                    const Clock& clock) {
    return isStale(lastSync, getThreshold(entityType), clock);
}

}  // namespace tolvo
