/*
 * Takes a circuit breaker through its closed, open and half-open states and checks the state and
 * the log lines. Five failures in a row open it, 60 seconds after the latest failure it turns
 * half-open, and there two successes close it or a single failure reopens it. One fake clock gives
 * the breaker both its time and its timers: advance() moves the time and fires timers, setNow()
 * moves the time alone.
 */
#include <gtest/gtest.h>

#include "services/sync/sync_circuit_breaker.h"
#include "testing/fake_clock.h"
#include "tolvo/tests/core/testing_log_destination.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;
using State = CircuitBreakerState;

class SyncCircuitBreakerTest : public RecordingDestinationTest {
protected:
    void fail(int times) {
        for (int i = 0; i < times; ++i) breaker.recordFailure();
    }
    int linesWith(const std::string& message) const {
        int n = 0;
        // The comparison adds 1 for each matching line and 0 otherwise.
        for (const auto& c : sink->calls) n += c.message == message;
        return n;
    }

    // Declared before the breaker, which is built from it and must be destroyed first.
    FakeClock clock;
    SyncCircuitBreaker breaker{clock, clock};
};

TEST_F(SyncCircuitBreakerTest, OpensOnTheFifthFailureInARow) {
    fail(4);
    // Resets the count: eight failures in all leave the breaker closed, because no more than four
    // come in a row.
    breaker.recordSuccess();
    fail(4);
    EXPECT_EQ(breaker.state(), State::closed);
    fail(1);
    EXPECT_EQ(breaker.state(), State::open);
    EXPECT_FALSE(breaker.canAttempt());
    EXPECT_EQ(linesWith("Circuit OPEN"), 1);
    auto open =
        std::find_if(sink->calls.begin(), sink->calls.end(), [](auto& c) { return c.message == "Circuit OPEN"; });
    EXPECT_EQ(open->describe(), R"(operations|Sync|circuitBreaker|warn|Circuit OPEN|{"failure_threshold":5})");
}

TEST_F(SyncCircuitBreakerTest, RecoveryCountsFromTheLatestFailure) {
    fail(5);
    clock.advance(45s);
    // 60 - 45 = 15 seconds are left.
    EXPECT_EQ(breaker.timeUntilRecovery(), 15s);
    fail(1);  // restarts the countdown and the timer
    clock.advance(59s);
    // 104 seconds after the first failures but 59 after the latest. The first timer would have
    // fired at 60, so it must have been replaced.
    EXPECT_EQ(breaker.state(), State::open);
    EXPECT_FALSE(breaker.canAttempt());
    clock.advance(1s);
    EXPECT_EQ(breaker.state(), State::halfOpen);
    EXPECT_EQ(breaker.timeUntilRecovery(), std::nullopt);
    EXPECT_EQ(linesWith("Recovery check scheduled - entering half-open state"), 1);
}

TEST_F(SyncCircuitBreakerTest, CanAttemptMovesAnOpenBreakerToHalfOpenAfterTheTimeout) {
    fail(5);
    clock.setNow(clock.now() + 60s);  // time passes without the timer firing
    EXPECT_EQ(breaker.timeUntilRecovery(), 0ms);
    // canAttempt is more than a query: the breaker was still open, and this call itself makes it
    // half-open.
    EXPECT_TRUE(breaker.canAttempt());
    EXPECT_EQ(breaker.state(), State::halfOpen);
}

TEST_F(SyncCircuitBreakerTest, HalfOpenClosesAfterTwoSuccessesAndReopensOnAFailure) {
    fail(5);
    clock.advance(60s);
    breaker.recordSuccess();
    EXPECT_EQ(breaker.state(), State::halfOpen);
    breaker.recordSuccess();
    EXPECT_EQ(breaker.state(), State::closed);
    EXPECT_EQ(linesWith("Circuit closed - service recovered"), 1);

    fail(5);
    clock.advance(60s);
    // One failure is enough in the half-open state; the count of five applies to a closed breaker.
    fail(1);
    EXPECT_EQ(breaker.state(), State::open);
    EXPECT_EQ(linesWith("Circuit reopened - recovery test failed"), 1);

    // Runs that bypass an open breaker count toward closing it, without the recovery line.
    breaker.recordSuccess();
    breaker.recordSuccess();
    EXPECT_EQ(breaker.state(), State::closed);
    // Still the one line from the first recovery above.
    EXPECT_EQ(linesWith("Circuit closed - service recovered"), 1);
}

TEST_F(SyncCircuitBreakerTest, ListenersHearRealChangesOnlyAndAFailingOneIsSkipped) {
    std::vector<State> heard;
    // Registered before the recording listener, so what that one hears shows that an exception
    // does not end the round.
    breaker.addStateListener([](State) { throw std::runtime_error("bad listener"); });
    auto id = breaker.addStateListener([&](State s) { heard.push_back(s); });
    breaker.reset();  // already closed: no listener call, still logged
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(linesWith("Circuit reset to initial state"), 1);
    fail(5);
    breaker.reset();
    EXPECT_EQ(heard, (std::vector<State>{State::open, State::closed}));
    // The throwing listener was called for both changes, opening and reset, and logged once for
    // each.
    EXPECT_EQ(linesWith("Listener error"), 2);
    // The reset also cancels the recovery timer, which would otherwise fire on a closed breaker.
    EXPECT_EQ(clock.activeTimerCount(), 0u);
    breaker.removeStateListener(id);
    fail(5);
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace tolvo
