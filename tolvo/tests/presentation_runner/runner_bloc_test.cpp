/*
 * Runs the runner bloc with a real execution service and queue, and sends its requests to servers
 * inside the test. Events go in through add, a probe records the states that come out, and the
 * tests wait on those states because the work finishes later on the event loop. Loading comes
 * first and leads to the configuring state, from which a run is started, refused or cancelled.
 */
#include "presentation/runner/runner_bloc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_execution_service.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/slow_server.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

// The order of the members matters. The bloc is built from the world and the queue and keeps
// pointers into both, and the probe is built on the bloc, so each comes after what it uses and is
// destroyed before it.
struct BlocWorld {
    RunnerWorld w;
    RunnerExecutionQueue queue;
    std::unique_ptr<RunnerBloc> bloc = make();
    BlocProbe<RunnerBloc> probe{*bloc};

    std::unique_ptr<RunnerBloc> make() {
        return std::make_unique<RunnerBloc>(RunnerBlocOptions{
            .service = std::make_shared<RunnerExecutionService>(w.options()), .queue = &queue, .clock = &w.clock});
    }
    // Overwrites the node and workspace of the event, so callers fill in only the selection and
    // order. The result is null when the bloc ends in another state, and it points into the bloc's
    // current state, so it should be fetched again after further events.
    const RunnerConfiguring* load(LoadRunnerRequests e = {}) {
        e.nodeId = RunnerWorld::kCollection;
        e.workspaceId = RunnerWorld::kWorkspace;
        const auto before = probe.states().size();
        bloc->add(std::move(e));
        // The configuring state that this load leads to, not one that was there before it.
        probe.waitUntil(
            [&] {
                // A second load starts with a configuring state already last. With 3 states
                // recorded before it, the search begins at index 3 and stays false until a loading
                // state appears there, and only then does the last state count.
                for (auto i = before; i < probe.states().size(); ++i)
                    if (std::holds_alternative<RunnerLoading>(probe.states()[i]))
                        return std::holds_alternative<RunnerConfiguring>(probe.states().back());
                return false;
            },
            kRunLimitMs);
        return std::get_if<RunnerConfiguring>(&bloc->state());
    }
    void start() { bloc->add(StartRunner{.nodeId = RunnerWorld::kCollection, .workspaceId = RunnerWorld::kWorkspace}); }
    // Works only in the configuring state; in any other, std::get throws and the test fails.
    std::vector<std::int64_t> order() {
        std::vector<std::int64_t> ids;
        for (const auto& r : std::get<RunnerConfiguring>(bloc->state()).requests) ids.push_back(r.id);
        return ids;
    }
};

