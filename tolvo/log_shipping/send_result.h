/*
 * Carries the classified result of a push as a plain value, with a status code and message that
 * may be absent.
 */
#pragma once

#include <optional>
#include <string>

namespace tolvo {

enum class SendOutcome { success, retryable, rateLimited, nonRetryable };

// The classified outcome of one push.
struct SendResult {
    SendOutcome outcome = SendOutcome::success;
    std::optional<int> statusCode;
    std::optional<std::string> message;

    // Relies on the member defaults, so the default outcome has to stay success.
    static SendResult ok() { return {}; }
    static SendResult retry(std::string message) { return {SendOutcome::retryable, std::nullopt, std::move(message)}; }

    // "SendResult(success)" or "SendResult(SendOutcome.retryable, status=502, HTTP 502: ...)".
    std::string toString() const;

    // Compares the message and status code too, so two retryable results with different texts are
    // unequal.
    bool operator==(const SendResult&) const = default;
};

std::string sendOutcomeName(SendOutcome outcome);

}  // namespace tolvo
