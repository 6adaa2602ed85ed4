#include "bridge.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/json/bounded_json.h"
#include "common/text/json_repair.h"
#include "common/text/utf8.h"
#include "error_response.h"
#include "log.h"
#include "port_discovery.h"
#include "rpc_envelope.h"

namespace tolvo::bridge {
namespace {

using nlohmann::json;

std::optional<json> parseObject(std::string_view message) {
    json parsed = readRpcEnvelope(message);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

bool isInitializeRequest(const json& request) {
    const auto method = request.find("method");
    return method != request.end() && method->is_string() && *method == "initialize";
}

bool isInitializedNotification(const json& request) {
    const auto method = request.find("method");
    return !request.contains("id") && method != request.end() && method->is_string() &&
           *method == "notifications/initialized";
}

// A notification carries a method and no id; the client expects no answer to it, not even an error.
bool isNotification(const json& request) {
    return !request.contains("id");
}

// An object without an id that is no notification either (no method): no request at all. It is
// answered, with a null id, since nothing else would ever answer it.
bool isMethodlessWithoutId(const json& request) {
    const auto method = request.find("method");
    return !request.contains("id") && (method == request.end() || !method->is_string());
}

// Where the value of the top-level "id" member of `text` (a JSON object that a reader takes) starts
// and ends; the last one where there are several, as the reader keeps the last. Read without
// recursion, so that any depth is fine.
std::optional<std::pair<std::size_t, std::size_t>> topLevelIdSpan(std::string_view text) {
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    // The end of the string that starts at `at` (the quote), past its closing quote.
    const auto stringEnd = [&](std::size_t at) {
        for (std::size_t j = at + 1; j < text.size(); ++j) {
            if (text[j] == '\\') {
                ++j;
            } else if (text[j] == '"') {
                return j + 1;
            }
        }
        return text.size();
    };
    skipBlanks();
    if (i >= text.size() || text[i] != '{') return std::nullopt;
    ++i;
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (;;) {
        skipBlanks();
        if (i >= text.size() || text[i] != '"') return found;
        const std::size_t keyStart = i;
        i = stringEnd(i);
        const auto key = common::parseJson<json>(text.substr(keyStart, i - keyStart), false);
        skipBlanks();
        if (i >= text.size() || text[i] != ':') return found;
        ++i;
        skipBlanks();
        const std::size_t valueStart = i;
        std::size_t depth = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"') {
                i = stringEnd(i);
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0) break;
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            ++i;
        }
        std::size_t valueEnd = i;
        while (valueEnd > valueStart && (text[valueEnd - 1] == ' ' || text[valueEnd - 1] == '\t' ||
                                         text[valueEnd - 1] == '\n' || text[valueEnd - 1] == '\r'))
            --valueEnd;
        if (key.is_string() && key == "id") found = std::pair{valueStart, valueEnd};
        if (i >= text.size() || text[i] != ',') return found;
        ++i;
    }
}

// The refusal of `line`, whose id was read from its repaired text: an id string with an escaped
// half of a surrogate pair is still a JSON string, and the client matches its answer by that
// string exactly as it sent it, not by the repaired one.
std::string refusalWithOwnId(std::string_view line, const json* read, int code, std::string_view message) {
    const auto reply = makeErrorResponse(read, code, message);
    if (read == nullptr || !read->is_object()) return reply;
    const auto id = read->find("id");
    if (id == read->end() || !id->is_string()) return reply;
    // The repair keeps every offset of a line that is UTF-8: only an escape becomes another escape.
    if (!common::isValidUtf8(line)) return reply;
    const auto span = topLevelIdSpan(common::repairedJsonText(line));
    if (!span) return reply;
    const auto raw = line.substr(span->first, span->second - span->first);
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"' ||
        std::ranges::any_of(raw, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return reply;
    json withoutId = *read;
    withoutId["id"] = nullptr;
    auto answer = makeErrorResponse(&withoutId, code, message);
    const std::string nullId = "\"id\":null";
    const auto at = answer.find(nullId);
    if (at == std::string::npos) return reply;
    std::string rawId;
    for (const char c : raw) {
        if (c == '<') {
            rawId += "\\u003c";
        } else if (c == '>') {
            rawId += "\\u003e";
        } else if (c == '&') {
            rawId += "\\u0026";
        } else {
            rawId += c;
        }
    }
    answer.replace(at, nullId.size(), "\"id\":" + rawId);
    return answer;
}

}  // namespace

Bridge::Bridge(HttpTransport& transport, ClientOutput& output, Clock& clock)
    : transport_(transport), output_(output), clock_(clock) {}

Bridge::~Bridge() {
    joinFinishedWorkers(true);
}

std::expected<void, Error> Bridge::writeToClient(std::string_view message) {
    return output_.writeToClient(message);
}

void Bridge::writeError(const json* request, int code, const std::string& text) {
    // Only a failed reply ends the loop; a failed error reply is let go.
    (void)writeToClient(makeErrorResponse(request, code, text));
}

void Bridge::startWorker(std::function<void()> work, bool counted) {
    joinFinishedWorkers(false);
    std::unique_lock lock(workersMutex_);
    if (counted) {
        workersChanged_.wait(lock, [this] { return inFlight_ < kMaxInFlight; });
        ++inFlight_;
    }
    auto done = std::make_shared<bool>(false);
    workers_.push_back(Worker{.thread = std::thread([this, work = std::move(work), done, counted] {
                                  work();
                                  std::lock_guard finished(workersMutex_);
                                  *done = true;
                                  if (counted) --inFlight_;
                                  workersChanged_.notify_all();
                              }),
                              .done = done});
}

void Bridge::joinFinishedWorkers(bool all) {
    std::list<Worker> finished;
    {
        std::unique_lock lock(workersMutex_);
        if (all)
            workersChanged_.wait(lock,
                                 [this] { return std::ranges::all_of(workers_, [](auto& w) { return *w.done; }); });
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (*it->done) finished.splice(finished.end(), workers_, it);
            it = next;
        }
    }
    for (auto& w : finished) w.thread.join();
}

