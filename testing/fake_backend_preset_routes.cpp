/*
 * Answers batch pushes and pulls of runner presets from memory, ordering changes by one counter,
 * stamp_, that the workspaces share. A push passes the route's checks into sync, which hands its
 * changes in turn to applyChange; accepted upserts end in store, where a test's put also arrives.
 * Presets and deletions carry the stamp of their last change, and pull compares those stamps with
 * the client's cursor. The mutex is not recursive: methods that lock it must not call one another,
 * while store and applyChange expect it to be held already.
 */
#include "testing/fake_backend_preset_routes.h"

namespace tolvo::testkit {
namespace {

using nlohmann::json;

// Ends in a slash so that the endpoint name can be appended; group 1 captures the workspace id,
// which the handlers read as match[1].
constexpr const char* kPresetsPath = "/api/v0/workspaces/([0-9]+)/runner-presets/";

json failure(std::size_t index, const std::string& code, const std::string& message) {
    return {{"index", index}, {"success", false}, {"error", {{"code", code}, {"message", message}}}};
}

// Collection and folder ids are looked up in the same set. A missing, null or text id counts as
// naming no node.
bool namesNode(const json& data, const std::set<std::int64_t>& nodes) {
    for (const char* key : {"collection_id", "folder_id"}) {
        if (data.contains(key) && data[key].is_number_integer() && nodes.contains(data[key].get<std::int64_t>())) {
            return true;
        }
    }
    return false;
}

}  // namespace

FakeRunnerPresets::FakeRunnerPresets(FakeBackend& backend) : scope_(backend) {
    backend.route(
        "POST", std::string(kPresetsPath) + "batch-sync",
        [this](FakeBackend&, FakeBackend::Call& c) {
            if (!c.body.is_object() || !c.body.contains("changes") || !c.body["changes"].is_array()) {
                return FakeBackend::sendError(c.response, 400, "changes must be a list", "VALIDATION_ERROR");
            }
            // The access check comes before the call counter, so a malformed or refused request
            // does not use up a failure planned with failSyncCalls.
            if (!admitted(accessRule(), c, std::stoll(c.match[1]), true)) return;
            if (nextSyncCallFails()) return FakeBackend::sendError(c.response, 500, "Internal Server Error");
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(sync(std::stoll(c.match[1]), c.body)));
        },
        /*needsAuth=*/true);
    backend.route(
        "GET", std::string(kPresetsPath) + "batch-pull",
        [this](FakeBackend&, FakeBackend::Call& c) {
            if (!admitted(accessRule(), c, std::stoll(c.match[1]), false)) return;
            const auto since = c.request.has_param("since") ? std::stoll(c.request.get_param_value("since")) : 0;
            {
                // The lock has to end with this block, since pull takes the same mutex again.
                std::lock_guard lock(mutex_);
                // Cursor 0 is exempt, which leaves a client a way to start over with a full pull.
                // After expireCursorsBelow(1005), cursor 1004 gets 410 while 0 and 1005 are
                // answered.
                if (since > 0 && since < expiredBelow_) {
                    return FakeBackend::sendError(c.response, 410, "Cursor expired", "CURSOR_EXPIRED");
                }
            }
            FakeBackend::sendJson(c.response, 200, FakeBackend::envelope(pull(std::stoll(c.match[1]), since)));
        },
        /*needsAuth=*/true);
}

void FakeRunnerPresets::setAccess(WorkspaceAccess access) {
    std::lock_guard lock(mutex_);
    access_ = std::move(access);
}

// Hands out a copy, so the access check can use the rule without holding the mutex.
WorkspaceAccess FakeRunnerPresets::accessRule() const {
    std::lock_guard lock(mutex_);
    return access_;
}

// Deletion records go too, so later pulls do not announce the lost presets; the stamp counter
// keeps its value.
void FakeRunnerPresets::removeWorkspace(std::int64_t workspaceId) {
    std::lock_guard lock(mutex_);
    workspaces_.erase(workspaceId);
}

