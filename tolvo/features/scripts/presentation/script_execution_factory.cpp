/*
 * Builds the scripting services on first use and hands out shared access to them. Each accessor
 * calls initialize, which does its work once until dispose clears the flag. The services are
 * chained: the engine goes into the hierarchical runs, those into the execution service, and that
 * into the repository.
 */
#include "features/scripts/presentation/script_execution_factory.h"

#include "network/dio_request_data_source.h"

namespace tolvo {

// The settings reference and the runtime variables pointer are kept without ownership, so both
// objects must outlive the factory; the pointer may be null.
ScriptExecutionFactory::ScriptExecutionFactory(WorkspaceDatabaseGetter database, ScriptSendFunction send,
                                               std::shared_ptr<EffectiveSettingsSource> settings,
                                               ScriptSettings& scriptSettings, ScriptRuntimeVariables* runtimeVariables)
    : database_(std::move(database)),
      send_(std::move(send)),
      settings_(std::move(settings)),
      scriptSettings_(scriptSettings),
      runtimeVariables_(runtimeVariables) {}

void ScriptExecutionFactory::initialize() {
    if (initialized_) return;
    auto engine = std::make_shared<QuickJSScriptEngine>(LumoAPIGenerator{});
    // The order matters from here: each object is passed to the next one's constructor, so an
    // earlier step moved down would hand over a null pointer.
    scripts_ = std::make_shared<ExecuteHierarchicalScriptsUseCase>(engine);
    service_ = std::make_shared<ScriptAwareRequestExecutionService>(scripts_, ScriptContextBuilder{},
                                                                    BuiltInFunctionsService::instance(), send_);
    repository_ = std::make_unique<ScriptAwareRequestRepository>(database_, service_, settings_, scriptSettings_,
                                                                 runtimeVariables_);
    nodeScripts_ = std::make_unique<NodeScriptsService>();
    initialized_ = true;
}

const NodeScriptsService& ScriptExecutionFactory::nodeScriptsService() {
    initialize();
    return *nodeScripts_;
}

// The reference holds until an initialize that follows dispose, which replaces the repository;
// fetch it again after that instead of keeping it.
ScriptAwareRequestRepository& ScriptExecutionFactory::scriptAwareRepository() {
    initialize();
    return *repository_;
}

std::shared_ptr<ExecuteHierarchicalScriptsUseCase> ScriptExecutionFactory::hierarchicalScripts() {
    initialize();
    return scripts_;
}

// Does nothing before the first initialize or on a second call in a row. The objects stay in their
// members, and the next accessor builds new ones in their place.
void ScriptExecutionFactory::dispose() {
    if (!initialized_) return;
    repository_->dispose();
    initialized_ = false;
}

ScriptSendFunction ScriptExecutionFactory::sendThrough(std::shared_ptr<DioRequestDataSource> source) {
    // Captures the shared pointer by value, so the data source lives as long as any copy of the
    // returned function.
    return [source](const RequestData& request, const CancelTokenPtr& cancel,
                    const std::map<std::string, std::string>& extra,
                    const std::optional<RequestSettingsModel>& settings, std::optional<std::int64_t> workspaceId) {
        return source->executeBlocking(request, cancel, extra, settings,
                                       {.workspaceId = workspaceId, .activeEnvironmentId = std::nullopt});
    };
}

}  // namespace tolvo
