/*
 * Turns a tree node and a run configuration into an ordered list of requests and hands it to an
 * executor. `loadRequestsForNode` reads the subtree in one query, sorts siblings, walks depth
 * first and decodes what it found; `selectRequests` then narrows the list to the chosen ids.
 * `executeRequests` packs both into a function that the executor runs on a worker, so loading
 * works on copies and not on the service's own state. The service keeps one executor, and starting
 * a run cancels one that is still unfinished.
 */
#include "services/runner/runner_execution_service.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "repository/collections/tree_order.h"
#include "services/runner/parallel_ranges.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("execution", "Runner");
    return logger;
}

// A node below the one being run, with the columns a run reads.
struct SubtreeRow {
    std::int64_t id = 0;
    std::string type;
    std::string name;
    double sortOrder = 0;
    std::string requestJson;
};

std::string textOrEmpty(const db::SqlValue& v) {
    return db::isNull(v) ? std::string() : db::ValueTraits<std::string>::fromSql(v);
}

// Decoding the stored requests is most of a load's time: large runs share it between a few
// threads. A request that cannot be decoded is left out, and logged, as before.
std::vector<LoadedRequest> parseRequests(const std::vector<std::pair<const SubtreeRow*, const SubtreeRow*>>& found) {
    // Both vectors have one slot per index, so slices decoded at the same time write to different
    // elements without a lock, and the run order of `found` is kept.
    std::vector<std::optional<LoadedRequest>> parsed(found.size());
    std::vector<std::string> problems(found.size());
    const auto parseRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const auto& [child, parent] = found[i];
            try {
                auto data = RequestData::fromJson(child->requestJson);
                // The initializers run in the order written: `method` and `url` are copied out
                // before `data` is moved into `request`, which therefore has to stay last.
                parsed[i] = LoadedRequest{.id = child->id,
                                          .name = child->name,
                                          .method = data.method,
                                          .url = data.url,
                                          .parentName = parent->name,
                                          .sortOrder = child->sortOrder,
                                          .request = std::move(data)};
            } catch (const std::exception& e) {
                // Caught here so that one bad request does not end its slice; the text is kept and
                // logged after all slices are done.
                problems[i] = e.what();
            }
        }
    };
    forSlicesAtOnce(found.size(), 250, parseRange);
    std::vector<LoadedRequest> out;
    out.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (parsed[i])
            out.push_back(std::move(*parsed[i]));
        else
            log().warning("Failed to parse request " + std::to_string(found[i].first->id),
                          {.error = LogError(problems[i])});
    }
    return out;
}

}  // namespace

RunnerExecutionService::RunnerExecutionService(RunnerExecutorOptions options) : options_(std::move(options)) {}

std::vector<LoadedRequest> RunnerExecutionService::loadRequestsForNode(std::int64_t nodeId) const {
    // A getter that is not set and one that returns null end in the same error.
    auto db = options_.database ? options_.database() : nullptr;
    if (!db) throw std::runtime_error(kNoWorkspaceLoaded);
    // One statement for the whole subtree, with only the columns a run needs: the node itself
    // (marked 0), then the live children of it and of every live folder below it.
    const auto result = db->database().query(
        "WITH RECURSIVE below(id) AS ("
        " SELECT id FROM nodes WHERE id = ?1 AND deleted_at IS NULL"
        " UNION SELECT n.id FROM nodes n JOIN below b ON n.parent_id = b.id"
        " WHERE n.deleted_at IS NULL AND n.type = 'folder')"
        " SELECT 0, id, parent_id, type, name, sort_order, request_json FROM nodes"
        " WHERE id = ?1 AND deleted_at IS NULL"
        " UNION ALL SELECT 1, id, parent_id, type, name, sort_order, request_json FROM nodes"
        " WHERE deleted_at IS NULL AND parent_id IN (SELECT id FROM below)",
        {db::SqlValue(nodeId)});
    std::optional<SubtreeRow> root;
    std::unordered_map<std::int64_t, std::vector<SubtreeRow>> children;
    for (const auto& r : result.rows) {
        // The indexes follow the select lists, so both halves of the UNION ALL must name the same
        // columns in the same order. A null position sorts as 0.
        SubtreeRow row{.id = db::ValueTraits<std::int64_t>::fromSql(r[1]),
                       .type = textOrEmpty(r[3]),
                       .name = textOrEmpty(r[4]),
                       .sortOrder = db::isNull(r[5]) ? 0.0 : db::ValueTraits<double>::fromSql(r[5]),
                       .requestJson = textOrEmpty(r[6])};
        // The first column tells the node itself (0) from the rows below it (1), which are grouped
        // by their parent id.
        if (db::ValueTraits<std::int64_t>::fromSql(r[0]) == 0)
            root = std::move(row);
        else if (!db::isNull(r[2]))
            children[db::ValueTraits<std::int64_t>::fromSql(r[2])].push_back(std::move(row));
    }
    // An unknown or deleted node gives an empty list, not an error.
    if (!root) return {};
    for (auto& [parent, list] : children) {
        // As the database orders them (by position, then id), then the order the tree shows: a
        // folder (with all below it) before a request, else by position.
        std::ranges::sort(list, [](const SubtreeRow& a, const SubtreeRow& b) {
            return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
        });
        // Has to be stable, so that ties keep the id order of the first sort. With requests 9 and
        // 4 at position 1 and a folder at position 3, the first sort gives 4, 9, folder and this
        // one folder, 4, 9.
        std::ranges::stable_sort(list, [](const SubtreeRow& a, const SubtreeRow& b) {
            return subtreeOrderLess({a.type, a.sortOrder}, {b.type, b.sortOrder});
        });
    }
    // Holds pointers into `root` and `children`; neither may change until `parseRequests` has
    // returned.
    std::vector<std::pair<const SubtreeRow*, const SubtreeRow*>> found;  // a request and its parent
    std::set<std::int64_t> visited;
    const std::function<void(const SubtreeRow&)> walk = [&](const SubtreeRow& parent) {
        // Stops at parent links that form a loop: if node 1 is run, folder 5 lies in it and 1
        // names 5 as its parent, the walk goes 1, 5, 1 and ends there. The UNION in the query ends
        // the same loop by dropping repeated ids.
        if (!visited.insert(parent.id).second) return;
        const auto it = children.find(parent.id);
        if (it == children.end()) return;
        for (const auto& child : it->second) {
            if (child.type == "request")
                found.emplace_back(&child, &parent);
            else if (child.type == "folder")
                walk(child);
        }
    };
    walk(*root);
    auto out = parseRequests(found);
    log().debug("Loaded " + std::to_string(out.size()) + " requests from node " + std::to_string(nodeId));
    return out;
}

