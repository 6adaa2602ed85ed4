#pragma once

#include <cstdint>
#include <memory>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "features/scripts/data/models/script_results.h"

namespace tolvo {

struct PersistScriptVariablesParams {
    PersistedVariables scopedVariables;
    std::shared_ptr<WorkspaceDatabase> database;
    std::int64_t workspaceId = 0;
    // The environment the send or the run resolved with (none inside: no environment); unset: the
    // workspace's active one. A run's result written after a switch belongs to its own environment.
    std::optional<std::optional<std::int64_t>> environment{};
};

// Writes the variables that scripts asked to keep: node scopes into the node's variable list,
// the environment scope into the current values of the variables of the environment the send or
// run resolved with (the active one). Only
// value columns and the update time change, never the version or the sync state; a variable the
// environment does not have yet is made, as the environment editor makes one.
class PersistScriptVariablesUseCase {
public:
    // True when every scope was written without failure.
    bool call(const PersistScriptVariablesParams& params) const;

private:
    void persistNodeVariables(WorkspaceDatabase& db, std::int64_t nodeId, const OrderedTextMap& vars) const;
    void persistEnvironmentVariables(const std::shared_ptr<WorkspaceDatabase>& database, std::int64_t workspaceId,
                                     std::optional<std::optional<std::int64_t>> environment,
                                     const OrderedTextMap& vars) const;
    AppLogger log_ = AppLogger().scoped("execution", "Scripts");
};

}  // namespace tolvo
