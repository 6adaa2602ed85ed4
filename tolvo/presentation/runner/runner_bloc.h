#pragma once

// The state behind the runner dialog: loads the requests of the collection or folder being run,
// keeps the selection, order and configuration, starts the run through the app-wide run queue,
// turns its snapshots into states, and cancels it — also while it still waits in the queue, in
// which case it never starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "features/runner/data/models/runner_records.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

class RunnerExecutionService;
class RunnerExecutionQueue;

struct RunnerRequestItem {
    std::int64_t id = 0;
    std::string name{};
    std::string method{};
    std::string url{};
    std::string parentName{};
    double sortOrder = 0.0;
    bool operator==(const RunnerRequestItem&) const = default;
};

struct LoadRunnerRequests {
    std::int64_t nodeId = 0;
    std::int64_t workspaceId = 0;
    std::optional<RunnerConfig> config{};
    std::optional<std::set<std::int64_t>> selectedRequestIds{};
    std::optional<std::vector<std::int64_t>> requestOrder{};
};
struct UpdateRunnerConfig {
    RunnerConfig config{};
};
struct ToggleRequestSelection {
    std::int64_t requestId = 0;
};
struct SelectAllRequests {};
struct DeselectAllRequests {};
struct ReorderRequests {
    int oldIndex = 0;
    int newIndex = 0;
};
struct StartRunner {
    std::optional<RunnerConfig> config{};
    std::int64_t nodeId = 0;
    std::int64_t workspaceId = 0;
    int parallelLimit = 5;
};
struct CancelRunner {};
struct ResetRunner {};
using RunnerEvent = std::variant<LoadRunnerRequests, UpdateRunnerConfig, ToggleRequestSelection, SelectAllRequests,
                                 DeselectAllRequests, ReorderRequests, StartRunner, CancelRunner, ResetRunner>;

struct RunnerInitial {
    bool operator==(const RunnerInitial&) const = default;
};
struct RunnerLoading {
    std::int64_t nodeId = 0;
    std::string message = "Loading requests...";
    bool operator==(const RunnerLoading&) const = default;
};
struct RunnerConfiguring {
    std::int64_t nodeId = 0;
    std::vector<RunnerRequestItem> requests{};
    std::set<std::int64_t> selectedRequestIds{};
    RunnerConfig config{};
    bool operator==(const RunnerConfiguring&) const = default;

    int selectedCount() const { return static_cast<int>(selectedRequestIds.size()); }
    // Something is selected and the configuration is one the command-line tool accepts.
    bool canStart() const { return selectedCount() > 0 && !configProblem(); }
    bool isSelected(std::int64_t id) const { return selectedRequestIds.contains(id); }
    std::optional<std::string> configProblem() const { return runnerConfigProblem(config); }
};
struct RunnerRunning {
    std::int64_t nodeId = 0;
    RunnerProgress progress{};
    RunnerConfig config{};
    bool operator==(const RunnerRunning&) const = default;
};
struct RunnerCompleted {
    std::int64_t nodeId = 0;
    RunnerProgress progress{};
    RunnerConfig config{};
    bool operator==(const RunnerCompleted&) const = default;
};
struct RunnerError {
    std::string message{};
    std::int64_t nodeId = 0;
    std::optional<RunnerProgress> progress{};
    bool operator==(const RunnerError&) const = default;
};
using RunnerState =
    std::variant<RunnerInitial, RunnerLoading, RunnerConfiguring, RunnerRunning, RunnerCompleted, RunnerError>;

struct RunnerBlocOptions {
    std::shared_ptr<RunnerExecutionService> service;
    RunnerExecutionQueue* queue = nullptr;  // the app-wide queue
    const Clock* clock = nullptr;
};

class RunnerBloc : public Bloc<RunnerBloc, RunnerEvent, RunnerState> {
public:
    explicit RunnerBloc(RunnerBlocOptions options, QObject* parent = nullptr);
    // Cancels a run in progress and lets the queue go on.
    ~RunnerBloc() override;

    // The run's child process id while it runs (tests).
    std::optional<std::int64_t> runProcessId() const;

private:
    friend Bloc;
    void on(const LoadRunnerRequests& e);
    void on(const UpdateRunnerConfig& e);
    void on(const ToggleRequestSelection& e);
    void on(const SelectAllRequests&);
    void on(const DeselectAllRequests&);
    void on(const ReorderRequests& e);
    void on(const StartRunner& e);
    void on(const CancelRunner&);
    void on(const ResetRunner&);

    // One started run. Cancelled: a run still waiting in the queue never starts, and of one
    // under way only the final snapshot is shown; detached: nothing of it is shown any more.
    struct Run {
        bool started = false;
        bool cancelled = false;
        bool detached = false;
        std::function<void()> releaseQueue;
    };
    void runTask(std::shared_ptr<Run> run, StartRunner start, RunnerConfig config);
    void onSnapshot(const std::shared_ptr<Run>& run, std::int64_t nodeId, const RunnerConfig& config,
                    const RunnerProgress& p);
    void release(const std::shared_ptr<Run>& run);
    void cancelCurrentRun(bool detach);
    RunnerTime now() const { return options_.clock->now(); }

    RunnerBlocOptions options_;
    std::shared_ptr<Run> current_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
