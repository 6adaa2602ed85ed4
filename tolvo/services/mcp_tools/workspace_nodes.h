#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/tables/nodes_table.h"

namespace tolvo {
class CollectionRepository;
}

namespace tolvo::mcp {

// One read of a workspace's live nodes, indexed for the walks the tools make. Siblings come in
// tree order (ascending sort order). Blocks on the database: use it off the event loop.
class McpWorkspaceNodes {
public:
    static McpWorkspaceNodes load(CollectionRepository& collections, std::int64_t workspaceId);

    McpWorkspaceNodes() = default;
    McpWorkspaceNodes(McpWorkspaceNodes&&) = default;
    McpWorkspaceNodes& operator=(McpWorkspaceNodes&&) = default;
    McpWorkspaceNodes(const McpWorkspaceNodes&) = delete;
    McpWorkspaceNodes& operator=(const McpWorkspaceNodes&) = delete;

    const db::Node* find(std::int64_t id) const;
    const std::vector<const db::Node*>& children(std::int64_t parentId) const;
    // Top-level collections whose share flag is set, in tree order.
    std::vector<const db::Node*> sharedCollections() const;
    // Requests at any depth beneath the node, depth-first in tree order (requests are not descended into).
    std::vector<const db::Node*> requestsUnder(std::int64_t id) const;
    std::vector<const db::Node*> foldersUnder(std::int64_t id) const;
    std::int64_t countDirect(std::int64_t id, const std::string& type) const;

private:
    std::vector<db::Node> rows_;
    std::map<std::int64_t, std::size_t> byId_;
    std::map<std::int64_t, std::vector<const db::Node*>> children_;
    std::vector<const db::Node*> roots_;
};

}  // namespace tolvo::mcp