std::expected<void, Error> Bridge::run(StdinReader& input) {
    input_ = &input;
    std::optional<Error> failure;
    for (;;) {
        auto message = input.readMessage();
        {
            std::lock_guard lock(workersMutex_);
            failure = outputError_;
        }
        if (failure) break;
        if (!message && message.error().endOfInput) {
            log::info("Client disconnected (stdin EOF)");
            break;
        }
        if (!message) {
            log::error("stdin read error: " + message.error().message);
            writeError(nullptr, kParseError, "Failed to read message: " + message.error().message);
            continue;
        }
        const auto readAt = clock_.now();
        log::debug("\u2190 stdin: " + log::cut(*message));
        auto request = parseObject(*message);
        if (!request) {
            refuseUnreadable(*message);
            continue;
        }
        if (isClientResponse(*request)) {
            startWorker([this, text = std::move(*message)] { forwardClientResponse(text); }, false);
            continue;
        }
        if (isMethodlessWithoutId(*request)) {
            writeError(nullptr, kInvalidRequest, "Invalid Request: missing method");
            continue;
        }
        if (isInitializeRequest(*request)) transport_.setInitRequest(*message);
        startWorker([this, text = std::move(*message), parsed = std::move(*request),
                     readAt] { handleRequest(text, parsed, readAt); },
                    true);
    }
    // What is out still gets its answer, also when the client has closed its input.
    joinFinishedWorkers(true);
    input_ = nullptr;
    std::lock_guard lock(workersMutex_);
    if (outputError_) return std::unexpected(*outputError_);
    return {};
}

void Bridge::refuseUnreadable(const std::string& message) {
    (void)writeToClient(refusalOfClientLine(message));
}

void Bridge::forwardClientResponse(const std::string& message) {
    // The server waits for this answer (a sampling request): it is posted as it is, once.
    if (auto sent = transport_.send(message); !sent)
        log::error("Failed to forward a client response: " + sent.error().message);
}

void Bridge::handleRequest(const std::string& message, const json& request, Clock::TimePoint readAt) {
    auto reply = sendWithRetry(message, readAt);
    const bool notification = isNotification(request);
    if (!reply) {
        log::error("Failed to send: " + reply.error().message);
        if (!notification) {
            writeError(&request, kInternalError,
                       (reply.error().replyTooLarge ? "Tolvo server reply too large: " : "Tolvo server unavailable: ") +
                           reply.error().message);
        }
        return;
    }
    if (!*reply) {
        // A request the server took without a word would leave its client waiting for ever.
        if (!notification) writeError(&request, kInternalError, "Tolvo server accepted the request but sent no reply");
        return;
    }
    if (notification) {
        // A notification has no answer the client could match; the server's is only logged.
        log::debug("Dropped a reply to a notification: " + log::cut(**reply));
        return;
    }
    const auto line = jsonAsOneLine(**reply);
    if (!line) {
        log::error("Tolvo server reply is not JSON: " + log::cut(**reply));
        writeError(&request, kInternalError, "Tolvo server sent a reply that is not JSON");
        return;
    }
    // An HTTP error of the server ({"error": "payload_too_large"}) or a reply to another id
    // would leave the client waiting for an answer to its id: it gets an error for that id.
    if (!isReplyTo(readRpcEnvelope(*line), request)) {
        log::error("Tolvo server reply is no JSON-RPC reply to the request: " + log::cut(*line));
        writeError(&request, kInternalError, "Tolvo server sent no JSON-RPC reply: " + log::cut(*line));
        return;
    }
    writeReply(request, *line);
}

