#include "core/timer.h"

#include <QTimer>

#include "core/clock.h"

namespace tolvo {

namespace {

class QtTimer : public Timer {
public:
    QtTimer(TimerMode mode, std::function<void()> onTimeout) {
        timer_.setSingleShot(mode == TimerMode::singleShot);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTimeout));
    }
    void start(std::chrono::milliseconds interval) override { timer_.start(interval); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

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
