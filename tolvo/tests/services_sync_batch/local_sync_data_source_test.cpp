/*
 * Checks the data source that keeps each workspace's pull cursor, push totals and pending count in
 * the local database. Calls go through source, while some results are read directly from db to
 * show what was stored. The rows of workspaces 1 and 2 must not affect each other.
 */
#include "services/sync_batch/local_sync_data_source.h"

#include "data/database_error.h"
#include "sync_batch_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo::testing {
namespace {

struct LocalSyncDataSourceTest : TwoWorkspacesTest {
    LocalSyncDataSource source{fixedWorkspaceDatabase(db)};

    void addNode(std::int64_t id, std::int64_t workspace, const std::string& status, const std::string& op) {
        auto row = nodeRow(id, workspace, "collection");
        row.syncStatus = status;
        row.pendingSyncOperation = op;
        db->nodes().insert(row);
    }
};

TEST_F(LocalSyncDataSourceTest, CursorRowIsCreatedOnceAndKeepsWhatTheRunRecords) {
    // The first call inserts the row with cursor 0 and the second finds it, so the count below
    // stays at 1.
    EXPECT_EQ(source.getOrCreateSyncStatus(1), SyncStatusData{0});
    EXPECT_EQ(source.getOrCreateSyncStatus(1), SyncStatusData{0});
    EXPECT_EQ(db->workspaceSyncStatus().count({.where = "workspace_id = ?", .params = {std::int64_t{1}}}), 1);

    source.updateLastBatchPullTimestamp(1, 1234);
    source.updateLastPullAt(1);
    // Increments add up, 3 and 2 giving 5, instead of replacing the total.
    source.incrementPushCount(1, 3);
    source.incrementPushCount(1, 2);
    source.updateLastPushAt(1);
    source.setInitialCollectionLoadCompleted(1);
    EXPECT_EQ(source.getOrCreateSyncStatus(1).lastBatchPullTimestamp, 1234);
    const auto row = *db->getSyncStatus(1);
    EXPECT_EQ(row.totalChangesPushed, 5);
    EXPECT_TRUE(row.lastPullAt && row.lastPushAt && row.lastSyncedAt);
    EXPECT_TRUE(row.initialCollectionLoadCompleted);
    EXPECT_EQ(source.getOrCreateSyncStatus(2).lastBatchPullTimestamp, 0);
}

TEST_F(LocalSyncDataSourceTest, PendingCountsAndWorkspacePresence) {
    addNode(1, 1, "pending_push", "none");
    addNode(2, 1, "pending_push", "update");
    addNode(3, 1, "synced", "none");
    addNode(4, 2, "pending_push", "create");
    // Status alone decides: row 1 counts although its operation is none, and row 4 belongs to
    // workspace 2.
    EXPECT_EQ(source.getPendingPushCount(1), 2);
    EXPECT_TRUE(source.workspaceExists(2));
    EXPECT_FALSE(source.workspaceExists(3));

    // Starts at -1, which no count can be, so reaching 2 proves that the watcher reported.
    std::atomic<std::int64_t> live{-1};
    auto watch = source.watchPendingPushCount(1, [&](std::int64_t n) { live = n; });
    runEventLoopUntil([&] { return live == 2; }, 5000);
    addNode(5, 1, "pending_push", "create");
    runEventLoopUntil([&] { return live == 3; }, 5000);
    EXPECT_EQ(live, 3);
}

TEST(LocalSyncDataSourceWithoutDatabaseTest, FailsWithTheNoWorkspaceError) {
    // A provider without a database gives null, which must surface as StateError on first use.
    LocalSyncDataSource source{[] { return std::shared_ptr<WorkspaceDatabase>(); }};
    EXPECT_THROW(source.getOrCreateSyncStatus(1), StateError);
}

}  // namespace
}  // namespace tolvo::testing