// Bypasses the preset limit and the deleted-parent check, which applyChange makes for pushed
// changes.
void FakeRunnerPresets::put(std::int64_t workspaceId, json preset) {
    std::lock_guard lock(mutex_);
    store(workspaces_[workspaceId], workspaceId, std::move(preset));
}

void FakeRunnerPresets::remove(std::int64_t workspaceId, std::int64_t presetId) {
    std::lock_guard lock(mutex_);
    // Creates the workspace entry if it is unknown, and the deletion is recorded even when the
    // preset was not stored.
    auto& ws = workspaces_[workspaceId];
    ws.presets.erase(presetId);
    ws.deleted[presetId] = ++stamp_;
}

std::optional<json> FakeRunnerPresets::preset(std::int64_t workspaceId, std::int64_t presetId) const {
    std::lock_guard lock(mutex_);
    auto ws = workspaces_.find(workspaceId);
    if (ws == workspaces_.end()) return std::nullopt;
    auto it = ws->second.presets.find(presetId);
    return it == ws->second.presets.end() ? std::nullopt : std::optional<json>(it->second.preset);
}

std::size_t FakeRunnerPresets::count(std::int64_t workspaceId) const {
    std::lock_guard lock(mutex_);
    auto ws = workspaces_.find(workspaceId);
    return ws == workspaces_.end() ? 0 : ws->second.presets.size();
}

// Affects later pushed upserts; presets already stored under the node stay.
void FakeRunnerPresets::deleteParent(std::int64_t nodeId) {
    std::lock_guard lock(mutex_);
    deletedParents_.insert(nodeId);
}

void FakeRunnerPresets::setLimit(std::size_t maxPresets) {
    std::lock_guard lock(mutex_);
    limit_ = maxPresets;
}

void FakeRunnerPresets::expireCursorsBelow(std::int64_t stamp) {
    std::lock_guard lock(mutex_);
    expiredBelow_ = stamp;
}

void FakeRunnerPresets::failSyncCalls(int first, int times) {
    std::lock_guard lock(mutex_);
    failFirst_ = first;
    failTimes_ = times;
}

int FakeRunnerPresets::syncCalls() const {
    std::lock_guard lock(mutex_);
    return syncCalls_;
}

bool FakeRunnerPresets::nextSyncCallFails() {
    std::lock_guard lock(mutex_);
    const int call = ++syncCalls_;
    // With first 2 and times 2, calls 2 and 3 fail; the initial 0 and 0 make the range empty. The
    // count runs from construction, and failSyncCalls does not reset it.
    return call >= failFirst_ && call < failFirst_ + failTimes_;
}

std::int64_t FakeRunnerPresets::stamp() const {
    std::lock_guard lock(mutex_);
    return stamp_;
}

// Replaces the whole preset instead of merging. The version is set here whatever the caller sent:
// 1 for an id not stored, else the stored one plus 1, so a preset put back after a deletion
// restarts at 1.
void FakeRunnerPresets::store(Workspace& ws, std::int64_t workspaceId, json preset) {
    const auto id = preset.at("id").get<std::int64_t>();
    const auto previous = ws.presets.find(id);
    const std::int64_t version =
        previous == ws.presets.end() ? 1 : previous->second.preset.value("version", std::int64_t{1}) + 1;
    preset["workspace_id"] = workspaceId;
    preset["version"] = version;
    if (!preset.contains("created_at")) preset["created_at"] = "2026-01-01T00:00:00Z";
    preset["updated_at"] = "2026-01-02T00:00:00Z";
    ws.presets[id] = Stored{std::move(preset), ++stamp_};
    // Keeps an id from being in both maps; otherwise a pull could report one preset as present and
    // deleted.
    ws.deleted.erase(id);
}

