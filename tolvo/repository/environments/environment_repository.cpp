/*
 * Reads and writes environments, their variables and the active and selected environment through
 * whatever database db() returns at that moment, and hands out plain models instead of rows.
 * Environment search results are kept in lists_ under listMutex_, while variables sit in a cache
 * shared by several repository objects and guarded by one process-wide mutex. A variable read
 * tries the cache, then the rows, and stores what it read only if no clear came in between. Writes
 * to variables change the rows first and drop the environment's cache entry afterwards. Neither
 * lock is held while a query runs.
 */
#include "repository/environments/environment_repository.h"

#include "core/logging/environment_logger.h"
#include "core/required.h"
#include "core/validation/staleness_config.h"
#include "repository/common/entity_ids.h"
#include "repository/common/like_pattern.h"

namespace tolvo {

namespace {

// A row counts as live until it is soft-deleted or marked for a delete that is still to be
// synchronised. A NULL pending_sync_operation would also fail this test, because NULL != 'delete'
// is not true in SQL.
constexpr const char* kLiveEnvironments =
    "workspace_id = ? AND deleted_at IS NULL AND pending_sync_operation != 'delete'";
constexpr const char* kLiveVariables =
    "environment_id = ? AND deleted_at IS NULL AND pending_sync_operation != 'delete'";

// The variable cache is shared by every repository object and by worker threads.
std::mutex& variableCacheMutex() {
    // A function-local static is initialised once, even with several threads calling, and gives
    // all repository objects the same lock. A mutex member would only exclude callers of the same
    // object.
    static std::mutex mutex;
    return mutex;
}

std::string listKey(std::int64_t workspaceId) {
    return "environments_" + std::to_string(workspaceId);
}

// The workspace id is part of the key so that equal queries in two workspaces do not share a
// result: 7 and "dev" give "search_7_dev". The query is used as typed, so "Dev" and "dev" are
// separate entries.
std::string searchKey(std::int64_t workspaceId, const std::string& query) {
    return "search_" + std::to_string(workspaceId) + "_" + query;
}

}  // namespace

// The cache and clock are held by reference and must outlive the repository. Members are
// initialised in the order the class declares them, so clock_ has to stay declared before lists_,
// which is built from it.
EnvironmentRepository::EnvironmentRepository(WorkspaceDatabaseGetter database, Options options)
    : database_(std::move(database)),
      syncMetadata_(std::move(options.syncMetadata)),
      variableCache_(required(options.variableCache, "EnvironmentRepository: variable cache")),
      clock_(required(options.clock, "EnvironmentRepository: clock")),
      lists_(ListCache::createForEnvironments(clock_, required(options.timers, "EnvironmentRepository: timers"))) {}

// NULL text columns become empty strings, so a reader of the model cannot tell the two apart.
EnvironmentVariableModel EnvironmentRepository::toModel(const db::EnvironmentVariable& row) {
    return EnvironmentVariableModel{row.id,
                                    row.environmentId,
                                    row.variableKey.value_or(""),
                                    row.type.value_or(""),
                                    row.initialValue.value_or(""),
                                    row.currentValue.value_or(""),
                                    row.visible,
                                    row.orderIndex};
}

// Flags the row whose id equals `selected`; with nullopt no row is flagged. The last field is
// false for every model built here.
std::vector<EnvironmentModel> EnvironmentRepository::toModels(const std::vector<db::Environment>& rows,
                                                              std::optional<std::int64_t> selected) const {
    std::vector<EnvironmentModel> models;
    models.reserve(rows.size());
    for (const auto& r : rows) models.push_back({r.id, r.name, selected && *selected == r.id, false});
    return models;
}

// ---- environments ----

std::vector<EnvironmentModel> EnvironmentRepository::fetchEnvironments(std::int64_t workspaceId) {
    const auto rows =
        db()->environments().select({.where = kLiveEnvironments, .params = {workspaceId}, .orderBy = "id"});
    return toModels(rows, getSelectedEnv(workspaceId));
}

// No row for the workspace means that nothing is selected. addNewSelectedEnvironment clears the
// workspace's earlier rows before it inserts, which is why taking the first row is enough.
std::optional<std::int64_t> EnvironmentRepository::getSelectedEnv(std::int64_t workspaceId) {
    const auto row = db()->selectedEnvironment().selectFirst({.where = "workspace_id = ?", .params = {workspaceId}});
    if (!row) return std::nullopt;
    return row->environmentId;
}

// The lock is released between the lookup and the store, so a slow query does not hold up other
// users of lists_. Two threads that miss on the same key both run the query and both store their
// result.
std::vector<EnvironmentModel> EnvironmentRepository::searchEnvironments(std::int64_t workspaceId,
                                                                        const std::string& query) {
    const auto key = searchKey(workspaceId, query);
    {
        std::lock_guard lock(listMutex_);
        if (auto cached = lists_->getEnvironmentList(key)) return std::move(*cached);
    }
    const auto rows =
        db()->environments().select({.where = std::string(kLiveEnvironments) + " AND name LIKE ? ESCAPE '\\'",
                                     .params = {workspaceId, likeContainsPattern(query)},
                                     .orderBy = "id"});
    auto models = toModels(rows, getSelectedEnv(workspaceId));
    std::lock_guard lock(listMutex_);
    lists_->putEnvironmentList(key, models);
    return models;
}

// The callback uses `this` to call toModels, so the repository must outlive the subscription.
db::WatchSubscription EnvironmentRepository::watchEnvironments(std::int64_t workspaceId,
                                                               EnvironmentsListener listener) {
    auto database = db();
    return database->database().watch(
        "SELECT * FROM environments WHERE " + std::string(kLiveEnvironments) + " ORDER BY id", {workspaceId},
        {"environments"}, [this, listener = std::move(listener)](const db::ResultSet& result) {
            listener(toModels(db::EnvironmentsTable::readAll(result), std::nullopt));
        });
}

// The rows come from the local database and are returned whether stale or not; the metadata only
// describes their age. Without a metadata source or record, lastSyncedAt stays empty and the
// status is "idle".
CachedEnvironmentList EnvironmentRepository::getEnvironmentsOfflineFirst(std::int64_t workspaceId) {
    CachedEnvironmentList result;
    result.data = fetchEnvironments(workspaceId);
    const auto meta = syncMetadata_ ? syncMetadata_->getSyncMetadata("environments") : std::nullopt;
    result.lastSyncedAt = meta ? meta->lastSyncedAt : std::nullopt;
    // Reads lastSyncedAt from the result, so it must come after the line that fills it.
    result.isStale = StalenessConfig::isEntityStale("environments", result.lastSyncedAt, clock_);
    result.syncStatus = meta ? meta->syncStatus : "idle";
    return result;
}

// The id is made before the insert, so it can be returned without reading the row back.
std::int64_t EnvironmentRepository::insertEnvironment(const std::string& name, std::int64_t workspaceId) {
    const auto id = newEntityId();
    auto row = db::EnvironmentsCompanion::insert(name, workspaceId);
    row.id = id;
    row.description = std::optional<std::string>();
    row.createdAt = now();
    row.updatedAt = now();
    db()->environments().insert(row);
    clearCacheForWorkspace(workspaceId);
    return id;
}

// The row is read first because the cache is cleared by workspace and the caller passes only the
// environment id. An unknown id returns 0 without a write.
std::int64_t EnvironmentRepository::updateEnvironmentName(std::int64_t environmentId, const std::string& name) {
    auto database = db();
    const auto env = database->getEnvironmentRaw(environmentId);
    if (!env) return 0;
    db::EnvironmentsCompanion change;
    change.name = name;
    const auto changed = database->environments().update(change, "id = ?", {environmentId});
    clearCacheForWorkspace(env->workspaceId);
    return changed;
}

// Clears the active mark, then removes the variables, the environment and the cached copies. The
// result counts environment rows only, so it is 0 for an unknown id and does not include deleted
// variables.
std::int64_t EnvironmentRepository::deleteEnvironmentById(std::int64_t environmentId) {
    auto database = db();
    const auto env = database->getEnvironmentRaw(environmentId);
    if (!env) return 0;
    // An empty optional never equals an id, so this is false when the workspace has no active
    // environment.
    if (getActiveEnvironmentId(env->workspaceId) == environmentId) {
        setActiveEnvironmentForWorkspace(env->workspaceId, std::nullopt);
        EnvironmentLogger::shared().logActiveEnvironmentSet(env->workspaceId);
    }
    // The variables go before their environment, so that no variable row is left pointing at an
    // environment already removed.
    database->environmentVariables().remove("environment_id = ?", {environmentId});
    const auto deleted = database->environments().remove("id = ?", {environmentId});
    clearCacheForWorkspace(env->workspaceId);
    dropVariables(environmentId);
    return deleted;
}

// ---- active and selected environment ----

void EnvironmentRepository::setActiveEnvironmentForWorkspace(std::int64_t workspaceId,
                                                             std::optional<std::int64_t> environmentId) {
    // Having no active environment is stored as the absence of a row, not as a row with an empty
    // value.
    if (!environmentId) {
        db()->workspaceActiveEnvironment().remove("workspace_id = ?", {workspaceId});
        return;
    }
    db()->setActiveEnvironment(workspaceId, *environmentId);
}

std::optional<std::int64_t> EnvironmentRepository::getActiveEnvironmentId(std::int64_t workspaceId) {
    return db()->getActiveEnvironmentId(workspaceId);
}

// Removing before inserting keeps one selection per workspace. The returned id is that of the new
// selection row, not of the environment.
std::int64_t EnvironmentRepository::addNewSelectedEnvironment(std::int64_t workspaceId, std::int64_t environmentId) {
    auto database = db();
    database->selectedEnvironment().remove("workspace_id = ?", {workspaceId});
    const auto id = newEntityId();
    db::SelectedEnvironmentCompanion row;
    row.id = id;
    row.workspaceId = workspaceId;
    row.environmentId = environmentId;
    database->selectedEnvironment().insert(row);
    return id;
}

// ---- variables ----

std::vector<EnvironmentVariableModel> EnvironmentRepository::getVariablesForEnvironment(std::int64_t environmentId) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(variableCacheMutex());
        if (auto cached = variableCache_.getCachedEnvironmentVariables(environmentId)) return *cached;
        // The generation is taken under the same lock as the miss and before the rows are read. If
        // it is 4 here and a clear moves it on during the select, the later store still passes 4
        // and is refused.
        generation = variableCache_.generation(environmentId);
    }
    const auto rows = db()->environmentVariables().select(
        {.where = kLiveVariables, .params = {environmentId}, .orderBy = "order_index ASC"});
    std::vector<EnvironmentVariableModel> models;
    models.reserve(rows.size());
    for (const auto& r : rows) models.push_back(toModel(r));
    // A write that cleared the entry while the rows were read makes them out of date.
    std::lock_guard lock(variableCacheMutex());
    // The caller gets the models even when the cache does not take them.
    variableCache_.cacheEnvironmentVariablesIfCurrent(environmentId, models, generation);
    return models;
}

