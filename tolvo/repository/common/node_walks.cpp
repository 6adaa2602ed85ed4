/*
 * Climbs parent links from a node to the nearest collection.
 */
#include "repository/common/node_walks.h"

#include <unordered_set>

namespace tolvo {

std::optional<std::int64_t> findCollectionAbove(WorkspaceDatabase& db, std::int64_t nodeId, int maxRows) {
    std::optional<std::int64_t> current = nodeId;
    std::unordered_set<std::int64_t> seen;
    // The insert reports false for an id already seen, which ends a parent loop; `maxRows` of 0
    // reads nothing.
    for (int read = 0; read < maxRows && current && seen.insert(*current).second; ++read) {
        const auto node = db.getNodeIncludingDeleted(*current);
        if (!node) return std::nullopt;
        if (node->type == "collection") return node->id;
        current = node->parentId;
    }
    return std::nullopt;
}

}  // namespace tolvo
