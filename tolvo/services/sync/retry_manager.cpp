/*
 * Judges whether a failed sync request deserves another attempt and computes the pause before it;
 * the run loop in the header calls these helpers as it settles a failure.
 */
#include "services/sync/retry_manager.h"

#include <array>
#include <mutex>
#include <random>
#include <utility>

namespace tolvo {

bool RetryManager::isDefaultRetriable(const std::string& text) {
    // The first marker found decides, so order matters: "status code: 429" must stand before
    // "status code: 4", which would otherwise refuse it.
    static const std::array<std::pair<const char*, bool>, 18> markers = {{
        {"SocketException", true},
        {"Connection refused", true},
        {"Connection reset", true},
        {"Connection timed out", true},
        {"Network is unreachable", true},
        {"TimeoutException", true},
        {"timed out", true},
        {"status code: 5", true},
        {"Internal Server Error", true},
        {"Service Unavailable", true},
        {"Bad Gateway", true},
        {"Gateway Timeout", true},
        {"status code: 429", true},
        {"Too Many Requests", true},
        {"status code: 4", false},
        {"Unauthorized", false},
        {"Forbidden", false},
        {"Not Found", false},
    }};
    for (const auto& [marker, retriable] : markers) {
        if (text.find(marker) != std::string::npos) return retriable;
    }
    return true;
}

std::string RetryManager::errorText(const Error& error) {
    return LogError(error).text;
}

std::chrono::milliseconds RetryManager::delayFor(std::int64_t baseMs, double r) {
    // For base 2000 and r 0.5 the jitter is 250, giving 2250 ms; a base of 32000 is cut to
    // maxDelay.
    auto jitter = static_cast<std::int64_t>(std::llround(static_cast<double>(baseMs) * 0.25 * r));
    auto wait = std::chrono::milliseconds(baseMs + jitter);
    return wait > maxDelay ? maxDelay : wait;
}

double RetryManager::nextJitterFraction() {
    // The generator's state changes with each draw, so concurrent retries must take turns.
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace tolvo
