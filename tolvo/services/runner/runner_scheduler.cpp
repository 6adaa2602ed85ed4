/*
 * Takes due schedules from the repository to finished, recorded preset runs. A repeating timer
 * starts a poll, a worker reads the due list, and the list is then walked one schedule at a time,
 * each step waiting until the one before has been recorded or skipped. A run waits its turn in the
 * queue, is prepared on a worker, is handed to the execution service on the UI loop and has its
 * outcome written on a worker before the queue is released. The running and polling flags change
 * on the UI loop, so they carry no lock. The manager holds the process-wide service and must be
 * configured before it can start or trigger one.
 */
#include "services/runner/runner_scheduler.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/event_loop.h"
#include "core/logging/app_logger.h"
#include "services/runner/runner_execution_queue.h"
#include "services/runner/runner_execution_service.h"
#include "services/runner/runner_failure_text.h"

namespace tolvo {

namespace {

// A function-local static is built on first use, so logging does not depend on the order in which
// other source files' globals are set up.
const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("scheduler", "RunnerScheduler");
    return logger;
}

const AppLogger& lifecycleLog() {
    static const AppLogger logger = AppLogger().scoped("lifecycle", "RunnerScheduler");
    return logger;
}

// Runs `job` on a worker and hands its result (or failure) to `then` on the UI loop while
// `owner` lives.
template <class Job, class Then>
void onWorker(std::weak_ptr<RunnerSchedulerService> owner, Job job, Then then) {
    // Only `then` depends on the owner: the job runs to its end even if the service has gone
    // meanwhile, and its result is dropped.
    startOnThreadPool([owner, job = std::move(job), then = std::move(then)]() mutable {
        using R = std::invoke_result_t<Job&>;
        // Stays empty when the job throws, so `then` must look at `failure` before it reads the
        // value. An optional cannot hold void, which is why jobs with nothing to report return
        // true.
        auto value = std::make_shared<std::optional<R>>();
        std::exception_ptr failure;
        try {
            value->emplace(job());
        } catch (...) {
            // The exception is carried over as a value, because one thrown on a worker cannot
            // reach a handler on the UI loop by itself.
            failure = std::current_exception();
        }
        // The locked pointer is held for the whole call of `then`, so the service cannot be
        // destroyed halfway through it.
        postToEventLoop([owner, value, failure, then = std::move(then)]() mutable {
            if (auto self = owner.lock()) then(*self, std::move(*value), failure);
        });
    });
}

// Not owned: whoever installs a manager must keep it alive until another one, or null, is
// installed.
RunnerSchedulerManager* installedManager = nullptr;

}  // namespace

// With loaded ids 1, 2, 3, 4, a saved order of 3, 1 and a selection of 1, 3, 4, ordering gives 3,
// 1, 2, 4 and the result is 3, 1, 4.
std::vector<std::int64_t> presetRunOrder(const RunnerPreset& preset, const std::vector<LoadedRequest>& loaded) {
    std::vector<LoadedRequest> ordered = loaded;
    orderByRequestOrder(ordered, preset.requestOrder, [](const LoadedRequest& r) { return r.id; });
    std::vector<std::int64_t> ids;
    // An empty selection means all requests. The loop goes over the loaded requests, so an id
    // listed twice in the selection adds nothing extra and one that is not loaded is passed over;
    // execute calls requireChosenRequests on the same selection first.
    for (const auto& r : ordered)
        if (preset.selectedRequestIds.empty() || std::ranges::count(preset.selectedRequestIds, r.id))
            ids.push_back(r.id);
    return ids;
}

// The object must be owned by a shared_ptr before it is started or triggered: otherwise
// weak_from_this gives an empty pointer and onWorker drops the results.
RunnerSchedulerService::RunnerSchedulerService(RunnerSchedulerOptions options) : options_(std::move(options)) {
    if (!options_.schedules || !options_.presets || !options_.cli || !options_.queue || !options_.timers)
        throw std::invalid_argument("RunnerSchedulerService needs its repositories, tolvo-cli, the queue and timers");
    if (!options_.clock) options_.clock = &Clock::system();
}

