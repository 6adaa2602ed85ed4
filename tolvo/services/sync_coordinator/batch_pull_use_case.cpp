#include "services/sync_coordinator/batch_pull_use_case.h"

namespace tolvo {

namespace {

// What the database side of a pull does once the answer is in: apply, then
// record the cursor and the pull time. Blocking.
BatchPullResult applyAndRecord(const EntityBatchApplier& applier, const LocalSyncDataSource& status,
                               const BatchPullResponse& answer, bool initial, std::int64_t workspaceId) {
    BatchPullResult counts;
    if (!answer.isEmpty()) counts = applier.applyBatch(answer, workspaceId);
    status.updateLastBatchPullTimestamp(workspaceId, answer.serverTimestamp);
    status.updateLastPullAt(workspaceId);
    if (initial && !answer.isEmpty()) status.setInitialCollectionLoadCompleted(workspaceId);
    return counts;
}

}  // namespace

BatchPullUseCase::BatchPullUseCase(std::shared_ptr<BatchSyncApiService> api,
                                   std::shared_ptr<EntityBatchApplier> applier, LocalSyncDataSource status)
    : api_(std::move(api)), applier_(std::move(applier)), status_(std::move(status)) {}

Future<Result<BatchPullResult>> BatchPullUseCase::call(const std::string& accessToken, bool fullSync,
                                                       SyncStepProgress onProgress, std::int64_t workspaceId) const {
    // The steps after each wait hold the services weakly: the API's key hooks and the progress
    // listener reach objects of the application that made them, so a pull whose application has
    // gone meanwhile (its services with it) ends there instead of calling into what is freed.
    std::weak_ptr<BatchSyncApiService> api = api_;
    std::weak_ptr<EntityBatchApplier> applier = applier_;
    auto status = status_;
    auto gone = [] {
        return makeReadyFuture(Result<BatchPullResult>(fail("cancelled", "the pull's services are gone")));
    };
    auto readCursor = runInBackground(
        [status, workspaceId]() -> Result<SyncStatusData> { return status.getOrCreateSyncStatus(workspaceId); });
    return readCursor.then([=](const Result<SyncStatusData>& stored) -> Future<Result<BatchPullResult>> {
        auto service = api.lock();
        if (!service) return gone();
        if (!stored) return makeReadyFuture(Result<BatchPullResult>(std::unexpected(stored.error())));
        const std::int64_t since = fullSync ? 0 : stored->lastBatchPullTimestamp;
        if (onProgress) onProgress("pulling", std::nullopt, std::nullopt);
        return service->batchPull(accessToken, since, workspaceId)
            .then([=](const Result<BatchPullResponse>& answer) -> Future<Result<BatchPullResult>> {
                auto apply = applier.lock();
                if (!apply || api.expired()) return gone();
                if (!answer) return makeReadyFuture(Result<BatchPullResult>(std::unexpected(answer.error())));
                if (!answer->isEmpty() && onProgress) {
                    onProgress("applying", 0, static_cast<std::int64_t>(answer->entityCount()));
                }
                const auto pulled = *answer;
                return runInBackground([apply, status, pulled, since, workspaceId]() -> Result<BatchPullResult> {
                    return applyAndRecord(*apply, status, pulled, since == 0, workspaceId);
                });
            });
    });
}

}  // namespace tolvo
