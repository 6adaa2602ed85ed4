#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/future.h"

namespace tolvo {

// The outcome of a workspace's first sync: success, or the status text of why not.
struct InitialSyncOutcome {
    bool success = false;
    std::string message;
};

// What the workspace selection needs of the sync coordinator. An error result means the sync
// itself failed to run (it threw); an unsuccessful outcome is an ordinary answer.
class WorkspaceSyncStarter {
public:
    virtual ~WorkspaceSyncStarter() = default;
    virtual void registerWorkspace(std::int64_t workspaceId) = 0;
    virtual Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t workspaceId) = 0;
};

}  // namespace tolvo
