/*
 * Sends pending rows to the server batch by batch and brings the local rows in line with each
 * answer before the next batch goes out. All pending rows are read once at the start; each batch
 * is turned into changes, sent, and answered with results that refer back to the changes by
 * position. The pull cursor is touched after the last batch has succeeded, so a failing batch
 * leaves it unchanged. A row whose result is not recorded stays pending and is picked up by a
 * later push.
 */
#include "services/runner_preset_sync/runner_preset_batch_push_use_case.h"

#include <algorithm>

#include "common/text/ascii_case.h"
#include "core/required.h"
#include "model/text_case.h"
#include "services/runner_preset_sync/runner_preset_cursor.h"

namespace tolvo {
namespace {

// One accepted upsert, held until the batch's transaction writes it.
struct UpsertUpdate {
    std::int64_t presetId{};
    // Empty when the server sent no version; the row then keeps the one it has.
    std::optional<std::int64_t> version;
    db::DateTime sentUpdatedAt;  // the row's edit time when it was read for the push
};

}  // namespace

// The clock is not owned and must outlive this object.
RunnerPresetBatchPushUseCase::RunnerPresetBatchPushUseCase(WorkspaceDatabaseGetter getter,
                                                           std::shared_ptr<RunnerPresetSyncApi> api, const Clock* clock)
    : database_(std::move(getter)),
      api_(std::move(api)),
      clock_(&required(clock, "RunnerPresetBatchPushUseCase: clock")) {}

RunnerPresetSyncChangeDTO RunnerPresetBatchPushUseCase::buildChange(const db::RunnerPreset& row) {
    // A deletion carries just the id. Any other pending operation, or none, is sent as an upsert
    // with the full content.
    if (row.pendingSyncOperation == "delete") return {.operation = "delete", .id = row.id, .data = std::nullopt};
    RunnerPresetSyncDataDTO data{.name = row.name,
                                 .description = row.description,
                                 .collectionId = row.collectionId,
                                 .folderId = row.folderId,
                                 .executionMode = common::asciiLower(row.executionMode),
                                 .delayBetweenRequests = row.delayBetweenRequests,
                                 .parallelLimit = row.parallelLimit,
                                 .selectedRequestIds = decodeIntList(row.selectedRequestIdsData),
                                 .requestOrder = decodeIntList(row.requestOrderData),
                                 .isDefault = row.isDefault,
                                 .sortOrder = row.sortOrder};
    return {.operation = "upsert", .id = row.id, .data = std::move(data)};
}

Result<RunnerPresetPushResult> RunnerPresetBatchPushUseCase::call(const std::string& accessToken,
                                                                  std::int64_t workspaceId) {
    auto database = db();
    // A snapshot: edits made after this read are not part of the push, and applyResults detects
    // them by their edit time.
    const auto rows = database->runnerPresets().select(
        {.where = "workspace_id = ? AND sync_status = 'pending_push'", .params = {workspaceId}});
    RunnerPresetPushResult result;
    if (rows.empty()) return result;
    logger_.info("Pushing runner preset changes",
                 {.metadata = LogMetadata{{"workspaceId", workspaceId}, {"count", rows.size()}}});

    // Stays 0 until an answer brings a timestamp, and 0 means that no cursor is stored.
    std::int64_t cursor = 0;
    // With 120 rows the starts are 0, 50 and 100, giving batches of 50, 50 and 20; std::min stops
    // the last one at the end of the rows.
    for (std::size_t start = 0, batchIndex = 0; start < rows.size(); start += batchSize, ++batchIndex) {
        const std::vector<db::RunnerPreset> batchRows(rows.begin() + start,
                                                      rows.begin() + std::min(rows.size(), start + batchSize));
        RunnerPresetBatchSyncRequest request{.workspaceId = workspaceId};
        // changes[i] must describe batchRows[i]: applyResults uses the server's index on both
        // lists, so no row may be left out or moved here.
        for (const auto& row : batchRows) request.changes.push_back(buildChange(row));

        auto failBatch = [&](const Error& error) -> Result<RunnerPresetPushResult> {
            logger_.warning(
                "Runner preset batch push failed",
                {.metadata = LogMetadata{
                     {"workspaceId", workspaceId}, {"batchIndex", batchIndex}, {"error", LogError(error).text}}});
            logger_.debug("stack", {.metadata = LogMetadata{{"stack", ""}}});
            return std::unexpected(error);
        };
        // Waiting here keeps the batches strictly in sequence.
        const auto answer = api_->runnerPresetBatchSync(accessToken, request, workspaceId).wait();
        if (!answer) return failBatch(answer.error());
        try {
            // A throw here comes after the server has answered. It ends the push as a "database"
            // failure, and the batch's rows are still pending locally.
            applyResults(*database, batchRows, request.changes, *answer);
        } catch (const std::exception& e) {
            return failBatch(Error{"database", e.what()});
        }
        // The latest non-zero timestamp wins: answers of 500, 520 and 0 leave 520.
        if (answer->serverTimestamp > 0) cursor = answer->serverTimestamp;
        // Both totals are the server's own summary, not a count of the results handled locally.
        result.accepted += answer->summary.succeeded;
        result.rejected += answer->summary.failed;
    }
    // Moves forward only, so a newer cursor stored meanwhile is not pulled back.
    if (cursor > 0) RunnerPresetCursor::advanceIfNewer(*database, workspaceId, cursor);
    result.cursor = cursor;
    logger_.info("Runner preset push completed", {.metadata = LogMetadata{{"workspaceId", workspaceId},
                                                                          {"accepted", result.accepted},
                                                                          {"rejected", result.rejected},
                                                                          {"cursorAdvancedTo", cursor}}});
    return result;
}

// Sorts the results into two lists first and writes them afterwards, so the transaction covers the
// database work alone.
void RunnerPresetBatchPushUseCase::applyResults(WorkspaceDatabase& db, const std::vector<db::RunnerPreset>& rows,
                                                const std::vector<RunnerPresetSyncChangeDTO>& changes,
                                                const RunnerPresetPushResponseData& answer) const {
    std::vector<std::int64_t> deletes;
    std::vector<UpsertUpdate> upserts;
    for (const auto& result : answer.results) {
        // The index counts within the batch: the row at position 57 overall is index 7 of the
        // second batch. It comes from the server, so it is checked before being used on either
        // list.
        if (result.index < 0 || result.index >= static_cast<std::int64_t>(changes.size())) {
            logger_.warning("Invalid result index from server",
                            {.metadata = LogMetadata{{"index", result.index}, {"batchSize", changes.size()}}});
            continue;
        }
        const auto& change = changes[static_cast<std::size_t>(result.index)];
        if (result.success) {
            if (change.operation == "delete") {
                deletes.push_back(change.id);
            } else {
                upserts.push_back({change.id, result.version, rows[static_cast<std::size_t>(result.index)].updatedAt});
            }
            continue;
        }
        // A refusal without error details gets an empty code and therefore ends in the general
        // branch below.
        const std::string code = result.error ? result.error->code : "";
        const std::string message = result.error ? result.error->message : "Unknown error";
        if (code == "PARENT_DELETED") {
            logger_.info("Parent deleted, removing preset locally", {.metadata = LogMetadata{{"presetId", change.id}}});
            // Handled like an accepted deletion, although the change sent may have been an upsert.
            deletes.push_back(change.id);
        } else if (code == "LIMIT_EXCEEDED") {
            // Nothing is queued in this branch or the next, which is what keeps the row pending.
            logger_.warning("Runner preset limit exceeded",
                            {.metadata = LogMetadata{{"presetId", change.id}, {"message", message}}});
        } else {
            logger_.warning(
                "Runner preset sync change failed",
                {.metadata = LogMetadata{{"presetId", change.id}, {"errorCode", code}, {"message", message}}});
        }
    }
    // Past this point at least one index was valid, so rows is not empty and front() below may be
    // called.
    if (deletes.empty() && upserts.empty()) return;
    // The rows were selected for one workspace, so the first speaks for the batch.
    const std::int64_t workspaceId = rows.front().workspaceId;
    db.transaction([&] {
        for (auto id : deletes) db.runnerPresets().remove("id = ? AND workspace_id = ?", {id, workspaceId});
        const auto now = db::DateTime::fromTimePoint(clock_->now());
        for (const auto& upsert : upserts) {
            db::RunnerPresetsCompanion c;
            if (upsert.version) c.version = *upsert.version;
            // The update below compares updated_at with the value that was sent and replaces it
            // with this one. A row sent at 1000 and edited at 1005 does not match, so it keeps
            // both its edit and its pending state.
            c.updatedAt = now;
            markedSynced(c, now);
            // A row edited while its batch was in flight keeps its newer edit pending.
            db.runnerPresets().update(c, "id = ? AND workspace_id = ? AND updated_at = ?",
                                      {upsert.presetId, workspaceId, upsert.sentUpdatedAt.secondsSinceEpoch()});
        }
    });
}

}  // namespace tolvo
