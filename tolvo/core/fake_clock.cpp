/*
 * Provides a clock whose time moves only when told to, firing its timers in order on the way.
 * Timers register themselves with the clock and leave on destruction. Advancing alternates between
 * firing the next due timer and draining posted events, so work caused by one timer is done before
 * the next fires.
 */
#include "core/fake_clock.h"

#include <algorithm>

#include "core/event_loop.h"

namespace tolvo {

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
        // State is updated before the callback runs, so a stop or start made inside it is not
        // overwritten. The next due time counts from the last one, and the 1 ms minimum keeps a
        // zero interval from trapping advance in its loop.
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

FakeClock::FakeClock(TimePoint start) : now_(start) {}

FakeClock::~FakeClock() {
    // Timers may outlive the clock; the null tells their destructor not to unregister.
    for (auto* t : timers_) t->clock_ = nullptr;
}

std::unique_ptr<Timer> FakeClock::createTimer(TimerMode mode, std::function<void()> onTimeout) {
    return std::make_unique<FakeTimer>(this, mode, std::move(onTimeout));
}

FakeClock::FakeTimer* FakeClock::nextDue(TimePoint until) const {
    FakeTimer* best = nullptr;
    for (auto* t : timers_) {
        if (!t->active_ || t->due_ > until) continue;
        // Timers due at the same moment fire in the order they were last armed.
        if (!best || t->due_ < best->due_ || (t->due_ == best->due_ && t->sequence_ < best->sequence_)) best = t;
    }
    return best;
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const TimePoint target = now_ + by;
    // Tasks already posted run first, so timers they start count within this step.
    drainEvents();
    while (auto* timer = nextDue(target)) {
        now_ = timer->due_;
        timer->fire();
        drainEvents();
    }
    now_ = target;
    drainEvents();
}

int FakeClock::activeTimerCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](auto* t) { return t->active_; }));
}

}  // namespace tolvo
