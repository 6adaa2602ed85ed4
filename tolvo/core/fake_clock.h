#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/timer.h"

namespace tolvo {

// A clock and timer factory for tests: time stands still until `advance`,
// which fires the timers that fall due, in time order (ties in start order),
// delivering posted events after each, so that no test waits for a real timer.
class FakeClock : public Clock, public TimerFactory {
public:
    // Starts at 2026-01-01T00:00:00Z unless told otherwise.
    explicit FakeClock(TimePoint start = TimePoint(std::chrono::seconds(1767225600)));
    ~FakeClock() override;

    TimePoint now() const override { return now_; }
    std::unique_ptr<Timer> createTimer(TimerMode mode, std::function<void()> onTimeout) override;

    void advance(std::chrono::milliseconds by);
    // Moves the clock without firing timers (a clock change, not elapsed time).
    void setNow(TimePoint to) { now_ = to; }

    int activeTimerCount() const;

private:
    class FakeTimer;
    friend class FakeTimer;

    FakeTimer* nextDue(TimePoint until) const;

    TimePoint now_;
    std::uint64_t nextSequence_ = 0;
    std::vector<FakeTimer*> timers_;
};

}  // namespace tolvo
