/*
 * Drives the coordinator through a harness with a fake clock and a settable connectivity source,
 * and checks periodic ticks, lost and regained networks, reachability probes, registration and
 * disposal. A test moves the clock, lets the event loop deliver what is queued, then reads the
 * recorded events. Reading also empties the record, so setup steps are followed by a discarded
 * read that keeps their events out of the next comparison.
 */
#include <gtest/gtest.h>

#include "testing/event_loop_wait.h"
#include "tests/services_sync_coordinator/coordinator_harness.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;
using testkit::CoordinatorHarness;
using Type = SyncCoordinatorEventType;

// Drains the loop first, then returns the ticked workspaces in the order of their events. The
// whole record is cleared, not just the ticks, so a call reports what happened since the previous
// read; other event types are lost unless read beforehand.
std::vector<std::int64_t> tickedWorkspaces(CoordinatorHarness& h) {
    drainEvents();
    std::vector<std::int64_t> ids;
    for (const auto& e : h.events) {
        if (e.type == Type::periodicTick) ids.push_back(*e.workspaceId);
    }
    h.events.clear();
    return ids;
}

TEST(PeriodicSync, IntervalsBelowThirtySecondsBecomeThirty) {
    // One case below the floor, one on it and one above: 10 s is raised to 30 s, 30 s stays, and 4
    // min passes through.
    const struct {
        std::chrono::milliseconds asked;
        std::chrono::milliseconds used;
    } cases[] = {{10s, 30s}, {30s, 30s}, {4min, 240s}};
    for (const auto& c : cases) {
        CoordinatorHarness h;
        h.coordinator->registerWorkspace(1);
        h.takeTypes();
        h.coordinator->startPeriodicSync(c.asked);
        drainEvents();
        // Starting emits a stop before the start even though nothing was running yet.
        ASSERT_EQ(h.events.size(), 2u);
        EXPECT_EQ(h.events[0].type, Type::periodicSyncStopped);
        EXPECT_EQ(h.events[1].type, Type::periodicSyncStarted);
        EXPECT_EQ(h.events[1].interval, c.used);
        EXPECT_EQ(h.coordinator->nextPeriodicSyncAt(), h.clock.now() + c.used);
        h.events.clear();
        // One millisecond short of the interval is silent and the next one ticks. The second full
        // interval ticks without any completion call, so the timer re-arms itself.
        h.clock.advance(c.used - 1ms);
        EXPECT_TRUE(tickedWorkspaces(h).empty());
        h.clock.advance(1ms);
        EXPECT_EQ(tickedWorkspaces(h), std::vector<std::int64_t>{1});
        h.clock.advance(c.used);
        EXPECT_EQ(tickedWorkspaces(h), std::vector<std::int64_t>{1});
    }
}

TEST(PeriodicSync, TicksEveryRegisteredWorkspaceInOrderAndRestartsAfterASync) {
    CoordinatorHarness h;
    // With no workspace registered the timer still fires and re-arms: no tick comes out, yet the
    // next time is a full 60 s ahead.
    h.coordinator->startPeriodicSync(60s);
    h.clock.advance(60s);
    EXPECT_TRUE(tickedWorkspaces(h).empty());
    EXPECT_EQ(h.coordinator->nextPeriodicSyncAt(), h.clock.now() + 60s);

    // The ids are unsorted, which shows that ticks follow registration order and not numeric
    // order.
    for (std::int64_t id : {30, 10, 20}) h.coordinator->registerWorkspace(id);
    h.clock.advance(60s);
    EXPECT_EQ(tickedWorkspaces(h), (std::vector<std::int64_t>{30, 10, 20}));

    // The periodic sync took 20 s: the next tick is a whole interval after it.
    h.clock.advance(20s);
    // Completion 20 s after the tick moves the due time from 60 s to 80 s. The 40 s step reaches
    // the old due time and must stay silent; the further 20 s reaches the new one.
    h.coordinator->notifyPeriodicSyncCompleted();
    h.clock.advance(40s);
    EXPECT_TRUE(tickedWorkspaces(h).empty());
    h.clock.advance(20s);
    EXPECT_EQ(tickedWorkspaces(h).size(), 3u);

    h.coordinator->stopPeriodicSync();
    EXPECT_EQ(h.coordinator->nextPeriodicSyncAt(), std::nullopt);
    // A completion that arrives after the stop must not re-arm the timer.
    h.coordinator->notifyPeriodicSyncCompleted();
    h.clock.advance(10min);
    EXPECT_TRUE(tickedWorkspaces(h).empty());
    EXPECT_EQ(h.coordinator->nextPeriodicSyncAt(), std::nullopt);
}

TEST(Connectivity, LossAndReturnMarkWorkspacesAndTellOfTheReconnect) {
    CoordinatorHarness h;
    h.coordinator->registerWorkspace(1);
    h.coordinator->registerWorkspace(2);
    h.coordinator->startConnectivityMonitoring();
    h.takeTypes();

    h.source->set({ConnectivityKind::ethernet});
    h.clock.advance(5s);
    EXPECT_TRUE(h.takeTypes().empty()) << "a change without an earlier loss does nothing";

    h.source->set({ConnectivityKind::none});
    h.clock.advance(5s);
    // The loss is told once for the machine, then as one state change per registered workspace.
    EXPECT_EQ(h.takeTypes(), (std::vector{Type::wentOffline, Type::stateChanged, Type::stateChanged}));
    EXPECT_TRUE(h.coordinator->stateOf(1).isOffline);

    // A list with none beside wifi counts as connected: one usable kind is enough.
    h.source->set({ConnectivityKind::none, ConnectivityKind::wifi});
    h.clock.advance(5s);
    runEventLoopUntil([&] { return !h.coordinator->stateOf(2).isOffline; });
    EXPECT_EQ(h.takeTypes(),
              (std::vector{Type::cameOnline, Type::networkReconnected, Type::stateChanged, Type::stateChanged}));
    EXPECT_FALSE(h.coordinator->stateOf(1).isOffline);
}

