/*
 * Reads the server's event stream on a thread of its own and passes its JSON-RPC messages to the
 * client. Body bytes go through SseLineSplitter into lines, through SseEventAssembler into events,
 * then through a check and a one-line rewrite to the shared output. loop() takes port and session
 * from the transport and opens one stream at a time, the next after the last has ended. The cancel
 * function it leaves with the transport lets a session change end the stream from outside.
 * Splitter and assembler live for one connection, so no partial data crosses into the next.
 */
#include "sse_forwarder.h"

#include <nlohmann/json.hpp>

#include <memory>

#include "http_client.h"
#include "log.h"
#include "rpc_envelope.h"

namespace tolvo::bridge {
namespace {

constexpr std::chrono::seconds kReconnectPause{2};
constexpr std::chrono::seconds kNoSessionPause{1};
constexpr int kUnknownSessionStatus = 404;

}  // namespace

bool SseLineSplitter::feed(std::string_view bytes, const LineHandler& onLine) {
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const auto piece = bytes.substr(0, end);
        // The line feed counts towards the limit even before it arrives. With maxLine_ 10, nine
        // bytes and a line feed make 10 and pass; ten bytes without one are refused at once, since
        // their line feed would be the eleventh.
        if (pending_.size() + piece.size() + (end == std::string_view::npos ? 0 : 1) > maxLine_ ||
            (end == std::string_view::npos && pending_.size() + piece.size() >= maxLine_)) {
            tooLong_ = true;
            return false;
        }
        pending_.append(piece);
        if (end == std::string_view::npos) return true;
        bytes.remove_prefix(end + 1);
        std::string line = std::move(pending_);
        pending_.clear();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!onLine(line)) return false;
    }
    return true;
}

void SseLineSplitter::finish(const LineHandler& onLine) {
    if (pending_.empty()) return;
    std::string line = std::move(pending_);
    pending_.clear();
    if (line.back() == '\r') line.pop_back();
    onLine(line);
}

std::optional<std::string_view> sseMessageData(std::string_view line) {
    constexpr std::string_view kPrefix = "data: ";
    if (!line.starts_with(kPrefix) || line.size() == kPrefix.size()) return std::nullopt;
    return line.substr(kPrefix.size());
}

void SseEventAssembler::line(std::string_view text, const EventHandler& onEvent) {
    if (text.empty()) {
        if (hasData_ && !tooLarge_) onEvent(data_);
        data_.clear();
        hasData_ = false;
        tooLarge_ = false;
        return;
    }
    const auto data = sseMessageData(text);
    if (!data) return;  // "event: message", comments (heartbeats), other fields
    // A single line within the splitter's default limit fits, so this catches events joined from
    // several lines. The flag lasts until the blank line, which then discards the event instead of
    // handing on a part of it.
    if (data_.size() + data->size() + 1 > kMaxEvent) {
        tooLarge_ = true;
        return;
    }
    if (hasData_) data_ += '\n';
    data_.append(*data);
    hasData_ = true;
}

bool isJsonRpcMessage(std::string_view message) {
    const auto parsed = readRpcEnvelope(message);
    if (!parsed.is_object()) return false;
    const auto version = parsed.find("jsonrpc");
    if (version == parsed.end() || *version != "2.0") return false;
    const auto method = parsed.find("method");
    // The method alone decides here: the id is not looked at, so requests and notifications both
    // pass.
    if (method != parsed.end()) return method->is_string() && !method->get_ref<const std::string&>().empty();
    const auto id = parsed.find("id");
    if (id == parsed.end() || !(id->is_string() || id->is_number() || id->is_null())) return false;
    // Exactly one of the two must be there: {"jsonrpc":"2.0","id":1} has neither, so false !=
    // false refuses it, and a reply with both is refused likewise.
    return parsed.contains("result") != parsed.contains("error");
}

SseForwarder::SseForwarder(HttpTransport& transport, ClientOutput& output) : transport_(transport), output_(output) {}

