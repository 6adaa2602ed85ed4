#include "core/timer.h"

#include <QCoreApplication>
#include <QTimer>

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace tolvo {

namespace {

class QtTimer;
using Callback = std::shared_ptr<const std::function<void()>>;

// Every real timer that exists, so that their callbacks can be let go together.
struct LiveTimers {
    std::mutex mutex;
    std::set<QtTimer*> timers;
    bool hooked = false;
};

LiveTimers& liveTimers() {
    static auto* live = new LiveTimers;  // never destroyed: timers may outlive static objects
    return *live;
}

class QtTimer : public Timer {
public:
    QtTimer(TimerMode mode, std::function<void()> onTimeout)
        : callback_(std::make_shared<const std::function<void()>>(std::move(onTimeout))) {
        timer_.setSingleShot(mode == TimerMode::singleShot);
        timer_.setTimerType(Qt::PreciseTimer);
        // The callback is held for the call: it may destroy this timer.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const Callback callback = current();
            if (callback && *callback) (*callback)();
        });
        auto& live = liveTimers();
        const std::lock_guard lock(live.mutex);
        live.timers.insert(this);
        if (!live.hooked && QCoreApplication::instance() != nullptr) {
            live.hooked = true;
            qAddPostRoutine(+[] { releaseTimerCallbacks(); });
        }
    }
    ~QtTimer() override {
        auto& live = liveTimers();
        const std::lock_guard lock(live.mutex);
        live.timers.erase(this);
    }
    void start(std::chrono::milliseconds interval) override { timer_.start(interval); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

    // Called with the live timers' lock held.
    Callback take() { return std::exchange(callback_, nullptr); }

private:
    Callback current() {
        const std::lock_guard lock(liveTimers().mutex);
        return callback_;
    }

    Callback callback_;
    QTimer timer_;
};

}  // namespace

int releaseTimerCallbacks() {
    std::vector<Callback> released;
    {
        auto& live = liveTimers();
        const std::lock_guard lock(live.mutex);
        // A post routine runs once per application object; the next one hooks again.
        live.hooked = false;
        for (QtTimer* timer : live.timers) {
            if (auto callback = timer->take()) released.push_back(std::move(callback));
        }
    }
    // Outside the lock: what a callback held may destroy timers, which leave the set.
    const int count = static_cast<int>(released.size());
    released.clear();
    return count;
}

std::unique_ptr<Timer> QtTimerFactory::createTimer(TimerMode mode, std::function<void()> onTimeout) {
    return std::make_unique<QtTimer>(mode, std::move(onTimeout));
}

std::unique_ptr<Timer> TimerFactory::startSingleShot(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
    auto timer = createTimer(TimerMode::singleShot, std::move(onTimeout));
    timer->start(delay);
    return timer;
}

std::unique_ptr<Timer> TimerFactory::startRepeating(std::chrono::milliseconds interval,
                                                    std::function<void()> onTimeout) {
    auto timer = createTimer(TimerMode::repeating, std::move(onTimeout));
    timer->start(interval);
    return timer;
}

TimerFactory& TimerFactory::system() {
    static QtTimerFactory factory;
    return factory;
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace tolvo
