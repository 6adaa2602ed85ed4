#pragma once

// Header-only: include it from test programs that link tolvo_core.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/event_loop.h"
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

class FakeClock::FakeTimer : public Timer {
public:
    FakeTimer(FakeClock* clock, TimerMode mode, std::function<void()> onTimeout)
        : clock_(clock), mode_(mode), onTimeout_(std::move(onTimeout)) {
        clock_->timers_.push_back(this);
    }
    ~FakeTimer() override {
        if (clock_) std::erase(clock_->timers_, this);
    }

    void start(std::chrono::milliseconds interval) override {
        interval_ = interval;
        due_ = clock_->now_ + interval;
        sequence_ = clock_->nextSequence_++;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    void fire() {
        if (mode_ == TimerMode::repeating) {
            due_ += std::max(interval_, std::chrono::milliseconds(1));
            sequence_ = clock_->nextSequence_++;
        } else {
            active_ = false;
        }
        auto callback = onTimeout_;  // the timer may be destroyed by its own callback
        callback();
    }

    FakeClock* clock_;
    TimerMode mode_;
    std::function<void()> onTimeout_;
    std::chrono::milliseconds interval_{0};
    TimePoint due_{};
    std::uint64_t sequence_ = 0;
    bool active_ = false;
};

inline FakeClock::FakeClock(TimePoint start) : now_(start) {}

inline FakeClock::~FakeClock() {
    for (auto* t : timers_) t->clock_ = nullptr;
}

inline std::unique_ptr<Timer> FakeClock::createTimer(TimerMode mode, std::function<void()> onTimeout) {
    return std::make_unique<FakeTimer>(this, mode, std::move(onTimeout));
}

inline FakeClock::FakeTimer* FakeClock::nextDue(TimePoint until) const {
    FakeTimer* best = nullptr;
    for (auto* t : timers_) {
        if (!t->active_ || t->due_ > until) continue;
        if (!best || t->due_ < best->due_ || (t->due_ == best->due_ && t->sequence_ < best->sequence_)) best = t;
    }
    return best;
}

inline void FakeClock::advance(std::chrono::milliseconds by) {
    const TimePoint target = now_ + by;
    drainEvents();
    while (auto* timer = nextDue(target)) {
        now_ = timer->due_;
        timer->fire();
        drainEvents();
    }
    now_ = target;
    drainEvents();
}

inline int FakeClock::activeTimerCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](auto* t) { return t->active_; }));
}

}  // namespace tolvo
