#pragma once

#include <memory>

#include "core/cache/cookie_cache_manager.h"
#include "features/scripts/data/repositories/script_aware_request_repository.h"
#include "network/environment_variable_resolver.h"
#include "presentation/workspace/workspace_sync_starter.h"
#include "repository/environments/environment_repository.h"
#include "repository/settings/request_settings_repository.h"
#include "services/cookies/cookie_background_service.h"
#include "services/sync_coordinator/sync_coordinator.h"

namespace tolvo {

// The small adapters that let the services built by different subsystems meet, kept here so
// that neither side has to know the other.

// The variables of an environment as the HTTP layer reads them when it sends.
class EnvironmentRepositoryVariables : public EnvironmentVariableSource {
public:
    explicit EnvironmentRepositoryVariables(std::shared_ptr<EnvironmentRepository> environments)
        : environments_(std::move(environments)) {}
    Result<std::vector<EnvironmentValue>> getVariablesForEnvironment(std::int64_t environmentId) override;

private:
    std::shared_ptr<EnvironmentRepository> environments_;
};

// The effective request settings that scripted sends apply, from the settings repository.
class RequestSettingsSource : public EffectiveSettingsSource {
public:
    explicit RequestSettingsSource(std::shared_ptr<RequestSettingsRepository> settings)
        : settings_(std::move(settings)) {}
    RequestSettingsModel getEffectiveSettings(std::optional<std::int64_t> collectionId,
                                              std::optional<std::int64_t> requestId,
                                              std::optional<std::int64_t> workspaceId) override;

private:
    std::shared_ptr<RequestSettingsRepository> settings_;
};

// The cookie caches as the background maintenance tends them.
class CookieCacheUpkeep : public CookieCacheMaintenance {
public:
    explicit CookieCacheUpkeep(std::shared_ptr<CookieCacheManager> caches) : caches_(std::move(caches)) {}
    nlohmann::json getStatistics() override { return nlohmann::json(caches_->getStatistics()); }
    void performCleanup() override { caches_->performCleanup(); }

private:
    std::shared_ptr<CookieCacheManager> caches_;
};

// What the workspace selection asks of the sync coordinator: the first sync of a workspace
// before it is shown. An offline or failed sync still lets the workspace open.
class CoordinatorSyncStarter : public WorkspaceSyncStarter {
public:
    explicit CoordinatorSyncStarter(SyncCoordinator& coordinator) : coordinator_(coordinator) {}
    void registerWorkspace(std::int64_t workspaceId) override { coordinator_.registerWorkspace(workspaceId); }
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t workspaceId) override;

private:
    SyncCoordinator& coordinator_;
};

}  // namespace tolvo
