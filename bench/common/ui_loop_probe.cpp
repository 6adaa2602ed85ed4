#include "bench/common/ui_loop_probe.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <ctime>

namespace tolvo::bench {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void TimedApplication::startMeasuring() {
    longestEvent = 0;
    longestEventCpu = 0;
    measuring = true;
}

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
    if (!measuring || depth_ > 0) return QApplication::notify(receiver, event);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuMs();
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    longestEvent = std::max(longestEvent, clock.elapsed());
    longestEventCpu = std::max(longestEventCpu, threadCpuMs() - cpuStart);
    return handled;
}

PaintWatch::PaintWatch(QWidget* widget, std::function<bool()> ready, QElapsedTimer& clock)
    : widget_(widget), ready_(std::move(ready)), clock_(clock) {
    widget_->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Paint && at < 0 && ready_()) at = clock_.elapsed();
    return false;
}

StallWatch::StallWatch(QElapsedTimer& clock) : clock_(clock) {
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { note(); });
    ticker_.start();
}

void StallWatch::note() {
    const qint64 now = clock_.elapsed();
    longest = std::max(longest, now - last_);
    last_ = now;
}

}  // namespace tolvo::bench
