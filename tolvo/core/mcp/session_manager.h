#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/timer.h"

namespace tolvo::mcp {

// One open event stream. The server writes on the event loop; the HTTP worker that holds the
// connection takes the queued frames and sends them. Safe to use from both threads.
class McpSseWriter {
public:
    // Queues one "event: message" frame; false once the stream is closed.
    bool writeJsonRpc(const std::string& json);
    // Queues bytes as they are (comments, heartbeats); false once closed.
    bool writeRaw(std::string bytes);
    void markClosed();
    bool isClosed() const;

    // For the HTTP worker: the next queued bytes, waiting at most `wait`; an empty text when
    // nothing came, nullopt once the stream is closed and drained.
    std::optional<std::string> next(std::chrono::milliseconds wait);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    bool closed_ = false;
};

enum class McpSessionKind { postOnly, sseCapable };

class McpSession {
public:
    using TimePoint = Clock::TimePoint;

    McpSession(std::string id, TimePoint now) : id_(std::move(id)), lastActivity_(now), lastUse_(now) {}

    const std::string& id() const { return id_; }
    McpSessionKind kind() const { return kind_; }
    TimePoint lastActivity() const { return lastActivity_; }
    // A ping keeps the session from expiring but is no use of it: at the session cap, a session
    // whose client only pings gives way like one that sends nothing.
    void touch(TimePoint now) { lastActivity_ = now; }
    void markUsed(TimePoint now) { lastActivity_ = lastUse_ = now; }
    TimePoint lastUse() const { return lastUse_; }
    bool supportsSampling() const { return supportsSampling_; }
    void setSupportsSampling(bool value) { supportsSampling_ = value; }

    const std::vector<std::shared_ptr<McpSseWriter>>& writers() const { return writers_; }
    std::shared_ptr<McpSseWriter> primaryWriter() const { return writers_.empty() ? nullptr : writers_.front(); }
    void attachSseWriter(std::shared_ptr<McpSseWriter> writer, TimePoint now);
    void detachSseWriter(const std::shared_ptr<McpSseWriter>& writer, TimePoint now);
    bool isExpired(TimePoint now) const;

private:
    std::string id_;
    TimePoint lastActivity_;
    TimePoint lastUse_;
    McpSessionKind kind_ = McpSessionKind::postOnly;
    std::optional<TimePoint> streamsEmptiedAt_;
    std::vector<std::shared_ptr<McpSseWriter>> writers_;
    bool supportsSampling_ = false;
};

class McpSessionManager {
public:
    static constexpr std::size_t kSessionCap = 10;
    static constexpr std::chrono::seconds kSweepInterval{300};
    // At the cap, the session that has been idle longest gives way to a new one, once it has
    // been idle (no request on it but pings, no stream opened) this long.
    static constexpr std::chrono::seconds kIdleBeforeGivingWay{30};

    McpSessionManager(Clock& clock, TimerFactory& timers) : clock_(clock), timers_(timers) {}

    void start();
    void stop();
    // Nothing when the cap is reached (after expired sessions were swept) and every session was
    // active within kIdleBeforeGivingWay; otherwise the one idle longest is ended (its streams
    // closed) to make room.
    std::shared_ptr<McpSession> createSession();
    std::shared_ptr<McpSession> get(const std::string& id) const;
    bool remove(const std::string& id);
    std::vector<std::shared_ptr<McpSession>> allSessions() const;
    void sweepExpired();

    static std::string generateUuidV4();
    static std::string shortId(const std::string& id);

private:
    bool giveWayToNewSession();

    Clock& clock_;
    TimerFactory& timers_;
    std::vector<std::shared_ptr<McpSession>> sessions_;  // creation order
    std::unique_ptr<Timer> sweepTimer_;
};

}  // namespace tolvo::mcp
