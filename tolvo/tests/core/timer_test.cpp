#include "core/timer.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/event_loop.h"
#include "testing/event_loop_wait.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// An object that owns its timer, whose callback holds the object: a retry waiting for its next
// attempt is made like this. Only the timer's end may let it go.
struct Waiter {
    std::unique_ptr<Timer> timer;
    int fired = 0;
};

TEST(QtTimerTest, ACallbackThatHoldsItsOwnTimerIsLetGoWhenTimersAreReleased) {
    QtTimerFactory factory;
    std::weak_ptr<Waiter> watched;
    {
        auto waiter = std::make_shared<Waiter>();
        waiter->timer = factory.startSingleShot(1h, [waiter] { ++waiter->fired; });
        watched = waiter;
    }
    ASSERT_FALSE(watched.expired()) << "the timer's callback holds the waiter";
    EXPECT_GE(releaseTimerCallbacks(), 1);
    EXPECT_TRUE(watched.expired()) << "a cycle through a timer that can never fire outlives the application";
}

TEST(QtTimerTest, ATimerFiresItsCallbackUntilReleasedAndMayEndItselfInIt) {
    QtTimerFactory factory;
    int fired = 0;
    std::unique_ptr<Timer> once;
    once = factory.startSingleShot(1ms, [&] {
        ++fired;
        once.reset();  // the callback outlives its timer for the rest of the call
        ++fired;
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return fired == 2; }, 5000));
    EXPECT_EQ(once, nullptr);

    int ticks = 0;
    auto repeating = factory.startRepeating(1ms, [&] { ++ticks; });
    ASSERT_TRUE(runEventLoopUntil([&] { return ticks >= 2; }, 5000));
    releaseTimerCallbacks();
    const int before = ticks;
    EXPECT_TRUE(repeating->isActive());
    EXPECT_FALSE(runEventLoopUntil([&] { return ticks > before; }, 50)) << "a released timer fired its callback";
}

}  // namespace
}  // namespace tolvo
