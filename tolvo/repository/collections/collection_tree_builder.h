#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/collection_item_model.h"
#include "repository/collections/tree_order.h"

namespace tolvo {

// One row of the sidebar's tree query: no request body, auth or scripts, only the method.
struct FlatTreeNode {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string type;
    std::string name;
    bool isExpand = false;
    double sortOrder = 0;
    std::int64_t createdAt = 0;         // seconds since the epoch
    std::optional<std::string> method;  // requests only
};

// Builds nested trees from flat rows. Rows are grouped by parent in the order given; a tree
// descends from the parentless group, so a row whose parent is not among the rows is never
// reached. Every descent remembers the ids it has entered, so parent links that form a cycle
// end the branch instead of recursing for ever.
class CollectionTreeBuilder {
public:
    using Less = bool (*)(const SiblingKey&, const SiblingKey&);

    // The full tree: siblings in tree order, `selectedId` marked, requests carrying their method.
    static std::vector<CollectionItemModel> buildFullTree(const std::vector<FlatTreeNode>& rows,
                                                          std::int64_t selectedId);

    // The generic form: `keyOf` and `makeItem` read a row, `keep` filters (an item is kept when it
    // passes or keeps a child; its children are only the kept ones). `start` is the parent whose
    // group forms the roots (nullopt: the parentless rows).
    template <class Row>
    struct Spec {
        std::function<std::optional<std::int64_t>(const Row&)> parentOf;
        std::function<std::int64_t(const Row&)> idOf;
        std::function<SiblingKey(const Row&)> keyOf;
        std::function<CollectionItemModel(const Row&)> makeItem;
        std::function<bool(const Row&)> keep = {};
        Less less = treeOrderLess;
    };

    template <class Row>
    static std::vector<CollectionItemModel> build(const std::vector<Row>& rows, const Spec<Row>& spec,
                                                  std::optional<std::int64_t> start = std::nullopt);
};

}  // namespace tolvo

#include "repository/collections/collection_tree_builder_impl.h"
