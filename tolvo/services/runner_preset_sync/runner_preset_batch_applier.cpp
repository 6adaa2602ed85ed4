/*
 * Turns one pull answer into local row changes, with counts of what happened. Presets are handled
 * before deletions, inside a single transaction, and each preset is either written (applied) or
 * passed over with a warning (skipped). A preset passes two checks before it is written: its
 * parent nodes must be present, and its id must not be held by another workspace. The pull use
 * case reads the skipped count to decide whether its cursor may move.
 */
#include "services/runner_preset_sync/runner_preset_batch_applier.h"

#include "core/required.h"

namespace tolvo {
namespace {

std::string intListText(const std::vector<std::int64_t>& ids) {
    // The list is stored as JSON text in its given order: {3, 1} becomes "[3,1]" and an empty list
    // "[]". The push reads the same columns back with decodeIntList.
    return Json(ids).dump();
}

bool nodeInWorkspace(WorkspaceDatabase& db, std::int64_t nodeId, std::int64_t workspaceId) {
    // The column is `work_space_id` in the nodes table but `workspace_id` in the presets table.
    return db.nodes().count({.where = "id = ? AND work_space_id = ?", .params = {nodeId, workspaceId}}) > 0;
}

// The columns a pulled preset writes, on insert and on overwrite alike.
db::RunnerPresetsCompanion contentOf(const RunnerPresetSyncDTO& p, std::int64_t workspaceId, const db::DateTime& now) {
    // The id is left unset here; the insert path adds it, and an overwrite keeps the row's own.
    db::RunnerPresetsCompanion c;
    c.name = p.name;
    c.description = p.description;
    c.workspaceId = workspaceId;
    c.collectionId = p.collectionId;
    c.folderId = p.folderId;
    c.executionMode = p.executionMode;
    c.delayBetweenRequests = p.delayBetweenRequests;
    c.parallelLimit = p.parallelLimit;
    c.selectedRequestIdsData = intListText(p.selectedRequestIds);
    c.requestOrderData = intListText(p.requestOrder);
    c.isDefault = p.isDefault;
    c.sortOrder = p.sortOrder;
    // Both dates and the version are the server's; the local clock value goes to markedSynced
    // alone.
    c.createdAt = p.createdAt;
    c.updatedAt = p.updatedAt;
    c.version = p.version;
    markedSynced(c, now);
    return c;
}

}  // namespace

// The clock is kept as a pointer and not owned, so it must outlive the applier.
RunnerPresetBatchApplier::RunnerPresetBatchApplier(WorkspaceDatabaseGetter getter, const Clock* clock)
    : database_(std::move(getter)), clock_(&required(clock, "RunnerPresetBatchApplier: clock")) {}

RunnerPresetApplyResult RunnerPresetBatchApplier::apply(const RunnerPresetPullResponseData& response,
                                                        std::int64_t workspaceId) const {
    RunnerPresetApplyResult result;
    if (response.isEmpty()) return result;
    auto db = database_();
    db->transaction([&] {
        for (const auto& preset : response.presets) {
            try {
                // The conditional picks one of the two counters by reference, and the increment
                // lands on that one.
                ++(applyPreset(*db, preset, workspaceId) ? result.applied : result.skipped);
            } catch (const std::exception& e) {
                logger_.error("Failed to apply pulled preset",
                              {.error = LogError(e),
                               .metadata = LogMetadata{{"presetId", preset.id}, {"presetName", preset.name}}});
                // Rethrowing carries the failure out of the transaction body, so one failing
                // preset ends the whole pull, unlike a skipped one.
                throw;
            }
        }
        // An id listed both as preset and as deletion ends up removed, because deletions run last;
        // it then counts once in each total.
        for (const auto& deletion : response.deleted) {
            const auto removed = db->runnerPresets().remove("id = ? AND workspace_id = ?", {deletion.id, workspaceId});
            // A deletion with no matching row here is passed over without counting as skipped, so
            // it does not hold the cursor back.
            if (removed == 0) continue;
            ++result.deleted;
            logger_.info("Deleted preset from pull", {.metadata = LogMetadata{{"presetId", deletion.id}}});
        }
    });
    return result;
}

std::optional<std::string> RunnerPresetBatchApplier::findMissingParentFk(WorkspaceDatabase& db,
                                                                         const RunnerPresetSyncDTO& preset,
                                                                         std::int64_t workspaceId) {
    // An absent id needs no parent and passes. When both nodes are missing, "collectionId" is the
    // one reported.
    if (preset.collectionId && !nodeInWorkspace(db, *preset.collectionId, workspaceId)) return "collectionId";
    if (preset.folderId && !nodeInWorkspace(db, *preset.folderId, workspaceId)) return "folderId";
    return std::nullopt;
}

bool RunnerPresetBatchApplier::applyPreset(WorkspaceDatabase& db, const RunnerPresetSyncDTO& preset,
                                           std::int64_t workspaceId) const {
    auto idOrNull = [](const std::optional<std::int64_t>& id) { return id ? Json(*id) : Json(nullptr); };
    if (const auto missing = findMissingParentFk(db, preset, workspaceId)) {
        logger_.warning("Skipping preset — parent node missing locally",
                        {.metadata = LogMetadata{{"presetId", preset.id},
                                                 {"presetName", preset.name},
                                                 {"missing", *missing},
                                                 {"collectionId", idOrNull(preset.collectionId)},
                                                 {"folderId", idOrNull(preset.folderId)}}});
        return false;
    }
    // Looked up by id alone, so a row of another workspace is found and refused below instead of
    // being taken for a free id.
    const auto row = db.runnerPresets().selectFirst({.where = "id = ?", .params = {preset.id}});
    const auto now = db::DateTime::fromTimePoint(clock_->now());
    auto content = contentOf(preset, workspaceId, now);
    if (!row) {
        content.id = preset.id;
        db.runnerPresets().insert(content);
        return true;
    }
    if (row->workspaceId != workspaceId) {
        // The id belongs to a preset of another workspace in this database: never write across.
        logger_.warning("Skipping preset — id belongs to another workspace",
                        {.metadata = LogMetadata{{"presetId", preset.id}, {"workspaceId", workspaceId}}});
        return false;
    }
    // This branch just logs; the overwrite below happens whether or not the row was pending.
    if (row->syncStatus == "pending_push") {
        logger_.info("Server wins: overwriting local pending changes",
                     {.metadata = LogMetadata{{"presetId", preset.id}, {"localOp", row->pendingSyncOperation}}});
    }
    // Assigning an explicit empty date clears the deletion mark, so a preset deleted locally but
    // still present on the server comes back.
    content.deletedAt = std::optional<db::DateTime>();
    db.runnerPresets().update(content, "id = ? AND workspace_id = ?", {preset.id, workspaceId});
    return true;
}

}  // namespace tolvo
