#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cache/environment_caches.h"
#include "core/clock.h"
#include "core/timer.h"
#include "data/workspace_database.h"
#include "repository/common/workspace_database_getter.h"
#include "repository/environments/environment_models.h"

namespace tolvo {

struct EnvironmentRepositoryOptions {
    std::shared_ptr<SyncMetadataSource> syncMetadata{};  // none: every list counts as never synced
    EnvironmentContentCache<EnvironmentVariableModel>* variableCache = nullptr;  // required
    const Clock* clock = nullptr;                                                // required
    TimerFactory* timers = nullptr;                                              // required
};

// The store of a workspace's environments and their variables in the current workspace
// database, and of its active and selected environment. Writes change rows directly and leave
// the sync columns alone (except reordering); the offline edits that record what to push are
// EnvironmentOfflineRepository's. Calls block on the database; failures are thrown.
class EnvironmentRepository {
public:
    using ListCache = EnvironmentCacheManager<EnvironmentModel>;
    using VariableCache = EnvironmentContentCache<EnvironmentVariableModel>;
    using EnvironmentsListener = std::function<void(const std::vector<EnvironmentModel>&)>;
    using VariablesListener = std::function<void(const std::vector<EnvironmentVariableModel>&)>;

    using Options = EnvironmentRepositoryOptions;

    // Throws std::invalid_argument when the getter, variable cache, clock or timers are missing.
    EnvironmentRepository(WorkspaceDatabaseGetter database, Options options);

    std::vector<EnvironmentModel> fetchEnvironments(std::int64_t workspaceId);
    std::optional<std::int64_t> getSelectedEnv(std::int64_t workspaceId);
    // Names containing the query text (ASCII case ignored; '%' and '_' match themselves).
    std::vector<EnvironmentModel> searchEnvironments(std::int64_t workspaceId, const std::string& query);
    // Called now and after every change, on the database's worker thread; never marks a selection.
    db::WatchSubscription watchEnvironments(std::int64_t workspaceId, EnvironmentsListener listener);
    CachedEnvironmentList getEnvironmentsOfflineFirst(std::int64_t workspaceId);

    std::int64_t insertEnvironment(const std::string& name, std::int64_t workspaceId);
    std::int64_t updateEnvironmentName(std::int64_t environmentId, const std::string& name);
    std::int64_t deleteEnvironmentById(std::int64_t environmentId);

    void setActiveEnvironmentForWorkspace(std::int64_t workspaceId, std::optional<std::int64_t> environmentId);
    std::optional<std::int64_t> getActiveEnvironmentId(std::int64_t workspaceId);
    std::int64_t addNewSelectedEnvironment(std::int64_t workspaceId, std::int64_t environmentId);

    std::vector<EnvironmentVariableModel> getVariablesForEnvironment(std::int64_t environmentId);
    db::WatchSubscription watchVariablesForEnvironment(std::int64_t environmentId, VariablesListener listener);
    // Inserts after the environment's last variable; `row` must carry `environment_id`.
    std::int64_t insertEnvironmentVariable(db::EnvironmentVariablesCompanion row);
    std::int64_t updateEnvironmentVariable(std::int64_t variableId,
                                           std::optional<std::string> variableKey = std::nullopt,
                                           std::optional<std::string> type = std::nullopt,
                                           std::optional<std::string> initialValue = std::nullopt,
                                           std::optional<std::string> currentValue = std::nullopt,
                                           std::optional<bool> visibility = std::nullopt);
    void deleteVariableAndUpdateOrder(std::int64_t variableId, std::int64_t environmentId);
    void updateVariablesOrder(const std::vector<std::int64_t>& variableIds);

    void clearCacheForWorkspace(std::int64_t workspaceId);

    // The shared variable cache, under the lock the reads above take (workers use it too).
    void cacheVariables(std::int64_t environmentId, const std::vector<EnvironmentVariableModel>& variables);
    bool isVariableCacheValid(std::int64_t environmentId);
    std::optional<std::vector<EnvironmentVariableModel>> cachedVariables(std::int64_t environmentId);
    void clearVariableCache(std::int64_t environmentId);

    static EnvironmentVariableModel toModel(const db::EnvironmentVariable& row);

private:
    std::shared_ptr<WorkspaceDatabase> db() const { return database_(); }
    db::DateTime now() const { return db::DateTime::fromTimePoint(clock_.now()); }
    std::vector<EnvironmentModel> toModels(const std::vector<db::Environment>& rows,
                                           std::optional<std::int64_t> selected) const;
    void dropVariables(std::int64_t environmentId);

    WorkspaceDatabaseAccess database_;
    std::shared_ptr<SyncMetadataSource> syncMetadata_;
    VariableCache& variableCache_;
    const Clock& clock_;
    std::mutex listMutex_;
    std::unique_ptr<ListCache> lists_;
};

}  // namespace tolvo
