#pragma once

#include <cstdint>
#include <optional>

#include "data/workspace_database.h"

namespace tolvo {

// The collection at the top of a node's branch: reads the node and its ancestors (soft-deleted
// rows too) until a collection, a missing row or a row without a parent, at most `maxRows` rows.
// Parent links that loop end the walk with none.
std::optional<std::int64_t> findCollectionAbove(WorkspaceDatabase& db, std::int64_t nodeId, int maxRows);

}  // namespace tolvo
