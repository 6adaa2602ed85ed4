#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/future.h"
#include "core/logging/sync_logger.h"
#include "core/timer.h"

namespace tolvo {

// Repeats one backend request of the sync protocol while its error looks
// transient, waiting 1 s, 2 s, 4 s ... plus up to a quarter of jitter (at most
// 30 s) between attempts.
class RetryManager {
public:
    static constexpr std::chrono::milliseconds maxDelay{30000};

    // True unless the error's text names a client-side refusal (4xx other than 429).
    static bool isDefaultRetriable(const std::string& errorText);
    static std::string errorText(const Error& error);
    // The wait before the next attempt for a base delay, with r in [0, 1).
    static std::chrono::milliseconds delayFor(std::int64_t baseMs, double r);
    // A draw from the generator all retries share.
    static double nextJitterFraction();

    // Fails with the operation's own last error.
    template <class T>
    static Future<Result<T>> execute(int maxAttempts, std::function<Future<Result<T>>()> operation,
                                     TimerFactory& timers = TimerFactory::system(),
                                     const SyncLogger& logger = SyncLogger::shared()) {
        auto run = std::make_shared<Run<T>>(maxAttempts, std::move(operation), timers, logger);
        run->attempt(run);
        return run->promise.future();
    }

private:
    template <class T>
    struct Run {
        Run(int n, std::function<Future<Result<T>>()> op, TimerFactory& t, const SyncLogger& l)
            : maxAttempts(n), operation(std::move(op)), timers(t), logger(l) {}

        void attempt(const std::shared_ptr<Run>& self) {
            operation().then([self](const Result<T>& result) { self->settle(self, result); });
        }

        void settle(const std::shared_ptr<Run>& self, const Result<T>& result) {
            if (result) return finish(result);
            ++failures;
            auto text = errorText(result.error());
            if (failures >= maxAttempts) {
                logger.logRetryWarning(LogMetadata{{"max_retries", maxAttempts}});
                return finish(result);
            }
            if (!isDefaultRetriable(text)) {
                logger.logRetryDebug("Non-retriable error (default check)", LogError(text));
                return finish(result);
            }
            auto wait = delayFor(baseDelayMs, nextJitterFraction());
            logger.logRetryDebug(
                "Attempt failed, retrying", LogError(text),
                LogMetadata{{"attempt", failures}, {"max_retries", maxAttempts}, {"retry_delay_ms", wait.count()}});
            baseDelayMs *= 2;
            timer = timers.startSingleShot(wait, [self] { self->attempt(self); });
        }

        // The last wait's timer holds this run: it goes with the outcome, or the run would never
        // be freed.
        void finish(const Result<T>& result) {
            timer.reset();
            promise.resolve(result);
        }

        int maxAttempts;
        std::function<Future<Result<T>>()> operation;
        TimerFactory& timers;
        const SyncLogger& logger;
        Promise<Result<T>> promise;
        std::unique_ptr<Timer> timer;
        std::int64_t baseDelayMs = 1000;
        int failures = 0;
    };
};

}  // namespace tolvo
