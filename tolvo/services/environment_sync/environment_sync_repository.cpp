#include "services/environment_sync/environment_sync_repository.h"

#include <set>

#include "core/encryption/encryption_errors.h"
#include "core/required.h"
#include "services/environment_sync/environment_sync_log.h"

namespace tolvo {

namespace {

namespace slog = environment_sync_log;

const EnvironmentLogger& envLog() {
    return EnvironmentLogger::shared();
}

constexpr std::int64_t kSecondsCursorLimit = 10000000000;
constexpr const char* kNotInDatabase = "Workspace not in current database context";
constexpr const char* kCacheValid = "Sync not needed - cache still valid";
constexpr const char* kOffline = "Network unavailable. Using cached data.";

bool isPlaceholder(const std::string& text) {
    return text == "[Encrypted - Unable to decrypt]" || text == "[Encrypted - key not available]" ||
           text == "[Decryption failed - key may have rotated]";
}

std::string environmentSnapshot(const ServerEnvironment& e) {
    api::Json s = api::Json::object();
    s["name"] = e.name;
    s["description"] = e.description.value_or("");
    return s.dump();
}

std::string variableSnapshot(const ServerEnvironmentVariable& v) {
    api::Json s = api::Json::object();
    s["key"] = v.key;
    s["value"] = v.value;
    s["type"] = v.type;
    s["visible"] = v.enabled;
    return s.dump();
}

db::DateTime dateOf(std::chrono::system_clock::time_point at) {
    return db::DateTime::fromTimePoint(at);
}

}  // namespace

struct EnvironmentSyncRepository::PulledCounts {
    EnvironmentSyncCounts counts;
    std::int64_t unsentForMissingKey = 0;
};

EnvironmentSyncRepository::EnvironmentSyncRepository(WorkspaceDatabaseGetter database,
                                                     std::shared_ptr<EnvironmentApiService> api,
                                                     std::shared_ptr<EnvironmentRepository> environments,
                                                     Options options)
    : database_(std::move(database)),
      api_(std::move(api)),
      environments_(std::move(environments)),
      encryption_(required(options.encryption, "EnvironmentSyncRepository: encryption manager")),
      keys_(std::move(options.keys)),
      clock_(required(options.clock, "EnvironmentSyncRepository: clock")),
      events_(required(options.events, "EnvironmentSyncRepository: environment event bus")),
      crypto_(encryption_),
      transformer_(
          crypto_, keys_.encryptionRequired ? keys_.encryptionRequired : [](std::int64_t) { return true; }),
      secretTransformer_(crypto_, [](std::int64_t) { return true; }) {}

// ---- the run ----

BackendOutcome<EnvironmentSyncResult> EnvironmentSyncRepository::syncEnvironments(const std::string& accessToken,
                                                                                  bool force,
                                                                                  std::int64_t workspaceId) {
    const auto started = std::chrono::steady_clock::now();
    if (!workspaceExists(workspaceId)) {
        slog::syncSkipped(workspaceId, "workspace not in current DB");
        return EnvironmentSyncResult::skippedWith(kNotInDatabase, clock_);
    }
    if (!force && !isSyncNeeded(workspaceId)) {
        slog::syncSkipped(workspaceId, "cache still valid");
        return EnvironmentSyncResult::skippedWith(kCacheValid, clock_);
    }
    auto elapsed = [&] {
        return std::chrono::duration_cast<EnvironmentSyncResult::Duration>(std::chrono::steady_clock::now() - started);
    };
    PulledCounts counts;
    try {
        envLog().logSyncStarted(workspaceId);
        reportKeyReadiness(workspaceId);
        auto database = database_();
        const std::int64_t cursor = readCursor(*database, workspaceId);
        const bool initial = cursor == 0;
        envLog().logSyncProgress("batch_pull",
                                 "since=" + std::to_string(cursor) + " (ms), initial=" + (initial ? "true" : "false"));
        auto pulled =
            api_->batchPull(accessToken, workspaceId, initial ? std::nullopt : std::optional<std::int64_t>(cursor));
        if (!pulled) {
            const BackendException& e = pulled.error();
            if (e.type == BackendExceptionType::network) {
                envLog().logSyncError("network", e.toString());
                return EnvironmentSyncResult::failure(elapsed(), kOffline, true, clock_);
            }
            if (e.type == BackendExceptionType::auth) {
                envLog().logSyncError("auth", e.toString());
                return std::unexpected(e);
            }
            envLog().logSyncError("unexpected", e.toString());
            return EnvironmentSyncResult::failure(elapsed(), "Sync failed: " + e.toString(), false, clock_);
        }
        applyPull(*database, *pulled, workspaceId, initial, counts);
        pushAfterPull(accessToken, *database, workspaceId, pulled->serverTimestamp, counts);
        {
            std::lock_guard lock(lastSyncMutex_);
            lastSync_[workspaceId] = clock_.now();
        }
        environments_->clearCacheForWorkspace(workspaceId);
        auto result = EnvironmentSyncResult::succeeded(elapsed(), counts.counts, clock_);
        result.unsentForMissingKey = counts.unsentForMissingKey;
        envLog().logSyncCompleted(result.summary(), *result.duration);
        return result;
    } catch (const std::exception& e) {
        envLog().logSyncError("unexpected", LogError(e));
        return EnvironmentSyncResult::failure(elapsed(), std::string("Sync failed: ") + e.what(), false, clock_);
    }
}

Future<BackendOutcome<EnvironmentSyncResult>> EnvironmentSyncRepository::syncEnvironmentsAsync(
    std::string accessToken, bool force, std::int64_t workspaceId) {
    return runInBackground([this, accessToken = std::move(accessToken), force, workspaceId] {
        return syncEnvironments(accessToken, force, workspaceId);
    });
}

void EnvironmentSyncRepository::reportKeyReadiness(std::int64_t workspaceId) {
    std::string answer;
    try {
        answer = keys_.ensureAllKeysAvailable ? keys_.ensureAllKeysAvailable(workspaceId)
                                              : (encryption_.hasKey(workspaceId) ? "ready" : "key_not_available");
    } catch (const std::exception& e) {
        answer = std::string("error (") + e.what() + ")";
    }
    if (answer == "ready" || answer == "fetched_missing_keys" || answer == "encryption_not_enabled") {
        envLog().logEncryptionKeyAvailable(workspaceId);
    } else {
        envLog().logEncryptionWarning("Encryption readiness: " + answer + ", decryption may fail for some variables");
    }
}

std::int64_t EnvironmentSyncRepository::readCursor(WorkspaceDatabase& database, std::int64_t workspaceId) {
    std::int64_t cursor = database.getEnvironmentSyncVersion(workspaceId);
    if (cursor > 0 && cursor < kSecondsCursorLimit) {
        envLog().logSyncProgress("timestamp_migration", "cursor " + std::to_string(cursor) + " read as seconds");
        cursor *= 1000;
    }
    return cursor;
}

void EnvironmentSyncRepository::applyPull(WorkspaceDatabase& database, const EnvironmentBatchPullResponse& pulled,
                                          std::int64_t workspaceId, bool initial, PulledCounts& counts) {
    const auto deletedEnvironments = pulled.deletedEnvironmentIds();
    const auto deletedVariables = pulled.deletedVariableIds();
    envLog().logPullProgress(static_cast<std::int64_t>(pulled.environments.size()),
                             static_cast<std::int64_t>(deletedEnvironments.size()),
                             static_cast<std::int64_t>(deletedVariables.size()));
    for (std::int64_t id : deletedEnvironments) {
        const auto row = database.getEnvironment(id);
        if (!row) continue;
        if (row->pendingSyncOperation == "none") {
            smartDelete(id, "batch pull deletion", counts);
        } else {
            slog::environmentOperationSkipped(id, "has pending operation");
        }
    }
    for (std::int64_t id : deletedVariables) {
        database.environmentVariables().remove("id = ?", {id});
        ++counts.counts.varDeleted;
    }
    if (initial && !pulled.environments.empty()) dropUnlistedAfterInitialLoad(database, pulled, workspaceId, counts);
    for (const auto& environment : pulled.environments) {
        applyPulledEnvironment(database, environment, workspaceId, counts);
    }
    if (pulled.serverTimestamp > 0) database.updateEnvironmentSyncVersion(workspaceId, pulled.serverTimestamp);
    if (initial) database.setInitialEnvironmentLoadCompleted(workspaceId);
}

void EnvironmentSyncRepository::dropUnlistedAfterInitialLoad(WorkspaceDatabase& database,
                                                             const EnvironmentBatchPullResponse& pulled,
                                                             std::int64_t workspaceId, PulledCounts& counts) {
    std::set<std::int64_t> listed;
    for (const auto& e : pulled.environments) listed.insert(e.id);
    for (const auto& local : environments_->fetchEnvironments(workspaceId)) {
        if (listed.contains(local.id)) continue;
        const auto row = database.getEnvironmentRaw(local.id);
        if (!row || row->pendingSyncOperation != "none" || !row->lastSyncedAt) continue;  // local work not pushed yet
        smartDelete(local.id, "initial load", counts);
    }
}

void EnvironmentSyncRepository::smartDelete(std::int64_t environmentId, const std::string& reason,
                                            PulledCounts& counts) {
    environments_->deleteEnvironmentById(environmentId);
    envLog().logEnvironmentSmartDeleted(environmentId, reason);
    events_.emitEvent(DeleteEnvironment{environmentId});
    ++counts.counts.envDeleted;
}

void EnvironmentSyncRepository::applyPulledEnvironment(WorkspaceDatabase& database, const BatchPullEnvironment& pulled,
                                                       std::int64_t workspaceId, PulledCounts& counts) {
    const auto server = ServerEnvironment::from(pulled);
    const auto live = database.getEnvironment(server.id);
    if (upsertEnvironment(database, server, workspaceId)) {
        ++counts.counts.envAdded;
    } else {
        ++counts.counts.envUpdated;
        if (live && live->name != server.name) events_.emitEvent(RenameEnvironment{server.id, server.name});
    }
    std::vector<ServerEnvironmentVariable> variables;
    for (const auto& v : pulled.variables) {
        auto variable = ServerEnvironmentVariable::from(v);
        // A variable without its environment belongs to the one it came in.
        if (variable.envId == 0) variable.envId = server.id;
        variables.push_back(std::move(variable));
    }
    const auto [added, updated] = syncVariables(database, server.id, std::move(variables), workspaceId);
    counts.counts.varAdded += added;
    counts.counts.varUpdated += updated;
}

bool EnvironmentSyncRepository::upsertEnvironment(WorkspaceDatabase& database, const ServerEnvironment& server,
                                                  std::int64_t workspaceId) {
    const auto row = database.getEnvironmentRaw(server.id);
    db::EnvironmentsCompanion c;
    c.name = server.name;
    c.description = server.description;
    c.version = server.version;
    c.syncStatus = std::string("synced");
    c.pendingSyncOperation = std::string("none");
    c.lastSyncedAt = std::optional<db::DateTime>(now());
    c.lastSyncedSnapshot = std::optional<std::string>(environmentSnapshot(server));
    if (!row) {
        c.id = server.id;
        c.workspaceId = workspaceId;
        c.createdAt = dateOf(server.createdAtDateTime());
        c.updatedAt = dateOf(server.updatedAtDateTime());
        database.environments().insert(c);
        envLog().logEnvironmentUpserted(server.id, true);
        return true;
    }
    c.deletedAt = std::optional<db::DateTime>();
    c.updatedAt = dateOf(server.updatedAtDateTime());
    database.environments().update(c, "id = ?", {server.id});
    envLog().logEnvironmentUpserted(server.id, false);
    return false;
}

std::pair<std::int64_t, std::int64_t> EnvironmentSyncRepository::syncVariables(
    WorkspaceDatabase& database, std::int64_t environmentId, std::vector<ServerEnvironmentVariable> variables,
    std::int64_t workspaceId) {
    if (!encryption_.hasKey(workspaceId) && keys_.ensureAllKeysAvailable) {
        try {
            keys_.ensureAllKeysAvailable(workspaceId);
        } catch (const std::exception& e) {
            envLog().logEncryptionWarning("Encryption keys could not be loaded", LogError(e));
        }
    }
    for (auto& v : variables) {
        if (!v.value.empty() && v.value.starts_with("ENC:")) v.value = openPulledValue(v.value, workspaceId);
    }
    envLog().logDecryptionCompleted(environmentId, static_cast<std::int64_t>(variables.size()));

    std::map<std::int64_t, db::EnvironmentVariable> local;
    for (auto& row :
         database.environmentVariables().select({.where = "environment_id = ?", .params = {environmentId}})) {
        local.emplace(row.id, std::move(row));
    }
    std::int64_t added = 0, updated = 0;
    for (const auto& v : variables) {
        db::EnvironmentVariablesCompanion c;
        c.environmentId = v.envId;
        c.variableKey = std::optional<std::string>(v.key);
        c.type = std::optional<std::string>(v.type);
        c.initialValue = std::optional<std::string>(v.value);
        c.visible = std::optional<bool>(v.enabled);
        c.orderIndex = v.displayOrder;
        c.version = v.version;
        c.syncStatus = std::string("synced");
        c.pendingSyncOperation = std::string("none");
        c.lastSyncedAt = std::optional<db::DateTime>(now());
        c.lastSyncedSnapshot = std::optional<std::string>(variableSnapshot(v));
        if (!local.contains(v.id)) {
            c.id = v.id;
            c.currentValue = std::optional<std::string>(std::string());
            database.environmentVariables().insert(c);
            ++added;
            continue;
        }
        c.deletedAt = std::optional<db::DateTime>();
        c.updatedAt = dateOf(parseEnvironmentTimestamp(v.updatedAt));
        database.environmentVariables().update(c, "id = ?", {v.id});
        ++updated;
    }
    envLog().logVariableSyncStats(environmentId, added, updated);
    return {added, updated};
}

std::string EnvironmentSyncRepository::openPulledValue(const std::string& value, std::int64_t workspaceId) {
    std::string opened;
    if (keys_.decryptWithKeyRotationRetry) {
        opened = keys_.decryptWithKeyRotationRetry(value, workspaceId);
    } else {
        try {
            const auto version = EncryptionManager::getPayloadKeyVersion(value);
            const auto current = encryption_.getKeyVersion(workspaceId);
            if (!version && !current) return value;
            opened = encryption_.decryptWithVersion(value, workspaceId, version ? *version : *current);
        } catch (const std::exception&) {
            return value;  // kept encrypted, so that a later re-decryption can open it
        }
    }
    if (opened.starts_with("ENC:") || isPlaceholder(opened)) return value;
    return opened;
}

void EnvironmentSyncRepository::pushAfterPull(const std::string& accessToken, WorkspaceDatabase& database,
                                              std::int64_t workspaceId, std::int64_t pulledTimestamp,
                                              PulledCounts& counts) {
    try {
        auto pushed = pushPendingChanges(accessToken, workspaceId);
        if (!pushed) {
            envLog().logSyncWarning(pushed.error().toString());
            return;
        }
        counts.unsentForMissingKey = static_cast<std::int64_t>(pushed->unsent.size());
        if (pushed->serverTimestamp && *pushed->serverTimestamp > pulledTimestamp) {
            database.updateEnvironmentSyncVersion(workspaceId, *pushed->serverTimestamp);
        }
    } catch (const std::exception& e) {
        envLog().logSyncWarning(LogError(e));
    }
}

// ---- small queries ----

bool EnvironmentSyncRepository::isSyncNeeded(std::int64_t workspaceId) const {
    std::lock_guard lock(lastSyncMutex_);
    auto it = lastSync_.find(workspaceId);
    return it == lastSync_.end() || clock_.now() - it->second > kThrottle;
}

void EnvironmentSyncRepository::clearSyncCache(std::int64_t workspaceId) {
    {
        std::lock_guard lock(lastSyncMutex_);
        lastSync_.erase(workspaceId);
    }
    envLog().logCacheCleared(workspaceId);
}

bool EnvironmentSyncRepository::workspaceExists(std::int64_t workspaceId) {
    try {
        return database_()->workspaces().count({.where = "id = ?", .params = {workspaceId}}) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

void EnvironmentSyncRepository::updateCurrentValueLocally(const std::string& currentValue, std::int64_t variableId) {
    db::EnvironmentVariablesCompanion c;
    c.currentValue = std::optional<std::string>(currentValue);
    database_()->environmentVariables().update(c, "id = ?", {variableId});
    envLog().logCurrentValueUpdated(variableId);
}

EnvironmentSyncException EnvironmentSyncRepository::convertException(const BackendException& error,
                                                                     const std::string& operation) {
    return EnvironmentSyncException::convert(error, operation);
}

EnvironmentSyncException EnvironmentSyncRepository::convertException(const std::exception& error,
                                                                     const std::string& operation) {
    return EnvironmentSyncException::convert(error, operation);
}

}  // namespace tolvo
