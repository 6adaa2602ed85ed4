/*
 * Checks what performInitialSync answers, which runs it starts and which events it sends. The
 * harness scripts the run's answers or holds them back, and the tests compare the result with the
 * recorded calls, events and workspace state. Events come through the event loop, so they are read
 * after drainEvents() or takeTypes(). An initial sync goes ahead with an open breaker, waits for a
 * run already in progress and, while it runs, turns away other requests for the same workspace.
 */
#include <gtest/gtest.h>

#include "testing/event_loop_wait.h"
#include "tests/services_sync_coordinator/coordinator_harness.h"

namespace tolvo {
namespace {

using testkit::CoordinatorHarness;
using Type = SyncCoordinatorEventType;
using Status = SyncCoordinatorResultStatus;

TEST(InitialSync, PullsOnlyThenPullsEnvironmentsAndMarksTheWorkspaceDone) {
    CoordinatorHarness h;
    h.coordinator->setUserRole("owner");
    BatchSyncResult run;
    run.pullResult = BatchPullResult{5, 0};
    h.run->answers.push_back(run);

    const auto answer = h.coordinator->performInitialSync(9).wait();

    ASSERT_EQ(answer.status, Status::success);
    EXPECT_EQ(answer.result->pulledChanges, 5);
    ASSERT_EQ(h.run->calls.size(), 1u);
    EXPECT_TRUE(h.run->calls[0].pullOnly);
    // The true is the force flag: the environment pull of an initial sync is a forced one.
    EXPECT_EQ(h.environmentPulls, (std::vector<std::pair<std::int64_t, bool>>{{9, true}}));
    drainEvents();
    // Copied first, because takeTypes() clears the list and the checks below still need the states
    // and the result.
    const auto events = h.events;
    EXPECT_EQ(h.takeTypes(), (std::vector{Type::stateChanged, Type::initialSyncStarted, Type::stateChanged,
                                          Type::initialSyncCompleted}));
    EXPECT_TRUE(events[0].state->isSyncing);
    // The final state equals a default one plus the completion time, so nothing of the syncing
    // state may remain.
    EXPECT_EQ(events[2].state, SyncCoordinatorState{}.copyWith({.lastSyncCompleted = h.clock.now()}));
    EXPECT_EQ(events[3].result, answer.result);
}

TEST(InitialSync, AnswersWithoutEventsWhenItCannotStartAndIgnoresTheBreaker) {
    // The expected status also settles the other checks: success means exactly one run and some
    // events, any other status means neither.
    const struct {
        const char* name;
        std::function<void(CoordinatorHarness&)> arrange;
        Status status;
    } cases[] = {
        {"no token", [](CoordinatorHarness& h) { h.token = std::nullopt; }, Status::notAuthenticated},
        {"offline", [](CoordinatorHarness& h) { h.loseTheNetwork({}); }, Status::offline},
        {"breaker open", [](CoordinatorHarness& h) { h.failRuns(SyncCircuitBreaker::failureThreshold); },
         Status::success},
        {"environment pull fails", [](CoordinatorHarness& h) { h.environmentAnswer = fail("network", "refused"); },
         Status::success},
        {"keys degraded", [](CoordinatorHarness& h) { h.keysReady = false; }, Status::success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        c.arrange(h);
        // Opening the breaker takes failed syncs, which leave events and calls behind. Both are
        // dropped here so that the counts below belong to the initial sync alone.
        h.takeTypes();
        h.run->calls.clear();
        const auto breakerBefore = h.coordinator->circuitBreaker().consecutiveFailures();
        EXPECT_EQ(h.coordinator->performInitialSync(1).wait().status, c.status);
        const auto types = h.takeTypes();
        EXPECT_EQ(types.empty(), c.status != Status::success);
        EXPECT_EQ(h.run->calls.size(), c.status == Status::success ? 1u : 0u);
        // With the breaker open, the initial sync succeeds and must still leave the failure count
        // as it was.
        EXPECT_EQ(h.coordinator->circuitBreaker().consecutiveFailures(), breakerBefore);
    }
}

TEST(InitialSync, ARefusedPreflightIsStillASuccessAndAThrownRunFails) {
    CoordinatorHarness h;
    BatchSyncResult refused;
    refused.preflightFailed = true;
    refused.errorMessage = "You don't have permission to access this workspace.";
    h.run->answers.push_back(refused);
    const auto answer = h.coordinator->performInitialSync(2).wait();
    // The status says only that the run came to an end; whether it was allowed to sync is in
    // result->success and its message.
    ASSERT_EQ(answer.status, Status::success);
    EXPECT_FALSE(answer.result->success);
    EXPECT_EQ(answer.result->errorMessage, "You don't have permission to access this workspace.");

    h.run->answers.push_back(fail("db", "SqliteException(1): no such table"));
    const auto failed = h.coordinator->performInitialSync(2).wait();
    // The database's own error text is replaced by a general message, and the same message must
    // appear in the answer, the workspace state and the last event.
    EXPECT_EQ(failed, SyncCoordinatorResult::failed("Unable to sync data. Please try again or restart the app."));
    EXPECT_EQ(h.coordinator->stateOf(2), SyncCoordinatorState{}.copyWith({.lastError = *failed.message}));
    drainEvents();
    EXPECT_EQ(h.events.back(), SyncCoordinatorEvent::syncFailed(*failed.message, 2));
}

TEST(InitialSync, WaitsForARunInProgressAndHoldsBackLaterRequests) {
    CoordinatorHarness h;
    // Holds every run until it is released, the initial one included, so both need a
    // releaseHeld().
    h.run->hold = true;
    auto running = h.coordinator->syncNow(4);
    runEventLoopUntil([&] { return h.run->held.size() == 1; });

    auto initial = h.coordinator->performInitialSync(4);
    drainEvents();
    EXPECT_EQ(h.run->calls.size(), 1u);
    h.run->releaseHeld();
    EXPECT_EQ(running.wait().status, Status::success);

    // Releasing the first run emptied the queue, so one held entry now is the initial sync, as its
    // pullOnly flag confirms.
    runEventLoopUntil([&] { return h.run->held.size() == 1; });
    EXPECT_TRUE(h.run->calls.back().pullOnly);
    // Even a manual trigger is answered at once. sync() waits for its result, so a request that
    // queued here would block before the release below.
    EXPECT_EQ(h.sync(4, {.manualTrigger = true}).status, Status::alreadySyncing);
    h.run->releaseHeld();
    EXPECT_EQ(initial.wait().status, Status::success);
}

}  // namespace
}  // namespace tolvo
