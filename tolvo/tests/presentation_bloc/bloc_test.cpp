/*
 * Exercises the Bloc base class through a small counter whose events stand for different kinds of
 * handling: an immediate state, background work, a throwing handler, a job held at a gate, or a
 * future from outside. add() queues an event, the event loop later brings it to the matching on()
 * overload, and work() and follow() turn later results into new states. A BlocProbe records the
 * emitted states, and most checks compare that record. Since nothing is handled inside add(), a
 * test has to run the event loop before it looks.
 */
#include "presentation/bloc/bloc.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <stdexcept>

#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"

namespace tolvo {
namespace {

struct Set {
    int value = 0;
};
struct Load {
    int value = 0;
    bool fail = false;
};
struct Throw {};
// A shared_future because the handler copies it out of a const event into the job, which
// std::future does not allow.
struct Gated {
    std::shared_future<void> gate;  // the job waits for it
};
struct Follow {
    Future<int> future;
};
using CounterEvent = std::variant<Set, Load, Throw, Gated, Follow>;

struct Counting {
    int value = 0;
    bool operator==(const Counting&) const = default;
};
struct Loading {
    bool operator==(const Loading&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
using CounterState = std::variant<Counting, Loading, Failed>;

class CounterBloc : public Bloc<CounterBloc, CounterEvent, CounterState> {
public:
    // `delivered` belongs to the test and may be null; it counts deliveries where they can still
    // be read after the bloc is deleted.
    explicit CounterBloc(std::atomic<int>* delivered = nullptr, bool oneAtATime = false)
        : Bloc(Counting{}), delivered_(delivered), workThread_(std::make_shared<std::atomic<Qt::HANDLE>>(nullptr)) {
        if (oneAtATime) handleOneAtATime();
    }

    Qt::HANDLE lastDeliveryThread = nullptr;
    Qt::HANDLE lastWorkThread() const { return workThread_->load(); }

private:
    friend Bloc;
    void on(const Set& e) { emitState(Counting{e.value}); }
    // Load{7} gives Loading and then Counting{7}; Load{1, true} gives Loading and then Failed with
    // "Load: disk on fire", the operation name put before the exception's text.
    void on(const Load& e) {
        emitState(Loading{});
        work(
            // A job never touches the holder: it may be gone by the time the job runs.
            [thread = workThread_, e] {
                thread->store(QThread::currentThreadId());
                if (e.fail) throw std::runtime_error("disk on fire");
                return e.value;
            },
            [this](int v) {
                lastDeliveryThread = QThread::currentThreadId();
                if (delivered_) ++*delivered_;
                emitState(Counting{v});
            },
            [this](std::exception_ptr failure) { emitState(Failed{errorMessage("Load", failure)}); });
    }
    void on(const Throw&) { throw std::logic_error("handler bug"); }
    void on(const Follow& e) {
        follow(e.future, [this](int v) { emitState(Counting{v}); });
    }
    void on(const Gated& e) {
        work([gate = e.gate] { gate.wait(); },
             [this] {
                 if (delivered_) ++*delivered_;
             },
             [](std::exception_ptr) {});
    }

    std::atomic<int>* delivered_;
    // Shared with the running job, so that the job can write its thread id even when the bloc is
    // already destroyed. It is atomic because the worker and the test thread both use it.
    std::shared_ptr<std::atomic<Qt::HANDLE>> workThread_;
};

TEST(BlocTest, AddQueuesEventsAndHandlesThemInOrder) {
    CounterBloc bloc;
    testing::BlocProbe probe(bloc);
    bloc.add(Set{1});
    bloc.add(Set{2});
    EXPECT_TRUE(probe.states().empty()) << "add must not handle the event inside the call";
    ASSERT_TRUE(probe.waitForCount(2));
    EXPECT_EQ(probe.states(), (std::vector<CounterState>{Counting{1}, Counting{2}}));
}

TEST(BlocTest, AStateEqualToTheCurrentOneIsNotEmitted) {
    CounterBloc bloc;
    testing::BlocProbe probe(bloc);
    int notices = 0;
    QObject::connect(&bloc, &BlocBase::changed, [&] { ++notices; });
    bloc.add(Set{0});  // equal to the initial state
    bloc.add(Set{3});
    // Equal to the state just set, so the four events yield two states and two notices.
    bloc.add(Set{3});
    // Comes last, so once its state is reached the repeats before it have been handled too.
    bloc.add(Set{4});
    ASSERT_TRUE(probe.waitUntil([&] { return bloc.state() == CounterState{Counting{4}}; }));
    EXPECT_EQ(probe.states(), (std::vector<CounterState>{Counting{3}, Counting{4}}));
    EXPECT_EQ(notices, 2);
}

TEST(BlocTest, WorkRunsOffTheUiThreadAndDeliversOnIt) {
    CounterBloc bloc;
    testing::BlocProbe probe(bloc);
    bloc.add(Load{7});
    ASSERT_TRUE(probe.waitUntil([&] { return bloc.state() == CounterState{Counting{7}}; }));
    EXPECT_EQ(probe.states(), (std::vector<CounterState>{Loading{}, Counting{7}}));
    EXPECT_NE(bloc.lastWorkThread(), QThread::currentThreadId());
    EXPECT_EQ(bloc.lastDeliveryThread, QThread::currentThreadId());
}

TEST(BlocTest, AFailedJobBecomesAnErrorStateWithTheOperationAndTheDetail) {
    CounterBloc bloc;
    testing::BlocProbe probe(bloc);
    bloc.add(Load{1, true});
    const auto* failed = probe.waitFor<Failed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "Load: disk on fire");
}

TEST(BlocTest, AHolderThatIsGoneReceivesNothing) {
    std::atomic<int> delivered = 0;
    std::promise<void> open;
    auto* bloc = new CounterBloc(&delivered);
    bloc->add(Gated{open.get_future().share()});
    drainEvents();  // the job runs and waits at its gate
    delete bloc;
    open.set_value();
    bool later = false;
    // Once the worker is done, its answer (if any) is posted before `later`.
    runEventLoopUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 5000);
    postToEventLoop([&] { later = true; });
    runEventLoopUntil([&] { return later; }, 5000);
    EXPECT_EQ(delivered.load(), 0);

