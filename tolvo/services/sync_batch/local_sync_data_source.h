#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "data/workspace_database.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

// The sync run's copy of a workspace's sync status.
struct SyncStatusData {
    std::int64_t lastBatchPullTimestamp = 0;  // the cursor of the next pull; 0 pulls everything
    bool operator==(const SyncStatusData&) const = default;
};

// The sync run's view of the current workspace database. Every call asks the
// getter anew (so it follows context switches) and blocks until its statements
// ran: call it from a worker. Errors of the getter and of the queries reach
// the caller.
class LocalSyncDataSource {
public:
    explicit LocalSyncDataSource(WorkspaceDatabaseGetter getter);

    SyncStatusData getOrCreateSyncStatus(std::int64_t workspaceId) const;
    void updateLastPullAt(std::int64_t workspaceId) const;
    void updateLastBatchPullTimestamp(std::int64_t workspaceId, std::int64_t timestamp) const;
    void incrementPushCount(std::int64_t workspaceId, std::int64_t count) const;
    void updateLastPushAt(std::int64_t workspaceId) const;
    void setInitialCollectionLoadCompleted(std::int64_t workspaceId) const;
    bool workspaceExists(std::int64_t workspaceId) const;

    std::int64_t getPendingPushCount(std::int64_t workspaceId) const;
    // Live counts: `onCount` runs on the database worker at once and whenever the count may have changed.
    db::WatchSubscription watchPendingPushCount(std::int64_t workspaceId,
                                                std::function<void(std::int64_t)> onCount) const;
    db::WatchSubscription watchPendingEnvironmentCount(std::int64_t workspaceId,
                                                       std::function<void(std::int64_t)> onCount) const;
    db::WatchSubscription watchPendingEnvironmentVariableCount(std::int64_t workspaceId,
                                                               std::function<void(std::int64_t)> onCount) const;

    std::shared_ptr<WorkspaceDatabase> database() const { return db_(); }

private:
    WorkspaceDatabaseAccess db_;
};

}  // namespace tolvo
