/*
 * Runs saved presets through the scheduler service from trigger to recorded outcome, with real
 * HTTP requests to loopback servers and time supplied by a fake clock. SchedulerWorld wires the
 * service to the database, command-line wrapper and clock of one RunnerWorld, and the service's
 * callbacks append to vectors that the tests inspect. A test creates a preset and a schedule, then
 * either starts polling and moves the clock or triggers the schedule directly. Polls and runs
 * finish on the event loop, so a test has to run that loop before it asserts anything.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/runner/data/repositories/runner_preset_repository.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_scheduler.h"
#include "testing/event_loop_wait.h"
#include "testing/loopback_server.h"
#include "testing/slow_server.h"
#include "tests/services_runner/runner_world.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// The callbacks and id generators capture this, so the world has to stay at one address while the
// service can call them. Member order matters as well: the service is declared last, so its
// pointer is released before the vectors, queue and clock it was given.
struct SchedulerWorld {
    RunnerWorld w;
    RunnerExecutionQueue queue;
    // Presets and schedules draw from this one counter, so a preset and a schedule never share an
    // id. That lets a test tell which kind of id a callback reported. Node ids come from
    // RunnerWorld's own counter, which starts at 1000.
    std::atomic<std::int64_t> ids{90000};
    std::shared_ptr<RunnerPresetRepository> presets =
        std::make_shared<RunnerPresetRepository>(RunnerPresetRepositoryOptions{
            .database = [db = w.db] { return db; }, .newId = [this] { return ids++; }, .clock = &w.clock});
    std::shared_ptr<RunnerScheduleRepository> schedules =
        std::make_shared<RunnerScheduleRepository>(RunnerScheduleRepositoryOptions{
            .database = [db = w.db] { return db; }, .newId = [this] { return ids++; }, .clock = &w.clock});
    std::vector<std::int64_t> started;
    std::vector<std::int64_t> finished;
    std::vector<ScheduleCompletionEvent> completions;
    std::shared_ptr<RunnerSchedulerService> service = std::make_shared<RunnerSchedulerService>(
        RunnerSchedulerOptions{.database = [db = w.db] { return db; },
                               .schedules = schedules,
                               .presets = presets,
                               .cli = &w.cli,
                               .queue = &queue,
                               .clock = &w.clock,
                               .timers = &w.clock,
                               .onRunStarted = [this](std::int64_t id) { started.push_back(id); },
                               .onRunFinished = [this](std::int64_t id) { finished.push_back(id); },
                               .onCompletion = [this](const ScheduleCompletionEvent& e) { completions.push_back(e); }});

    // Adds two requests to the shared collection before saving the preset, so one run sends two
    // requests. A second call in the same world would add two more to that collection.
    RunnerPreset preset(const std::string& url, double delay = 0) {
        w.addRequest("a", RunnerWorld::get(url + "/a"));
        w.addRequest("b", RunnerWorld::get(url + "/b"));
        return presets->createPreset({.workspaceId = RunnerWorld::kWorkspace,
                                      .name = "Nightly",
                                      .collectionId = RunnerWorld::kCollection,
                                      .delayBetweenRequests = delay});
    }
    // A finished callback alone is not enough: the queue must also be idle, so that the assertions
    // after it do not race with the end of the run. The result is false when the limit passes
    // first, so wrap the call in ASSERT_TRUE.
    bool waitFinished(std::size_t n) {
        return runEventLoopUntil([&] { return finished.size() >= n && queue.isIdle(); }, kRunLimitMs);
    }
    // Lets the poll the timer started read the database and queue what is due.
    void advance(std::chrono::milliseconds by) {
        // Moving the clock fires the timer, but the poll ends later on the event loop. The wait
        // covers the poll only; a run it queued may still be going, which is what waitFinished is
        // for.
        w.clock.advance(by);
        runEventLoopUntil([&] { return !service->isPolling(); }, kRunLimitMs);
    }
};

TEST(RunnerSchedulerTest, ASavedPresetOnAScheduleRunsOnceWhenTheFakeClockReachesItAndRecordsTheOutcome) {
    SchedulerWorld s;
    testkit::EchoServer echo;
    echo.start();
    const auto preset = s.preset(echo.baseUrl());
    const auto schedule = s.schedules->create(preset.id, RunnerWorld::kWorkspace, "5m");
    s.service->start();
    s.service->start();  // a second start adds no second timer
    // The poll made at start has to end before the check below, or an empty list would prove
    // nothing.
    ASSERT_TRUE(runEventLoopUntil([&] { return !s.service->isPolling(); }, kRunLimitMs));
    EXPECT_TRUE(s.started.empty());

    // The schedule is due five minutes after creation. Four steps of 60 s stop one minute short,
    // and the fifth reaches it.
    for (int minute = 1; minute <= 4; ++minute) s.advance(60s);
    EXPECT_TRUE(s.started.empty());
    s.advance(60s);
    ASSERT_TRUE(s.waitFinished(1));
    // The callback reports the preset's id, not the schedule's.
    EXPECT_EQ(s.started, (std::vector<std::int64_t>{preset.id}));
    EXPECT_EQ(echo.requests().size(), 2u);
    const auto recorded = *s.schedules->getById(schedule.id);
    EXPECT_EQ(recorded.lastRunStatus, "success");
    EXPECT_EQ(recorded.lastRunTotalCount, 2);
    EXPECT_EQ(recorded.consecutiveFailureCount, 0);
    // Strictly later than the current fake time: the due time has moved on, otherwise the next
    // poll would run it again.
    EXPECT_GT(recorded.nextRunAt, s.w.clock.now());
    // The outcome is written twice, on the schedule and on the preset, and both are checked.
    EXPECT_EQ(s.presets->getPresetById(preset.id)->lastRunSuccessCount, 2);
    ASSERT_EQ(s.completions.size(), 1u);
    EXPECT_EQ(s.completions[0].presetName, "Nightly");
    EXPECT_FALSE(s.completions[0].error);

    // The next minute finds nothing due: the run happened once.
    s.advance(60s);
    drainEvents();
    EXPECT_EQ(s.started.size(), 1u);
    EXPECT_EQ(echo.requests().size(), 2u);
    s.service->stop();
    // The command-line wrapper takes its timers from the same clock, so zero also means that no
    // time limit of a finished run is left behind.
    EXPECT_EQ(s.w.clock.activeTimerCount(), 0);
}

TEST(RunnerSchedulerTest, AFailedRunCountsAsAFailureAndAnEditMadeDuringTheRunStays) {
    SchedulerWorld s;
    testkit::SlowServer server;
    const auto slow = s.w.addRequest("slow", RunnerWorld::get(server.baseUrl() + "/slow"));
    // The tool refuses this preset's pacing: the run fails as a whole.
    const auto refused = s.presets->createPreset({.workspaceId = RunnerWorld::kWorkspace,
                                                  .name = "Broken",
                                                  .collectionId = RunnerWorld::kCollection,
                                                  .delayBetweenRequests = -1});
    const auto broken = s.schedules->create(refused.id, RunnerWorld::kWorkspace, "1h");
    bool done = false;
    // triggerNow needs neither start() nor a due time; the callback tells when the run has ended.
    s.service->triggerNow(broken.id, [&] { done = true; });
    ASSERT_TRUE(runEventLoopUntil([&] { return done; }, kRunLimitMs));
    const auto failed = *s.schedules->getById(broken.id);
    EXPECT_EQ(failed.consecutiveFailureCount, 1);
    EXPECT_EQ(failed.lastRunStatus, "failed");
    ASSERT_EQ(s.completions.size(), 1u);
    EXPECT_TRUE(s.completions[0].error);
    // The run failed before any request was counted, so the preset records a total of 0.
    EXPECT_EQ(s.presets->getPresetById(refused.id)->lastRunTotalCount, 0);

    // Edit the schedule while its run waits on the server: the outcome lands on the edited schedule.
    const auto held = s.presets->createPreset({.workspaceId = RunnerWorld::kWorkspace,
                                               .name = "Held",
                                               .collectionId = RunnerWorld::kCollection,
                                               .selectedRequestIds = {slow}});
    const auto schedule = s.schedules->create(held.id, RunnerWorld::kWorkspace, "5m");
    // The flag is shared by both runs and still true from the first; without the reset the wait
    // below would end at once.
    done = false;
    s.service->triggerNow(schedule.id, [&] { done = true; });
    // The loop keeps running while the child reaches the held request.
    ASSERT_TRUE(
        runEventLoopUntil([&] { return server.waitForSlowRequests(1, std::chrono::milliseconds(0)); }, kRunLimitMs));
    // The edit starts from a fresh read of the row and must be saved before release(), while the
    // run is still held.
    s.schedules->update(s.schedules->getById(schedule.id)
                            ->copyWith({.interval = "daily", .notifyOnCompletion = false}, s.w.clock.now()));
    server.release();
    ASSERT_TRUE(runEventLoopUntil([&] { return done; }, kRunLimitMs));
    const auto after = *s.schedules->getById(schedule.id);
    EXPECT_EQ(after.interval, "daily");
    EXPECT_FALSE(after.notifyOnCompletion);
    EXPECT_EQ(after.lastRunStatus, "success");
    // The next time follows the edited interval. Had the run saved the schedule it began with, the
    // interval would be back at 5m and the next time 24 hours would not fit.
    EXPECT_EQ(after.nextRunAt, *after.lastRunAt + std::chrono::hours(24));
}

TEST(RunnerSchedulerTest, TheFirstPollRunsARecentlyMissedScheduleAndMovesAnOlderOneOn) {
    SchedulerWorld s;
    testkit::EchoServer echo;
    echo.start();
    const auto preset = s.preset(echo.baseUrl());
    // Both schedules use the same preset and interval, so only how late they are can make the
    // difference.
    auto recent = s.schedules->create(preset.id, RunnerWorld::kWorkspace, "1h");
    auto old = s.schedules->create(preset.id, RunnerWorld::kWorkspace, "1h");
    const auto now = s.w.clock.now();
    // Written straight to the rows, since create() sets a due time itself: one is 25 minutes late,
    // the other 150.
    recent.nextRunAt = now - 25min;
    old.nextRunAt = now - 150min;
    s.schedules->update(recent);
    s.schedules->update(old);
    s.service->start();
    ASSERT_TRUE(s.waitFinished(1));
    drainEvents();
    EXPECT_EQ(s.started.size(), 1u);
    // The older schedule moves in whole hours until it is past now: -150, -90, -30, then +30
    // minutes. It keeps its rhythm instead of restarting at now plus one hour.
    EXPECT_EQ(s.schedules->getById(old.id)->nextRunAt, now + 30min);
    // The started list holds preset ids, which are equal here, so lastRunAt shows which schedule
    // ran.
    EXPECT_FALSE(s.schedules->getById(old.id)->lastRunAt);
    EXPECT_TRUE(s.schedules->getById(recent.id)->lastRunAt);
}

}  // namespace
}  // namespace tolvo::testing