    auto* queued = new CounterBloc(&delivered);
    queued->add(Set{9});
    delete queued;  // the queued event is dropped with it
    drainEvents();
}

TEST(BlocTest, OneAtATimeHoldsEventsUntilTheWorkBeforeThemDelivered) {
    for (bool oneAtATime : {false, true}) {
        CounterBloc bloc(nullptr, oneAtATime);
        testing::BlocProbe probe(bloc);
        bloc.add(Load{5});
        bloc.add(Set{9});
        // Loading, 5 and 9 make three states in either mode; the drain that follows would bring in
        // a surplus fourth.
        ASSERT_TRUE(probe.waitForCount(3));
        drainEvents();
        // Without the flag, Set{9} is handled before the result of Load{5} is delivered, so 9
        // comes before 5.
        const auto expected = oneAtATime ? std::vector<CounterState>{Loading{}, Counting{5}, Counting{9}}
                                         : std::vector<CounterState>{Loading{}, Counting{9}, Counting{5}};
        EXPECT_EQ(probe.states(), expected) << "oneAtATime=" << oneAtATime;
    }
}

// In one-at-a-time mode Set{4} waits behind the followed future. If a failure or a cancellation
// did not end that wait, Set{4} would stay queued and the count of one state would not be reached.
TEST(BlocTest, AFollowedFutureThatFailsOrIsCancelledReleasesTheEventsBehindIt) {
    Promise<int> cancelled;
    cancelled.cancel();
    const std::vector<Future<int>> outcomes = {
        makeFailedFuture<int>(std::make_exception_ptr(std::runtime_error("switch failed"))), cancelled.future()};
    for (const auto& outcome : outcomes) {
        CounterBloc bloc(nullptr, /*oneAtATime=*/true);
        testing::BlocProbe probe(bloc);
        bloc.add(Follow{outcome});
        bloc.add(Set{4});
        ASSERT_TRUE(probe.waitForCount(1));
        EXPECT_EQ(bloc.state(), CounterState{Counting{4}});
    }
}

TEST(BlocTest, AHandlerThatThrowsDoesNotStopTheHolder) {
    CounterBloc bloc;
    testing::BlocProbe probe(bloc);
    bloc.add(Throw{});
    bloc.add(Set{2});
    ASSERT_TRUE(probe.waitForCount(1));
    EXPECT_EQ(bloc.state(), CounterState{Counting{2}});
}

TEST(BlocTest, AListenerCancelledWhileAnotherRunsGetsNothingMore) {
    CounterBloc bloc;
    int seen = 0;
    // Declared before `first` because the first listener captures it by reference. It is assigned
    // before the event is handled, so the cancel hits a live subscription.
    Subscription second;
    Subscription first = bloc.listen([&](const CounterState&) { second.cancel(); });
    second = bloc.listen([&](const CounterState&) { ++seen; });
    bloc.add(Set{1});
    drainEvents();
    // Zero also relies on listeners running in the order they were added: with the second one
    // first, `seen` would be 1.
    EXPECT_EQ(seen, 0);
}

TEST(BlocTest, ErrorDetailHidesWhatIsNoException) {
    EXPECT_EQ(errorDetail(std::make_exception_ptr(std::runtime_error("no such table"))), "no such table");
    // An int carries no message text, so a general sentence stands in for it.
    EXPECT_EQ(errorDetail(std::make_exception_ptr(42)), "An unexpected error occurred. Please try again.");
}

}  // namespace
}  // namespace tolvo