// The callback needs only the static toModel, so it does not capture the repository. The watch
// stays on the database that was open at this call, even if db() later returns another.
db::WatchSubscription EnvironmentRepository::watchVariablesForEnvironment(std::int64_t environmentId,
                                                                          VariablesListener listener) {
    return db()->database().watch(
        "SELECT * FROM environment_variables WHERE " + std::string(kLiveVariables) + " ORDER BY order_index ASC",
        {environmentId}, {"environment_variables"}, [listener = std::move(listener)](const db::ResultSet& result) {
            std::vector<EnvironmentVariableModel> models;
            for (const auto& r : db::EnvironmentVariablesTable::readAll(result)) models.push_back(toModel(r));
            listener(models);
        });
}

std::int64_t EnvironmentRepository::insertEnvironmentVariable(db::EnvironmentVariablesCompanion row) {
    const auto environmentId = row.environmentId.value();
    const auto id = newEntityId();
    auto database = db();
    // There is no live filter here, so soft-deleted rows count too and a new variable never shares
    // an index with a hidden one. With a highest index of 4 the new row gets 5; with no rows it
    // gets 1.
    const auto last = database->environmentVariables().selectFirst(
        {.where = "environment_id = ?", .params = {environmentId}, .orderBy = "order_index DESC", .limit = 1});
    row.id = id;
    row.orderIndex = last ? last->orderIndex + 1 : 1;
    database->environmentVariables().insert(row);
    dropVariables(environmentId);
    return id;
}

