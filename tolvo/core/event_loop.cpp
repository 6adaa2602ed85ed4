/*
 * Hands tasks to a Qt event loop or a thread pool and pumps the loop for callers that must wait. A
 * queued task leaves its type in a thread-local slot once it returns, which takeLastPostedCall
 * reads and clears on that same thread. Without an application object nothing is queued.
 */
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
    // Queued on the application, so the QPointer is tested on its thread just before the task
    // runs; a destroyed context drops the task.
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

#include <QThreadPool>

#include "common/crypto/digest.h"

namespace tolvo {

// Sleeps until an event arrives, so a thread that makes done() true must also post one to wake it.
void runEventLoopUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void startOnThreadPool(std::function<void()> task) {
    startOnPool(*QThreadPool::globalInstance(), std::move(task));
}

void startOnPool(QThreadPool& pool, std::function<void()> task) {
    pool.start([task = std::move(task)] {
        // Pool threads are reused, so the destructor releases the thread's crypto state after each
        // task.
        struct Release {
            ~Release() { common::releaseThreadCryptoState(); }
        } release;
        task();
    });
}

}  // namespace tolvo
