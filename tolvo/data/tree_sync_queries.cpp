/*
 * Implements the queries that track tree sync: the status row of a workspace, the list, count and
 * live count of nodes waiting for a push, and the step that marks a pushed node as done. A node
 * leaves the pending set when markNodeAsSynced changes its status. Methods here that read a row
 * before writing it do both in one transaction, so the write rests on what was read.
 */
#include "common/json/ordered_json.h"
#include "data/workspace_database.h"

namespace tolvo {

using db::SqlValue;

namespace {
// One filter for the list, the count and the watch, so they cannot disagree on what is pending.
// The placeholders take the workspace id first and the status second.
constexpr const char* kPendingPushWhere = "work_space_id = ? AND sync_status = ?";
}

std::optional<db::WorkspaceSyncStatusData> WorkspaceDatabase::getSyncStatus(std::int64_t workspaceId) {
    return workspaceSyncStatus().selectFirst({.where = "workspace_id = ?", .params = {workspaceId}});
}

db::WorkspaceSyncStatusData WorkspaceDatabase::getOrCreateSyncStatus(std::int64_t workspaceId) {
    // Lookup and insert share a transaction so that no other write can add the row between them,
    // which would make this insert break the primary key.
    return db_.transaction([&] {
        if (auto existing = getSyncStatus(workspaceId)) return *existing;
        db::WorkspaceSyncStatusCompanion row;
        row.workspaceId = workspaceId;
        workspaceSyncStatus().insert(row);
        // Read back instead of filled in by hand, so the caller gets the column defaults. The
        // insert has succeeded by now, so there is a row to dereference.
        return *getSyncStatus(workspaceId);
    });
}

void WorkspaceDatabase::upsertSyncStatus(const db::WorkspaceSyncStatusCompanion& companion) {
    workspaceSyncStatus().upsert(companion);
}

void WorkspaceDatabase::updateLastBatchPullTimestamp(std::int64_t workspaceId, std::int64_t serverTimestamp) {
    db::WorkspaceSyncStatusCompanion c;
    c.workspaceId = workspaceId;
    c.lastBatchPullTimestamp = serverTimestamp;
    c.lastSyncedAt = now();
    upsertSyncStatus(c);
}

void WorkspaceDatabase::updateLastPushAt(std::int64_t workspaceId) {
    db::WorkspaceSyncStatusCompanion c;
    c.workspaceId = workspaceId;
    c.lastPushAt = now();
    upsertSyncStatus(c);
}

void WorkspaceDatabase::updateLastPullAt(std::int64_t workspaceId) {
    db::WorkspaceSyncStatusCompanion c;
    c.workspaceId = workspaceId;
    c.lastPullAt = now();
    upsertSyncStatus(c);
}

void WorkspaceDatabase::incrementPushCount(std::int64_t workspaceId, std::int64_t count) {
    db_.transaction([&] {
        const auto row = getOrCreateSyncStatus(workspaceId);
        db::WorkspaceSyncStatusCompanion c;
        // Writes the new total, not a difference: with 5 stored and a count of 3 it stores 8. The
        // transaction keeps another increment from being lost between the read and the write.
        c.totalChangesPushed = row.totalChangesPushed + count;
        workspaceSyncStatus().update(c, "workspace_id = ?", {workspaceId});
    });
}

void WorkspaceDatabase::setInitialCollectionLoadCompleted(std::int64_t workspaceId) {
    db::WorkspaceSyncStatusCompanion c;
    c.workspaceId = workspaceId;
    c.initialCollectionLoadCompleted = true;
    upsertSyncStatus(c);
}

bool WorkspaceDatabase::isInitialCollectionLoadCompleted(std::int64_t workspaceId) {
    const auto row = getSyncStatus(workspaceId);
    return row && row->initialCollectionLoadCompleted;
}

std::optional<db::Node> WorkspaceDatabase::getNodeIncludingDeleted(std::int64_t nodeId) {
    return nodes().selectFirst({.where = "id = ?", .params = {nodeId}});
}

std::vector<db::Node> WorkspaceDatabase::getNodesPendingPush(std::int64_t workspaceId) {
    return nodes().select({.where = kPendingPushWhere,
                           .params = {workspaceId, std::string("pending_push")},
                           .orderBy = "type ASC, updated_at ASC"});
}

std::int64_t WorkspaceDatabase::getPendingPushCount(std::int64_t workspaceId) {
    return nodes().count({.where = kPendingPushWhere, .params = {workspaceId, std::string("pending_push")}});
}

db::WatchSubscription WorkspaceDatabase::watchCount(std::string sql, std::vector<SqlValue> params,
                                                    std::set<std::string> tables,
                                                    std::function<void(std::int64_t)> onCount) {
    return db_.watch(std::move(sql), std::move(params), std::move(tables),
                     [onCount = std::move(onCount)](const db::ResultSet& result) {
                         // COUNT(*) without GROUP BY yields one row with one integer even when
                         // nothing matches, so front() has something to return and an empty set is
                         // reported as 0.
                         onCount(std::get<std::int64_t>(result.rows.front().front()));
                     });
}

db::WatchSubscription WorkspaceDatabase::watchPendingPushCount(std::int64_t workspaceId,
                                                               std::function<void(std::int64_t)> onCount) {
    return watchCount(std::string("SELECT COUNT(*) FROM nodes WHERE ") + kPendingPushWhere,
                      {workspaceId, std::string("pending_push")}, {"nodes"}, std::move(onCount));
}

void WorkspaceDatabase::markNodeAsSynced(std::int64_t nodeId,
                                         const std::optional<tolvo::common::OrderedJson>& changeData,
                                         std::int64_t version) {
    db_.transaction([&] {
        const auto node = getNodeIncludingDeleted(nodeId);
        if (!node) return;
        db::NodesCompanion c;
        c.version = version;
        markedSynced(c, now());
        // The row was read before the update and still holds its old version, so the confirmed one
        // is passed separately.
        c.lastSyncedSnapshot = std::optional<std::string>(buildNodeSyncSnapshot(*node, changeData, version));
        nodes().update(c, "id = ?", {nodeId});
    });
}

void WorkspaceDatabase::hardDeleteNode(std::int64_t nodeId) {
    nodes().remove("id = ?", {nodeId});
}

}  // namespace tolvo