// For the text arguments nullopt leaves the column as it is, while an empty string is written. The
// row is read beforehand to learn which environment's cache entry to drop; if it does not exist,
// the update matches nothing and no entry is dropped.
std::int64_t EnvironmentRepository::updateEnvironmentVariable(
    std::int64_t variableId, std::optional<std::string> variableKey, std::optional<std::string> type,
    std::optional<std::string> initialValue, std::optional<std::string> currentValue, std::optional<bool> visibility) {
    auto database = db();
    const auto row = database->environmentVariables().selectFirst({.where = "id = ?", .params = {variableId}});
    bool visible = visibility.value_or(true);
    if (row) visible = row->visible ? visibility.value_or(*row->visible) : true;

    db::EnvironmentVariablesCompanion change;
    if (variableKey) change.variableKey = std::optional<std::string>(*variableKey);
    if (type) change.type = std::optional<std::string>(*type);
    if (initialValue) change.initialValue = std::optional<std::string>(*initialValue);
    if (currentValue) change.currentValue = std::optional<std::string>(*currentValue);
    change.visible = std::optional<bool>(visible);
    const auto changed = database->environmentVariables().update(change, "id = ?", {variableId});
    if (row) dropVariables(row->environmentId);
    return changed;
}

// Closes the gap the removed row leaves by numbering the rest from 0. Indexes 0, 1, 2, 3 without
// the second become 0, 2, 3 and are rewritten to 0, 1, 2. Soft-deleted rows are numbered as well.
void EnvironmentRepository::deleteVariableAndUpdateOrder(std::int64_t variableId, std::int64_t environmentId) {
    auto database = db();
    database->environmentVariables().remove("id = ?", {variableId});
    const auto rows = database->environmentVariables().select(
        {.where = "environment_id = ?", .params = {environmentId}, .orderBy = "order_index ASC"});
    std::int64_t position = 0;
    for (const auto& r : rows) {
        // Rows already in place are not written; in a list numbered from 0, only those after the
        // gap change.
        if (r.orderIndex != position) {
            db::EnvironmentVariablesCompanion change;
            change.orderIndex = position;
            database->environmentVariables().update(change, "id = ?", {r.id});
        }
        ++position;
    }
    dropVariables(environmentId);
}

