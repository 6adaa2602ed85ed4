/*
 * Runs one pull from reading the cursor to storing the next one. The starting point comes from
 * RunnerPresetCursor, the changes from the API, and the writing is left to the applier, whose
 * skipped count then decides about the cursor. Rows are committed before the cursor is stored, so
 * a failure between the two makes the next pull fetch the same changes again.
 */
#include "services/runner_preset_sync/runner_preset_batch_pull_use_case.h"

#include "services/runner_preset_sync/runner_preset_cursor.h"

namespace tolvo {

RunnerPresetBatchPullUseCase::RunnerPresetBatchPullUseCase(WorkspaceDatabaseGetter getter,
                                                           std::shared_ptr<RunnerPresetSyncApi> api,
                                                           std::shared_ptr<RunnerPresetBatchApplier> applier)
    : database_(std::move(getter)), api_(std::move(api)), applier_(std::move(applier)) {}

Result<RunnerPresetPullResult> RunnerPresetBatchPullUseCase::call(const std::string& accessToken, bool forceFullSync,
                                                                  std::int64_t workspaceId) {
    try {
        // Zero asks for everything; with forceFullSync the stored cursor is not even read.
        const std::int64_t since = forceFullSync ? 0 : RunnerPresetCursor::get(*database_(), workspaceId);
        logger_.info("Starting runner preset pull",
                     {.metadata = LogMetadata{
                          {"workspaceId", workspaceId}, {"sinceTimestamp", since}, {"forceFullSync", forceFullSync}}});
        auto result = execute(accessToken, since, workspaceId);
        // The retry runs once: a second failure, even another expired cursor, is returned as it
        // stands.
        if (!result && RunnerPresetSyncApi::isExpiredCursor(result.error())) {
            logger_.warning("410 Gone — cursor expired, retrying with full pull",
                            {.metadata = LogMetadata{{"workspaceId", workspaceId}}});
            result = execute(accessToken, 0, workspaceId);
        }
        return result;
    } catch (const std::exception& e) {
        // Catches what the cursor, the applier or the getter throws; API failures arrive as error
        // values and keep their own code.
        return fail("database", e.what());
    }
}

Result<RunnerPresetPullResult> RunnerPresetBatchPullUseCase::execute(const std::string& accessToken, std::int64_t since,
                                                                     std::int64_t workspaceId) {
    const auto answer = api_->runnerPresetBatchPull(accessToken, since, workspaceId).wait();
    if (!answer) return std::unexpected(answer.error());
    // Fetched after the wait, so no database handle is held here during the network call.
    auto db = database_();
    if (answer->isEmpty()) {
        // A timestamp of 0 leaves the stored cursor as it was.
        if (answer->serverTimestamp > 0) RunnerPresetCursor::set(*db, workspaceId, answer->serverTimestamp);
        return RunnerPresetPullResult{};
    }
    const auto applied = applier_->apply(*answer, workspaceId);
    // With a cursor of 100, an answer stamped 180 and one of three presets skipped, the cursor
    // stays at 100 and all three are asked for again. The two already written are simply
    // overwritten.
    const bool everythingApplied = applied.skipped == 0;
    if (answer->serverTimestamp > 0 && everythingApplied) {
        RunnerPresetCursor::set(*db, workspaceId, answer->serverTimestamp);
    } else if (!everythingApplied) {
        logger_.warning("Runner preset cursor kept: some pulled presets could not be applied",
                        {.metadata = LogMetadata{{"workspaceId", workspaceId}, {"skipped", applied.skipped}}});
    }
    logger_.info("Runner preset pull completed",
                 {.metadata = LogMetadata{{"workspaceId", workspaceId},
                                          {"applied", applied.applied},
                                          {"deleted", applied.deleted},
                                          {"skipped", applied.skipped},
                                          {"serverTimestamp", answer->serverTimestamp}}});
    return RunnerPresetPullResult{};
}

}  // namespace tolvo