void RunnerSchedulerService::start() {
    // A second start keeps the timer that is already going and does not repeat the check for
    // missed schedules.
    if (running_) {
        log().debug("Scheduler already running", {.function = "start"});
        return;
    }
    // Must be set before the first poll's result arrives, since pollNext ends the walk when it
    // finds this false.
    running_ = true;
    log().info("Starting runner scheduler", {.metadata = LogMetadata{{"pollIntervalSeconds", kPollInterval.count()}}});
    // Polls at once instead of waiting a full interval for the first tick. This is the one poll
    // that applies the rule for missed schedules.
    poll(true);
    std::weak_ptr<RunnerSchedulerService> weak = weak_from_this();
    // The service owns the timer, so a strong pointer in its callback would form a cycle and keep
    // both alive.
    timer_ = options_.timers->startRepeating(kPollInterval, [weak] {
        if (auto self = weak.lock()) self->poll(false);
    });
}

// Ends the polling, not the runs: a run already queued or started goes on and is recorded while
// the service lives, and a walk in progress ends at its next step.
void RunnerSchedulerService::stop() {
    if (!running_) return;
    running_ = false;
    timer_.reset();
    log().info("Stopped runner scheduler", {.function = "stop"});
}

// The polling flag stays set until the whole walk has ended, not just the read. A schedule being
// run has not been written back yet, so a second poll could pick it up again. With a run of 150
// seconds, the ticks at 60 and 120 seconds return here.
void RunnerSchedulerService::poll(bool withMissedCheck) {
    if (polling_) return;
    polling_ = true;
    onWorker(
        weak_from_this(),
        [schedules = options_.schedules, now = options_.clock->now()] { return schedules->getDue(now); },
        [withMissedCheck](RunnerSchedulerService& self, std::optional<std::vector<RunnerSchedule>> due,
                          std::exception_ptr failure) {
            if (failure) {
                log().error("Poll loop error",
                            {.function = "_pollOnce", .error = LogError(runnerFailureText(failure))});
                // Each way out of a poll has to clear the flag, or later ticks would all be turned
                // away.
                self.polling_ = false;
                return;
            }
            if (due->empty()) {
                self.polling_ = false;
                return;
            }
            log().debug("Found " + std::to_string(due->size()) + " due schedule(s)", {.function = "_pollOnce"});
            self.pollNext(std::make_shared<std::vector<RunnerSchedule>>(std::move(*due)), 0, withMissedCheck);
        });
}