// A variable's index becomes its position in the list: {30, 10, 20} gives 0 to 30, 1 to 10 and 2
// to 20. The ids must belong to one environment, since only the first id's environment has its
// cache entry dropped.
void EnvironmentRepository::updateVariablesOrder(const std::vector<std::int64_t>& variableIds) {
    if (variableIds.empty()) return;
    auto database = db();
    const auto first =
        database->environmentVariables().selectFirst({.where = "id = ?", .params = {variableIds.front()}});
    const auto at = now();
    // One transaction, so a failure part way does not leave a mixture of old and new positions.
    // The cache entry is dropped only after it has ended.
    database->transaction([&] {
        for (std::size_t i = 0; i < variableIds.size(); ++i) {
            db::EnvironmentVariablesCompanion change;
            change.orderIndex = static_cast<std::int64_t>(i);
            change.syncStatus = std::string("pending_push");
            change.pendingSyncOperation = std::string("update");
            change.updatedAt = at;
            // The condition keeps a variable awaiting deletion from being turned back into an
            // update. Such an id still uses up its position, so the ones after it are not shifted.
            database->environmentVariables().update(change, "id = ? AND pending_sync_operation != 'delete'",
                                                    {variableIds[i]});
        }
    });
    if (first) dropVariables(first->environmentId);
}

// Stores without the generation check that getVariablesForEnvironment makes, so the caller answers
// for the list being current.
void EnvironmentRepository::cacheVariables(std::int64_t environmentId,
                                           const std::vector<EnvironmentVariableModel>& variables) {
    std::lock_guard lock(variableCacheMutex());
    variableCache_.cacheEnvironmentVariables(environmentId, variables);
}

bool EnvironmentRepository::isVariableCacheValid(std::int64_t environmentId) {
    std::lock_guard lock(variableCacheMutex());
    return variableCache_.isCacheValidForEnvironment(environmentId);
}

// Looks in the cache only; a miss gives nullopt and does not go to the database.
std::optional<std::vector<EnvironmentVariableModel>> EnvironmentRepository::cachedVariables(
    std::int64_t environmentId) {
    std::lock_guard lock(variableCacheMutex());
    return variableCache_.getCachedEnvironmentVariables(environmentId);
}

void EnvironmentRepository::clearVariableCache(std::int64_t environmentId) {
    std::lock_guard lock(variableCacheMutex());
    variableCache_.clearEnvironmentCache(environmentId);
}

void EnvironmentRepository::clearCacheForWorkspace(std::int64_t workspaceId) {
    std::lock_guard lock(listMutex_);
    lists_->invalidate(listKey(workspaceId));
}

// Takes the variable cache mutex itself. That mutex is not recursive, so this must not be called
// with it already held.
void EnvironmentRepository::dropVariables(std::int64_t environmentId) {
    std::lock_guard lock(variableCacheMutex());
    variableCache_.clearEnvironmentCache(environmentId);
}

}  // namespace tolvo
