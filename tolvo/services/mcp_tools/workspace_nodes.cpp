/*
 * Reads a workspace's undeleted nodes with one query and answers tree questions from memory
 * afterwards. load fills the rows first, then an index by id, then the child and root lists, which
 * point into the rows. The walks start from those lists and never go back to the database, so they
 * show the tree as it was when loaded. Returned pointers are valid only while this object, or the
 * one it was moved into, lives.
 */
#include "services/mcp_tools/workspace_nodes.h"

#include <algorithm>
#include <functional>

#include "repository/collections/collection_repository.h"

namespace tolvo::mcp {

McpWorkspaceNodes McpWorkspaceNodes::load(CollectionRepository& collections, std::int64_t workspaceId) {
    McpWorkspaceNodes out;
    out.rows_ = collections.database()->nodes().select({.where = R"("work_space_id" = ? AND "deleted_at" IS NULL)",
                                                        .params = {workspaceId},
                                                        .orderBy = R"("sort_order" ASC, "id" ASC)",
                                                        .limit = {}});
    // Pointers to the rows are taken only now that the vector is full, since growth would move the
    // rows. Moving the whole object keeps their addresses.
    for (std::size_t i = 0; i < out.rows_.size(); ++i) out.byId_[out.rows_[i].id] = i;
    for (const auto& row : out.rows_) {
        if (row.parentId && out.byId_.contains(*row.parentId)) {
            // A node whose parent is not among the rows, such as one under a deleted folder,
            // becomes neither child nor root: find still gives it, but no walk from a root reaches
            // it.
            out.children_[*row.parentId].push_back(&row);
        } else if (!row.parentId) {
            out.roots_.push_back(&row);
        }
    }
    return out;
}

const db::Node* McpWorkspaceNodes::find(std::int64_t id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &rows_[it->second];
}

const std::vector<const db::Node*>& McpWorkspaceNodes::children(std::int64_t parentId) const {
    // Shared empty list, so that a node without children can still be answered by reference.
    static const std::vector<const db::Node*> none;
    const auto it = children_.find(parentId);
    return it == children_.end() ? none : it->second;
}

std::vector<const db::Node*> McpWorkspaceNodes::sharedCollections() const {
    std::vector<const db::Node*> out;
    for (const auto* root : roots_) {
        if (root->type == "collection" && root->isSharedWithAI) out.push_back(root);
    }
    return out;
}

std::vector<const db::Node*> McpWorkspaceNodes::requestsUnder(std::int64_t id) const {
    std::vector<const db::Node*> out;
    std::function<void(std::int64_t)> walk = [&](std::int64_t parent) {
        for (const auto* child : children(parent)) {
            if (child->type == "request") {
                out.push_back(child);
            } else {
                // Anything that is not a request is descended into, whatever its type.
                walk(child->id);
            }
        }
    };
    walk(id);
    return out;
}

std::vector<const db::Node*> McpWorkspaceNodes::foldersUnder(std::int64_t id) const {
    std::vector<const db::Node*> out;
    std::function<void(std::int64_t)> walk = [&](std::int64_t parent) {
        for (const auto* child : children(parent)) {
            if (child->type != "folder") continue;
            out.push_back(child);
            walk(child->id);
        }
    };
    walk(id);
    return out;
}

std::int64_t McpWorkspaceNodes::countDirect(std::int64_t id, const std::string& type) const {
    const auto& list = children(id);
    return std::count_if(list.begin(), list.end(), [&](const db::Node* n) { return n->type == type; });
}

}  // namespace tolvo::mcp
