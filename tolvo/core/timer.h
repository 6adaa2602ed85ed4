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

// Real timers on QTimer. A timer's callback is let go when the application object goes (its
// event loop is over, so the timer can never fire): a callback that holds the object owning its
// timer, such as a retry waiting for its next attempt, would otherwise hold it for ever.
class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<Timer> createTimer(TimerMode mode, std::function<void()> onTimeout) override;
};

// Lets go of the callback of every real timer that still exists, as the application object's
// end does; a timer without its callback does nothing when it fires. Returns how many it let go.
int releaseTimerCallbacks();

}  // namespace tolvo
