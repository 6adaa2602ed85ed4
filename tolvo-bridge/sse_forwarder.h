#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "cancel_scope.h"
#include "http_transport.h"
#include "stdio_messages.h"

namespace tolvo::bridge {

// Splits an event-stream body into lines (line feed ends a line, a carriage
// return before it is dropped). A line with its line feed may take at most
// kMaxLine bytes.
class SseLineSplitter {
public:
    static constexpr size_t kMaxLine = 4 * 1024 * 1024;
    using LineHandler = std::function<bool(std::string_view line)>;  // false stops

    explicit SseLineSplitter(size_t maxLine = kMaxLine) : maxLine_(maxLine) {}

    // Hands each complete line to `onLine`. Returns false when `onLine` stopped or a line is too long.
    bool feed(std::string_view bytes, const LineHandler& onLine);
    // The last line when the stream ended without a line feed.
    void finish(const LineHandler& onLine);
    bool tooLong() const { return tooLong_; }

private:
    size_t maxLine_;
    std::string pending_;
    bool tooLong_ = false;
};

// The server message an event-stream line carries: what follows "data: ", when not empty.
std::optional<std::string_view> sseMessageData(std::string_view line);

// Collects the "data: " lines of one event (an event ends at a blank line) and hands on its
// message once the event is complete: the lines joined by line feeds, as the event-stream rules
// read them, so that a message the server split over lines reaches the client whole.
class SseEventAssembler {
public:
    static constexpr size_t kMaxEvent = SseLineSplitter::kMaxLine;
    using EventHandler = std::function<void(std::string_view data)>;

    // One line of the stream; `onEvent` runs when the line ends an event that carried data.
    void line(std::string_view text, const EventHandler& onEvent);

private:
    std::string data_;
    bool hasData_ = false;
    bool tooLarge_ = false;
};

// Whether `message` is one well-formed JSON-RPC message a client can take: an object of
// version "2.0" that is a request or notification (a method) or a reply (an id and a result or
// an error). Anything else on the stream (a proxy's page, a comment gone wrong) is not passed on.
bool isJsonRpcMessage(std::string_view message);

// Keeps one GET /mcp event stream open for the current session and writes
// every server message it carries to the client.
class SseForwarder {
public:
    SseForwarder(HttpTransport& transport, ClientOutput& output);
    ~SseForwarder();
    SseForwarder(const SseForwarder&) = delete;
    SseForwarder& operator=(const SseForwarder&) = delete;

    // Starts the forwarder's own thread; it ends once `run` is cancelled.
    void start(CancelScope& run);
    void join();

    // One event-stream connection, until it ends or `scope` is cancelled.
    void forwardSSE(CancelScope& scope, const std::string& port, const std::string& sessionId);

private:
    void loop(CancelScope& run);

    HttpTransport& transport_;
    ClientOutput& output_;
    std::thread thread_;
};

}  // namespace tolvo::bridge
