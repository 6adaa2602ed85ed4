/*
 * Runs RetryManager::execute on a scripted operation with a fake clock, and checks how many tries
 * an error gets and how long the waits last. Attempts counts the calls and decides their outcome.
 * The first try needs drainEvents to be handled, and later ones start only when the test advances
 * the clock.
 */
#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "services/sync/retry_manager.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

struct Attempts {
    int count = 0;
    Error error;
    int succeedOn = 0;  // 0: never

    std::function<Future<Result<int>>()> operation() {
        // The function captures this, so the Attempts object has to outlive the retries.
        return [this]() -> Future<Result<int>> {
            ++count;
            if (count == succeedOn) return makeReadyFuture(Result<int>(7));
            return makeReadyFuture(Result<int>(std::unexpected(error)));
        };
    }
};

TEST(RetryManagerTest, AttemptsPerErrorKind) {
    struct Case {
        const char* message;
        int maxAttempts;
        // 503 and 429 use up their tries, while "Unauthorized" and 409 stop after the first
        // although more were allowed.
        int runs;
    } cases[] = {
        {"Unauthorized", 2, 1},     {"Request failed with status code: 503", 3, 3},
        {"status code: 429", 2, 2}, {"status code: 409", 3, 1},
        {"something odd", 1, 1},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        Attempts attempts{.error = {"http", c.message}};
        auto result = RetryManager::execute<int>(c.maxAttempts, attempts.operation(), clock);
        drainEvents();
        // Covers both waits of a three-try case, at most 1250 + 2500 = 3750 ms.
        clock.advance(5s);
        ASSERT_TRUE(result.isReady()) << c.message;
        EXPECT_EQ(attempts.count, c.runs) << c.message;
        EXPECT_EQ(result.value().error(), attempts.error) << c.message;
    }
}

TEST(RetryManagerTest, WaitsGrowAndTheLastTryCanSucceed) {
    FakeClock clock;
    Attempts attempts{.error = {"network", "Connection refused"}, .succeedOn = 3};
    auto result = RetryManager::execute<int>(3, attempts.operation(), clock);
    drainEvents();
    EXPECT_EQ(attempts.count, 1);
    clock.advance(999ms);
    EXPECT_EQ(attempts.count, 1);
    // 999 + 251 = 1250 ms, the longest the first wait can be.
    clock.advance(251ms);
    EXPECT_EQ(attempts.count, 2);
    clock.advance(1749ms);  // the second wait is at least 2000 ms after the second try
    EXPECT_EQ(attempts.count, 2);
    // 1250 + 1749 + 751 = 3750 ms, the latest moment for the third try.
    clock.advance(751ms);
    ASSERT_TRUE(result.isReady());
    EXPECT_EQ(*result.value(), 7);
}

TEST(RetryManagerTest, DelayHasQuarterJitterAndA30SecondCap) {
    EXPECT_EQ(RetryManager::delayFor(1000, 0.0), 1000ms);
    EXPECT_EQ(RetryManager::delayFor(1000, 0.999), 1250ms);
    // Half of the quarter: 2000 + 0.5 * 500 = 2250.
    EXPECT_EQ(RetryManager::delayFor(2000, 0.5), 2250ms);
    EXPECT_EQ(RetryManager::delayFor(64000, 0.0), 30000ms);
}

}  // namespace
}  // namespace tolvo
