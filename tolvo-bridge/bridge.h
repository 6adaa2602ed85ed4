#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"
#include "error.h"
#include "http_transport.h"
#include "stdio_messages.h"

namespace tolvo::bridge {

// The standard-streams side: reads client messages, forwards them with
// recovery across restarts of the application, and writes the replies.
class Bridge {
public:
    static constexpr std::chrono::seconds kServerWait{30};
    static constexpr int kReconnectAttempts = 60;

    Bridge(HttpTransport& transport, ClientOutput& output, Clock& clock);

    // The message loop. Returns when input ends (no error) or when a reply
    // cannot be written to the client.
    std::expected<void, Error> run(StdinReader& input);

    // Sends one message, finding the server, re-initialising the session and
    // waiting for a restarted application as needed.
    std::expected<Reply, Error> sendWithRetry(std::string_view message);

    std::expected<void, Error> writeToClient(std::string_view message);

private:
    std::expected<void, Error> handleMessage(const std::string& message);
    void writeError(const nlohmann::json* request, int code, const std::string& text);
    std::expected<Reply, Error> reconnectAndResend(std::string_view message, bool isInitialize,
                                                   std::optional<Error> lastError);
    void reinitializeIfStreamRefused(bool isInitialize);

    HttpTransport& transport_;
    ClientOutput& output_;
    Clock& clock_;
};

// A reply that says the server lost our session: error -32600 with "not initialized" in its message.
bool isNotInitializedError(std::string_view reply);

}  // namespace tolvo::bridge
