/*
 * Reads nodes, ancestor chains and the active environment through WorkspaceDatabase and turns the
 * rows into plain structs, with walkUp fetching each ancestor through readNode.
 */
#include "features/scripts/domain/services/workspace_reads.h"

#include <set>

namespace tolvo {

std::optional<db::Node> readNode(WorkspaceDatabase& db, std::int64_t id) {
    return db.nodes().selectFirst(db::Query{.where = "id = ?", .params = {db::SqlValue(id)}});
}

// For a request 9 in folder 5, in folder 3, in collection 1, the rows come out as 5, 3, 1 while
// folderIds is {3, 5} and collectionId is 1.
NodeAncestry walkUp(WorkspaceDatabase& db, std::optional<std::int64_t> parentId, std::int64_t startId) {
    NodeAncestry out;
    std::set<std::int64_t> seen{startId};
    while (parentId && seen.insert(*parentId).second) {
        const auto row = readNode(db, *parentId);
        // A parent id without a row ends the walk and keeps what was gathered, so collectionId can
        // stay empty.
        if (!row) break;
        out.rows.push_back(*row);
        if (row->type == "collection") {
            out.collectionId = row->id;
            break;
        }
        if (row->type == "folder") out.folderIds.insert(out.folderIds.begin(), row->id);
        parentId = row->parentId;
    }
    return out;
}

ActiveEnvironment readActiveEnvironment(WorkspaceDatabase& db, std::int64_t workspaceId) {
    ActiveEnvironment out;
    out.id = db.getActiveEnvironmentId(workspaceId);
    if (!out.id) return out;
    const auto rows = db.environmentVariables().select(
        db::Query{.where = "environment_id = ? AND deleted_at IS NULL", .params = {db::SqlValue(*out.id)}});
    for (const auto& row : rows) {
        // A null visible flag counts as visible.
        if (row.visible && !*row.visible) continue;
        const auto name = row.variableKey.value_or("");
        std::optional<std::string> value =
            row.currentValue && !row.currentValue->empty() ? row.currentValue : row.initialValue;
        // An empty initial value is still set; a row is dropped when it has no name or both its
        // values are null.
        if (!name.empty() && value) out.variables.set(name, *value);
    }
    return out;
}

}  // namespace tolvo
