#pragma once

#include <string>

#include "data/tables/nodes_table.h"

namespace tolvo {

// Settles a node's sync state after a local content write: the row as read back and the
// operation the marking used ("create" or "update"). The sync layer's automatic commit
// implements it; without one the marking stays as written.
class NodeChangeCommitter {
public:
    virtual ~NodeChangeCommitter() = default;
    virtual void commitNodeChange(const db::Node& node, const std::string& operation) = 0;
};

}  // namespace tolvo
