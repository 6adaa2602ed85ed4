#pragma once

#include <functional>
#include <mutex>

#include "clock.h"

namespace tolvo::bridge::test {

// Virtual time: sleeping moves the clock on at once. `onSleep` runs after the
// n-th sleep (counting from 1), so a test can change the world mid-wait. The
// message loop reads the time while a request's thread sleeps, so both are guarded.
class FakeClock : public Clock {
public:
    TimePoint now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleepFor(std::chrono::milliseconds duration) override {
        int count = 0;
        {
            std::lock_guard lock(mutex_);
            now_ += duration;
            count = ++sleeps_;
        }
        if (onSleep) onSleep(count);
    }
    int sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    std::function<void(int sleepCount)> onSleep;

private:
    std::mutex mutex_;
    TimePoint now_{};
    int sleeps_ = 0;
};

}  // namespace tolvo::bridge::test