TEST(Connectivity, AnUnreachableBackendLeavesWorkspacesOfflineUntilStopped) {
    CoordinatorHarness h;
    h.coordinator->registerWorkspace(1);
    h.coordinator->startConnectivityMonitoring();
    h.source->set({});
    h.clock.advance(5s);
    h.makeBackendUnreachable();
    // The interface returns while the backend does not answer, so wifi alone must not clear the
    // offline flag.
    h.source->set({ConnectivityKind::wifi});
    h.clock.advance(5s);
    drainEvents();
    h.coordinator->syncNow(1).wait();  // a full connection check: the earlier one has finished too
    drainEvents();
    EXPECT_TRUE(h.coordinator->stateOf(1).isOffline);
    h.takeTypes();

    h.coordinator->stopConnectivityMonitoring();
    h.source->set({});
    h.clock.advance(5s);
    EXPECT_TRUE(h.takeTypes().empty());
}

// The backend stops while the machine's network stays up: no interface changes, so only asking
// the backend again ends the outage.
TEST(Connectivity, AStoppedBackendIsAskedAgainAtGrowingIntervalsUntilItAnswers) {
    CoordinatorHarness h;
    h.coordinator->registerWorkspace(1);
    h.coordinator->startConnectivityMonitoring();
    // Kept so that the same address can be put back when the backend is to answer again.
    const std::string reachable = h.baseUrl;
    h.makeBackendUnreachable();
    EXPECT_EQ(h.sync(1, {.manualTrigger = true}).status, SyncCoordinatorResultStatus::offline);
    EXPECT_TRUE(h.coordinator->stateOf(1).isOffline);
    h.takeTypes();

    // Each probe that finds it still away waits twice as long for the next one.
    std::vector<std::chrono::milliseconds> waits;
    for (int probe = 0; probe < 3; ++probe) {
        ASSERT_TRUE(h.coordinator->nextReachabilityProbeAt());
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            *h.coordinator->nextReachabilityProbeAt() - h.clock.now());
        waits.push_back(wait);
        h.clock.advance(wait);
        // The next probe time is set again once this probe has come back without an answer;
        // measuring the next wait before that could find no time at all.
        ASSERT_TRUE(runEventLoopUntil([&] { return h.coordinator->nextReachabilityProbeAt().has_value(); }, 10000));
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s}));
    EXPECT_TRUE(h.coordinator->stateOf(1).isOffline);
    EXPECT_TRUE(h.takeTypes().empty()) << "a probe that finds nothing tells nothing";

    {
        // The lock covers just the write and is released before the clock moves and sets off a
        // probe.
        std::lock_guard lock(h.baseUrlMutex);
        h.baseUrl = reachable;
    }
    // After waits of 2, 4 and 8 s the next one is 16 s, so this step reaches the fourth probe.
    h.clock.advance(16s);
    ASSERT_TRUE(runEventLoopUntil([&] { return !h.coordinator->stateOf(1).isOffline; }, 10000));
    // No cameOnline appears, because no interface changed; recovery shows as networkReconnected
    // and the workspace's state change.
    EXPECT_EQ(h.takeTypes(), (std::vector{Type::networkReconnected, Type::stateChanged}));
    EXPECT_FALSE(h.coordinator->nextReachabilityProbeAt()) << "no more probes once it answered";

    // The waits start short again at the next outage, and never grow past a minute.
    h.makeBackendUnreachable();
    h.sync(1, {.manualTrigger = true});
    ASSERT_TRUE(h.coordinator->nextReachabilityProbeAt());
    EXPECT_EQ(*h.coordinator->nextReachabilityProbeAt() - h.clock.now(), 2s);
    // Doubling from 2 s gives 4, 8, 16, 32 and then 64, which is cut to 60 s. Five probes reach
    // the cap, and the other three show that it holds.
    for (int probe = 0; probe < 8; ++probe) {
        h.clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(
            *h.coordinator->nextReachabilityProbeAt() - h.clock.now()));
        ASSERT_TRUE(runEventLoopUntil([&] { return h.coordinator->nextReachabilityProbeAt().has_value(); }, 10000));
    }
    EXPECT_EQ(*h.coordinator->nextReachabilityProbeAt() - h.clock.now(), 60s);
}

TEST(Coordinator, RegistrationAndDispose) {
    CoordinatorHarness h;
    h.coordinator->registerWorkspace(5);
    // Registering an id twice emits one event, while unregistering an unknown id still emits its
    // own.
    h.coordinator->registerWorkspace(5);
    h.coordinator->unregisterWorkspace(6);
    EXPECT_EQ(h.takeTypes(), (std::vector{Type::workspaceRegistered, Type::workspaceUnregistered}));

    h.coordinator->startPeriodicSync(30s);
    h.takeTypes();
    h.coordinator->dispose();
    EXPECT_EQ(h.takeTypes(), std::vector{Type::periodicSyncStopped});
    EXPECT_TRUE(h.coordinator->registeredWorkspaces().empty());
    // After dispose a registration is ignored without an event, and no timer may be left on the
    // clock that could fire later.
    h.coordinator->registerWorkspace(7);
    h.clock.advance(1min);
    EXPECT_TRUE(h.takeTypes().empty());
    EXPECT_EQ(h.clock.activeTimerCount(), 0);
}

}  // namespace
}  // namespace tolvo
