#include "core/event_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "core/posted_call.h"

namespace tolvo {

namespace {
thread_local const std::type_info* lastPostedCall = nullptr;
}  // namespace

const std::type_info* takeLastPostedCall() {
    const auto* call = lastPostedCall;
    lastPostedCall = nullptr;
    return call;
}

void postToEventLoop(std::function<void()> task, QObject* context) {
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target) {
        task();
        return;
    }
    QMetaObject::invokeMethod(
        target,
        [task = std::move(task)] {
            task();
            lastPostedCall = &task.target_type();
        },
        Qt::QueuedConnection);
}

void postToEventLoopWhileAlive(QPointer<QObject> context, std::function<void()> task) {
    auto* app = QCoreApplication::instance();
    if (!app) {
        if (context) task();
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [context = std::move(context), task = std::move(task)] {
            if (!context) return;
            task();
            lastPostedCall = &task.target_type();
        },
        Qt::QueuedConnection);
}

bool onEventLoopThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void drainEvents(int rounds) {
    if (!QCoreApplication::instance()) return;
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace tolvo

#include <QDeadlineTimer>
#include <QThreadPool>
#include <cstdlib>

namespace tolvo {

namespace {

// The limit of runEventLoopUntil (the tests' safety net) is multiplied by the tests' wait scale:
// 4 in a build with AddressSanitizer, which runs several times slower, 1 otherwise;
// TOLVO_TEST_WAIT_SCALE (1 to 100) sets another. testing/wait_scale.h gives the tests' waits on
// threads and processes the same scale.
double waitScale() {
    static const double scale = [] {
#ifdef __SANITIZE_ADDRESS__
        double value = 4.0;
#else
        double value = 1.0;
#endif
        if (const char* text = std::getenv("TOLVO_TEST_WAIT_SCALE")) {
            const double given = std::strtod(text, nullptr);
            if (given >= 1.0 && given <= 100.0) value = given;
        }
        return value;
    }();
    return scale;
}

}  // namespace

void runEventLoopUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool runEventLoopUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(static_cast<qint64>(limitMs * waitScale()));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

void startOnThreadPool(std::function<void()> task) {
    QThreadPool::globalInstance()->start(std::move(task));
}

}  // namespace tolvo
