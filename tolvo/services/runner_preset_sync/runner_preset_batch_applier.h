#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/logging/app_logger.h"
#include "repository/common/workspace_database_getter.h"
#include "services/runner_preset_sync/runner_preset_sync_records.h"

namespace tolvo {

struct RunnerPresetApplyResult {
    std::int64_t applied = 0;
    std::int64_t deleted = 0;
    std::int64_t skipped = 0;

    bool operator==(const RunnerPresetApplyResult&) const = default;
};

// Writes pulled presets and deletions into the workspace database in one transaction; the
// server's content wins over local pending changes. A preset whose collection or folder is not
// stored in the workspace is skipped. Rows are matched by id within the workspace only.
// Synchronous: call it off the UI thread.
class RunnerPresetBatchApplier {
public:
    // Throws std::invalid_argument when the getter or clock is missing.
    RunnerPresetBatchApplier(WorkspaceDatabaseGetter getter, const Clock* clock);

    // Throws the failure that ended the transaction; then nothing of the pull is written.
    RunnerPresetApplyResult apply(const RunnerPresetPullResponseData& response, std::int64_t workspaceId) const;

    // "collectionId" or "folderId" when the preset names a node the workspace does not hold.
    static std::optional<std::string> findMissingParentFk(WorkspaceDatabase& db, const RunnerPresetSyncDTO& preset,
                                                          std::int64_t workspaceId);

private:
    bool applyPreset(WorkspaceDatabase& db, const RunnerPresetSyncDTO& preset, std::int64_t workspaceId) const;

    WorkspaceDatabaseAccess database_;
    const Clock* clock_;
    AppLogger logger_ = AppLogger::shared().scoped("sync", "RunnerPresetBatchApplier");
};

}  // namespace tolvo
