#include "core/future.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include "core/event_loop.h"

namespace tolvo {
namespace {

TEST(FutureTest, ContinuationRunsAfterTheAddingCallReturnsEvenWhenReady) {
    auto f = makeReadyFuture(41);
    int seen = 0;
    f.then([&](int v) { seen = v + 1; });
    EXPECT_EQ(seen, 0);
    drainEvents();
    EXPECT_EQ(seen, 42);
}

TEST(FutureTest, ChainsValuesVoidAndFlattensReturnedFutures) {
    Promise<int> p;
    std::vector<std::string> steps;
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
    EXPECT_EQ(done.wait(), 3);
    EXPECT_NE(worker, QCoreApplication::instance()->thread());
    EXPECT_EQ(continuation, QCoreApplication::instance()->thread());
}

TEST(FutureTest, BackgroundResultTurnsAnExceptionIntoAnError) {
    auto f = runInBackground([]() -> Result<int> { throw std::runtime_error("disk gone"); });
    const auto& r = f.wait();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), (Error{"exception", "disk gone"}));
}

TEST(FutureTest, ContinuationIsDroppedWhenItsContextIsDestroyed) {
    Promise<void> p;
    bool ran = false;
    auto* context = new QObject;
    p.future().then(context, [&] { ran = true; });
    p.resolve();
    delete context;
    drainEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tolvo
