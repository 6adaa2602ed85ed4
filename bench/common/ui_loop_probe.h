#pragma once

// Probes of the UI loop that the widget benchmarks share: the longest single event it hands out,
// the longest gap between two turns of a 1 ms ticker (a stall, whatever caused it), and the first
// paint of a widget once it shows what is waited for.

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

class QWidget;

namespace tolvo::bench {

// Processor time of the calling thread, in milliseconds.
double threadCpuMs();
// Time the calling thread has waited, ready to run, for a processor (the system's run queue), in
// milliseconds; 0 where the system does not tell.
double threadRunWaitMs();

// Times every event the UI loop hands out while `measuring`: the longest one is the work of one
// turn of the loop, apart from the time the system gave to other processes (on a loaded machine
// the ticker's stall holds both); its processor time leaves out the waits for a processor too.
// The longest gap between the end of one event and the start of the next is what the loop does
// outside the events (freeing a delivered event, waiting for the system); the UI thread's
// processor time in it tells work from waiting, and the events on either side name the place.
// An event that ran a call posted with postToEventLoop is named by its task's type as well (the
// lambda's type names the function that posted it).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool measuring = false;
    qint64 longestEvent = 0;
    double longestEventCpu = 0;
    QByteArray longestEventWhat;  // "receiver class/event type", and a posted call's task type
    struct Gap {
        double ms = 0;
        double cpuMs = 0;
        double at = 0;      // when it ended, since measuring started
        QByteArray before;  // "receiver class/event type" of the events on either side
        QByteArray after;
    };
    Gap longestGap;
    // Running totals while measuring: the events handed out and the time spent in them.
    qint64 events = 0;
    double inEventsMs = 0;

    // Forgets the longest events so far and times from now on.
    void startMeasuring();
    void stopMeasuring() { measuring = false; }

    bool notify(QObject* receiver, QEvent* event) override;

    // The longest event since the last take, and what it was; taking it starts a new span.
    struct Heaviest {
        double ms = 0;
        QByteArray what;
    };
    Heaviest takeHeaviest() { return std::exchange(heaviest_, {}); }

    static TimedApplication* instance() { return static_cast<TimedApplication*>(QApplication::instance()); }

private:
    int depth_ = 0;
    double lastEnd_ = -1;
    double started_ = 0;
    double lastEndCpu_ = 0;
    const char* lastReceiver_ = "";
    int lastType_ = 0;
    Heaviest heaviest_;
};

// Notes (on `clock`) the first paint of a widget once `ready` holds.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<bool()> ready, QElapsedTimer& clock);
    // Watches every paint of the application for a widget that may not exist yet: the one `widget`
    // returns when it is painted.
    PaintWatch(std::function<QWidget*()> widget, std::function<bool()> ready, QElapsedTimer& clock);
    qint64 at = -1;    // milliseconds
    qint64 atNs = -1;  // the same, in nanoseconds

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QWidget*()> widget_;
    std::function<bool()> ready_;
    QElapsedTimer& clock_;
};

// The longest gap between two turns of a 1 ms ticker on the UI loop, from when `clock` started.
// Call `note` right after work done outside the loop's turns (a synchronous call) and at the end.
class StallWatch {
public:
    explicit StallWatch(QElapsedTimer& clock);
    void note();
    qint64 longest = 0;
    double longestCpu = 0;         // the UI thread's processor time in the longest stall
    double longestRunWait = 0;     // and its wait for a processor in it
    qint64 longestEvents = 0;      // events handed out in it (with a TimedApplication)
    double longestInEvents = 0;    // time spent in them
    qint64 longestEndsAt = 0;      // on `clock`
    double longestHeaviestMs = 0;  // the longest event in it, and what it was
    QByteArray longestHeaviestWhat;

private:
    QElapsedTimer& clock_;
    QTimer ticker_;
    qint64 last_ = 0;
    double lastCpu_ = 0;
    double lastRunWait_ = 0;
    qint64 lastEvents_ = 0;
    double lastInEvents_ = 0;
};

}  // namespace tolvo::bench
