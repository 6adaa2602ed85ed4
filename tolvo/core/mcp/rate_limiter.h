#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/future.h"
#include "core/lifetime.h"
#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {

struct McpRateLimitConfig {
    int maxRequests = 30;
    std::chrono::seconds window{60};

    bool operator==(const McpRateLimitConfig&) const = default;
};

// Sliding-window limits per tool, so that a looping agent cannot flood the workspace.
class McpRateLimiter {
public:
    explicit McpRateLimiter(Clock& clock);

    void setConfig(const std::string& tool, McpRateLimitConfig config);
    McpRateLimitConfig configFor(const std::string& tool) const;
    // Records the call, or throws McpToolError -32010 (a refused call is not recorded).
    void checkAndRecord(const std::string& tool);
    std::size_t trackedToolCount() const { return history_.size(); }

private:
    void cleanup(Clock::TimePoint now);

    Clock& clock_;
    std::map<std::string, McpRateLimitConfig> configs_;
    std::map<std::string, std::deque<Clock::TimePoint>> history_;
    Clock::TimePoint lastCleanup_;
};

// Shares the reply of a request delivered twice (same session, method, id and parameters), as a
// forwarding client does after a lost connection, instead of running it again.
class McpDedupCache {
public:
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr std::chrono::seconds kLifetime{60};

    explicit McpDedupCache(Clock& clock) : clock_(clock) {}

    Future<Json> run(const std::string& key, const std::function<Future<Json>()>& operation);
    std::size_t finishedCount() const { return order_.size(); }

private:
    struct Entry {
        Json reply;
        Clock::TimePoint expiresAt;
    };
    void store(const std::string& key, Json reply);
    void evict();

    Clock& clock_;
    std::map<std::string, Future<Json>> inFlight_;
    std::map<std::string, Entry> finished_;
    std::vector<std::string> order_;  // keys in the order they were first stored
    // A request may still be running when its server goes: its end then leaves the cache alone.
    Lifetime lifetime_;
};

}  // namespace tolvo::mcp
