/*
 * Checks futures and promises: how results, errors and cancellation travel along a chain, and on
 * which thread. A continuation is queued to the event loop even when its source is ready, so the
 * tests turn the loop with drainEvents(), runEventLoopUntil() or wait(). An error or a
 * cancellation passes down the chain until a handler takes it, and wait() throws it. The later
 * tests cover lifetimes: a context destroyed early, a promise dropped unresolved, and an error
 * nobody read.
 */
#include "core/future.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "core/event_loop.h"
#include "testing/event_loop_wait.h"
#include "testing_log_destination.h"

namespace tolvo {
namespace {

TEST(FutureTest, ContinuationRunsAfterTheAddingCallReturnsEvenWhenReady) {
    auto f = makeReadyFuture(41);
    int seen = 0;
    f.then([&](int v) { seen = v + 1; });
    // The source was ready from the start, yet the continuation has not run, because then() only
    // queues it.
    EXPECT_EQ(seen, 0);
    drainEvents();
    EXPECT_EQ(seen, 42);
}

TEST(FutureTest, ChainsValuesVoidAndFlattensReturnedFutures) {
    Promise<int> p;
    std::vector<std::string> steps;
    // 5 becomes the text "10", the next step returns nothing, so the one after it takes no
    // argument. That last step returns a future, which is flattened: wait() gives 7 and not a
    // future of 7.
    auto last = p.future()
                    .then([&](int v) {
                        steps.push_back("int " + std::to_string(v));
                        return std::to_string(v * 2);
                    })
                    .then([&](const std::string& s) { steps.push_back("text " + s); })
                    .then([&] {
                        steps.push_back("void");
                        return makeReadyFuture(7);
                    });
    p.resolve(5);
    EXPECT_EQ(last.wait(), 7);
    EXPECT_EQ(steps, (std::vector<std::string>{"int 5", "text 10", "void"}));
}

TEST(FutureTest, FirstResolveWins) {
    Promise<int> p;
    EXPECT_TRUE(p.resolve(1));
    EXPECT_FALSE(p.resolve(2));
    EXPECT_EQ(p.future().value(), 1);
}

TEST(FutureTest, BackgroundWorkResolvesAndContinuesOnTheEventLoopThread) {
    QThread* worker = nullptr;
    QThread* continuation = nullptr;
    auto f = runInBackground([&] {
        worker = QThread::currentThread();
        return 3;
    });
    auto done = f.then([&](int v) {
        continuation = QThread::currentThread();
        return v;
    });
    // Both thread pointers are written before `done` is settled, so they may be read once wait()
    // returns.
    EXPECT_EQ(done.wait(), 3);
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
    EXPECT_EQ(continuation, QCoreApplication::instance()->thread());
}

TEST(FutureTest, BackgroundResultTurnsAnExceptionIntoAnError) {
    // Work that returns a Result has a place for failure, so the exception becomes an Error with
    // the code "exception" and the future itself succeeds. Work returning a plain int, as in the
    // next test, fails the future instead, and wait() throws.
    auto f = runInBackground([]() -> Result<int> { throw std::runtime_error("disk gone"); });
    const auto& r = f.wait();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), (Error{"exception", "disk gone"}));
}

TEST(FutureTest, BackgroundWorkThatThrowsFailsTheFuture) {
    auto f = runInBackground([]() -> int { throw std::runtime_error("worker broke"); });
    EXPECT_THROW(f.wait(), std::runtime_error);
    EXPECT_TRUE(f.hasError());
    EXPECT_FALSE(f.hasValue());
}

// The error message a future failed with, or "value" / "pending".
template <class T>
std::string outcome(const Future<T>& f) {
    if (!f.isReady()) return "pending";
    if (!f.hasError()) return "value";
    // Reading the error also marks it as taken, so it is not logged as unhandled when the future
    // goes away.
    return exceptionMessage(f.error());
}

