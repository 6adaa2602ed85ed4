// A task that a Qt pool runs frees what OpenSSL keeps for its thread when it is done: a pool's
// thread may end while the program exits, after its waiter has woken, and then lose that state
// (a leak that the sanitizers reported one run in twenty, of an import that made identifiers on a
// worker). The error queue is the part of that state that shows: a task leaves an error there,
// and the next task on the same thread finds the queue empty.
#include <gtest/gtest.h>
#include <openssl/err.h>

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "common/crypto/digest.h"
#include "core/event_loop.h"

namespace tolvo {
namespace {

struct Seen {
    std::atomic<QThread*> thread = nullptr;
    std::atomic<unsigned long> error = 1;
    std::atomic<bool> done = false;
};

void waitFor(const std::atomic<bool>& done) {
    for (int i = 0; i < 10000 && !done; ++i) QThread::msleep(1);
}

TEST(ThreadPool, ATaskLeavesNothingOfOpenSslOnItsThread) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "the shared pool" : "a pool of its own");
        QThreadPool own;
        QThreadPool& pool = shared ? *QThreadPool::globalInstance() : own;
        pool.waitForDone();  // its threads end: the next one is the pool's only thread
        const int before = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        const auto start = [&](std::function<void()> task) {
            if (shared)
                startOnThreadPool(std::move(task));
            else
                startOnPool(pool, std::move(task));
        };
        auto first = std::make_shared<Seen>();
        start([first] {
            common::uuidV4();  // the thread's random generator
            ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_INVALID_ARGUMENT);
            first->error = ERR_peek_error();
            first->thread = QThread::currentThread();
            first->done = true;
        });
        waitFor(first->done);
        auto second = std::make_shared<Seen>();
        start([second] {
            second->error = ERR_peek_error();
            second->thread = QThread::currentThread();
            second->done = true;
        });
        waitFor(second->done);
        pool.waitForDone();
        pool.setMaxThreadCount(before);
        ASSERT_TRUE(first->done && second->done);
        EXPECT_NE(first->error.load(), 0u) << "the error was not queued";
        ASSERT_EQ(first->thread.load(), second->thread.load()) << "the tasks ran on two threads";
        EXPECT_EQ(second->error.load(), 0u) << "the first task left OpenSSL's state of its thread";
    }
}

}  // namespace
}  // namespace tolvo
