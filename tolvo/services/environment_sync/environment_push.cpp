// The push half of EnvironmentSyncRepository: pending rows become changes,
// go out in slices, and are settled from the answers.

#include <algorithm>
#include <cctype>
#include <map>

#include "services/environment_sync/environment_sync_log.h"
#include "services/environment_sync/environment_sync_repository.h"

namespace tolvo {

namespace {

namespace slog = environment_sync_log;

const EnvironmentLogger& envLog() {
    return EnvironmentLogger::shared();
}

// The columns a user edits, to tell whether a row changed after it was collected.
auto editedColumns(const db::Environment& e) {
    return std::tie(e.name, e.description, e.deletedAt);
}
auto editedColumns(const db::EnvironmentVariable& v) {
    return std::tie(v.environmentId, v.variableKey, v.type, v.initialValue, v.visible, v.orderIndex, v.deletedAt);
}

// "secret" in any case, with blanks around it or not, as the variable editor stores and reads it.
bool isSecretType(std::string type) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    type.erase(type.begin(), std::find_if_not(type.begin(), type.end(), blank));
    type.erase(std::find_if_not(type.rbegin(), type.rend(), blank).base(), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "secret";
}

}  // namespace

struct EnvironmentSyncRepository::CollectedChange {
    EnvironmentSyncChange change;
    std::optional<db::Environment> environment;  // the rows as they were sent
    std::optional<db::EnvironmentVariable> variable;
};

BackendOutcome<EnvironmentBatchSyncResponse> EnvironmentSyncRepository::pushPendingChanges(
    const std::string& accessToken, std::int64_t workspaceId) {
    auto database = database_();
    EnvironmentBatchSyncResponse merged;
    auto changes = collectChanges(*database, workspaceId, merged.unsent);
    if (changes.empty()) {
        if (merged.unsent.empty()) envLog().logPushSkipped();
        return merged;
    }
    std::stable_sort(changes.begin(), changes.end(), [](const CollectedChange& a, const CollectedChange& b) {
        return a.change.sortPriority() < b.change.sortPriority();
    });
    for (std::size_t start = 0; start < changes.size(); start += kMaxChangesPerRequest) {
        EnvironmentBatchSyncRequest request;
        const std::size_t end = std::min(changes.size(), start + kMaxChangesPerRequest);
        for (std::size_t i = start; i < end; ++i) request.changes.push_back(changes[i].change);
        auto answer = api_->batchSync(accessToken, workspaceId, request);
        if (!answer) return std::unexpected(answer.error());  // every collected row stays pending
        merged.results.insert(merged.results.end(), answer->results.begin(), answer->results.end());
        if (answer->serverTimestamp) merged.serverTimestamp = answer->serverTimestamp;
        if (answer->syncMode && !answer->syncMode->empty()) merged.syncMode = answer->syncMode;
    }
    for (const auto& result : merged.results) applyResult(*database, result, changes);
    envLog().logPushCompleted(merged.successCount(), merged.failureCount());
    return merged;
}

std::vector<EnvironmentSyncRepository::CollectedChange> EnvironmentSyncRepository::collectChanges(
    WorkspaceDatabase& database, std::int64_t workspaceId, std::vector<EnvironmentUnsentChange>& unsent) {
    const auto pendingEnvironments = database.getPendingEnvironments(workspaceId);
    const auto pendingDeletes = database.getPendingEnvironmentDeletes(workspaceId);
    const auto pendingVariables = database.getPendingVariables(workspaceId);
    std::vector<CollectedChange> out;
    if (pendingEnvironments.empty() && pendingDeletes.empty() && pendingVariables.empty()) return out;
    envLog().logSyncProgress("push", std::to_string(pendingEnvironments.size()) + " env changes, " +
                                         std::to_string(pendingDeletes.size()) + " env deletes, " +
                                         std::to_string(pendingVariables.size()) + " var changes");
    for (const auto& e : pendingEnvironments) {
        if (e.pendingSyncOperation == "delete") continue;
        const bool create = !e.lastSyncedAt;
        api::Json data = {{"name", e.name}};
        if (e.description) data["description"] = *e.description;
        out.push_back({{"environment", create ? "create" : "update", e.id, std::nullopt, std::move(data),
                        create ? std::optional<std::int64_t>(e.id) : std::nullopt},
                       e,
                       std::nullopt});
    }
    for (const auto& e : pendingDeletes) {
        if (!e.lastSyncedAt) {
            database.hardDeleteEnvironment(e.id);
            envLog().logOfflineOperation("skip_delete", "environment", e.id, "never-synced, deleting locally");
            continue;
        }
        out.push_back({{"environment", "delete", e.id, std::nullopt, std::nullopt, std::nullopt}, e, std::nullopt});
    }
    for (const auto& v : pendingVariables) {
        if (v.pendingSyncOperation != "delete") {
            if (auto change = variableChange(v, workspaceId, unsent)) out.push_back(std::move(*change));
            continue;
        }
        if (!v.lastSyncedAt) {
            database.hardDeleteVariable(v.id);
            envLog().logOfflineOperation("skip_delete", "variable", v.id, "never-synced, deleting locally");
            continue;
        }
        out.push_back({{"variable", "delete", v.id, v.environmentId, std::nullopt, std::nullopt}, std::nullopt, v});
    }
    return out;
}

std::optional<EnvironmentSyncRepository::CollectedChange> EnvironmentSyncRepository::variableChange(
    const db::EnvironmentVariable& row, std::int64_t workspaceId, std::vector<EnvironmentUnsentChange>& unsent) {
    std::string value = row.initialValue.value_or("");
    if (!value.empty()) {
        const bool secret = isSecretType(row.type.value_or(""));
        auto sealed = encryptVariableValue(value, workspaceId, secret);
        if (!sealed) {
            slog::keptPending("variable", row.id, sealed.error().message);
            unsent.push_back({"variable", row.id, sealed.error().code, sealed.error().message});
            return std::nullopt;
        }
        value = std::move(*sealed);
    }
    const bool create = !row.lastSyncedAt;
    api::Json data = {{"environment_id", row.environmentId},
                      {"key", row.variableKey.value_or("")},
                      {"value", value},
                      {"type", row.type.value_or("default")},
                      {"enabled", row.visible.value_or(true)},
                      {"display_order", row.orderIndex}};
    return CollectedChange{{"variable", create ? "create" : "update", row.id, row.environmentId, std::move(data),
                            create ? std::optional<std::int64_t>(row.id) : std::nullopt},
                           std::nullopt,
                           row};
}

// A value already in "ENC:" form goes as it is. Otherwise the workspace's
// current key encrypts it; without a key, a workspace that uses end-to-end
// encryption keeps the change back rather than send the value in the clear,
// and so does every workspace for a secret's value.
Result<std::string> EnvironmentSyncRepository::encryptVariableValue(const std::string& value, std::int64_t workspaceId,
                                                                    bool secret) {
    if (value.starts_with("ENC:")) return value;
    try {
        if (keys_.ensureKeyAvailable) keys_.ensureKeyAvailable(workspaceId);
    } catch (const std::exception& e) {
        envLog().logEncryptionWarning("Encryption key could not be loaded", LogError(e));
    }
    api::Json data = {{"value", value}};
    auto& transformer = secret ? secretTransformer_ : transformer_;
    if (auto done = transformer.encryptVariableEntity(data, workspaceId); !done) return std::unexpected(done.error());
    return data["value"].get<std::string>();
}

void EnvironmentSyncRepository::applyResult(WorkspaceDatabase& database, const EnvironmentBatchSyncResult& result,
                                            const std::vector<CollectedChange>& changes) {
    if (!result.id) return;
    auto match = std::find_if(changes.begin(), changes.end(), [&](const CollectedChange& c) {
        return c.change.id == *result.id && (!result.entityType || *result.entityType == c.change.entityType);
    });
    if (match == changes.end()) return;
    if (result.applied()) {
        settleApplied(database, result, *match);
    } else {
        settleRejected(database, result, *match);
    }
}

void EnvironmentSyncRepository::settleApplied(WorkspaceDatabase& database, const EnvironmentBatchSyncResult& result,
                                              const CollectedChange& collected) {
    const auto& change = collected.change;
    const std::string type = result.entityType.value_or(change.entityType);
    const auto& applied = result.appliedData;
    if (type == "environment") {
        if (change.operation == "delete") return database.hardDeleteEnvironment(change.id);
        const auto now = database.getEnvironmentRaw(change.id);
        if (!now) return;
        if (collected.environment && editedColumns(*now) != editedColumns(*collected.environment)) {
            return keepEditedRowPending(database, "environment", change.id);
        }
        const auto name = applied ? applied->name : std::nullopt;
        database.markEnvironmentAsSynced(change.id, name);
        if (name) envLog().logEnvironmentUpserted(change.id, false);
    } else if (type == "variable") {
        if (change.operation == "delete") return database.hardDeleteVariable(change.id);
        const auto now = database.environmentVariables().selectFirst({.where = "id = ?", .params = {change.id}});
        if (!now) return;
        if (collected.variable && editedColumns(*now) != editedColumns(*collected.variable)) {
            return keepEditedRowPending(database, "variable", change.id);
        }
        database.markVariableAsSynced(change.id, applied ? applied->key : std::nullopt);
    }
}

// The server has the row as it was sent, but the user changed it meanwhile:
// it now exists there (so the next push sends an update or a deletion), and
// the newer edit stays pending.
void EnvironmentSyncRepository::keepEditedRowPending(WorkspaceDatabase& database, const std::string& entity,
                                                     std::int64_t id) {
    const std::optional<db::DateTime> at = db::DateTime::fromTimePoint(clock_.now());
    if (entity == "environment") {
        db::EnvironmentsCompanion c;
        c.lastSyncedAt = at;
        database.environments().update(c, "id = ? AND last_synced_at IS NULL", {id});
    } else {
        db::EnvironmentVariablesCompanion c;
        c.lastSyncedAt = at;
        database.environmentVariables().update(c, "id = ? AND last_synced_at IS NULL", {id});
    }
    slog::keptPending(entity, id, "changed while its push was under way");
}

void EnvironmentSyncRepository::settleRejected(WorkspaceDatabase& database, const EnvironmentBatchSyncResult& result,
                                               const CollectedChange& collected) {
    const auto& change = collected.change;
    const std::string code = result.reason ? *result.reason : (result.error ? result.error->code : std::string());
    slog::changeFailed(result.id.value_or(0), code, result.reason);
    if (code == "not_found" && change.operation == "delete") {
        if (change.entityType == "environment") {
            database.hardDeleteEnvironment(change.id);
        } else {
            database.hardDeleteVariable(change.id);
        }
        slog::autoDeleted(change.entityType, change.id);
    } else if (code == "name_conflict") {
        slog::nameConflict(change.entityType, change.id);
    }
}

}  // namespace tolvo
