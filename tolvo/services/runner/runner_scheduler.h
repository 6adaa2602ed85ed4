#pragma once

// Runs due schedules of the open workspace: every 60 seconds (on the injectable timers) it asks
// for due schedules and runs each one's preset through tolvo-cli on the app-wide run queue,
// records the outcome on the schedule — over the schedule as it is then, so an edit made while
// the run went on stays — and on the preset, and reports it. The first poll after a start runs
// schedules missed by less than one interval and moves older ones on without a run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "features/runner/data/repositories/runner_preset_repository.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"
#include "services/runner/runner_cli_executor.h"

namespace tolvo {

class RunnerExecutionQueue;
class RunScriptVariables;

struct ScheduleCompletionEvent {
    RunnerSchedule schedule{};
    std::string presetName{};
    int success = 0;
    int failure = 0;
    int total = 0;
    double duration = 0;  // seconds
    std::optional<std::string> error{};
    bool operator==(const ScheduleCompletionEvent&) const = default;
};

struct RunnerSchedulerOptions {
    WorkspaceDatabaseGetter database;
    std::shared_ptr<RunnerScheduleRepository> schedules;
    std::shared_ptr<RunnerPresetRepository> presets;
    TolvoCli* cli = nullptr;
    RunnerExecutionQueue* queue = nullptr;
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
    const RunScriptVariables* scriptVariables = nullptr;  // see RunnerExecutorOptions
    std::function<void(std::int64_t presetId)> onRunStarted{};
    std::function<void(std::int64_t presetId)> onRunFinished{};
    std::function<void(const ScheduleCompletionEvent&)> onCompletion{};
};

class RunnerSchedulerService : public std::enable_shared_from_this<RunnerSchedulerService> {
public:
    static constexpr std::chrono::seconds kPollInterval{60};

    explicit RunnerSchedulerService(RunnerSchedulerOptions options);

    void start();
    void stop();
    // Runs the schedule's preset now, through the queue, whatever its state; `done` when recorded.
    void triggerNow(std::int64_t scheduleId, std::function<void()> done = {});

    bool isRunning() const { return running_; }
    bool isPolling() const { return polling_; }

private:
    void poll(bool withMissedCheck);
    void pollNext(std::shared_ptr<std::vector<RunnerSchedule>> due, std::size_t index, bool withMissedCheck);
    void enqueueExecution(const RunnerSchedule& schedule, const std::string& label, std::function<void()> done);
    void execute(const RunnerSchedule& schedule, std::function<void()> done);

    RunnerSchedulerOptions options_;
    bool running_ = false;
    bool polling_ = false;
    std::unique_ptr<Timer> timer_;
};

// The process-wide place where screens reach the scheduler of the loaded workspace.
class RunnerSchedulerManager {
public:
    static RunnerSchedulerManager& instance();
    static void install(RunnerSchedulerManager* manager);

    // Replaces the service (the old one is stopped) and the schedule repository; does not start.
    void configure(RunnerSchedulerOptions options);
    void start();
    void stop();
    void triggerNow(std::int64_t scheduleId, std::function<void()> done = {});
    void clear();

    std::shared_ptr<RunnerScheduleRepository> scheduleRepository() const { return schedules_; }
    RunnerSchedulerService* service() const { return service_.get(); }
    BroadcastChannel<std::int64_t>& runStartedPresetIds() { return started_; }
    BroadcastChannel<std::int64_t>& runFinishedPresetIds() { return finished_; }

private:
    std::shared_ptr<RunnerScheduleRepository> schedules_;
    std::shared_ptr<RunnerSchedulerService> service_;
    BroadcastChannel<std::int64_t> started_;
    BroadcastChannel<std::int64_t> finished_;
};

// The preset's requests in its saved order (listed ones first, by position; the rest in their
// loaded order), narrowed to its selection.
std::vector<std::int64_t> presetRunOrder(const RunnerPreset& preset, const std::vector<LoadedRequest>& loaded);

}  // namespace tolvo
