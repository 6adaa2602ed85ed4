#include "services/runner/runner_execution_service.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "repository/collections/tree_order.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("execution", "Runner");
    return logger;
}

}  // namespace

RunnerExecutionService::RunnerExecutionService(RunnerExecutorOptions options) : options_(std::move(options)) {}

std::vector<LoadedRequest> RunnerExecutionService::loadRequestsForNode(std::int64_t nodeId) const {
    auto db = options_.database ? options_.database() : nullptr;
    if (!db) throw std::runtime_error(kNoWorkspaceLoaded);
    std::vector<LoadedRequest> out;
    const auto root =
        db->nodes().selectFirst({.where = "id = ? AND deleted_at IS NULL", .params = {db::SqlValue(nodeId)}});
    if (!root) return out;
    std::set<std::int64_t> visited;
    const std::function<void(const db::Node&)> walk = [&](const db::Node& parent) {
        if (!visited.insert(parent.id).second) return;
        auto children = db->nodes().select({.where = "parent_id = ? AND deleted_at IS NULL",
                                            .params = {db::SqlValue(parent.id)},
                                            .orderBy = "sort_order, id"});
        // The order the tree shows: a folder (with all below it) before a request, else by position.
        std::ranges::stable_sort(children, [](const db::Node& a, const db::Node& b) {
            return subtreeOrderLess({a.type, a.sortOrder}, {b.type, b.sortOrder});
        });
        for (const auto& child : children) {
            if (child.type == "request") {
                try {
                    auto data = RequestData::fromJson(child.requestJson.value_or(""));
                    out.push_back({.id = child.id,
                                   .name = child.name,
                                   .method = data.method,
                                   .url = data.url,
                                   .parentName = parent.name,
                                   .sortOrder = child.sortOrder,
                                   .request = std::move(data)});
                } catch (const std::exception& e) {
                    log().warning("Failed to parse request " + std::to_string(child.id), {.error = LogError(e)});
                }
            } else if (child.type == "folder") {
                walk(child);
            }
        }
    };
    walk(*root);
    log().debug("Loaded " + std::to_string(out.size()) + " requests from node " + std::to_string(nodeId));
    return out;
}

std::vector<LoadedRequest> selectRequests(std::vector<LoadedRequest> loaded, const RunnerConfig& config) {
    if (!config.hasSelectedRequests()) return loaded;
    std::vector<LoadedRequest> out;
    for (const auto id : config.selectedRequestIds) {
        const auto it = std::ranges::find(loaded, id, &LoadedRequest::id);
        if (it != loaded.end()) out.push_back(*it);
    }
    return out;
}

void RunnerExecutionService::executeRequests(const RunnerConfig& config, std::int64_t nodeId, std::int64_t workspaceId,
                                             RunnerStreamListener listener, int parallelLimit) {
    if (executor_ && !executor_->isFinished()) executor_->cancel();
    executor_ = std::make_shared<RunnerCliExecutor>(options_);
    auto load = [options = options_, config, nodeId] {
        RunnerExecutionService loader(options);
        return selectRequests(loader.loadRequestsForNode(nodeId), config);
    };
    executor_->execute(config, parallelLimit, std::move(load), workspaceId, std::move(listener));
}

void RunnerExecutionService::cancel() {
    log().debug("Execution cancelled");
    if (executor_) executor_->cancel();
}

}  // namespace tolvo
