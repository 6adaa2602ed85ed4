#pragma once

#include <memory>

#include "features/scripts/data/repositories/script_aware_request_repository.h"
#include "features/scripts/domain/services/node_scripts_service.h"
#include "features/scripts/domain/services/script_aware_request_execution_service.h"
#include "features/scripts/domain/services/script_engine/script_engine.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"

namespace tolvo {

class DioRequestDataSource;

// Wires the scripting services once per application: the engine, the hierarchical runs, the
// execution service, the script-aware repository and the node scripts service, all built on
// first use and shared by every request tab.
class ScriptExecutionFactory {
public:
    ScriptExecutionFactory(WorkspaceDatabaseGetter database, ScriptSendFunction send,
                           std::shared_ptr<EffectiveSettingsSource> settings, ScriptSettings& scriptSettings,
                           ScriptRuntimeVariables* runtimeVariables = nullptr);

    void initialize();
    bool isInitialized() const { return initialized_; }
    // The current workspace database, as the scripting services reach it.
    const WorkspaceDatabaseGetter& databaseGetter() const { return database_; }
    const NodeScriptsService& nodeScriptsService();
    // What scripts set for the later sends and runs of the session; none without it.
    ScriptRuntimeVariables* runtimeVariables() const { return runtimeVariables_; }
    ScriptAwareRequestRepository& scriptAwareRepository();
    // The runs of scripts without a send (the Scripts tab's "Test script").
    std::shared_ptr<ExecuteHierarchicalScriptsUseCase> hierarchicalScripts();
    void dispose();

    // The send function over the HTTP layer's data source: the scripted request goes out with
    // the workspace id, so the workspace's cookie jar applies as for a request without scripts.
    static ScriptSendFunction sendThrough(std::shared_ptr<DioRequestDataSource> source);

private:
    WorkspaceDatabaseGetter database_;
    ScriptSendFunction send_;
    std::shared_ptr<EffectiveSettingsSource> settings_;
    ScriptSettings& scriptSettings_;
    ScriptRuntimeVariables* runtimeVariables_;
    std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts_;
    std::shared_ptr<ScriptAwareRequestExecutionService> service_;
    std::unique_ptr<ScriptAwareRequestRepository> repository_;
    std::unique_ptr<NodeScriptsService> nodeScripts_;
    bool initialized_ = false;
};

}  // namespace tolvo
