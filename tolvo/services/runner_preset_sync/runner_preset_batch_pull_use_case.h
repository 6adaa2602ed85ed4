#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/logging/app_logger.h"
#include "repository/common/workspace_database_getter.h"
#include "services/runner_preset_sync/runner_preset_batch_applier.h"
#include "services/runner_preset_sync/runner_preset_sync_api.h"

namespace tolvo {

// Carries nothing: the pull's counts are only logged.
struct RunnerPresetPullResult {
    bool operator==(const RunnerPresetPullResult&) const = default;
};

// Fetches the preset changes after the stored cursor (or all of them), applies them and stores
// the server's cursor. An expired cursor (410) is answered with one full pull. The cursor is not
// stored when the pull could not apply every preset it received, so those come again.
// Blocking: call it off the UI thread.
class RunnerPresetBatchPullUseCase {
public:
    RunnerPresetBatchPullUseCase(WorkspaceDatabaseGetter getter, std::shared_ptr<RunnerPresetSyncApi> api,
                                 std::shared_ptr<RunnerPresetBatchApplier> applier);

    Result<RunnerPresetPullResult> call(const std::string& accessToken, bool forceFullSync, std::int64_t workspaceId);

private:
    Result<RunnerPresetPullResult> execute(const std::string& accessToken, std::int64_t since,
                                           std::int64_t workspaceId);

    WorkspaceDatabaseAccess database_;
    std::shared_ptr<RunnerPresetSyncApi> api_;
    std::shared_ptr<RunnerPresetBatchApplier> applier_;
    AppLogger logger_ = AppLogger::shared().scoped("sync", "RunnerPresetBatchPull");
};

}  // namespace tolvo
