#pragma once

// Probes of the UI loop that the widget benchmarks share: the longest single event it hands out,
// the longest gap between two turns of a 1 ms ticker (a stall, whatever caused it), and the first
// paint of a widget once it shows what is waited for.

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace tolvo::bench {

// Processor time of the calling thread, in milliseconds.
double threadCpuMs();

// Times every event the UI loop hands out while `measuring`: the longest one is the work of one
// turn of the loop, apart from the time the system gave to other processes (on a loaded machine
// the ticker's stall holds both); its processor time leaves out the waits for a processor too.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool measuring = false;
    qint64 longestEvent = 0;
    double longestEventCpu = 0;

    // Forgets the longest events so far and times from now on.
    void startMeasuring();
    void stopMeasuring() { measuring = false; }

    bool notify(QObject* receiver, QEvent* event) override;

    static TimedApplication* instance() { return static_cast<TimedApplication*>(QApplication::instance()); }

private:
    int depth_ = 0;
};

// Notes (on `clock`) the first paint of a widget once `ready` holds.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<bool()> ready, QElapsedTimer& clock);
    qint64 at = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget_;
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

private:
    QElapsedTimer& clock_;
    QTimer ticker_;
    qint64 last_ = 0;
};

}  // namespace tolvo::bench
