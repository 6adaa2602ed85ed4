#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "features/scripts/data/models/script_aware_execution_result.h"
#include "features/scripts/domain/services/script_aware_request_execution_service.h"
#include "features/scripts/domain/services/script_runtime_variables.h"
#include "features/scripts/domain/services/script_settings.h"
#include "model/request_settings_model.h"

namespace tolvo {

// The current workspace database; throws std::logic_error when no workspace is open.
using WorkspaceDatabaseGetter = std::function<std::shared_ptr<WorkspaceDatabase>()>;

// Where the effective request settings come from (the request settings repository).
class EffectiveSettingsSource {
public:
    virtual ~EffectiveSettingsSource() = default;
    // Throws when the settings cannot be read.
    virtual RequestSettingsModel getEffectiveSettings(std::optional<std::int64_t> collectionId,
                                                      std::optional<std::int64_t> requestId,
                                                      std::optional<std::int64_t> workspaceId) = 0;
};

struct NodeHierarchyInfo {
    std::optional<std::int64_t> collectionId;
    std::vector<std::int64_t> folderIds;  // outermost first
};

struct NodeScriptsData {
    std::string prescript;
    std::string postscript;
    OrderedTextMap variables;
};

struct ExecuteWithScriptsArgs {
    CancelTokenPtr cancelToken;
    ScriptExecutionConfig config;
    std::optional<std::int64_t> nodeId;
    std::function<void(RequestExecutionPhase)> onPhaseChange;
    RequestData request;  // the tab's draft
    std::int64_t workspaceId = 0;
};

// Sends a stored or unsaved request with the scripts of its hierarchy: gathers the hierarchy,
// inherited auth, scripts, variables and settings from the workspace, runs the execution
// service, then writes back what scripts asked to persist. Blocks its caller (a worker).
class ScriptAwareRequestRepository {
public:
    // `runtime` keeps what scripts set for the later sends and runs of the session; none: only
    // the run that set a value sees it.
    ScriptAwareRequestRepository(WorkspaceDatabaseGetter database,
                                 std::shared_ptr<ScriptAwareRequestExecutionService> service,
                                 std::shared_ptr<EffectiveSettingsSource> settings, ScriptSettings& scriptSettings,
                                 ScriptRuntimeVariables* runtime = nullptr);

    ScriptAwareExecutionResult executeWithScripts(const ExecuteWithScriptsArgs& args) const;
    void dispose() { service_->dispose(); }

private:
    std::optional<NodeHierarchyInfo> loadNodeHierarchy(WorkspaceDatabase& db, std::int64_t nodeId) const;
    Auth resolveInheritedAuth(WorkspaceDatabase& db, const NodeHierarchyInfo& hierarchy) const;
    std::optional<Auth> loadNodeAuth(WorkspaceDatabase& db, std::int64_t nodeId) const;
    NodeScriptsData loadNodeScripts(WorkspaceDatabase& db, std::int64_t nodeId) const;
    void persistVariables(const ScriptAwareExecutionResult& result, std::int64_t workspaceId,
                          std::optional<std::int64_t> environmentId) const;
    void persistParentAuth(const ScriptAwareExecutionResult& result, std::optional<std::int64_t> collectionId,
                           std::optional<std::int64_t> folderId) const;
    void keepForTheSession(const ScriptAwareExecutionResult& result, std::int64_t workspaceId,
                           std::optional<std::int64_t> environmentId) const;

    WorkspaceDatabaseGetter database_;
    std::shared_ptr<ScriptAwareRequestExecutionService> service_;
    std::shared_ptr<EffectiveSettingsSource> settings_;
    ScriptSettings& scriptSettings_;
    ScriptRuntimeVariables* runtime_;
    AppLogger log_ = AppLogger().scoped("data", "Scripts");
};

}  // namespace tolvo
