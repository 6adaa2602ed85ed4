#pragma once

#include <functional>

#include "clock.h"

namespace tolvo::bridge::test {

// Virtual time: sleeping moves the clock on at once. `onSleep` runs after the
// n-th sleep (counting from 1), so a test can change the world mid-wait.
class FakeClock : public Clock {
public:
    TimePoint now() override { return now_; }
    void sleepFor(std::chrono::milliseconds duration) override {
        now_ += duration;
        ++sleeps_;
        if (onSleep) onSleep(sleeps_);
    }
    int sleeps() const { return sleeps_; }

    std::function<void(int sleepCount)> onSleep;

private:
    TimePoint now_{};
    int sleeps_ = 0;
};

}  // namespace tolvo::bridge::test