// An asynchronous loop: each step deals with one schedule and passes on `next`, which calls this
// again with the following index. The list is shared so that it outlives the gaps between steps.
void RunnerSchedulerService::pollNext(std::shared_ptr<std::vector<RunnerSchedule>> due, std::size_t index,
                                      bool withMissedCheck) {
    if (index >= due->size() || !running_) {
        polling_ = false;
        return;
    }
    const RunnerSchedule schedule = (*due)[index];
    std::weak_ptr<RunnerSchedulerService> weak = weak_from_this();
    auto next = [weak, due, index, withMissedCheck] {
        if (auto self = weak.lock()) self->pollNext(due, index + 1, withMissedCheck);
    };
    // The check belongs to the polling path alone; triggerNow goes straight to enqueueExecution,
    // so such a schedule can still be run by hand.
    if (schedule.isAutoDisabled()) {
        log().debug("Skipping auto-disabled schedule", {.metadata = LogMetadata{{"scheduleId", schedule.id}}});
        return next();
    }
    const std::string label = "scheduled:" + std::to_string(schedule.id);
    // In an ordinary poll a due schedule runs however late it is.
    if (!withMissedCheck) return enqueueExecution(schedule, label, next);

    // Without a known length there is neither a limit to compare with nor a step to advance by, so
    // the schedule is left as it is stored.
    const auto interval = SchedulerInterval::duration(schedule.interval);
    if (!interval) return next();
    const auto now = options_.clock->now();
    const auto missedBy = std::chrono::duration_cast<std::chrono::seconds>(now - schedule.nextRunAt);
    const LogMetadata metadata{{"scheduleId", schedule.id}, {"missedBySeconds", missedBy.count()}};
    // With an interval of one hour and a run due at 09:00, a start at 09:40 is 2400 seconds late
    // and still runs it. Being late by exactly one interval already counts as too late.
    if (missedBy < *interval) {
        log().info("Queuing missed schedule (within 1 interval)", {.metadata = metadata});
        return enqueueExecution(schedule, label, next);
    }
    log().warning("Skipping missed schedule (over 1 interval), advancing nextRunAt", {.metadata = metadata});
    // Advances in whole intervals, so the schedule keeps its rhythm instead of restarting from
    // now: due at 09:00, hourly, seen at 11:20, it moves to 12:00. A slot that falls exactly on
    // now is passed over too. The interval must be above zero for the loop to end.
    auto nextRun = schedule.nextRunAt;
    while (nextRun <= now) nextRun += *interval;
    onWorker(
        weak,
        [schedules = options_.schedules, moved = schedule.copyWith({}, now).recordingSuccessOf(nextRun, now)] {
            schedules->update(moved);
            return true;
        },
        [next](RunnerSchedulerService&, std::optional<bool>, std::exception_ptr failure) {
            // A failed write is logged and the walk goes on, so one schedule does not hold up
            // those after it.
            if (failure)
                log().error("Poll loop error",
                            {.function = "_pollOnce", .error = LogError(runnerFailureText(failure))});
            next();
        });
}

// `release` is called before `done`, because `done` may enqueue the next schedule of the walk and
// this run's turn should be over by then.
void RunnerSchedulerService::enqueueExecution(const RunnerSchedule& schedule, const std::string& label,
                                              std::function<void()> done) {
    std::weak_ptr<RunnerSchedulerService> weak = weak_from_this();
    options_.queue->enqueue(label, [weak, schedule, done](std::function<void()> release) {
        auto self = weak.lock();
        // The queue is shared with other runs, so the turn has to be given back even though
        // nothing was run.
        if (!self) {
            release();
            if (done) done();
            return;
        }
        self->execute(schedule, [release, done] {
            release();
            if (done) done();
        });
    });
}

// Looks at neither the running flag nor the due time, so it works without start(). `done` is also
// called when the schedule cannot be read or does not exist.
void RunnerSchedulerService::triggerNow(std::int64_t scheduleId, std::function<void()> done) {
    onWorker(
        weak_from_this(), [schedules = options_.schedules, scheduleId] { return schedules->getById(scheduleId); },
        [scheduleId, done](RunnerSchedulerService& self, std::optional<std::optional<RunnerSchedule>> found,
                           std::exception_ptr failure) {
            // Two optionals are nested: the outer one is empty when the read threw, hence the test
            // of `failure` first, and the inner one is empty when there is no such schedule.
            if (failure || !*found) {
                log().warning("Schedule not found for manual trigger",
                              {.function = "triggerNow", .metadata = LogMetadata{{"scheduleId", scheduleId}}});
                if (done) done();
                return;
            }
            self.enqueueExecution(**found, "manual:" + std::to_string(scheduleId), done);
        });
}

namespace {

// What one run found out before and after the child.
struct Prepared {
    // Empty when the schedule's preset no longer exists; `failure` is set in that case.
    std::optional<RunnerPreset> preset;
    std::optional<std::string> failure;  // a reason that ends the run before it starts
    std::int64_t root = 0;
    // The requests in running order; not empty when `failure` is unset.
    std::vector<std::int64_t> ids;
};

}  // namespace

