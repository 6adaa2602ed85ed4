/*
 * Checks what one sync request does: which gate turns it away, whether it starts a run, and how
 * the outcome reaches the answer, the workspace state, the events and the circuit breaker. The
 * harness hands out queued run answers in order and records the calls; with none queued a run
 * succeeds. Tests move the fake clock between requests because a start within two seconds of the
 * last is debounced unless forced or manual. Reading events empties the record, so setup events
 * are discarded before a comparison.
 */
#include <gtest/gtest.h>

#include "testing/event_loop_wait.h"
#include "tests/services_sync_coordinator/coordinator_harness.h"

namespace tolvo {
namespace {

using testkit::CoordinatorHarness;
using Type = SyncCoordinatorEventType;
using Status = SyncCoordinatorResultStatus;

TEST(SyncNow, ASuccessfulRunIsRecordedInStateEventsAndBreaker) {
    CoordinatorHarness h;
    h.coordinator->registerWorkspace(7);
    h.takeTypes();
    BatchSyncResult run;
    // Both pull fields are added up, 2 + 1 = 3 pulled changes, while the pushed count is the 4
    // accepted ones.
    run.pullResult = BatchPullResult{2, 1};
    run.pushResult = BatchPushResult{4, 0, 1000};
    h.run->answers.push_back(run);
    h.run->progress = {{"preflight", "Checking access...", {}, {}}, {"pulling", "applying", 0, 3}};

    const auto answer = h.sync(7);

    ASSERT_EQ(answer.status, Status::success);
    EXPECT_EQ(answer.result->pulledChanges, 3);
    EXPECT_EQ(answer.result->pushedChanges, 4);
    ASSERT_EQ(h.run->calls.size(), 1u);
    EXPECT_EQ(h.run->calls[0].token, "access-token");
    EXPECT_FALSE(h.run->calls[0].pullOnly);
    drainEvents();
    // Copied before takeTypes empties the record, so that the payloads can be checked as well as
    // the types.
    const auto events = h.events;
    EXPECT_EQ(h.takeTypes(), (std::vector{Type::stateChanged, Type::syncStarted, Type::syncProgress, Type::syncProgress,
                                          Type::stateChanged, Type::syncCompleted}));
    // The state turns to syncing before syncStarted and back before syncCompleted, so a listener
    // to either event finds the state already matching. The clock stands still during the run,
    // hence the same time for start and completion.
    EXPECT_TRUE(events[0].state->isSyncing);
    EXPECT_EQ(events[0].state->lastSyncStarted, h.clock.now());
    EXPECT_EQ(events[3].progress, WorkspaceSyncProgress::pulling(0, "applying", 3));
    EXPECT_FALSE(events[4].state->isSyncing);
    EXPECT_EQ(events[4].state->lastSyncCompleted, h.clock.now());
    EXPECT_EQ(events[5].result, answer.result);
}

TEST(SyncNow, AViewerOnlyPulls) {
    CoordinatorHarness h;
    h.coordinator->setUserRole("viewer");
    h.sync(1);
    // The role applies from the next request on, without a new coordinator. The three seconds that
    // follow get the second request past the debounce.
    h.coordinator->setUserRole("editor");
    h.clock.advance(std::chrono::seconds(3));
    h.sync(1);
    ASSERT_EQ(h.run->calls.size(), 2u);
    EXPECT_TRUE(h.run->calls[0].pullOnly);
    EXPECT_FALSE(h.run->calls[1].pullOnly);
}

TEST(SyncNow, FailedRunsGiveTheirMessageAndCountInTheBreaker) {
    CoordinatorHarness h;
    BatchSyncResult refused;
    refused.preflightFailed = true;
    refused.errorMessage = "You don't have permission to access this workspace.";
    // Two kinds of failure are queued: a run that ends with a refusal, and a run that returns an
    // error. Both must count in the breaker. The third request finds the queue empty and succeeds.
    h.run->answers.push_back(refused);
    h.run->answers.push_back(fail("network", "Connection timed out"));
    BatchSyncResult noText;
    noText.errorMessage = std::nullopt;
    noText.preflightFailed = true;

    auto first = h.sync(3);
    EXPECT_EQ(first, SyncCoordinatorResult::failed("You don't have permission to access this workspace."));
    EXPECT_EQ(h.coordinator->stateOf(3).lastError, "You don't have permission to access this workspace.");
    EXPECT_FALSE(h.coordinator->stateOf(3).isSyncing);
    auto types = h.takeTypes();
    EXPECT_EQ(types.back(), Type::syncFailed);

    h.clock.advance(std::chrono::seconds(3));
    auto second = h.sync(3);
    // The raw error text is replaced by a message for the user, whereas the refusal above was
    // passed on word for word.
    EXPECT_EQ(second.message, "Unable to connect to the server. Please check your internet connection.");
    drainEvents();
    EXPECT_EQ(h.events.back(), SyncCoordinatorEvent::syncFailed(*second.message, 3));
    EXPECT_EQ(h.coordinator->circuitBreaker().consecutiveFailures(), 2);

    h.clock.advance(std::chrono::seconds(3));
    // One success takes the failure count from 2 to 0 and clears the stored error.
    EXPECT_EQ(h.sync(3).status, Status::success);
    EXPECT_EQ(h.coordinator->circuitBreaker().consecutiveFailures(), 0);
    EXPECT_EQ(h.coordinator->stateOf(3).lastError, std::nullopt);
}

TEST(SyncNow, RejectedPushesSucceedButLeaveANoticeInTheState) {
    CoordinatorHarness h;
    BatchSyncResult run;
    // Two changes accepted and three rejected. Such a push is still a success, so a lastError in
    // the state does not by itself mean that the run failed.
    run.pushResult = BatchPushResult{2, 3, 0};
    h.run->answers.push_back(run);
    const auto answer = h.sync(1);
    ASSERT_EQ(answer.status, Status::success);
    EXPECT_EQ(answer.result->rejectedChanges, 3);
    EXPECT_EQ(h.coordinator->stateOf(1).lastError,
              "Push completed with 3 rejection(s) \u2014 rejected items remain pending_push (accepted: 2)");
}

// Each case brings the coordinator to one gate and checks the answer, the
// events and whether a run started.
TEST(SyncNow, GatesStopRequestsInTheirOrder) {
    // arrange prepares a fresh harness, then one request with these flags goes out for workspace
    // 1. The events must match exactly and in order; runs tells whether the batch run was called.
    struct Case {
        const char* name;
        std::function<void(CoordinatorHarness&)> arrange;
        SyncRequestFlags flags;
        Status status;
        std::vector<Type> events;
        bool runs;
    };
    // The last start lies 1999 ms back, one millisecond inside the debounce window. Clearing the
    // calls keeps the setup's own run out of the count.
    const auto startedJustNow = [](CoordinatorHarness& h) {
        h.sync(1);
        h.takeTypes();
        h.run->calls.clear();
        h.clock.advance(std::chrono::milliseconds(1999));
    };
    // Exactly two seconds is already outside the window.
    const auto startedTwoSecondsAgo = [](CoordinatorHarness& h) {
        h.sync(1);
        h.takeTypes();
        h.run->calls.clear();
        h.clock.advance(std::chrono::seconds(2));
    };
    // As many failed runs as the threshold open the breaker. The last failure then lies three
    // seconds back, so a plain request meets the breaker and not the debounce.
    const auto breakerOpen = [](CoordinatorHarness& h) {
        h.failRuns(SyncCircuitBreaker::failureThreshold);
        h.takeTypes();
        h.run->calls.clear();
    };
    // The events of a run that reports no progress, shared by the cases that get through to a run
    // with the breaker left as it is.
    const std::vector<Type> ran{Type::stateChanged, Type::syncStarted, Type::stateChanged, Type::syncCompleted};
    // Force skips the debounce but not the breaker; a manual request skips both and resets the
    // breaker, which puts circuitBreakerStateChanged ahead of the usual events. Local mode answers
    // without an event, unlike a missing or empty token. Keys that are degraded or cannot be
    // checked do not hold a run back.
    const Case cases[] = {
        {"local mode",
         [](CoordinatorHarness& h) { h.localMode = true; },
         {.manualTrigger = true},
         Status::notAuthenticated,
         {},
         false},
        {"debounced", startedJustNow, {}, Status::debounced, {Type::debounced}, false},
        {"two seconds later", startedTwoSecondsAgo, {}, Status::success, ran, true},
        {"forced past debounce", startedJustNow, {.force = true}, Status::success, ran, true},
        {"manual past debounce", startedJustNow, {.manualTrigger = true}, Status::success, ran, true},
        {"breaker open", breakerOpen, {}, Status::circuitBreakerOpen, {Type::circuitBreakerBlocked}, false},
        {"forced into open breaker",
         breakerOpen,
         {.force = true},
         Status::circuitBreakerOpen,
         {Type::circuitBreakerBlocked},
         false},
        {"bypassing the breaker",
         breakerOpen,
         {.force = true, .bypassCircuitBreaker = true},
         Status::success,
         ran,
         true},
        {"manual resets the breaker",
         breakerOpen,
         {.manualTrigger = true},
         Status::success,
         {Type::circuitBreakerStateChanged, Type::stateChanged, Type::syncStarted, Type::stateChanged,
          Type::syncCompleted},
         true},
        {"no interfaces",
         [](CoordinatorHarness& h) { h.loseTheNetwork(); },
         {},
         Status::offline,
         {Type::offline, Type::stateChanged},
         false},
        {"backend unreachable",
         [](CoordinatorHarness& h) { h.makeBackendUnreachable(); },
         {},
         Status::offline,
         {Type::offline, Type::stateChanged},
         false},
        {"no token",
         [](CoordinatorHarness& h) { h.token = std::nullopt; },
         {},
         Status::notAuthenticated,
         {Type::notAuthenticated},
         false},
        {"empty token",
         [](CoordinatorHarness& h) { h.token = std::string(); },
         {},
         Status::notAuthenticated,
         {Type::notAuthenticated},
         false},
        {"keys degraded", [](CoordinatorHarness& h) { h.keysReady = false; }, {}, Status::success, ran, true},
        {"key check fails",
         [](CoordinatorHarness& h) { h.keysReady = fail("keys", "store closed"); },
         {},
         Status::success,
         ran,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        c.arrange(h);
        // Taken after arrange, so that a notAuthenticated answer can be shown to leave the state
        // untouched, while an offline one sets isOffline.
        const auto before = h.coordinator->stateOf(1);
        const auto answer = h.sync(1, c.flags);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(h.takeTypes(), c.events);
        EXPECT_EQ(h.run->calls.size(), c.runs ? 1u : 0u);
        if (c.status == Status::offline) {
            EXPECT_TRUE(h.coordinator->stateOf(1).isOffline);
        }
        if (c.status == Status::notAuthenticated) {
            EXPECT_EQ(h.coordinator->stateOf(1), before);
        }
    }
}

TEST(SyncNow, TheBreakerOpensAfterFiveFailedRunsAndTellsTheTimeLeft) {
    CoordinatorHarness h;
    h.failRuns(SyncCircuitBreaker::failureThreshold);
    drainEvents();
    const auto opened = std::find_if(h.events.begin(), h.events.end(),
                                     [](const auto& e) { return e.type == Type::circuitBreakerStateChanged; });
    // Has to stop the test before the dereference below, as the search gives end() when no such
    // event exists. The iterator points into h.events and must not be used after the clear.
    ASSERT_NE(opened, h.events.end());
    EXPECT_EQ(opened->breakerState, CircuitBreakerState::open);
    h.events.clear();

    // The breaker stays open for 60 s after the last failure, and 60 - 3 leaves 57 s, given both
    // in the message and as 57000 ms in the event.
    const auto answer = h.sync(1, {.force = true});
    // The last failure was 3 s ago.
    EXPECT_EQ(answer.message, "Circuit breaker open. Retry in 57s");
    drainEvents();
    EXPECT_EQ(h.events.back().retryAfter, std::chrono::milliseconds(57000));

    // More than the whole open period has now passed, so an ordinary request runs without force or
    // bypass.
    h.clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(h.sync(1).status, Status::success);
}

TEST(SyncNow, OneRunPerWorkspaceAtATime) {
    CoordinatorHarness h;
    // Held runs stay unfinished until releaseHeld lets one go, which allows two runs to be in
    // flight together.
    h.run->hold = true;
    // The second request comes while the first still waits for the connection check.
    auto first = h.coordinator->syncNow(1, {.force = true});
    auto second = h.coordinator->syncNow(1, {.force = true});
    // The refusal comes before a run has started: the workspace is taken as soon as the request is
    // made. Taking it only at the start of the run would let both requests through the connection
    // check.
    EXPECT_EQ(second.wait().status, Status::alreadySyncing);
    runEventLoopUntil([&] { return !h.run->held.empty(); });
    // Neither force nor the breaker bypass gets past a run in flight.
    EXPECT_EQ(h.sync(1, {.force = true, .bypassCircuitBreaker = true}).status, Status::alreadySyncing);
    // Another workspace is not held back.
    auto other = h.coordinator->syncNow(2);
    // Both runs must be waiting before the two releases, one for each.
    runEventLoopUntil([&] { return h.run->held.size() == 2; });
    h.run->releaseHeld();
    h.run->releaseHeld();
    EXPECT_EQ(first.wait().status, Status::success);
    EXPECT_EQ(other.wait().status, Status::success);
    h.run->hold = false;
    // A finished run frees its workspace for the next request.
    EXPECT_EQ(h.sync(1, {.force = true}).status, Status::success);
}

}  // namespace
}  // namespace tolvo
