#include "common/json/ordered_json.h"
#include "data/workspace_database.h"

namespace tolvo {

using db::SqlValue;
using Json = tolvo::common::OrderedJson;

namespace {

constexpr const char* kPendingEnvironmentsWhere =
    "workspace_id = ? AND sync_status = ? AND pending_sync_operation <> ?";
constexpr const char* kPendingVariablesFrom =
    " FROM environment_variables AS v INNER JOIN environments AS e ON e.id = v.environment_id"
    " WHERE e.workspace_id = ? AND v.sync_status = ? AND v.pending_sync_operation <> ?";

std::vector<SqlValue> pendingParams(std::int64_t workspaceId) {
    return {workspaceId, std::string("pending_push"), std::string("none")};
}

std::string environmentSnapshot(const std::string& name, const std::optional<std::string>& description) {
    Json snapshot = Json::object();
    snapshot["name"] = name;
    snapshot["description"] = description.value_or("");
    return snapshot.dump();
}

template <class T>
Json orNull(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

std::string variableSnapshot(const std::string& key, const db::EnvironmentVariable& row) {
    Json snapshot = Json::object();
    snapshot["key"] = key;
    snapshot["value"] = orNull(row.initialValue);
    snapshot["type"] = orNull(row.type);
    snapshot["visible"] = orNull(row.visible);
    return snapshot.dump();
}

// Picks a row id for a new active-environment row: the current time in milliseconds, moved
// on past ids already taken so that two choices made within one millisecond both succeed.
std::int64_t freeActiveEnvironmentId(db::Database& db, std::int64_t millis) {
    for (;;) {
        const auto taken = db.query("SELECT 1 FROM workspace_active_environment WHERE id = ?", {millis});
        if (taken.empty()) return millis;
        ++millis;
    }
}

}  // namespace

void WorkspaceDatabase::setActiveEnvironment(std::int64_t workspaceId, std::int64_t environmentId) {
    db_.transaction([&] {
        workspaceActiveEnvironment().remove("workspace_id = ?", {workspaceId});
        auto row = db::WorkspaceActiveEnvironmentCompanion::insert(workspaceId, environmentId);
        const auto at = now();
        row.id = freeActiveEnvironmentId(db_, at.millisecondsSinceEpoch());
        row.updatedAt = at;
        workspaceActiveEnvironment().insert(row);
    });
}

std::optional<std::int64_t> WorkspaceDatabase::getActiveEnvironmentId(std::int64_t workspaceId) {
    const auto row = workspaceActiveEnvironment().selectFirst({.where = "workspace_id = ?", .params = {workspaceId}});
    if (!row) return std::nullopt;
    return row->environmentId;
}

std::optional<db::Environment> WorkspaceDatabase::getEnvironment(std::int64_t environmentId) {
    return environments().selectFirst({.where = "id = ? AND deleted_at IS NULL", .params = {environmentId}});
}

std::optional<db::Environment> WorkspaceDatabase::getEnvironmentRaw(std::int64_t environmentId) {
    return environments().selectFirst({.where = "id = ?", .params = {environmentId}});
}

std::vector<db::Environment> WorkspaceDatabase::getPendingEnvironments(std::int64_t workspaceId) {
    return environments().select({.where = kPendingEnvironmentsWhere, .params = pendingParams(workspaceId)});
}

std::vector<db::Environment> WorkspaceDatabase::getPendingEnvironmentDeletes(std::int64_t workspaceId) {
    return environments().select(
        {.where = "workspace_id = ? AND pending_sync_operation = ?", .params = {workspaceId, std::string("delete")}});
}

std::vector<db::EnvironmentVariable> WorkspaceDatabase::getPendingVariables(std::int64_t workspaceId) {
    return db::EnvironmentVariablesTable::readAll(
        db_.query(std::string("SELECT v.*") + kPendingVariablesFrom, pendingParams(workspaceId)));
}

db::WatchSubscription WorkspaceDatabase::watchPendingEnvironmentCount(std::int64_t workspaceId,
                                                                      std::function<void(std::int64_t)> onCount) {
    return watchCount(std::string("SELECT COUNT(*) FROM environments WHERE ") + kPendingEnvironmentsWhere,
                      pendingParams(workspaceId), {"environments"}, std::move(onCount));
}

db::WatchSubscription WorkspaceDatabase::watchPendingEnvironmentVariableCount(
    std::int64_t workspaceId, std::function<void(std::int64_t)> onCount) {
    return watchCount(std::string("SELECT COUNT(*)") + kPendingVariablesFrom, pendingParams(workspaceId),
                      {"environments", "environment_variables"}, std::move(onCount));
}

void WorkspaceDatabase::markEnvironmentAsSynced(std::int64_t environmentId, const std::optional<std::string>& name) {
    db::EnvironmentsCompanion c;
    markedSynced(c, now());
    if (!name) {
        environments().update(c, "id = ?", {environmentId});
        return;
    }
    db_.transaction([&] {
        const auto row = getEnvironmentRaw(environmentId);
        if (!row) return;
        c.name = *name;
        c.lastSyncedSnapshot = std::optional<std::string>(environmentSnapshot(*name, row->description));
        environments().update(c, "id = ?", {environmentId});
    });
}

void WorkspaceDatabase::markVariableAsSynced(std::int64_t variableId, const std::optional<std::string>& key) {
    db::EnvironmentVariablesCompanion c;
    markedSynced(c, now());
    if (!key) {
        environmentVariables().update(c, "id = ?", {variableId});
        return;
    }
    db_.transaction([&] {
        const auto row = environmentVariables().selectFirst({.where = "id = ?", .params = {variableId}});
        if (!row) return;
        c.variableKey = std::optional<std::string>(*key);
        c.lastSyncedSnapshot = std::optional<std::string>(variableSnapshot(*key, *row));
        environmentVariables().update(c, "id = ?", {variableId});
    });
}

void WorkspaceDatabase::replaceEnvironmentId(std::int64_t localId, std::int64_t serverId,
                                             const std::optional<std::string>& name) {
    db_.transaction([&] {
        const auto old = getEnvironmentRaw(localId);
        if (!old) return;
        auto copy = db::EnvironmentsCompanion::insert(name.value_or(old->name), old->workspaceId);
        copy.id = serverId;
        copy.description = old->description;
        copy.version = old->version;
        copy.createdAt = old->createdAt;
        copy.updatedAt = old->updatedAt;
        markedSynced(copy, now());
        if (name) copy.lastSyncedSnapshot = std::optional<std::string>(environmentSnapshot(*name, old->description));
        environments().insert(copy);
        for (const char* sql : {"UPDATE environment_variables SET environment_id = ? WHERE environment_id = ?",
                                "UPDATE workspace_active_environment SET environment_id = ? WHERE environment_id = ?",
                                "UPDATE selected_environment SET environment_id = ? WHERE environment_id = ?"}) {
            db_.execute(sql, {serverId, localId});
        }
        environments().remove("id = ?", {localId});
    });
}

void WorkspaceDatabase::replaceVariableId(std::int64_t localId, std::int64_t serverId,
                                          const std::optional<std::string>& key) {
    db_.transaction([&] {
        const auto old = environmentVariables().selectFirst({.where = "id = ?", .params = {localId}});
        if (!old) return;
        environmentVariables().remove("id = ?", {localId});
        auto copy = db::EnvironmentVariablesCompanion::insert(old->environmentId, old->orderIndex);
        copy.id = serverId;
        copy.variableKey = key ? key : old->variableKey;
        copy.type = old->type;
        copy.initialValue = old->initialValue;
        copy.currentValue = old->currentValue;
        copy.description = old->description;
        copy.visible = old->visible;
        copy.version = old->version;
        copy.createdAt = old->createdAt;
        copy.updatedAt = old->updatedAt;
        markedSynced(copy, now());
        if (key) copy.lastSyncedSnapshot = std::optional<std::string>(variableSnapshot(*key, *old));
        environmentVariables().insert(copy);
    });
}

void WorkspaceDatabase::hardDeleteEnvironment(std::int64_t environmentId) {
    environments().remove("id = ?", {environmentId});
}

void WorkspaceDatabase::hardDeleteVariable(std::int64_t variableId) {
    environmentVariables().remove("id = ?", {variableId});
}

void WorkspaceDatabase::setInitialEnvironmentLoadCompleted(std::int64_t workspaceId) {
    db::WorkspaceSyncStatusCompanion c;
    c.workspaceId = workspaceId;
    c.initialEnvironmentLoadCompleted = true;
    upsertSyncStatus(c);
}

void WorkspaceDatabase::updateEnvironmentSyncVersion(std::int64_t workspaceId, std::int64_t version) {
    db::WorkspaceSyncStatusCompanion c;
    c.workspaceId = workspaceId;
    c.environmentSyncVersion = version;
    upsertSyncStatus(c);
}

std::int64_t WorkspaceDatabase::getEnvironmentSyncVersion(std::int64_t workspaceId) {
    const auto row = getSyncStatus(workspaceId);
    return row ? row->environmentSyncVersion : 0;
}

}  // namespace tolvo