// Runs in stages that hop between the UI loop and workers. `done` gives back the queue's turn and
// moves the walk on, so each stage that ends the run must reach notifyFinished.
void RunnerSchedulerService::execute(const RunnerSchedule& schedule, std::function<void()> done) {
    // Taken before the preparation, so the recorded duration includes loading the preset and its
    // requests, but not the wait in the queue.
    const auto startedAt = options_.clock->now();
    // Holds a plain `this`, so it may be called only where the service is known to be alive, that
    // is from an onWorker callback or after locking the weak pointer.
    auto notifyFinished = [this, presetId = schedule.presetId, done] {
        if (options_.onRunFinished) {
            // An exception from the listener must not skip done() below, or the queue would keep
            // waiting for this run.
            try {
                options_.onRunFinished(presetId);
            } catch (const std::exception& e) {
                log().warning("onRunFinished listener threw",
                              {.metadata = LogMetadata{{"presetId", presetId}, {"error", e.what()}}});
            }
        }
        done();
    };
    if (options_.onRunStarted) {
        try {
            options_.onRunStarted(schedule.presetId);
        } catch (const std::exception& e) {
            log().warning("onRunStarted listener threw",
                          {.metadata = LogMetadata{{"presetId", schedule.presetId}, {"error", e.what()}}});
        }
    }
    log().info("Executing scheduled run",
               {.function = "_executeSchedule",
                .metadata = LogMetadata{
                    {"scheduleId", schedule.id}, {"presetId", schedule.presetId}, {"interval", schedule.interval}}});
    RunnerExecutorOptions runOptions{.database = options_.database,
                                     .cli = options_.cli,
                                     .clock = options_.clock,
                                     .scriptVariables = options_.scriptVariables};

    // Writes the outcome over the schedule as it is now, so that an edit made during the run stays.
    auto record = [schedules = options_.schedules, presets = options_.presets, schedule](
                      std::optional<RunnerSchedule> outcome, std::optional<std::array<int, 3>> stats, double seconds) {
        // The schedule may have been deleted during the run; then there is nothing to write, while
        // the preset's statistics are still updated. `outcome` must hold a value.
        if (auto current = schedules->getById(schedule.id)) schedules->update(current->withOutcomeOf(*outcome));
        // Passed, failed and total, in that order. Absent for a failed run, which therefore leaves
        // the preset's figures alone.
        if (stats) {
            // Caught here so that a failure reaching the caller means the schedule itself was not
            // written; trouble with the statistics does not hold back the completion report.
            try {
                const int total = (*stats)[2];
                // The last argument is the mean time per request in milliseconds: 50 requests in
                // 12.5 seconds give 250. The test for zero avoids a division by zero.
                presets->updateRunStatistics(schedule.presetId, (*stats)[0], (*stats)[1], total,
                                             total == 0 ? 0.0 : 1000.0 * seconds / total);
            } catch (const std::exception& e) {
                log().warning("Failed to update preset run statistics",
                              {.metadata = LogMetadata{{"presetId", schedule.presetId}, {"error", e.what()}}});
            }
        }
        return true;
    };

    onWorker(
        weak_from_this(),
        [presets = options_.presets, runOptions, schedule] {
            Prepared p;
            p.preset = presets->getPresetById(schedule.presetId);
            if (!p.preset) {
                log().warning("Preset missing for schedule",
                              {.metadata = LogMetadata{{"scheduleId", schedule.id}, {"presetId", schedule.presetId}}});
                p.failure = "Preset not found";
                return p;
            }
            // The collection wins when a preset has both a collection and a folder.
            const auto root = p.preset->collectionId ? p.preset->collectionId : p.preset->folderId;
            if (!root) {
                p.failure = "Preset has no parent";
                return p;
            }
            p.root = *root;
            const auto loaded = RunnerExecutionService(runOptions).loadRequestsForNode(*root);
            try {
                // Its complaint is turned into a reason, which gets recorded on the schedule; left
                // to escape, it would end up only in the log.
                requireChosenRequests(loaded, p.preset->selectedRequestIds);
            } catch (const std::runtime_error& e) {
                p.failure = e.what();
                return p;
            }
            p.ids = presetRunOrder(*p.preset, loaded);
            if (p.ids.empty()) p.failure = "No requests to execute";
            return p;
        },
        [this, schedule, startedAt, notifyFinished, record, runOptions](
            RunnerSchedulerService& self, std::optional<Prepared> prepared, std::exception_ptr failure) {
            // An exception during preparation is logged but not recorded, so the schedule keeps
            // its stored state, unlike the reasons handled next.
            if (failure) {
                log().error("Poll loop error",
                            {.function = "_pollOnce", .error = LogError(runnerFailureText(failure))});
                return notifyFinished();
            }
            if (prepared->failure) {
                log().warning("Schedule run failed pre-execute",
                              {.function = "_recordFailure",
                               .metadata = LogMetadata{{"scheduleId", schedule.id}, {"error", *prepared->failure}}});
                // The failure is stored before the finished notice goes out, so a listener that
                // reloads the schedule finds the new state. No completion event is built on this
                // path.
                onWorker(
                    self.weak_from_this(),
                    [record, outcome = schedule.recordingFailure(options_.clock->now())] {
                        return record(outcome, std::nullopt, 0);
                    },
                    [schedule, notifyFinished](RunnerSchedulerService&, std::optional<bool>, std::exception_ptr e) {
                        if (e)
                            log().error("Failed to persist failure state",
                                        {.metadata = LogMetadata{{"scheduleId", schedule.id},
                                                                 {"error", runnerFailureText(e)}}});
                        notifyFinished();
                    });
                return;
            }
            const RunnerPreset preset = *prepared->preset;
            auto config = preset.toRunnerConfig();
            // The ids are already narrowed and ordered, so a preset that selects nothing in
            // particular reaches the execution service as an explicit list.
            config.selectedRequestIds = prepared->ids;
            // The run's service lives until its run has ended.
            auto service = std::make_shared<std::shared_ptr<RunnerExecutionService>>(
                std::make_shared<RunnerExecutionService>(runOptions));
            const int sent = static_cast<int>(prepared->ids.size());
            std::weak_ptr<RunnerSchedulerService> weak = self.weak_from_this();
            (*service)->executeRequests(
                config, prepared->root, schedule.workspaceId,
                {.onProgress =
                     [weak, service, schedule, preset, startedAt, sent, record,
                      notifyFinished](const RunnerProgress& p) {
                         // Progress is reported while the run goes on; only the final report
                         // decides the outcome.
                         if (!p.isFinished()) return;
                         // Posted instead of done here, because the execution service may still be
                         // on the call stack and must not be destroyed under its own code. The
                         // callbacks share the outer pointer, so emptying the inner one is what
                         // lets the service go.
                         postToEventLoop([service] { service->reset(); });
                         auto self = weak.lock();
                         if (!self) return;
                         const auto now = self->options_.clock->now();
                         // Counted in milliseconds and divided as a double to keep the fraction:
                         // 1500 ms become 1.5 seconds.
                         const double seconds =
                             std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt).count() / 1000.0;
                         // A run counts as completed only when the tool reported on every request it was
                         // sent; a crashed, killed or silent child is a failed run.
                         const bool completed =
                             p.status == RunnerStatus::completed && static_cast<int>(p.results.size()) == sent;
                         const int total = completed ? sent : static_cast<int>(p.results.size());
                         // A completed run whose requests failed still goes through
                         // recordingSuccess, with its failed count; recordingFailure is for runs
                         // that did not complete.
                         auto outcome = completed ? schedule.recordingSuccess(p.passedRequests, p.failedRequests, sent,
                                                                              seconds, now)
                                                  : schedule.recordingFailure(now);
                         std::optional<std::string> error;
                         if (!completed)
                             error = p.errorMessage.value_or("The run ended before every request was reported");
                         // For a run cut short, requests without a report count as failed: with 5
                         // sent, 3 reported and 2 of those passed, the event says 2 passed, 3
                         // failed, 5 in total.
                         ScheduleCompletionEvent event{
                             .schedule = outcome,
                             .presetName = preset.name,
                             .success = p.passedRequests,
                             .failure = completed ? p.failedRequests : sent - p.passedRequests,
                             .total = completed ? total : sent,
                             .duration = seconds,
                             .error = error};
                         onWorker(
                             weak,
                             [record, outcome, completed, event, seconds] {
                                 return record(outcome,
                                               completed ? std::optional(std::array<int, 3>{event.success,
                                                                                            event.failure, event.total})
                                                         : std::nullopt,
                                               seconds);
                             },
                             [event, notifyFinished](RunnerSchedulerService& s, std::optional<bool>,
                                                     std::exception_ptr e) {
                                 if (e) log().error("Poll loop error", {.error = LogError(runnerFailureText(e))});
                                 // Completion is announced only once the outcome has been written,
                                 // so whoever is told can rely on finding it stored.
                                 if (!e && event.schedule.notifyOnCompletion && s.options_.onCompletion)
                                     s.options_.onCompletion(event);
                                 log().info(
                                     "Schedule run completed",
                                     {.metadata = LogMetadata{{"scheduleId", event.schedule.id},
                                                              {"success", event.success},
                                                              {"failure", event.failure},
                                                              {"total", event.total},
                                                              {"autoDisabled", event.schedule.isAutoDisabled()}}});
                                 // Comes last because it releases the queue and lets the next
                                 // schedule start, which must not happen before this outcome has
                                 // been dealt with.
                                 notifyFinished();
                             });
                     },
                 .onFailure =
                     [weak, service, notifyFinished](std::exception_ptr e) {
                         postToEventLoop([service] { service->reset(); });
                         auto self = weak.lock();
                         if (!self) return;
                         // The run ended with an exception instead of a final report; it is logged
                         // and no outcome is written.
                         log().error("Poll loop error",
                                     {.function = "_pollOnce", .error = LogError(runnerFailureText(e))});
                         notifyFinished();
                     }},
                preset.parallelLimit > 0 ? preset.parallelLimit : 5);
        });
}

