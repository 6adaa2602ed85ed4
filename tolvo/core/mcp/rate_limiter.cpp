/*
 * Holds two guards for incoming calls: a per-tool limiter that counts recent call times, and a
 * cache that lets a repeated request share one reply. The limiter either records a call or throws
 * before the tool runs. The cache looks for a finished reply first, then for a running operation,
 * and starts a new one when it finds neither. Neither class takes a lock, so each relies on its
 * calls not overlapping across threads.
 */
#include "core/mcp/rate_limiter.h"

#include <algorithm>

#include "core/logging/app_logger.h"

namespace tolvo::mcp {
namespace {

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "McpRateLimiter");
    return log;
}

constexpr std::chrono::seconds kWindow{60};
constexpr std::chrono::seconds kCleanupAfter{300};

}  // namespace

McpRateLimiter::McpRateLimiter(Clock& clock) : clock_(clock), lastCleanup_(clock.now()) {}

void McpRateLimiter::setConfig(const std::string& tool, McpRateLimitConfig config) {
    configs_[tool] = config;
    LogMetadata metadata = LogMetadata::object();
    metadata["tool"] = tool;
    metadata["maxRequests"] = std::to_string(config.maxRequests);
    metadata["windowSeconds"] = std::to_string(config.window.count());
    logger().debug("Rate limit config set", {.metadata = metadata});
}

// A tool without its own configuration gets the defaults, 30 requests.
McpRateLimitConfig McpRateLimiter::configFor(const std::string& tool) const {
    auto it = configs_.find(tool);
    return it == configs_.end() ? McpRateLimitConfig{} : it->second;
}

void McpRateLimiter::checkAndRecord(const std::string& tool) {
    const auto config = configFor(tool);
    const auto now = clock_.now();
    const auto windowStart = now - kWindow;
    // Drops tools that have gone quiet, which would otherwise keep their history entry for good.
    // This must precede taking the reference below, since the cleanup can erase the very entry it
    // would refer to.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - lastCleanup_) > kCleanupAfter) {
        cleanup(now);
        lastCleanup_ = now;
    }
    auto& calls = history_[tool];
    while (!calls.empty() && calls.front() <= windowStart) calls.pop_front();
    if (static_cast<int>(calls.size()) < config.maxRequests) {
        calls.push_back(now);
        return;
    }
    // The oldest call leaves the window first. With calls at the limit, the oldest at 10 s and now
    // at 50 s, the window starts at -10 s and the wait is 20 s: at 70 s that call is exactly 60 s
    // old and is dropped. Less than a second is raised to 1, so the client is never told to retry
    // after 0 s.
    auto wait = std::chrono::duration_cast<std::chrono::seconds>(calls.front() - windowStart).count();
    if (wait < 1) wait = 1;
    LogMetadata metadata = LogMetadata::object();
    metadata["tool"] = tool;
    metadata["requestsInWindow"] = std::to_string(calls.size());
    metadata["limit"] = std::to_string(config.maxRequests);
    metadata["retryAfterSeconds"] = std::to_string(wait);
    logger().warning("Rate limit exceeded", {.metadata = metadata});
    throw McpToolError::rateLimited("tool '" + tool + "' \u2014 " + std::to_string(config.maxRequests) +
                                    " requests per " + std::to_string(kWindow.count()) + "s. Retry after " +
                                    std::to_string(wait) + "s.");
}

void McpRateLimiter::cleanup(Clock::TimePoint now) {
    const auto cutoff = now - kCleanupAfter;
    for (auto it = history_.begin(); it != history_.end();) {
        auto& calls = it->second;
        while (!calls.empty() && calls.front() <= cutoff) calls.pop_front();
        it = calls.empty() ? history_.erase(it) : std::next(it);
    }
}

Future<Json> McpDedupCache::run(const std::string& key, const std::function<Future<Json>()>& operation) {
    if (auto it = finished_.find(key); it != finished_.end() && !(clock_.now() > it->second.expiresAt)) {
        return makeReadyFuture(Json(it->second.reply));
    }
    // A duplicate that arrives while the first is still running gets the same future, so the
    // operation runs once for both.
    if (auto it = inFlight_.find(key); it != inFlight_.end()) return it->second;

    Future<Json> running;
    try {
        running = operation();
    } catch (...) {
        // An operation that throws before it returns a future is reported like one that fails
        // later, and leaves no trace in the cache.
        return makeFailedFuture<Json>(std::current_exception());
    }
    inFlight_[key] = running;
    return running
        .then(lifetime_.guard([this, key](const Json& reply) {
            store(key, reply);
            inFlight_.erase(key);
            return reply;
        }))
        .onError(lifetime_.guard([this, key](std::exception_ptr error) -> Json {
            // Failures are not stored: the next request with this key runs the operation again.
            inFlight_.erase(key);
            std::rethrow_exception(error);
        }));
}

void McpDedupCache::store(const std::string& key, Json reply) {
    const auto expiresAt = clock_.now() + kLifetime;
    // An expired entry can still be here when its key is stored again. The key then keeps its old
    // place, as a second copy in the order would let one eviction remove an entry that the other
    // copy still names.
    if (!finished_.contains(key)) order_.push_back(key);
    finished_[key] = Entry{std::move(reply), expiresAt};
    evict();
}

void McpDedupCache::evict() {
    const auto now = clock_.now();
    std::erase_if(order_, [&](const std::string& key) {
        auto it = finished_.find(key);
        if (it == finished_.end() || now > it->second.expiresAt) {
            if (it != finished_.end()) finished_.erase(it);
            return true;
        }
        return false;
    });
    // Expired entries are already gone here, so a live reply is given up just when more than 256
    // remain, starting with the key first stored.
    while (order_.size() > kMaxEntries) {
        finished_.erase(order_.front());
        order_.erase(order_.begin());
    }
}

}  // namespace tolvo::mcp
