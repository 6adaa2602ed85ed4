#pragma once

// Operations on the in-memory collection tree. Input trees are never
// modified; every operation but sortNodes returns new lists.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/collection_item_model.h"

namespace tolvo {

using CollectionTree = std::vector<CollectionItemModel>;

struct SeparatedNodes {
    CollectionTree collections;
    CollectionTree folders;
    CollectionTree requests;
};

class CollectionUtils {
public:
    // The first node with the id in depth-first pre-order, or nullptr. The
    // pointer refers into `tree`.
    static const CollectionItemModel* findNodeById(const CollectionTree& tree, std::int64_t id);
    // Every node in depth-first pre-order (each node followed by its descendants).
    static std::vector<const CollectionItemModel*> flattenNodeList(const CollectionTree& tree);

    // The node appended under the parent (at the top level without one) and
    // its new siblings sorted; without a matching parent the node is nowhere.
    static CollectionTree addNodeToTree(const CollectionTree& tree, const CollectionItemModel& node,
                                        std::optional<std::int64_t> parentId);
    // Every node with the id replaced by the updater's result; none when no node has the id.
    static std::optional<CollectionTree> updateNodeInTree(
        const CollectionTree& tree, std::int64_t id,
        const std::function<CollectionItemModel(const CollectionItemModel&)>& updater);
    // Every node with the id removed, at any depth, with its subtree.
    static CollectionTree removeNodeFromTree(const CollectionTree& tree, std::int64_t id);
    // The node moved under a new parent (kept under its old parent id without
    // one) at a new position; none when no node has the id.
    static std::optional<CollectionTree> moveNodeInTree(const CollectionTree& tree,
                                                        std::optional<std::int64_t> newParentId, std::int64_t id,
                                                        double newPosition);

    static void sortNodes(CollectionTree& nodes);
    // The sibling order: collections by creation time (by lower-cased name when
    // either has none), a folder before a request, otherwise by sort order.
    static int compareNodes(const CollectionItemModel& a, const CollectionItemModel& b);
    static SeparatedNodes separateAndSortNodes(const CollectionTree& nodes);

    // Whether the node lies below the ancestor (the ancestor itself does not count).
    static bool isDescendantOf(const CollectionTree& tree, std::int64_t nodeId, std::int64_t ancestorId);
};

}  // namespace tolvo
