#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/future.h"
#include "services/sync_apply/entity_batch_applier.h"
#include "services/sync_batch/batch_push_use_case.h"
#include "services/sync_batch/batch_sync_api_service.h"
#include "services/sync_batch/local_sync_data_source.h"
#include "services/sync_coordinator/sync_run_records.h"

namespace tolvo {

// The pull step of a sync run: fetches what changed on the backend since the
// workspace's cursor (everything for a full pull), applies it, and only then
// moves the cursor, so that a failed apply is pulled again next time.
class BatchPullUseCase {
public:
    BatchPullUseCase(std::shared_ptr<BatchSyncApiService> api, std::shared_ptr<EntityBatchApplier> applier,
                     LocalSyncDataSource status);

    Future<Result<BatchPullResult>> call(const std::string& accessToken, bool fullSync, SyncStepProgress onProgress,
                                         std::int64_t workspaceId) const;

private:
    std::shared_ptr<BatchSyncApiService> api_;
    std::shared_ptr<EntityBatchApplier> applier_;
    LocalSyncDataSource status_;
};

}  // namespace tolvo
