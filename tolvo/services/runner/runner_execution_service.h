#pragma once

// The entry point of a collection or folder run: loads every request below a node from the
// workspace database in run order, narrows it to the configuration's selection and runs it
// through a fresh RunnerCliExecutor.

#include <cstdint>
#include <memory>
#include <vector>

#include "services/runner/runner_cli_executor.h"

namespace tolvo {

class RunnerExecutionService {
public:
    explicit RunnerExecutionService(RunnerExecutorOptions options);

    // Blocks on the database (call it from a worker). Every request below the node, folders
    // walked depth first, sorted by sort position; deleted nodes and other types left out.
    std::vector<LoadedRequest> loadRequestsForNode(std::int64_t nodeId) const;

    // Starts a run; its snapshots (and a failure to build) go to `listener` on the UI loop.
    void executeRequests(const RunnerConfig& config, std::int64_t nodeId, std::int64_t workspaceId,
                         RunnerStreamListener listener, int parallelLimit = 5);
    // Cancels the run in progress, if any: also one whose payload is still being built.
    void cancel();
    bool hasRunInProgress() const { return executor_ && !executor_->isFinished(); }
    std::optional<std::int64_t> processId() const { return executor_ ? executor_->processId() : std::nullopt; }

private:
    RunnerExecutorOptions options_;
    std::shared_ptr<RunnerCliExecutor> executor_;
};

// Requests of a node narrowed to the selected ids in their order (ids naming no request are
// skipped); without a selection, all of them.
std::vector<LoadedRequest> selectRequests(std::vector<LoadedRequest> loaded, const RunnerConfig& config);

}  // namespace tolvo
