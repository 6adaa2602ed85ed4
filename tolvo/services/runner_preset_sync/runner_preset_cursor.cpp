/*
 * Keeps the pull cursor in the workspace's status row, with both writers sharing one routine that
 * differs by a flag.
 */
#include "services/runner_preset_sync/runner_preset_cursor.h"

namespace tolvo {
namespace {

std::optional<db::WorkspaceSyncStatusData> statusRow(WorkspaceDatabase& db, std::int64_t workspaceId) {
    return db.workspaceSyncStatus().selectFirst({.where = "workspace_id = ?", .params = {workspaceId}});
}

// Reading and writing share a transaction, so the comparison holds when the value is written. With
// 200 stored and 150 given, set writes 150 and advanceIfNewer keeps 200; an equal value is not
// rewritten by the latter.
void store(WorkspaceDatabase& db, std::int64_t workspaceId, std::int64_t timestamp, bool onlyForward) {
    db.transaction([&] {
        const auto row = statusRow(db, workspaceId);
        db::WorkspaceSyncStatusCompanion change;
        change.runnerPresetSyncVersion = timestamp;
        // Without a row there is nothing to compare, so the timestamp is inserted in either mode.
        if (!row) {
            change.workspaceId = workspaceId;
            db.workspaceSyncStatus().insert(change);
        } else if (!onlyForward || row->runnerPresetSyncVersion < timestamp) {
            db.workspaceSyncStatus().update(change, "workspace_id = ?", {workspaceId});
        }
    });
}

}  // namespace

std::int64_t RunnerPresetCursor::get(WorkspaceDatabase& db, std::int64_t workspaceId) {
    const auto row = statusRow(db, workspaceId);
    return row ? row->runnerPresetSyncVersion : 0;
}

void RunnerPresetCursor::set(WorkspaceDatabase& db, std::int64_t workspaceId, std::int64_t timestamp) {
    store(db, workspaceId, timestamp, false);
}

void RunnerPresetCursor::advanceIfNewer(WorkspaceDatabase& db, std::int64_t workspaceId, std::int64_t timestamp) {
    store(db, workspaceId, timestamp, true);
}

}  // namespace tolvo