// Joins without cancelling: the scope given to start() must be cancelled first, or this waits for
// as long as the loop runs.
SseForwarder::~SseForwarder() {
    join();
}

void SseForwarder::start(CancelScope& run) {
    thread_ = std::thread([this, &run] { loop(run); });
}

void SseForwarder::join() {
    if (thread_.joinable()) thread_.join();
}

void SseForwarder::loop(CancelScope& run) {
    while (!run.cancelled()) {
        const auto port = transport_.getPort();
        const auto sessionId = transport_.getSessionID();
        if (port.empty() || sessionId.empty()) {
            // The stream opens as soon as the session is known: a server that asks the client
            // something in its first moments (sampling) finds it open.
            transport_.waitForSession(run, kNoSessionPause);
            continue;
        }
        // Shared with the cancel function, which reinitialize() may call after the stream has ended.
        auto connection = std::make_shared<CancelScope>(run);
        transport_.setSseCancel([connection] { connection->cancel(); });
        forwardSSE(*connection, port, sessionId);
        connection->cancel();
        // A new session (re-initialised meanwhile) gets its stream at once; the same one a pause.
        if (const auto now = transport_.getSessionID(); !now.empty() && now != sessionId) continue;
        if (run.waitFor(kReconnectPause)) return;
    }
}

void SseForwarder::forwardSSE(CancelScope& scope, const std::string& port, const std::string& sessionId) {
    HttpRequest request;
    request.url = loopbackUrl(port, "/mcp");
    request.headers = {"Accept: text/event-stream", "Mcp-Session-Id: " + sessionId};

    long status = 0;
    SseLineSplitter splitter;
    SseEventAssembler events;
    const SseEventAssembler::EventHandler forwardEvent = [&](std::string_view data) {
        // The assembler puts line feeds between the data lines it joins; jsonAsOneLine() takes
        // them out, as a message to the client must fill one line.
        const auto line = isJsonRpcMessage(data) ? jsonAsOneLine(data) : std::nullopt;
        if (!line) {
            log::debug("Dropped an event that is no JSON-RPC message: " + log::cut(data));
            return;
        }
        log::debug("\u2192 SSE notification: " + log::cut(*line));
        (void)output_.writeToClient(*line);  // a client that is gone ends the message loop, not the stream
    };
    const SseLineSplitter::LineHandler forwardLine = [&](std::string_view line) {
        if (scope.cancelled()) return false;
        events.line(line, forwardEvent);
        return true;
    };
    StreamCallbacks callbacks;
    callbacks.onHeaders = [&](long s) {
        status = s;
        if (status == 200) log::debug("SSE stream connected");
    };
    // Any status but 200 refuses the body, so an error page is never split into events.
    callbacks.onBody = [&](std::string_view bytes) { return status == 200 && splitter.feed(bytes, forwardLine); };

    const auto outcome = performStream(request, scope, callbacks);
    if (!outcome.headersReceived) {
        if (outcome.cancelled || scope.cancelled())
            log::debug("SSE cancelled (session changed)");
        else if (outcome.error)
            log::debug("SSE connect failed: " + outcome.error->message);
        return;
    }
    if (status != 200) {
        // Names the id this stream was opened with, as the transport's current session may be
        // another by now.
        if (status == kUnknownSessionStatus) transport_.markSessionRefused(sessionId);
        log::debug("SSE returned " + std::to_string(status));
        return;
    }
    if (splitter.tooLong()) {
        if (!scope.cancelled()) log::debug("SSE scanner error: token too long");
        return;
    }
    // Only a stream that ended without an error has its last line and event completed; after an
    // error the unfinished part goes away with the local objects.
    if (!outcome.error) {
        splitter.finish(forwardLine);
        events.line("", forwardEvent);  // the stream's end ends its last event
        return;
    }
    if (!scope.cancelled() && !outcome.stoppedByCaller) log::debug("SSE scanner error: " + outcome.error->message);
}

}  // namespace tolvo::bridge
