#include "repository/environments/environment_offline_repository.h"

#include "core/events/event_buses.h"
#include "core/logging/environment_logger.h"
#include "data/database_error.h"
#include "repository/common/entity_ids.h"
#include "repository/environments/sync_marks.h"

namespace tolvo {

namespace {

const EnvironmentLogger& log() {
    return EnvironmentLogger::shared();
}

// "create" stays "create" until the push; every other edit is an "update".
std::string editedOperation(const std::optional<std::string>& current) {
    return current == "create" ? "create" : "update";
}

template <class Companion>
Companion softDeleted(const db::DateTime& at) {
    Companion row;
    row.syncStatus = std::string("pending_push");
    row.pendingSyncOperation = std::string("delete");
    row.deletedAt = std::optional<db::DateTime>(at);
    row.updatedAt = at;
    return row;
}

}  // namespace

EnvironmentOfflineRepository::EnvironmentOfflineRepository(WorkspaceDatabaseGetter database, const Clock& clock)
    : database_(std::move(database)), clock_(clock) {}

db::Environment EnvironmentOfflineRepository::createEnvironmentOffline(const std::string& name,
                                                                       std::int64_t workspaceId) {
    const auto id = newEntityId();
    log().logOfflineOperation("create", "environment", id, name);
    auto database = db();
    auto row = db::EnvironmentsCompanion::insert(name, workspaceId);
    row.id = id;
    row.description = std::optional<std::string>();
    markedAsNewForPush(row);
    row.createdAt = now();
    row.updatedAt = now();
    database->environments().insert(row);
    auto stored = database->getEnvironmentRaw(id);
    if (!stored) throw std::runtime_error("Failed to fetch environment after insert (id: " + std::to_string(id) + ")");
    log().logOfflineOperationCompleted("create", "environment", id);
    return *stored;
}

void EnvironmentOfflineRepository::updateEnvironmentOffline(std::int64_t environmentId, const std::string& name) {
    log().logOfflineOperation("update", "environment", environmentId);
    auto database = db();
    const auto current = database->getEnvironmentRaw(environmentId);
    db::EnvironmentsCompanion change;
    change.name = name;
    change.syncStatus = std::string("pending_push");
    change.pendingSyncOperation =
        editedOperation(current ? std::optional<std::string>(current->pendingSyncOperation) : std::nullopt);
    change.updatedAt = now();
    database->environments().update(change, "id = ?", {environmentId});
    log().logOfflineOperationCompleted("update", "environment", environmentId);
}

void EnvironmentOfflineRepository::deleteEnvironmentOffline(std::int64_t environmentId) {
    log().logOfflineOperation("delete", "environment", environmentId);
    auto database = db();
    const auto current = database->getEnvironmentRaw(environmentId);
    if (!current) return;
    if (!current->lastSyncedAt) {
        database->workspaceActiveEnvironment().remove("environment_id = ?", {environmentId});
        log().logEnvironmentSmartDeleted(environmentId, "never-synced hard delete");
        database->environments().remove("id = ?", {environmentId});
    } else {
        log().logOfflineOperation("soft-delete", "environment", environmentId, "synced - marking pending_delete");
        database->environments().update(softDeleted<db::EnvironmentsCompanion>(now()), "id = ?", {environmentId});
    }
    log().logOfflineOperationCompleted("delete", "environment", environmentId);
}

db::EnvironmentVariable EnvironmentOfflineRepository::createVariableOffline(std::int64_t environmentId,
                                                                            const NewVariable& variable) {
    auto database = db();
    if (!database->getEnvironmentRaw(environmentId)) {
        EnvironmentEventBus::instance().emitEvent(DeleteEnvironment{environmentId});
        throw StateError(kMissingEnvironmentMessage);
    }
    const auto id = newEntityId();
    log().logOfflineOperation("create", "variable", id, variable.variableKey);
    auto row = db::EnvironmentVariablesCompanion::insert(environmentId, variable.orderIndex.value_or(0));
    row.id = id;
    row.variableKey = std::optional<std::string>(variable.variableKey);
    row.type = std::optional<std::string>(variable.type);
    row.initialValue = std::optional<std::string>(variable.initialValue);
    row.currentValue = variable.currentValue;
    row.description = std::optional<std::string>();
    row.visible = variable.visible;
    markedAsNewForPush(row);
    row.createdAt = now();
    row.updatedAt = now();
    database->environmentVariables().insert(row);
    markEnvironmentModified(*database, environmentId);
    auto stored = database->environmentVariables().selectFirst({.where = "id = ?", .params = {id}});
    if (!stored) throw std::runtime_error("Failed to fetch variable after insert (id: " + std::to_string(id) + ")");
    log().logOfflineOperationCompleted("create", "variable", id);
    return *stored;
}

void EnvironmentOfflineRepository::updateVariableOffline(std::int64_t variableId, const VariableChange& change) {
    log().logOfflineOperation("update", "variable", variableId);
    auto database = db();
    const auto current = database->environmentVariables().selectFirst({.where = "id = ?", .params = {variableId}});
    if (!current) return;
    db::EnvironmentVariablesCompanion row;
    if (change.key) row.variableKey = std::optional<std::string>(*change.key);
    if (change.type) row.type = std::optional<std::string>(*change.type);
    if (change.initialValue) row.initialValue = std::optional<std::string>(*change.initialValue);
    if (change.currentValue) row.currentValue = std::optional<std::string>(*change.currentValue);
    row.visible = change.visible;
    row.syncStatus = std::string("pending_push");
    row.pendingSyncOperation = editedOperation(current->pendingSyncOperation);
    row.updatedAt = now();
    database->environmentVariables().update(row, "id = ?", {variableId});
    markEnvironmentModified(*database, current->environmentId);
    log().logOfflineOperationCompleted("update", "variable", variableId);
}

void EnvironmentOfflineRepository::deleteVariableOffline(std::int64_t variableId) {
    log().logOfflineOperation("delete", "variable", variableId);
    auto database = db();
    const auto current = database->environmentVariables().selectFirst({.where = "id = ?", .params = {variableId}});
    if (!current) return;
    if (!current->lastSyncedAt) {
        log().logOfflineOperation("hard-delete", "variable", variableId, "never-synced");
        database->environmentVariables().remove("id = ?", {variableId});
    } else {
        log().logOfflineOperation("soft-delete", "variable", variableId, "synced - marking pending_delete");
        database->environmentVariables().update(softDeleted<db::EnvironmentVariablesCompanion>(now()), "id = ?",
                                                {variableId});
    }
    markEnvironmentModified(*database, current->environmentId);
    log().logOfflineOperationCompleted("delete", "variable", variableId);
}

void EnvironmentOfflineRepository::markEnvironmentModified(WorkspaceDatabase& database, std::int64_t environmentId) {
    db::EnvironmentsCompanion change;
    change.syncStatus = std::string("pending_push");
    change.updatedAt = now();
    database.environments().update(change, "id = ?", {environmentId});
}

}  // namespace tolvo