TEST(RunnerBlocTest, LoadingSelectsAndOrdersAndTheConfiguringEventsEditTheSelectionAndOrder) {
    BlocWorld b;
    const auto r1 = b.w.addRequest("one", RunnerWorld::get("http://x/1"), RunnerWorld::kCollection, 1);
    const auto r2 = b.w.addRequest("two", RunnerWorld::get("http://x/2"), RunnerWorld::kCollection, 2);
    const auto r3 = b.w.addRequest("three", RunnerWorld::get("http://x/3"), RunnerWorld::kCollection, 3);

    // Id 99 matches no request and is dropped from the selection, leaving r2. The order names r3
    // and r1, so r2, which it leaves out, follows them.
    const auto* s = b.load({.selectedRequestIds = std::set<std::int64_t>{r2, 99}, .requestOrder = std::vector{r3, r1}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->selectedRequestIds, (std::set<std::int64_t>{r2}));
    EXPECT_THAT(b.order(), ElementsAre(r3, r1, r2));
    EXPECT_EQ(s->config, RunnerConfig{});

    s = b.load({.selectedRequestIds = std::set<std::int64_t>{99}});
    EXPECT_EQ(s->selectedCount(), 3) << "a selection that names nothing loaded selects everything";

    struct Case {
        RunnerEvent event;
        std::vector<std::int64_t> order;
        std::set<std::int64_t> selected;
    };
    // The cases share one bloc, so each starts from the result of the one before and the rows
    // cannot be shuffled. Moving 0 to 3 turns r1, r2, r3 into r2, r3, r1: the target is counted
    // before the item is taken out, so 3 means the end. Moving 2 to 0 brings r1 back to the front,
    // and index 5 is out of range and changes nothing.
    for (auto& c : std::vector<Case>{{ReorderRequests{0, 3}, {r2, r3, r1}, {r1, r2, r3}},
                                     {ReorderRequests{2, 0}, {r1, r2, r3}, {r1, r2, r3}},
                                     {ReorderRequests{5, 0}, {r1, r2, r3}, {r1, r2, r3}},
                                     {ToggleRequestSelection{r2}, {r1, r2, r3}, {r1, r3}},
                                     {DeselectAllRequests{}, {r1, r2, r3}, {}},
                                     {SelectAllRequests{}, {r1, r2, r3}, {r1, r2, r3}}}) {
        b.bloc->add(c.event);
        ASSERT_TRUE(b.probe.settle());
        EXPECT_EQ(b.order(), c.order) << c.event.index();
        EXPECT_EQ(std::get<RunnerConfiguring>(b.bloc->state()).selectedRequestIds, c.selected) << c.event.index();
    }

    b.bloc->add(DeselectAllRequests{});
    b.start();
    ASSERT_TRUE(b.probe.settle());
    EXPECT_EQ(std::get<RunnerError>(b.bloc->state()).message, "No requests selected to run");
}

TEST(RunnerBlocTest, ANegativeDelayIsRefusedInWordsBeforeAnythingRuns) {
    BlocWorld b;
    b.w.addRequest("one", RunnerWorld::get("http://127.0.0.1:9/"));
    b.load();
    b.bloc->add(UpdateRunnerConfig{RunnerConfig{.delaySeconds = -0.5}});
    ASSERT_TRUE(b.probe.settle());
    // This reference is into the current state, so it is read before the start below replaces that
    // state.
    const auto& configuring = std::get<RunnerConfiguring>(b.bloc->state());
    EXPECT_FALSE(configuring.canStart());
    EXPECT_EQ(configuring.configProblem(), "The delay between requests cannot be negative.");
    b.start();
    ASSERT_TRUE(b.probe.settle());
    EXPECT_EQ(std::get<RunnerError>(b.bloc->state()).message, "The delay between requests cannot be negative.");
    EXPECT_EQ(b.w.cli.runningChildren(), 0);
}

TEST(RunnerBlocTest, ARunShowsZeroOfNAtOnceThenEachResultAndEndsCompletedOrFailed) {
    BlocWorld b;
    testkit::EchoServer echo;
    echo.start();
    b.w.addRequest("ok", RunnerWorld::get(echo.baseUrl() + "/ok"));
    // The server answers this request too; it counts as failed because its script expects 1 to be
    // 2.
    b.w.addRequest("bad", RunnerWorld::get(echo.baseUrl() + "/bad", "lumo.test('t', () => lumo.expect(1).toBe(2))"));
    b.load();
    b.start();
    const auto* done = b.probe.waitFor<RunnerCompleted>(kRunLimitMs);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->progress.status, RunnerStatus::completed);
    EXPECT_EQ(done->progress.passedRequests, 1);
    EXPECT_EQ(done->progress.failedRequests, 1);
    EXPECT_EQ(done->config.selectedRequestIds.size(), 2u);
    // The run is already over here, so its first running state is searched for in the recorded
    // history.
    const auto firstRunning = std::ranges::find_if(
        b.probe.states(), [](const RunnerState& s) { return std::holds_alternative<RunnerRunning>(s); });
    ASSERT_NE(firstRunning, b.probe.states().end());
    EXPECT_EQ(std::get<RunnerRunning>(*firstRunning).progress.completedRequests, 0);
    EXPECT_EQ(std::get<RunnerRunning>(*firstRunning).progress.totalRequests, 2);

    // Starting again from the outcome runs the same selection; while it runs, a start is refused.
    b.bloc->add(StartRunner{.config = done->config, .nodeId = RunnerWorld::kCollection});
    // Added right behind the first start, so it meets a bloc that is already running. The refusal
    // is looked for among all recorded states, because progress of the run may have followed it.
    b.bloc->add(StartRunner{.nodeId = RunnerWorld::kCollection});
    ASSERT_TRUE(b.probe.waitUntil([&] {
        return std::ranges::any_of(b.probe.states(), [](const RunnerState& s) {
            const auto* e = std::get_if<RunnerError>(&s);
            return e && e->message == "Cannot start runner from current state";
        });
    }));
    ASSERT_TRUE(b.probe.waitFor<RunnerCompleted>(kRunLimitMs));
}

