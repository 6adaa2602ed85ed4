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

namespace tolvo {

void runEventLoopUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool runEventLoopUntil(const std::function<bool()>& done, int limitMs) {
    QDeadlineTimer deadline(limitMs);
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
