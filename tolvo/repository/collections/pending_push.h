#pragma once

#include <string>

#include "data/tables/nodes_table.h"

namespace tolvo {

// The marking of a local edit of an existing node, written in the same update as the edit: a
// node never synchronised (no last-synced snapshot) stays a pending "create" at its version; one
// synchronised before becomes a pending "update" one version up.
inline std::string pendingOperationFor(const db::Node& row) {
    return row.lastSyncedSnapshot ? "update" : "create";
}

inline void applyPendingPush(db::NodesCompanion& change, const db::Node& row, const db::DateTime& now) {
    change.syncStatus = std::string("pending_push");
    change.pendingSyncOperation = pendingOperationFor(row);
    if (row.lastSyncedSnapshot) change.version = row.version + 1;
    change.updatedAt = now;
}

}  // namespace tolvo
