#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

#include "core/event_loop.h"
#include "testing/wait_scale.h"

namespace tolvo {

// Processes events on the current (event loop) thread until `done` is true, for at most `limitMs`
// times the tests' wait scale: false when the time ran out, so that a broken test fails in place of
// hanging.
inline bool runEventLoopUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(static_cast<qint64>(limitMs * testkit::waitScale()));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

}  // namespace tolvo