void Bridge::writeReply(const json&, const std::string& line) {
    log::debug("\u2192 stdout: " + log::cut(line));
    if (auto written = writeToClient(line); !written) {
        std::lock_guard lock(workersMutex_);
        if (!outputError_) outputError_ = wrapError("stdout write error: ", written.error());
        if (input_) input_->interrupt();
    }
}

// A session the bridge opened again has been told notifications/initialized already: the
// client's own one, posted late or again after a lost connection, would tell it twice.
std::expected<Reply, Error> Bridge::post(std::string_view message, bool isInitialized,
                                         std::optional<std::chrono::milliseconds> within) {
    if (isInitialized && transport_.sessionAnnounced()) {
        log::debug("The new session is initialized already; the client's notifications/initialized is not sent again");
        return Reply();
    }
    return transport_.send(message, within);
}

// Called with recovery_ held and no port known. A request that queued while another one searched
// takes that search's failure: one search of up to 30 seconds serves every request waiting for it.
std::expected<void, Error> Bridge::findServerOnce() {
    auto port = waitForServer(kServerWait, clock_);
    if (!port) {
        lastSearchFailure_ = port.error();
        ++searchesEnded_;
        return std::unexpected(wrapError("Tolvo app is not running: ", port.error()));
    }
    lastSearchFailure_.reset();
    ++searchesEnded_;
    transport_.setPort(*port);
    return {};
}

std::expected<Reply, Error> Bridge::sendWithRetry(std::string_view message, std::optional<Clock::TimePoint> readAt) {
    const auto request = parseObject(message);
    const bool isInitialize = request && isInitializeRequest(*request);
    const bool isInitialized = request && isInitializedNotification(*request);

    {
        const auto searchesSeen = searchesEnded_.load();
        std::unique_lock lock(recovery_, std::try_to_lock);
        if (!lock) {
            log::debug("Waiting for the search for the server or the session under way");
            lock.lock();
        }
        if (transport_.getPort().empty()) {
            if (searchesEnded_.load() != searchesSeen && lastSearchFailure_)
                return std::unexpected(wrapError("Tolvo app is not running: ", *lastSearchFailure_));
            if (auto found = findServerOnce(); !found) return std::unexpected(found.error());
        }
        reinitializeIfStreamRefused(isInitialize);
    }

    std::optional<std::chrono::milliseconds> within;
    if (readAt) {
        // What the search for the server took is not the server's time to answer in.
        const auto left =
            transport_.postTimeout() - std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - *readAt);
        if (left <= std::chrono::milliseconds::zero()) {
            return std::unexpected(
                Error{"the server was found too late to answer within " +
                      formatSeconds(std::chrono::duration_cast<std::chrono::seconds>(transport_.postTimeout()))});
        }
        within = left;
    }
    const auto generation = transport_.sessionGeneration();
    auto reply = post(message, isInitialized, within);
    std::optional<Error> lastError;
    if (reply) {
        if (isInitialize || !*reply || !isNotInitializedError(**reply)) return reply;
        bool renewed = true;
        {
            std::lock_guard lock(recovery_);
            // Another request may have renewed the session while this one was out.
            if (transport_.sessionGeneration() == generation) {
                log::info("Server restarted \u2014 re-initializing session...");
                renewed = transport_.reinitialize().has_value();
            }
        }
        if (renewed) {
            reply = post(message, isInitialized);
            if (reply) return reply;
            lastError = reply.error();
        }
    } else {
        lastError = reply.error();
    }
    // The server may have acted on the message already: sending it again could repeat its effect.
    if (lastError && lastError->mayHaveReachedServer) return std::unexpected(*lastError);
    std::lock_guard lock(recovery_);
    return reconnectAndResend(message, isInitialize, isInitialized, lastError, generation);
}