// The answer can change with install(), so callers should ask again instead of keeping the
// reference.
RunnerSchedulerManager& RunnerSchedulerManager::instance() {
    static RunnerSchedulerManager own;
    return installedManager ? *installedManager : own;
}

// Null brings back the built-in manager.
void RunnerSchedulerManager::install(RunnerSchedulerManager* manager) {
    installedManager = manager;
}

void RunnerSchedulerManager::configure(RunnerSchedulerOptions options) {
    if (service_) service_->stop();
    // Copied before `options` is moved into the service below.
    schedules_ = options.schedules;
    // Replaces any started and finished callbacks the caller put in the options. The channels
    // belong to the manager, so subscriptions outlast a change of service.
    options.onRunStarted = [this](std::int64_t id) { started_.publish(id); };
    options.onRunFinished = [this](std::int64_t id) { finished_.publish(id); };
    service_ = std::make_shared<RunnerSchedulerService>(std::move(options));
}

void RunnerSchedulerManager::start() {
    if (!service_) {
        lifecycleLog().warning("start() before configure() — ignored", {.function = "start"});
        return;
    }
    service_->start();
}

void RunnerSchedulerManager::stop() {
    if (service_) service_->stop();
}

void RunnerSchedulerManager::triggerNow(std::int64_t scheduleId, std::function<void()> done) {
    if (!service_) {
        lifecycleLog().warning("triggerNow before configure() — ignored", {.function = "triggerNow"});
        // Still called, so that a caller waiting for the end of the run is not left waiting.
        if (done) done();
        return;
    }
    service_->triggerNow(scheduleId, std::move(done));
}

// Leaves the channels alone, so subscribers stay connected for the next configure().
void RunnerSchedulerManager::clear() {
    stop();
    service_.reset();
    schedules_.reset();
}

}  // namespace tolvo
