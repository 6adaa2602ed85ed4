#pragma once

// The entry point of a collection or folder run: loads every request below a node from the
// workspace database in run order, narrows it to the configuration's selection and runs it
// through a fresh RunnerCliExecutor.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "services/runner/runner_cli_executor.h"

namespace tolvo {

class RunnerExecutionService {
public:
    explicit RunnerExecutionService(RunnerExecutorOptions options);

    // Blocks on the database (call it from a worker). Every request below the node in the order
    // the collection tree shows them: depth first, a folder before the requests beside it, each
    // by sort position. tolvo-cli runs a preset in the same order. Deleted nodes and other types
    // are left out.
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

// A preset's run order: the items whose ids `requestOrder` names come first, in its order (an id
// named twice counts where it is named first), then the others in the order given, which is
// the tree's. tolvo-cli orders a preset of a YAML directory the same way.
template <class T, class IdOf>
void orderByRequestOrder(std::vector<T>& items, const std::vector<std::int64_t>& requestOrder, IdOf idOf) {
    if (requestOrder.empty()) return;
    std::unordered_map<std::int64_t, std::size_t> rank;
    for (std::size_t i = 0; i < requestOrder.size(); ++i) rank.try_emplace(requestOrder[i], i);
    std::ranges::stable_sort(items, {}, [&](const T& item) {
        const auto it = rank.find(idOf(item));
        return it == rank.end() ? requestOrder.size() : it->second;
    });
}

// Requests of a node narrowed to the selected ids in their order; without a selection, all of
// them. Throws std::runtime_error naming the ids when any of them names no request of the node.
std::vector<LoadedRequest> selectRequests(std::vector<LoadedRequest> loaded, const RunnerConfig& config);
// Throws as selectRequests does when an id of `chosen` names none of `loaded`.
void requireChosenRequests(const std::vector<LoadedRequest>& loaded, const std::vector<std::int64_t>& chosen);

}  // namespace tolvo
