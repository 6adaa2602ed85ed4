#pragma once

#include <cstdint>

#include "data/workspace_database.h"

namespace tolvo {

// The runner preset pull cursor of a workspace (`runner_preset_sync_version` of its
// `workspace_sync_status` row; 0 when there is no row).
struct RunnerPresetCursor {
    static std::int64_t get(WorkspaceDatabase& db, std::int64_t workspaceId);
    // Stores `timestamp` whatever the stored value (a full pull may move it back).
    static void set(WorkspaceDatabase& db, std::int64_t workspaceId, std::int64_t timestamp);
    // Stores `timestamp` only when it is above the stored value.
    static void advanceIfNewer(WorkspaceDatabase& db, std::int64_t workspaceId, std::int64_t timestamp);
};

}  // namespace tolvo
