#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "data/workspace_database.h"
#include "features/scripts/domain/services/script_runtime_variables.h"
#include "features/scripts/domain/services/script_settings.h"

namespace tolvo {

// What the scripts of a collection run set, handed on as those of a send hand it on: a run
// starts from the values scripts set earlier in the session, and what each request's scripts set
// is kept for the session ("Runtime Only") or stored in the scope they named, the active
// environment among them ("Persist to Database").
class RunScriptVariables {
public:
    using Database = std::function<std::shared_ptr<WorkspaceDatabase>()>;
    using Values = std::map<std::string, std::string>;

    RunScriptVariables(ScriptRuntimeVariables& runtime, ScriptSettings& settings, Database database)
        : runtime_(runtime), settings_(settings), database_(std::move(database)) {}

    // Over every stored variable of the same name, for a run that resolves with `environmentId`.
    Values startingValues(std::int64_t workspaceId, std::optional<std::int64_t> environmentId) const;
    // `set`: every value the request's scripts set; `kept`: those they asked to keep, by scope
    // ("environment", "collection", "folder", "request"); `environmentId`: the environment the run
    // resolves with (the one a value set on the environment belongs to). Reads and writes the
    // workspace database: call it from a worker.
    void requestRan(std::int64_t workspaceId, std::optional<std::int64_t> environmentId, std::int64_t requestId,
                    const Values& set, const std::map<std::string, Values>& kept) const;

private:
    ScriptRuntimeVariables& runtime_;
    ScriptSettings& settings_;
    Database database_;
};

}  // namespace tolvo