TEST(FutureTest, AThrowInAContinuationSkipsTheRestOfTheChainUpToItsErrorHandler) {
    Promise<int> p;
    std::vector<std::string> steps;
    auto failed = p.future().then([&](int v) -> int {
        steps.push_back("first " + std::to_string(v));
        throw std::runtime_error("parse failed");
    });
    // `failed` has two branches. This one has no handler, so its lambda must not run and the error
    // moves on into `skipped`; the other turns the error into -1 and continues as a normal chain.
    auto skipped = failed.then([&](int) { steps.push_back("skipped"); });
    auto recovered = failed
                         .onError([&](std::exception_ptr e) {
                             steps.push_back("handled " + exceptionMessage(e));
                             return -1;
                         })
                         .then([&](int v) {
                             steps.push_back("after " + std::to_string(v));
                             return v;
                         });
    p.resolve(1);
    EXPECT_EQ(recovered.wait(), -1);
    // Polls isReady() instead of calling wait(), which would throw the error this future carries.
    runEventLoopUntil([&] { return skipped.isReady(); }, 10000);
    EXPECT_EQ(steps, (std::vector<std::string>{"first 1", "handled parse failed", "after -1"}));
    EXPECT_EQ(outcome(skipped), "parse failed");
    EXPECT_THROW(failed.wait(), std::runtime_error);
}

TEST(FutureTest, ErrorHandlersPassValuesOnAndMayAnswerWithAFutureOrFailAgain) {
    struct Case {
        std::string name;
        Future<int> source;
        std::function<Future<int>(std::exception_ptr)> handler;
        std::string expected;  // outcome(), or the value as text
    };
    auto failed = [] { return makeFailedFuture<int>(std::make_exception_ptr(std::runtime_error("gone"))); };
    // In the first case the handler would answer 0, so the expected 5 shows that a value goes past
    // it untouched. A handler that rethrows keeps the message "gone", while one that throws
    // something new replaces it.
    const std::vector<Case> cases = {
        {"value passes", makeReadyFuture(5), [](std::exception_ptr) { return makeReadyFuture(0); }, "5"},
        {"future answer", failed(), [](std::exception_ptr) { return makeReadyFuture(9); }, "9"},
        {"rethrow", failed(), [](std::exception_ptr e) -> Future<int> { std::rethrow_exception(e); }, "gone"},
        {"new error", failed(), [](std::exception_ptr) -> Future<int> { throw std::logic_error("handler broke"); },
         "handler broke"},
    };
    for (const auto& c : cases) {
        auto f = c.source.onError(c.handler);
        runEventLoopUntil([&] { return f.isReady(); }, 10000);
        EXPECT_EQ(f.hasError() ? outcome(f) : std::to_string(f.value()), c.expected) << c.name;
    }
}

TEST(FutureTest, AFailedInnerFutureFailsTheFlattenedOne) {
    // The outer continuation itself succeeds; the failure comes only from the future it returns,
    // and must reach `f` unchanged.
    auto f = makeReadyFuture(1).then(
        [](int) { return makeFailedFuture<std::string>(std::make_exception_ptr(std::runtime_error("inner"))); });
    EXPECT_THROW(f.wait(), std::runtime_error);
    EXPECT_EQ(outcome(f), "inner");
}

TEST(FutureTest, AContinuationWhoseContextIsDestroyedIsCancelledNotLeftPending) {
    // Destroyed before the source resolves, and destroyed while the continuation waits in the queue.
    for (const bool destroyBeforeResolve : {true, false}) {
        Promise<void> p;
        bool ran = false;
        // A bare pointer, so the test picks the moment of destruction; one of the two conditions
        // below deletes it in each pass.
        auto* context = new QObject;
        auto f = p.future().then(context, [&] { ran = true; });
        if (destroyBeforeResolve) delete context;
        p.resolve();
        if (!destroyBeforeResolve) delete context;
        // Without cancellation the future would never become ready and a caller in wait() would be
        // stuck.
        ASSERT_TRUE(runEventLoopUntil([&] { return f.isReady(); }, 10000)) << destroyBeforeResolve;
        EXPECT_FALSE(ran);
        EXPECT_TRUE(f.isCancelled());
        EXPECT_THROW(f.wait(), FutureCancelled);
    }
}

