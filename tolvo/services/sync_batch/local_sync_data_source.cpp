/*
 * Each method asks `db_()` for the current database and forwards to it in the same statement, so
 * no handle is kept here between calls. Two calls in a row can therefore reach different databases
 * when the context switches in between.
 */
#include "services/sync_batch/local_sync_data_source.h"

#include <utility>

namespace tolvo {

LocalSyncDataSource::LocalSyncDataSource(WorkspaceDatabaseGetter getter) : db_(std::move(getter)) {}

// Goes through a get-or-create call, so treat it as a possible write, not a pure read. Only the
// pull cursor is copied out.
SyncStatusData LocalSyncDataSource::getOrCreateSyncStatus(std::int64_t workspaceId) const {
    return SyncStatusData{db_()->getOrCreateSyncStatus(workspaceId).lastBatchPullTimestamp};
}

void LocalSyncDataSource::updateLastPullAt(std::int64_t workspaceId) const {
    db_()->updateLastPullAt(workspaceId);
}

// The cursor is passed on as given; a value lower than the stored one is not refused here.
void LocalSyncDataSource::updateLastBatchPullTimestamp(std::int64_t workspaceId, std::int64_t timestamp) const {
    db_()->updateLastBatchPullTimestamp(workspaceId, timestamp);
}

void LocalSyncDataSource::incrementPushCount(std::int64_t workspaceId, std::int64_t count) const {
    db_()->incrementPushCount(workspaceId, count);
}

void LocalSyncDataSource::updateLastPushAt(std::int64_t workspaceId) const {
    db_()->updateLastPushAt(workspaceId);
}

void LocalSyncDataSource::setInitialCollectionLoadCompleted(std::int64_t workspaceId) const {
    db_()->setInitialCollectionLoadCompleted(workspaceId);
}

bool LocalSyncDataSource::workspaceExists(std::int64_t workspaceId) const {
    return db_()->getWorkspace(workspaceId).has_value();
}

std::int64_t LocalSyncDataSource::getPendingPushCount(std::int64_t workspaceId) const {
    return db_()->getPendingPushCount(workspaceId);
}

// The getter is asked once, at subscription. After a context switch the watch still belongs to the
// earlier database, so the caller has to subscribe again.
db::WatchSubscription LocalSyncDataSource::watchPendingPushCount(std::int64_t workspaceId,
                                                                 std::function<void(std::int64_t)> onCount) const {
    return db_()->watchPendingPushCount(workspaceId, std::move(onCount));
}

db::WatchSubscription LocalSyncDataSource::watchPendingEnvironmentCount(
    std::int64_t workspaceId, std::function<void(std::int64_t)> onCount) const {
    return db_()->watchPendingEnvironmentCount(workspaceId, std::move(onCount));
}

db::WatchSubscription LocalSyncDataSource::watchPendingEnvironmentVariableCount(
    std::int64_t workspaceId, std::function<void(std::int64_t)> onCount) const {
    return db_()->watchPendingEnvironmentVariableCount(workspaceId, std::move(onCount));
}

}  // namespace tolvo
