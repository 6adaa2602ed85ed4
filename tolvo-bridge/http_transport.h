#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cancel_scope.h"
#include "error.h"

namespace tolvo::bridge {

// What a POST yields: the reply bytes, or nothing for 202 Accepted without a body.
using Reply = std::optional<std::string>;

// The HTTP side of the bridge: which port the server is on, the session it
// gave us, and the client's last initialize to replay after a restart.
class HttpTransport {
public:
    // A client library gives up on a request after 60 seconds; the server answers every request
    // within 55 (an error when it has not finished). A request still unanswered this long after
    // the bridge read it is from a server that hangs: its client gets the error while it still
    // waits for one.
    static constexpr std::chrono::seconds kPostTimeout{57};
    // A reply larger than this is not read (the client gets an error instead).
    static constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;

    explicit HttpTransport(std::string port, std::chrono::milliseconds postTimeout = kPostTimeout);

    std::string getPort();
    void setPort(std::string port);
    std::string getSessionID();
    void setInitRequest(std::string message);

    // Waits until a session id is known, `run` is cancelled or `within` has passed.
    void waitForSession(CancelScope& run, std::chrono::milliseconds within);

    // Ends the running event-stream connection when reinitialize() runs.
    void setSseCancel(std::function<void()> cancel);

    // The server refused an event stream for `sessionId`: it no longer knows that session.
    void markSessionRefused(const std::string& sessionId);
    // True while the current session is one the server refused.
    bool sessionRefused();

    std::chrono::milliseconds postTimeout() const { return postTimeout_; }

    // POSTs one message to /mcp with the current session id, waiting for the answer at most
    // `within` (the post time-out when not given).
    std::expected<Reply, Error> send(std::string_view message,
                                     std::optional<std::chrono::milliseconds> within = std::nullopt);

    // Replays the cached initialize (and notifications/initialized) to get a new session.
    std::expected<void, Error> reinitialize();
    // True while the current session is one reinitialize() opened and announced as initialized:
    // a client's own notifications/initialized would tell it a second time.
    bool sessionAnnounced();
    // Counts the re-initialisations begun: a sender that failed on an older session knows that
    // another one has renewed it meanwhile.
    std::uint64_t sessionGeneration();

private:
    void takeSessionId(const std::string& sessionId);

    std::mutex mu_;
    std::condition_variable sessionStored_;
    std::string port_;
    std::string sessionID_;
    std::chrono::milliseconds postTimeout_;
    std::string initRequest_;
    std::function<void()> sseCancelFunc_;
    std::string refusedSessionID_;
    std::string announcedSessionID_;
    std::uint64_t sessionGeneration_ = 0;
};

}  // namespace tolvo::bridge