// A context on a page of its own that can be sealed: while sealed, any read or write of the
// object ends the process with a segmentation fault. A sealed context is one the event loop
// deleted at the moment a worker had seen it alive and was about to post to it.
class SealedContext : public QObject {
public:
    // Memory protection works on whole pages, so the object gets a mapping of its own; sealing a
    // page of the ordinary heap would also block its neighbours.
    static void* operator new(std::size_t size) {
        void* page = mmap(nullptr, pageSize(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) throw std::bad_alloc();
        return page;
    }
    // Needs the size to unmap the same rounded length that was mapped.
    static void operator delete(void* object, std::size_t size) { munmap(object, pageSize(size)); }
    // Static, and given the address only: a member call on a sealed object is itself a read
    // (UndefinedBehaviorSanitizer checks the object's type through it).
    static void seal(void* object, bool sealed) {
        ASSERT_EQ(mprotect(object, pageSize(sizeof(SealedContext)), sealed ? PROT_NONE : PROT_READ | PROT_WRITE), 0);
    }

private:
    static std::size_t pageSize(std::size_t size) {
        // Rounds up to whole pages: with pages of 4096 bytes, 100 gives 4096 and 4097 gives 8192.
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return (size + page - 1) / page * page;
    }
};

TEST(FutureTest, AWorkerThatSettlesAFutureNeverTouchesTheContextOfItsContinuation) {
    // The worker cannot know whether the loop deletes the context between its look and its post;
    // only the loop looks at it. The context lives on when unsealed, or goes before the loop turns.
    for (const bool deletedBeforeTheLoopTurns : {false, true}) {
        SCOPED_TRACE(deletedBeforeTheLoopTurns ? "deleted" : "alive");
        Promise<int> p;
        int seen = 0;
        auto* context = new SealedContext;
        auto f = p.future().then(context, [&](int v) { seen = v; });
        // Sealed only after then() has tied the continuation to the context, and unsealed before
        // the loop turns or the object is deleted, since both touch it. The join in between keeps
        // the worker's whole resolve() inside the sealed span.
        SealedContext::seal(context, true);
        std::thread([&] { p.resolve(7); }).join();
        SealedContext::seal(context, false);
        if (deletedBeforeTheLoopTurns) delete context;
        ASSERT_TRUE(runEventLoopUntil([&] { return f.isReady(); }, 10000));
        EXPECT_EQ(seen, deletedBeforeTheLoopTurns ? 0 : 7);
        EXPECT_EQ(f.isCancelled(), deletedBeforeTheLoopTurns);
        // The other pass has already deleted it above.
        if (!deletedBeforeTheLoopTurns) delete context;
    }
}

TEST(FutureTest, AChainOnWorkThatWasDroppedUnresolvedIsCancelled) {
    Future<int> chained;
    {
        Promise<int> abandoned;
        // The promise ends with this block without a result, which must cancel the chained future
        // declared outside it.
        chained = abandoned.future().then([](int v) { return v; });
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return chained.isReady(); }, 10000));
    EXPECT_TRUE(chained.isCancelled());
}

using FutureLogTest = RecordingDestinationTest;

TEST_F(FutureLogTest, AnErrorNobodyTookIsLoggedWhenItsFutureGoesAway) {
    {
        auto f = makeReadyFuture(1).then([](int) -> int { throw std::runtime_error("nobody listens"); });
        // Only asks whether the future is ready, which does not count as taking its error.
        runEventLoopUntil([&] { return f.isReady(); }, 10000);
    }
    {
        auto handled = makeFailedFuture<int>(std::make_exception_ptr(std::runtime_error("seen")));
        // Reading the error is enough to keep it out of the log. The cancelled promise below is
        // not reported either, so one record remains.
        EXPECT_TRUE(handled.error());
        Promise<int> cancelled;
        cancelled.cancel();
    }
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0].describe(),
              R"(service|Future|future|error|Unhandled error of asynchronous work|{"error":"nobody listens"})");
}

}  // namespace
}  // namespace tolvo