namespace {

// A run of fewer requests than were chosen would pass for the whole selection.
void throwWhenMissing(const std::vector<std::int64_t>& missing, std::size_t chosen) {
    if (missing.empty()) return;
    std::string ids;
    // Names at most five ids: with 3 to 9 missing out of ten chosen, the text says "7 of the 10"
    // and lists "3, 4, 5, 6, 7, …".
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i) ids += (i ? ", " : "") + std::to_string(missing[i]);
    if (missing.size() > 5) ids += ", …";
    throw std::runtime_error(std::to_string(missing.size()) + " of the " + std::to_string(chosen) +
                             " chosen requests cannot be found (ids " + ids +
                             "). Choose the requests to run again and save the preset.");
}

}  // namespace

// Checks without selecting. A missing id is reported once however often it was chosen, while the
// total counts repeats: 4, 4, 9 with only 9 loaded reads "1 of the 3".
void requireChosenRequests(const std::vector<LoadedRequest>& loaded, const std::vector<std::int64_t>& chosen) {
    std::set<std::int64_t> present;
    for (const auto& r : loaded) present.insert(r.id);
    std::vector<std::int64_t> missing;
    for (const auto id : chosen)
        if (!present.contains(id) && std::ranges::find(missing, id) == missing.end()) missing.push_back(id);
    throwWhenMissing(missing, chosen.size());
}

// The result follows the order of the selection, not of the tree, and an id chosen twice is run
// twice. Without a selection the loaded list passes through unchanged.
std::vector<LoadedRequest> selectRequests(std::vector<LoadedRequest> loaded, const RunnerConfig& config) {
    if (!config.hasSelectedRequests()) return loaded;
    // A run selects every request of a large collection: each is found by its id, and moved
    // rather than copied where the selection names it for the last time.
    std::unordered_map<std::int64_t, std::pair<std::size_t, int>> byId;  // position, times named
    for (std::size_t i = 0; i < loaded.size(); ++i) byId.try_emplace(loaded[i].id, i, 0);
    std::vector<std::int64_t> missing;
    // The uses are counted, and missing ids reported, before anything is moved out of `loaded`.
    for (const auto id : config.selectedRequestIds) {
        if (const auto it = byId.find(id); it != byId.end())
            ++it->second.second;
        else if (std::ranges::find(missing, id) == missing.end())
            missing.push_back(id);
    }
    throwWhenMissing(missing, config.selectedRequestIds.size());
    std::vector<LoadedRequest> out;
    out.reserve(config.selectedRequestIds.size());
    for (const auto id : config.selectedRequestIds) {
        const auto it = byId.find(id);
        if (it == byId.end()) continue;
        auto& [position, named] = it->second;
        // For the selection 7, 3, 7 the count of 7 starts at 2: its first use copies, 3 is moved,
        // and the last 7 is moved. Moving earlier would leave an emptied request for the later
        // use.
        if (--named == 0)
            out.push_back(std::move(loaded[position]));
        else
            out.push_back(loaded[position]);
    }
    return out;
}

void RunnerExecutionService::executeRequests(const RunnerConfig& config, std::int64_t nodeId, std::int64_t workspaceId,
                                             RunnerStreamListener listener, int parallelLimit) {
    // The earlier run is only told to stop, not waited for. A new executor is needed each time
    // because one takes a single `execute`.
    if (executor_ && !executor_->isFinished()) executor_->cancel();
    executor_ = std::make_shared<RunnerCliExecutor>(options_);
    // Runs later on a worker, so it captures copies and builds a loader of its own instead of
    // using `this` or the caller's `config`.
    auto load = [options = options_, config, nodeId] {
        RunnerExecutionService loader(options);
        return selectRequests(loader.loadRequestsForNode(nodeId), config);
    };
    executor_->execute(config, parallelLimit, std::move(load), workspaceId, std::move(listener));
}

void RunnerExecutionService::cancel() {
    log().debug("Execution cancelled");
    // The executor is kept after the cancel, since its final snapshot is still to come; before the
    // first run there is nothing to stop.
    if (executor_) executor_->cancel();
}

}  // namespace tolvo
