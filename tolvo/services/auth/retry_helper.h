#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <variant>

#include "network/backend/backend_exceptions.h"
#include "network/backend/backend_types.h"

namespace tolvo {

// A failure of one attempt: a backend exception or a transport error of the client.
using AttemptFailure = std::variant<BackendException, BackendError>;

template <class T>
using AttemptOutcome = std::expected<T, AttemptFailure>;

// Retries server and network failures (and transport errors of those kinds) up to 3 times
// after the first attempt, waiting 1, 2 and 4 seconds. Others fail at once; the last failure
// is given exactly as it came.
class RetryHelper {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    using OnRetry = std::function<void(int retry, std::chrono::milliseconds wait, const BackendException& error)>;

    // The NetworkException a retryable failure is reported as to onRetry, or nothing when it is not retryable.
    static std::optional<BackendException> retryable(const AttemptFailure& failure);

    template <class T>
    static AttemptOutcome<T> retry(const std::function<AttemptOutcome<T>()>& operation, const OnRetry& onRetry,
                                   const Sleeper& sleeper = {}) {
        for (int n = 0;; ++n) {
            auto outcome = operation();
            if (outcome) return outcome;
            const auto reported = retryable(outcome.error());
            if (!reported || n + 1 > 3) return outcome;
            const auto wait = std::chrono::milliseconds(1000 << n);
            onRetry(n + 1, wait, *reported);
            if (sleeper) {
                sleeper(wait);
            } else {
                std::this_thread::sleep_for(wait);
            }
        }
    }
};

}  // namespace tolvo