// After an application restart on the same port the stream is refused for our
// old session while posts still succeed (they run without a session); a fresh
// session restores the server's notifications.
void Bridge::reinitializeIfStreamRefused(bool isInitialize) {
    if (isInitialize || !transport_.sessionRefused()) return;
    log::info("Server restarted \u2014 re-initializing session...");
    if (auto done = transport_.reinitialize(); !done) log::debug("Re-init failed: " + done.error().message);
}

std::expected<Reply, Error> Bridge::reconnectAndResend(std::string_view message, bool isInitialize, bool isInitialized,
                                                       std::optional<Error> lastError, std::uint64_t generation) {
    if (transport_.sessionGeneration() != generation) {
        // Another request reconnected while this one waited: it is sent on the new session.
        auto reply = post(message, isInitialized);
        if (reply) return reply;
        lastError = reply.error();
        if (lastError->mayHaveReachedServer) return std::unexpected(*lastError);
    }
    log::info("Connection lost, waiting for Tolvo to restart...");
    std::optional<Error> lastOtherError;
    for (int attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
        clock_.sleepFor(std::chrono::seconds(1));
        auto port = discoverPort();
        if (!port) {
            lastOtherError = port.error();
            if (attempt % 10 == 0) log::info("Still waiting for Tolvo... (" + std::to_string(attempt) + "s)");
            continue;
        }
        if (const auto old = transport_.getPort(); *port != old) {
            log::info("Port changed: " + old + " \u2192 " + *port);
            transport_.setPort(*port);
        }
        if (!isInitialize) {
            if (auto done = transport_.reinitialize(); !done) {
                log::debug("Re-init failed: " + done.error().message);
                lastOtherError = done.error();
                continue;
            }
        }
        auto reply = post(message, isInitialized);
        if (reply) {
            if (!isInitialize) log::info("Reconnected successfully");
            return reply;
        }
        lastError = reply.error();
        if (lastError->mayHaveReachedServer) return std::unexpected(*lastError);
    }
    const Error cause = lastError        ? *lastError
                        : lastOtherError ? *lastOtherError
                                         : Error{"no attempt reached the server"};
    return std::unexpected(
        wrapError("failed to reconnect after " + std::to_string(kReconnectAttempts) + " seconds: ", cause));
}

std::string refusalOfClientLine(std::string_view line) {
    if (common::isJsonTooDeep(line)) {
        const auto top = common::parseJsonTopLevelScalars<json>(common::repairedJsonText(line));
        // Too deep to read its top level at all: that is a line that cannot be parsed.
        if (!top)
            return makeErrorResponse(nullptr, kParseError, "Invalid JSON in request: " + common::jsonTooDeepMessage());
        return refusalWithOwnId(line, &*top, kInvalidRequest, "Invalid Request: " + common::jsonTooDeepMessage());
    }
    const auto parsed = readRpcEnvelope(line);
    if (!parsed.is_discarded()) {
        // JSON, but no object: a batch, a number. This transport takes one request per line.
        return makeErrorResponse(nullptr, kInvalidRequest,
                                 parsed.is_array()
                                     ? "Invalid Request: batches are not supported; send one request per line"
                                     : "Invalid Request: a message is one JSON-RPC object");
    }
    const auto repaired = parseObject(common::repairedJsonText(line));
    return refusalWithOwnId(line, repaired ? &*repaired : nullptr, kParseError, "Invalid JSON in request");
}

bool isNotInitializedError(std::string_view reply) {
    if (reply.empty()) return false;
    const auto parsed = parseObject(reply);
    if (!parsed) return false;
    const auto error = parsed->find("error");
    if (error == parsed->end() || !error->is_object()) return false;
    const auto code = error->find("code");
    const auto message = error->find("message");
    return code != error->end() && code->is_number() && *code == -32600 && message != error->end() &&
           message->is_string() && message->get<std::string>().find("not initialized") != std::string::npos;
}

bool isClientResponse(const json& message) {
    const auto method = message.find("method");
    const auto id = message.find("id");
    return (method == message.end() || method->is_null()) && id != message.end() && !id->is_null() &&
           (message.contains("result") || message.contains("error"));
}

bool isReplyTo(const json& reply, const json& request) {
    if (!reply.is_object()) return false;
    const auto version = reply.find("jsonrpc");
    const auto id = reply.find("id");
    const auto requestId = request.find("id");
    return version != reply.end() && *version == "2.0" && id != reply.end() && requestId != request.end() &&
           *id == *requestId && (reply.contains("result") || reply.contains("error"));
}

}  // namespace tolvo::bridge
