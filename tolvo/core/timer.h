#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tolvo {

enum class TimerMode { singleShot, repeating };

// A timer made by a TimerFactory. Its callback runs on the event loop of the
// thread that made it. Destroying the timer stops it.
class Timer {
public:
    virtual ~Timer() = default;
    // Starts, or restarts from now, with `interval`.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> createTimer(TimerMode mode, std::function<void()> onTimeout) = 0;

    // Helpers: a timer already started.
    std::unique_ptr<Timer> startSingleShot(std::chrono::milliseconds delay, std::function<void()> onTimeout);
    std::unique_ptr<Timer> startRepeating(std::chrono::milliseconds interval, std::function<void()> onTimeout);

    // The process-wide factory of real (QTimer) timers.
    static TimerFactory& system();
};

// Real timers on QTimer.
class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<Timer> createTimer(TimerMode mode, std::function<void()> onTimeout) override;
};

}  // namespace tolvo