json FakeRunnerPresets::applyChange(Workspace& ws, std::size_t index, const json& change) {
    const auto id = change.value("id", std::int64_t{0});
    const auto operation = change.value("operation", std::string());
    if (operation == "delete") {
        ws.presets.erase(id);
        ws.deleted[id] = ++stamp_;
        return {{"index", index}, {"success", true}, {"id", id}};
    }
    // The conditional yields a temporary copy, and binding it to the const reference keeps it
    // alive until the function returns.
    const json& data = change.contains("data") ? change["data"] : json();
    if (operation != "upsert" || !data.is_object()) return failure(index, "VALIDATION_ERROR", "Bad change");
    if (namesNode(data, deletedParents_)) return failure(index, "PARENT_DELETED", "Parent was deleted");
    // Replacing a stored preset is allowed at the limit: with a limit of 2 and two presets stored,
    // an upsert of either passes and one with a new id fails.
    if (limit_ && !ws.presets.contains(id) && ws.presets.size() >= *limit_) {
        return failure(index, "LIMIT_EXCEEDED", "Preset limit reached");
    }
    json preset = data;
    preset["id"] = id;
    const auto workspaceId = change.value("workspace_id", std::int64_t{0});
    store(ws, workspaceId, std::move(preset));
    return {{"index", index}, {"success", true}, {"id", id}, {"version", ws.presets[id].preset["version"]}};
}

json FakeRunnerPresets::sync(std::int64_t workspaceId, const json& body) {
    std::lock_guard lock(mutex_);
    auto& ws = workspaces_[workspaceId];
    json results = json::array();
    std::int64_t succeeded = 0;
    const auto& changes = body["changes"];
    for (std::size_t i = 0; i < changes.size(); ++i) {
        json change = changes[i];
        // The workspace id from the URL overrides one named in the change; applyChange reads it
        // back for store.
        change["workspace_id"] = workspaceId;
        auto result = applyChange(ws, i, change);
        if (result["success"].get<bool>()) ++succeeded;
        results.push_back(std::move(result));
    }
    const auto total = static_cast<std::int64_t>(changes.size());
    // stamp_ is read after the last change, so a pull with it as cursor leaves out this push's own
    // changes. From 1000, two upserts and one refused change give 1002, total 3, succeeded 2 and
    // failed 1.
    return {{"results", results},
            {"summary", {{"total", total}, {"succeeded", succeeded}, {"failed", total - succeeded}}},
            {"server_timestamp", stamp_},
            {"sync_mode", "incremental"}};
}

json FakeRunnerPresets::pull(std::int64_t workspaceId, std::int64_t since) const {
    std::lock_guard lock(mutex_);
    json presets = json::array();
    json deleted = json::array();
    if (auto ws = workspaces_.find(workspaceId); ws != workspaces_.end()) {
        for (const auto& [id, stored] : ws->second.presets) {
            if (stored.stamp > since) presets.push_back(stored.preset);
        }
        for (const auto& [id, stamp] : ws->second.deleted) {
            // A full pull starts from nothing, so it lists no deletions.
            if (stamp > since && since > 0) deleted.push_back({{"id", id}, {"deleted_at", stamp}});
        }
    }
    return {{"presets", presets},
            {"deleted", deleted},
            {"server_timestamp", stamp_},
            {"sync_mode", since == 0 ? "full" : "incremental"}};
}

nlohmann::json FakeRunnerPresets::saveState() const {
    std::lock_guard lock(mutex_);
    // The limit, planned failures, expired cursors and access rule are not part of the saved
    // state.
    return {{"stamp", stamp_}, {"workspaces", workspaces_}, {"deleted_parents", deletedParents_}};
}

void FakeRunnerPresets::loadState(const nlohmann::json& state) {
    std::lock_guard lock(mutex_);
    // A missing stamp keeps the current counter, whereas missing workspaces or parents leave those
    // containers empty.
    stamp_ = state.value("stamp", stamp_);
    workspaces_ = state.value("workspaces", decltype(workspaces_)());
    deletedParents_ = state.value("deleted_parents", decltype(deletedParents_)());
}

}  // namespace tolvo::testkit
