#include "features/scripts/domain/services/run_script_variables.h"

#include "core/logging/app_logger.h"
#include "features/scripts/domain/services/workspace_reads.h"
#include "features/scripts/domain/usecases/persist_script_variables_use_case.h"

namespace tolvo {
namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("execution", "Scripts");
    return logger;
}

OrderedTextMap ordered(const RunScriptVariables::Values& values) {
    OrderedTextMap out;
    for (const auto& [name, value] : values) out.set(name, value);
    return out;
}

}  // namespace

RunScriptVariables::Values RunScriptVariables::startingValues(std::int64_t workspaceId,
                                                              std::optional<std::int64_t> environmentId) const {
    Values out;
    for (const auto& [name, value] : runtime_.forEnvironment(workspaceId, environmentId)) out[name] = value;
    return out;
}

void RunScriptVariables::requestRan(std::int64_t workspaceId, std::optional<std::int64_t> environmentId,
                                    std::int64_t requestId, const Values& set,
                                    const std::map<std::string, Values>& kept) const {
    OrderedTextMap session = ordered(set);
    if (settings_.variablePersistenceMode() != VariablePersistenceMode::persist || kept.empty()) {
        // A value set on the environment is kept for the environment the run resolves with.
        OrderedTextMap any;
        OrderedTextMap environment;
        const auto onEnvironment = kept.find("environment");
        for (const auto& [name, value] : session)
            (onEnvironment != kept.end() && onEnvironment->second.contains(name) ? environment : any).set(name, value);
        runtime_.remember(workspaceId, any);
        runtime_.rememberForEnvironment(workspaceId, environmentId, environment);
        return;
    }
    try {
        const auto db = database_();
        if (!db) throw std::runtime_error("no workspace database");
        const auto node = readNode(*db, requestId);
        const NodeAncestry above = node ? walkUp(*db, node->parentId, requestId) : NodeAncestry{};
        PersistedVariables scopes;
        std::vector<std::string> stored;
        const auto add = [&](const char* key, std::optional<VariablePersistenceScope> scope) {
            const auto it = kept.find(key);
            if (it == kept.end() || it->second.empty() || !scope) return;
            scopes.emplace_back(*scope, ordered(it->second));
            for (const auto& [name, value] : it->second) stored.push_back(name);
        };
        add("environment", VariablePersistenceScope::environment());
        add("collection", above.collectionId ? std::optional(VariablePersistenceScope::collection(*above.collectionId))
                                             : std::nullopt);
        add("folder", above.folderIds.empty()
                          ? std::nullopt
                          : std::optional(VariablePersistenceScope::folder(above.folderIds.back())));
        add("request", node ? std::optional(VariablePersistenceScope::request(requestId)) : std::nullopt);
        if (!PersistScriptVariablesUseCase().call(
                {.scopedVariables = scopes, .database = db, .workspaceId = workspaceId, .environment = environmentId}))
            log().warning("Some variables of a run failed to persist");
        session.eraseIf(
            [&](const std::string& name) { return std::find(stored.begin(), stored.end(), name) != stored.end(); });
        runtime_.forget(workspaceId, stored);
    } catch (const std::exception& e) {
        log().warning("The variables of a run's scripts could not be stored", {.error = LogError(e)});
    }
    runtime_.remember(workspaceId, session);
}

}  // namespace tolvo
