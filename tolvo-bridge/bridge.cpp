#include "bridge.h"

#include <nlohmann/json.hpp>

#include "error_response.h"
#include "log.h"
#include "port_discovery.h"

namespace tolvo::bridge {
namespace {

using nlohmann::json;

std::optional<json> parseObject(std::string_view message) {
    json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

bool isInitializeRequest(const json& request) {
    const auto method = request.find("method");
    return method != request.end() && method->is_string() && *method == "initialize";
}

// A notification carries no id; the client expects no answer to it, not even an error.
bool isNotification(const json& request) {
    return !request.contains("id");
}

}  // namespace

Bridge::Bridge(HttpTransport& transport, ClientOutput& output, Clock& clock)
    : transport_(transport), output_(output), clock_(clock) {}

std::expected<void, Error> Bridge::writeToClient(std::string_view message) {
    return output_.writeToClient(message);
}

void Bridge::writeError(const json* request, int code, const std::string& text) {
    // Only a failed reply ends the loop; a failed error reply is let go.
    (void)writeToClient(makeErrorResponse(request, code, text));
}

std::expected<void, Error> Bridge::run(StdinReader& input) {
    for (;;) {
        auto message = input.readMessage();
        if (!message && message.error().endOfInput) {
            log::info("Client disconnected (stdin EOF)");
            return {};
        }
        if (!message) {
            log::error("stdin read error: " + message.error().message);
            writeError(nullptr, kParseError, "Failed to read message: " + message.error().message);
            continue;
        }
        if (auto handled = handleMessage(*message); !handled) return handled;
    }
}

std::expected<void, Error> Bridge::handleMessage(const std::string& message) {
    log::debug("\u2190 stdin: " + log::cut(message));
    const auto request = parseObject(message);
    if (!request) {
        writeError(nullptr, kParseError, "Invalid JSON in request");
        return {};
    }
    if (isInitializeRequest(*request)) transport_.setInitRequest(message);

    auto reply = sendWithRetry(message);
    if (!reply) {
        log::error("Failed to send: " + reply.error().message);
        if (!isNotification(*request)) {
            writeError(&*request, kInternalError, "Tolvo server unavailable: " + reply.error().message);
        }
        return {};
    }
    if (!*reply) return {};
    const auto line = jsonAsOneLine(**reply);
    if (!line) {
        log::error("Tolvo server reply is not JSON: " + log::cut(**reply));
        if (!isNotification(*request))
            writeError(&*request, kInternalError, "Tolvo server sent a reply that is not JSON");
        return {};
    }
    log::debug("\u2192 stdout: " + log::cut(*line));
    if (auto written = writeToClient(*line); !written) {
        return std::unexpected(wrapError("stdout write error: ", written.error()));
    }
    return {};
}

std::expected<Reply, Error> Bridge::sendWithRetry(std::string_view message) {
    const auto request = parseObject(message);
    const bool isInitialize = request && isInitializeRequest(*request);

    if (transport_.getPort().empty()) {
        auto port = waitForServer(kServerWait, clock_);
        if (!port) return std::unexpected(wrapError("Tolvo app is not running: ", port.error()));
        transport_.setPort(*port);
    }
    reinitializeIfStreamRefused(isInitialize);

    auto reply = transport_.send(message);
    std::optional<Error> lastError;
    if (reply) {
        if (isInitialize || !*reply || !isNotInitializedError(**reply)) return reply;
        log::info("Server restarted \u2014 re-initializing session...");
        if (transport_.reinitialize()) {
            reply = transport_.send(message);
            if (reply) return reply;
            lastError = reply.error();
        }
    } else {
        lastError = reply.error();
    }
    // The server may have acted on the message already: sending it again could repeat its effect.
    if (lastError && lastError->mayHaveReachedServer) return std::unexpected(*lastError);
    return reconnectAndResend(message, isInitialize, lastError);
}

// After an application restart on the same port the stream is refused for our
// old session while posts still succeed (they run without a session); a fresh
// session restores the server's notifications.
void Bridge::reinitializeIfStreamRefused(bool isInitialize) {
    if (isInitialize || !transport_.sessionRefused()) return;
    log::info("Server restarted \u2014 re-initializing session...");
    if (auto done = transport_.reinitialize(); !done) log::debug("Re-init failed: " + done.error().message);
}

std::expected<Reply, Error> Bridge::reconnectAndResend(std::string_view message, bool isInitialize,
                                                       std::optional<Error> lastError) {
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
        auto reply = transport_.send(message);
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

}  // namespace tolvo::bridge
