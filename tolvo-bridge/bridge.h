#pragma once

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "clock.h"
#include "error.h"
#include "http_transport.h"
#include "stdio_messages.h"

namespace tolvo::bridge {

// The standard-streams side: reads client messages, forwards them with
// recovery across restarts of the application, and writes the replies.
//
// Input is read all the while requests are out: each request is posted on a
// thread of its own and answered when its reply comes, so that a call that
// waits for the user or for the client's own answer (sampling) holds no other
// message. A client's answer to a server request is posted at once.
class Bridge {
public:
    static constexpr std::chrono::seconds kServerWait{30};
    static constexpr int kReconnectAttempts = 60;
    // Requests out at once; input waits while this many are.
    static constexpr std::size_t kMaxInFlight = 32;

    Bridge(HttpTransport& transport, ClientOutput& output, Clock& clock);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The message loop. Returns when input ends (no error), once every request
    // out has been answered, or when a reply cannot be written to the client.
    std::expected<void, Error> run(StdinReader& input);

    // Sends one message, finding the server, re-initialising the session and
    // waiting for a restarted application as needed. Safe from several threads:
    // one of them recovers, the others wait for it and send on the new session.
    // `readAt`, when given, is when the client's line was read: its first post waits only for what
    // is left of the post time-out by then, so that the client hears before it gives up.
    std::expected<Reply, Error> sendWithRetry(std::string_view message,
                                              std::optional<Clock::TimePoint> readAt = std::nullopt);

    std::expected<void, Error> writeToClient(std::string_view message);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;
    };

    void handleRequest(const std::string& message, const nlohmann::json& request, Clock::TimePoint readAt);
    void forwardClientResponse(const std::string& message);
    void refuseUnreadable(const std::string& message);
    void writeReply(const nlohmann::json& request, const std::string& line);
    void writeError(const nlohmann::json* request, int code, const std::string& text);
    void startWorker(std::function<void()> work, bool counted);
    void joinFinishedWorkers(bool all);
    std::expected<Reply, Error> post(std::string_view message, bool isInitialized,
                                     std::optional<std::chrono::milliseconds> within = std::nullopt);
    std::expected<void, Error> findServerOnce();
    std::expected<Reply, Error> reconnectAndResend(std::string_view message, bool isInitialize, bool isInitialized,
                                                   std::optional<Error> lastError, std::uint64_t generation);
    void reinitializeIfStreamRefused(bool isInitialize);

    HttpTransport& transport_;
    ClientOutput& output_;
    Clock& clock_;

    // Held while the server is looked for or the session renewed.
    std::mutex recovery_;
    // Searches for the server that have ended, and how the last one failed (under recovery_): the
    // requests that queued during a search share its outcome instead of each searching again.
    std::atomic<std::uint64_t> searchesEnded_{0};
    std::optional<Error> lastSearchFailure_;
    std::mutex workersMutex_;
    std::condition_variable workersChanged_;
    std::list<Worker> workers_;
    std::size_t inFlight_ = 0;
    std::optional<Error> outputError_;
    StdinReader* input_ = nullptr;
};

// The answer to a client line that is no request object: a parse error, or an Invalid Request for
// JSON that is no object (a batch) or nests too deep, with the line's own id where one can be
// read (its text repaired, or its top level alone) and null where none can.
std::string refusalOfClientLine(std::string_view line);

// A client message that answers a request of the server: no method, an id, a result or an error.
bool isClientResponse(const nlohmann::json& message);

// Whether `reply` is the JSON-RPC reply to `request`: version 2.0, the request's id, a result or an error.
bool isReplyTo(const nlohmann::json& reply, const nlohmann::json& request);

// A reply that says the server lost our session: error -32600 with "not initialized" in its message.
bool isNotInitializedError(std::string_view reply);

}  // namespace tolvo::bridge