TEST(RunnerBlocTest, CancelShowsTheRunCancelledAtOnceAndEndsTheChild) {
    BlocWorld b;
    testkit::SlowServer server;
    b.w.addRequest("fast", RunnerWorld::get(server.baseUrl() + "/fast"));
    b.w.addRequest("slow", RunnerWorld::get(server.baseUrl() + "/slow"));
    b.load();
    b.start();
    // The loop keeps running while the child reaches the held request.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return server.waitForSlowRequests(1, std::chrono::milliseconds(0)); }, kRunLimitMs));
    ASSERT_TRUE(b.probe.waitUntil([&] { return b.bloc->runProcessId().has_value(); }));
    // Copied before the cancel, so the process can still be checked once the bloc has let go of
    // it.
    const auto pid = *b.bloc->runProcessId();
    b.bloc->add(CancelRunner{});
    const auto* cancelled = b.probe.waitFor<RunnerCompleted>();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->progress.status, RunnerStatus::cancelled);
    EXPECT_TRUE(b.probe.waitUntil([&] { return !processAlive(pid) && b.queue.isIdle(); }, kRunLimitMs));
    // The held request is let go only after the child has ended, to show that nothing arriving
    // late replaces the cancelled state.
    server.release();
    ASSERT_TRUE(b.probe.settle());
    const auto& last = std::get<RunnerCompleted>(b.bloc->state());
    EXPECT_EQ(last.progress.status, RunnerStatus::cancelled);
    // The request the run was waiting on stays in it, failed as cancelled.
    EXPECT_EQ(last.progress.completedRequests, 2);
    ASSERT_EQ(last.progress.results.size(), 2u);
    EXPECT_EQ(last.progress.results[1].requestName, "slow");
    EXPECT_EQ(last.progress.results[1].errorName, std::optional<std::string>("Cancelled"));
    EXPECT_FALSE(last.progress.results[1].success);
    // The request had already reached the server when the run was cancelled, so it counts as sent.
    // With "fast" passed and "slow" failed, both requests are completed.
    EXPECT_FALSE(last.progress.results[1].notSent);
    EXPECT_EQ(last.progress.passedRequests, 1);
    EXPECT_EQ(last.progress.failedRequests, 1);
}

TEST(RunnerBlocTest, ARunCancelledWhileItWaitsInTheQueueNeverStartsAndAClosedHolderLetsTheQueueGoOn) {
    BlocWorld b;
    testkit::EchoServer echo;
    echo.start();
    b.w.addRequest("one", RunnerWorld::get(echo.baseUrl() + "/one"));
    std::function<void()> releaseBlocker;
    // Occupies the queue until its done callback is called, which the test keeps for later, so the
    // run started below has to wait its turn.
    b.queue.enqueue("blocker", [&](std::function<void()> done) { releaseBlocker = done; });
    b.load();
    b.start();
    ASSERT_TRUE(b.probe.waitFor<RunnerRunning>());
    // The one pending entry is the run; the blocker is being carried out and is not counted. The
    // bloc shows a running state even so.
    EXPECT_EQ(b.queue.pending(), 1);
    b.bloc->add(CancelRunner{});
    ASSERT_TRUE(b.probe.settle());
    EXPECT_EQ(std::get<RunnerCompleted>(b.bloc->state()).progress.status, RunnerStatus::cancelled);
    releaseBlocker();
    ASSERT_TRUE(b.probe.waitUntil([&] { return b.queue.isIdle(); }));
    // Gives a run that was wrongly started a chance to show itself before the checks for no
    // requests and no children.
    drainEvents();
    EXPECT_TRUE(echo.requests().empty());
    EXPECT_EQ(b.w.cli.runningChildren(), 0);

    // A holder closed during its run stops it, and the next run in the queue still gets its turn.
    b.load();
    b.start();
    ASSERT_TRUE(b.probe.waitUntil([&] { return !b.queue.isIdle(); }));
    bool nextRan = false;
    b.queue.enqueue("next", [&](std::function<void()> done) {
        nextRan = true;
        done();
    });
    // Destroys the bloc while its run holds the queue. If that turn were not given back, "next"
    // would never be called and the wait below would time out.
    b.bloc.reset();
    EXPECT_TRUE(runEventLoopUntil([&] { return nextRan && b.queue.isIdle(); }, kRunLimitMs));
    // Waited for separately, as the queue may move on before the child process has exited.
    EXPECT_TRUE(runEventLoopUntil([&] { return b.w.cli.runningChildren() == 0; }, kRunLimitMs));
}

}  // namespace
}  // namespace tolvo::testing
