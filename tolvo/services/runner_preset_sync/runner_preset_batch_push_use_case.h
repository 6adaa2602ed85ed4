#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "core/logging/app_logger.h"
#include "repository/common/workspace_database_getter.h"
#include "services/runner_preset_sync/runner_preset_sync_api.h"

namespace tolvo {

struct RunnerPresetPushResult {
    std::int64_t accepted = 0;
    std::int64_t rejected = 0;
    std::int64_t cursor = 0;  // the cursor the push advanced to; 0 when none

    bool operator==(const RunnerPresetPushResult&) const = default;
};

// Sends the workspace's presets with local changes in batches of 50 and records the answers:
// accepted rows become synced (deleted ones go), rows whose parent the server no longer has are
// removed, other refusals stay pending for the next push. Blocking: call it off the UI thread.
class RunnerPresetBatchPushUseCase {
public:
    static constexpr std::size_t batchSize = 50;

    // Throws std::invalid_argument when the getter or clock is missing.
    RunnerPresetBatchPushUseCase(WorkspaceDatabaseGetter getter, std::shared_ptr<RunnerPresetSyncApi> api,
                                 const Clock* clock);

    // The first failing batch ends the push with its failure; earlier batches keep their effects.
    Result<RunnerPresetPushResult> call(const std::string& accessToken, std::int64_t workspaceId);

    static RunnerPresetSyncChangeDTO buildChange(const db::RunnerPreset& row);

private:
    void applyResults(WorkspaceDatabase& db, const std::vector<db::RunnerPreset>& rows,
                      const std::vector<RunnerPresetSyncChangeDTO>& changes,
                      const RunnerPresetPushResponseData& answer) const;
    std::shared_ptr<WorkspaceDatabase> db() const { return database_(); }

    WorkspaceDatabaseAccess database_;
    std::shared_ptr<RunnerPresetSyncApi> api_;
    const Clock* clock_;
    AppLogger logger_ = AppLogger::shared().scoped("sync", "RunnerPresetBatchPush");
};

}  // namespace tolvo
