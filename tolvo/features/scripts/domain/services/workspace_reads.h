#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/workspace_database.h"
#include "features/scripts/data/models/ordered_text_map.h"

namespace tolvo {

// Single-row reads of the workspace database that the scripting services share.
std::optional<db::Node> readNode(WorkspaceDatabase& db, std::int64_t id);

// The ancestors of a node above its parent id: the collection (a row whose type is exactly
// "collection" ends the walk) and the folders between, outermost first. Other types are
// passed over. A parent chain that comes back to a node already seen ends the walk.
struct NodeAncestry {
    std::optional<std::int64_t> collectionId;
    std::vector<std::int64_t> folderIds;
    std::vector<db::Node> rows;  // every ancestor read, innermost first
};
NodeAncestry walkUp(WorkspaceDatabase& db, std::optional<std::int64_t> parentId, std::int64_t startId);

// The workspace's active environment and its live, visible variables (current value when
// non-empty, else the initial value).
struct ActiveEnvironment {
    std::optional<std::int64_t> id;
    OrderedTextMap variables;
};
ActiveEnvironment readActiveEnvironment(WorkspaceDatabase& db, std::int64_t workspaceId);

}  // namespace tolvo
