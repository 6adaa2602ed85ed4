#pragma once

#include <cstdint>
#include <functional>

#include "core/clock.h"
#include "core/logging/app_logger.h"
#include "repository/common/workspace_database_getter.h"
#include "services/sync/batch_pull_response.h"

namespace tolvo {

struct BatchApplyResult {
    // Records that changed this device's rows: a device's own pushed state that comes back in its
    // next pull changes nothing and is not counted.
    std::int64_t appliedCount = 0;  // collection, folder and request records
    std::int64_t deletedCount = 0;  // deleted entries that removed a row here

    bool operator==(const BatchApplyResult&) const = default;
};

struct EntityBatchApplierOptions {
    const Clock* clock = nullptr;  // required
    // Called inside the transaction after every 100th record, to give waiting work a turn.
    std::function<void()> yield{};
};

// Writes one pulled batch of collections, folders and requests into the workspace database in one
// transaction: new rows are inserted, synced rows overwritten (local variable values kept), rows
// with unpushed edits merged three-way against their last-synced snapshot, rows in any other
// state left alone; deleted ids are removed with their descendants. Rows are matched by id
// within the batch's workspace only. After the commit every pulled record is announced on the
// collection event bus. Synchronous: call it from a worker, not the UI thread.
class EntityBatchApplier {
public:
    // Throws std::invalid_argument when the getter or clock is missing.
    EntityBatchApplier(WorkspaceDatabaseGetter getter, EntityBatchApplierOptions options);

    // Throws what stopped it (no workspace open, a database error, a parent the table refuses, a
    // merge type error); then nothing of the batch is stored and nothing is announced.
    BatchApplyResult applyBatch(const BatchPullResponse& response, std::int64_t workspaceId) const;

    // One pulled collection, folder or request in the terms of a `nodes` row.
    struct PulledNode;

private:
    // Whether the record brought anything this device did not hold.
    bool applyNode(WorkspaceDatabase& db, const PulledNode& pulled, std::int64_t workspaceId) const;
    void insertNode(WorkspaceDatabase& db, const PulledNode& pulled, std::int64_t workspaceId) const;
    void overwriteNode(WorkspaceDatabase& db, const PulledNode& pulled, const db::Node& row) const;
    void mergeNode(WorkspaceDatabase& db, const PulledNode& pulled, const db::Node& row) const;
    static bool deleteEntity(WorkspaceDatabase& db, const BatchDeletedEntityDTO& entry, std::int64_t workspaceId);
    static void emitSyncEvents(const BatchPullResponse& response);
    db::DateTime now() const;

    WorkspaceDatabaseAccess database_;
    EntityBatchApplierOptions options_;
    AppLogger logger_ = AppLogger::shared().scoped("sync", "EntityBatchApplier");
};

}  // namespace tolvo
