/*
 * Checks the fake clock that other tests use to control timers. Time stands still until advance(),
 * which steps through the due times in order and runs each callback with the clock showing its own
 * due time. Queued events are delivered between those steps, so code that mixes timers and posted
 * events sees them in order.
 */
#include "testing/fake_clock.h"

#include <gtest/gtest.h>

#include "core/broadcast_channel.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

TEST(FakeClockTest, FiresDueTimersInTimeOrderWithTheClockAtEachDueTime) {
    FakeClock clock;
    const auto start = clock.nowMs();
    std::vector<std::pair<std::string, std::int64_t>> fired;
    // The name is captured by value because the returned callback outlives this call's parameter.
    auto note = [&](std::string name) { return [&, name] { fired.emplace_back(name, clock.nowMs() - start); }; };
    auto repeating = clock.startRepeating(300s, note("every300"));
    auto once = clock.startSingleShot(500ms, note("once500"));
    auto sameTime = clock.startSingleShot(300s, note("once300"));

    clock.advance(299s);
    EXPECT_EQ(fired.size(), 1u);
    // Goes from 299 s to 600 s in one call, so the repeating timer fires twice. At 300 s it comes
    // before once300, which was started later.
    clock.advance(301s);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, std::int64_t>>{
                         {"once500", 500}, {"every300", 300000}, {"once300", 300000}, {"every300", 600000}}));
    EXPECT_EQ(clock.nowMs() - start, 600000);
    EXPECT_EQ(clock.activeTimerCount(), 1);
}

TEST(FakeClockTest, RestartStopAndSelfDestroyingTimers) {
    FakeClock clock;
    int debounced = 0;
    auto debounce = clock.createTimer(TimerMode::singleShot, [&] { ++debounced; });
    debounce->start(300ms);
    clock.advance(200ms);
    debounce->start(300ms);  // restarted: due 300 ms from now
    clock.advance(200ms);
    EXPECT_EQ(debounced, 0);
    clock.advance(100ms);
    EXPECT_EQ(debounced, 1);

    debounce->start(1s);
    debounce->stop();
    clock.advance(2s);
    EXPECT_EQ(debounced, 1);

    std::unique_ptr<Timer> selfDestroying;
    // The callback destroys the timer that is running it, so the clock must cope with a timer that
    // vanishes during its own callback.
    selfDestroying = clock.startSingleShot(1s, [&] { selfDestroying.reset(); });
    clock.advance(1s);
    EXPECT_EQ(selfDestroying, nullptr);
}

TEST(FakeClockTest, DeliversPostedEventsBetweenTimers) {
    FakeClock clock;
    BroadcastChannel<int> channel;
    std::vector<int> seen;
    auto sub = channel.subscribe([&](int v) { seen.push_back(v); });
    auto first = clock.startSingleShot(10ms, [&] { channel.publish(1); });
    auto second = clock.startSingleShot(20ms, [&] { seen.push_back(2); });
    // Delivering events only at the end would give 2, 1.
    clock.advance(1s);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace tolvo
