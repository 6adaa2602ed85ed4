#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "core/future.h"
#include "services/sync_coordinator/sync_run_records.h"

namespace tolvo {

// One sync run of a workspace: preflight, pull, and (unless pull-only) push.
// An error value means the run failed part-way; its text form ("code: message")
// is what the coordinator turns into a message for people.
class BatchSyncRunner {
public:
    virtual ~BatchSyncRunner() = default;
    virtual Future<Result<BatchSyncResult>> call(const std::string& accessToken, bool pullOnly,
                                                 BatchSyncProgressCallback onProgress, std::int64_t workspaceId) = 0;
};

}  // namespace tolvo
