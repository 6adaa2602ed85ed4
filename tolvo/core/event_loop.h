#pragma once

#include <QPointer>
#include <functional>

class QThreadPool;

namespace tolvo {

// Runs `task` on the UI event loop after the current call returns (from any
// thread). With `context`, the task is dropped if `context` is destroyed first.
// Without a QCoreApplication the task runs at once.
void postToEventLoop(std::function<void()> task, QObject* context = nullptr);
// The same for a caller on another thread, which cannot know whether the loop deletes `context`
// between its look and its post: only the loop looks at `context`, and drops the task when it is
// gone by then.
void postToEventLoopWhileAlive(QPointer<QObject> context, std::function<void()> task);

// True on the thread of the QCoreApplication (or when there is none).
bool onEventLoopThread();

// Delivers every event already posted, and those they post in turn, for up
// to `rounds` rounds. Tests use it in place of waiting.
void drainEvents(int rounds = 16);

}  // namespace tolvo

namespace tolvo {

// Processes events on the current (event loop) thread until `done` is true.
void runEventLoopUntil(const std::function<bool()>& done);

// Runs `task` on a worker of the shared thread pool, or of `pool`. Every task of ours that a Qt
// pool runs starts here: when it is done, it frees what OpenSSL keeps for its thread
// (common::releaseThreadCryptoState), since a pool's thread may end while the program exits,
// after its waiter has woken, and lose that state then.
void startOnThreadPool(std::function<void()> task);
void startOnPool(QThreadPool& pool, std::function<void()> task);

}  // namespace tolvo
