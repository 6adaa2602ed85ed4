/*
 * Measures what holds up the UI thread in wall time, processor time and run queue waits. While
 * measuring, the application object times each outermost event and keeps running totals; the stall
 * ticker compares those totals and the clocks between two turns, so a new longest stall is stored
 * with its figures. Each turn also empties the application's heaviest event slot, so two stall
 * watches alive at once would split it between them. Nothing here is locked and the processor
 * figures are the calling thread's, so the calls belong on the UI thread.
 */
#include "bench/common/ui_loop_probe.h"

#include <QEvent>
#include <QWidget>

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <typeinfo>

#include "core/posted_call.h"

namespace tolvo::bench {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The descriptor stays tied to the thread that opened it, hence one per thread; reading at offset
// 0 each time fetches fresh figures without reopening.
double threadRunWaitMs() {
    // The second figure of the thread's scheduler statistics, in nanoseconds.
    static thread_local int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[128];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    buffer[n] = 0;
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(buffer, "%llu %llu", &running, &waiting) != 2) return 0;
    return static_cast<double>(waiting) / 1e6;
}

namespace {

double wallMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

QByteArray describe(const char* receiver, int type) {
    return QByteArray(receiver) + '/' + QByteArray::number(type);
}

// The event, and for a posted call the type of the task it ran.
QByteArray describe(const char* receiver, int type, const std::type_info* call) {
    QByteArray what = describe(receiver, type);
    if (call == nullptr || type != QEvent::MetaCall) return what;
    int status = 0;
    // The demangler allocates the name with malloc, so it is freed here; on failure it returns
    // null, the mangled name is used and the free does nothing.
    char* name = abi::__cxa_demangle(call->name(), nullptr, nullptr, &status);
    what += ' ';
    what += status == 0 && name ? QByteArray(name) : QByteArray(call->name());
    std::free(name);
    return what;
}

}  // namespace

void TimedApplication::startMeasuring() {
    longestEvent = 0;
    longestEventCpu = 0;
    longestEventWhat.clear();
    longestGap = {};
    heaviest_ = {};
    events = 0;
    inEventsMs = 0;
    // -1 means no event has ended yet, so the first event measured cannot report a gap reaching
    // back before the start.
    lastEnd_ = -1;
    started_ = wallMs();
    measuring = true;
}

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
    // A nested event already lies within the time of the outer one; timing it too would count the
    // same milliseconds twice in `inEventsMs`.
    if (!measuring || depth_ > 0) return QApplication::notify(receiver, event);
    const double start = wallMs();
    const double cpuStart = threadCpuMs();
    // Read before delivery, as handling the event may destroy the receiver; the class name belongs
    // to the meta-object and not to the instance.
    const char* receiverClass = receiver ? receiver->metaObject()->className() : "";
    const int type = event->type();
    // If the last event ended at 100 ms and this one starts at 130, the gap is 30 ms; with 2 ms of
    // processor time in it, the thread mostly waited.
    if (lastEnd_ >= 0 && start - lastEnd_ > longestGap.ms) {
        longestGap = {start - lastEnd_, cpuStart - lastEndCpu_, start - started_, describe(lastReceiver_, lastType_),
                      describe(receiverClass, type)};
    }
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    const std::type_info* call = takeLastPostedCall();
    lastEnd_ = wallMs();
    lastEndCpu_ = threadCpuMs();
    lastReceiver_ = receiverClass;
    lastType_ = type;
    ++events;
    inEventsMs += lastEnd_ - start;
    const double took = lastEnd_ - start;
    if (took > heaviest_.ms) heaviest_ = {took, describe(receiverClass, type, call)};
    // Compared in whole milliseconds: after a 7.2 ms event is stored as 7, one of 7.9 ms also
    // truncates to 7 and does not replace it, though it does replace `heaviest_`.
    if (static_cast<qint64>(took) > longestEvent) {
        longestEvent = static_cast<qint64>(took);
        longestEventWhat = describe(receiverClass, type, call);
    }
    // Kept apart from the wall time maximum, so it may come from a different event than
    // `longestEvent`.
    longestEventCpu = std::max(longestEventCpu, lastEndCpu_ - cpuStart);
    return handled;
}

PaintWatch::PaintWatch(QWidget* widget, std::function<bool()> ready, QElapsedTimer& clock)
    : widget_([widget] { return widget; }), ready_(std::move(ready)), clock_(clock) {
    widget->installEventFilter(this);
}

PaintWatch::PaintWatch(std::function<QWidget*()> widget, std::function<bool()> ready, QElapsedTimer& clock)
    : widget_(std::move(widget)), ready_(std::move(ready)), clock_(clock) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    // The callbacks run only for paint events, and only until the first match. The filter sees the
    // event before the widget does, so the time noted is the start of that paint.
    if (at < 0 && event->type() == QEvent::Paint && watched == widget_() && ready_()) {
        atNs = clock_.nsecsElapsed();
        at = atNs / 1000000;
    }
    return false;
}

StallWatch::StallWatch(QElapsedTimer& clock) : clock_(clock), lastCpu_(threadCpuMs()), lastRunWait_(threadRunWaitMs()) {
    ticker_.setInterval(1);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { note(); });
    ticker_.start();
}

void StallWatch::note() {
    const qint64 now = clock_.elapsed();
    const double cpu = threadCpuMs();
    const double runWait = threadRunWaitMs();
    auto* app = dynamic_cast<TimedApplication*>(QCoreApplication::instance());
    const qint64 events = app ? app->events : 0;
    const double inEvents = app ? app->inEventsMs : 0;
    // Taken on every turn, not just on a record, so that the value covers only the span since the
    // previous turn.
    const auto heaviest = app ? app->takeHeaviest() : TimedApplication::Heaviest{};
    if (now - last_ > longest) {
        longestHeaviestMs = heaviest.ms;
        longestHeaviestWhat = heaviest.what;
        longest = now - last_;
        longestCpu = cpu - lastCpu_;
        longestRunWait = runWait - lastRunWait_;
        longestEvents = events - lastEvents_;
        longestInEvents = inEvents - lastInEvents_;
        longestEndsAt = now;
    }
    // The baselines move on even without a record, so each difference covers one gap: turns at 10,
    // 11 and 54 ms give a longest stall of 43 that ends at 54.
    last_ = now;
    lastCpu_ = cpu;
    lastRunWait_ = runWait;
    lastEvents_ = events;
    lastInEvents_ = inEvents;
}

}  // namespace tolvo::bench
