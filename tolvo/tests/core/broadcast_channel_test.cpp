/*
 * Checks that published events go through the event loop: publish() only queues, and listeners run
 * when the loop turns. Each test therefore subscribes, publishes, then drains or runs the loop
 * before looking at what was collected. The subscription objects must be kept in variables,
 * because a listener lasts only as long as its subscription.
 */
#include "core/broadcast_channel.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>
#include <thread>

#include "core/event_loop.h"
#include "testing/event_loop_wait.h"
#include "testing_log_destination.h"

namespace tolvo {
namespace {

TEST(BroadcastChannelTest, DeliversToEveryListenerAfterThePublishingCallReturns) {
    BroadcastChannel<std::string> channel;
    std::vector<std::string> a, b;
    auto subA = channel.subscribe([&](const std::string& e) { a.push_back(e); });
    auto subB = channel.subscribe([&](const std::string& e) { b.push_back(e); });
    channel.publish("one");
    channel.publish("two");
    EXPECT_TRUE(a.empty());
    drainEvents();
    EXPECT_EQ(a, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(b, a);
}

TEST(BroadcastChannelTest, CancelledOrLateListenersGetNothingOfEarlierEvents) {
    BroadcastChannel<int> channel;
    std::vector<int> cancelled, late;
    auto sub = channel.subscribe([&](int v) { cancelled.push_back(v); });
    channel.publish(1);
    // The event 1 is already queued here, so this listener must miss it. The first one was present
    // for 1 but is cancelled before delivery, so 1 reaches nobody and 2 reaches only the late
    // listener.
    auto lateSub = channel.subscribe([&](int v) { late.push_back(v); });
    sub.cancel();
    channel.publish(2);
    drainEvents();
    EXPECT_TRUE(cancelled.empty());
    EXPECT_EQ(late, (std::vector<int>{2}));
    EXPECT_EQ(channel.listenerCount(), 1u);
    { auto scoped = std::move(lateSub); }
    // The block above moved the last subscription into a local, whose destruction took the count
    // from 1 to 0.
    EXPECT_FALSE(channel.hasListeners());
}

TEST(BroadcastChannelTest, EventsFromAWorkerArriveInOrderOnTheEventLoopThread) {
    BroadcastChannel<int> channel;
    std::vector<int> seen;
    QThread* deliveredOn = nullptr;
    auto sub = channel.subscribe([&](int v) {
        seen.push_back(v);
        deliveredOn = QThread::currentThread();
    });
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) channel.publish(i);
    });
    // After the join all 50 events are waiting, and only the loop thread touches `seen`, so it
    // needs no lock.
    worker.join();
    runEventLoopUntil([&] { return seen.size() == 50; });
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

using BroadcastChannelLogTest = RecordingDestinationTest;

TEST_F(BroadcastChannelLogTest, AThrowingListenerIsLoggedAndTheOthersStillGetTheEvent) {
    BroadcastChannel<int> channel;
    std::vector<int> seen;
    // Subscribed first, so that its exception comes before the working listener's turn.
    auto failing = channel.subscribe([](int) { throw std::runtime_error("listener broke"); });
    auto working = channel.subscribe([&](int v) { seen.push_back(v); });
    channel.publish(7);
    drainEvents();
    EXPECT_EQ(seen, (std::vector<int>{7}));
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0].describe(),
              R"(service|BroadcastChannel|publish|error|Listener failed|{"error":"listener broke"})");
}

}  // namespace
}  // namespace tolvo
