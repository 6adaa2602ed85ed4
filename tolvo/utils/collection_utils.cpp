/*
 * Searches, edits and orders a tree of collections, folders and requests held as nested vectors.
 * Edits work on copies: a recursive pass rebuilds the lists on its way through the tree and leaves
 * the input as it was, while lookups hand out pointers into the input. Moving a node combines the
 * other operations, as a lookup, a removal and an insertion. Inserting sorts just the list that
 * receives the node, through compareNodes, so other levels keep the order they had.
 */
#include "utils/collection_utils.h"

#include <algorithm>
#include <cmath>

#include <QString>

namespace tolvo {
namespace {

// Ascending, -0.0 before +0.0, values that are not numbers after all numbers.
int compareSortOrders(double a, double b) {
    bool aNan = std::isnan(a), bNan = std::isnan(b);
    // Two NaNs count as equal and a single one goes last. Plain < is false both ways for NaN,
    // which would make it equal to every number and leave the sort without a consistent order.
    if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? 1 : -1);
    if (a < b) return -1;
    if (a > b) return 1;
    // Reached only when the values compare equal, so the sign bit is what separates -0.0 from
    // +0.0.
    if (a == 0 && std::signbit(a) != std::signbit(b)) return std::signbit(a) ? -1 : 1;
    return 0;
}

int compareCollections(const CollectionItemModel& a, const CollectionItemModel& b) {
    // Two equal creation times are a tie and don't fall through to the names. One missing time is
    // enough to compare by name instead.
    if (a.createdAt && b.createdAt) return *a.createdAt < *b.createdAt ? -1 : (*b.createdAt < *a.createdAt ? 1 : 0);
    // Names compare lower-cased, by UTF-16 code units.
    QString left = QString::fromStdString(a.name).toLower();
    QString right = QString::fromStdString(b.name).toLower();
    // Case was already removed above, so "Work" and "work" tie, and "Alpha" comes before "beta".
    int order = QString::compare(left, right, Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void sortBy(CollectionTree& nodes, int (*compare)(const CollectionItemModel&, const CollectionItemModel&)) {
    // A stable merge sort stays safe even where the mixed-type order is not transitive.
    std::ranges::stable_sort(nodes, [compare](const auto& a, const auto& b) { return compare(a, b) < 0; });
}

int compareBySortOrder(const CollectionItemModel& a, const CollectionItemModel& b) {
    return compareSortOrders(a.sortOrder, b.sortOrder);
}

void flattenInto(const CollectionTree& tree, std::vector<const CollectionItemModel*>& out) {
    for (const CollectionItemModel& node : tree) {
        // The pointers refer to elements of the caller's tree and hold only until one of its
        // vectors is changed or destroyed.
        out.push_back(&node);
        flattenInto(node.collectionItemList, out);
    }
}

CollectionTree addUnderParent(const CollectionTree& tree, const CollectionItemModel& node, std::int64_t parentId) {
    CollectionTree result;
    result.reserve(tree.size());
    for (const CollectionItemModel& current : tree) {
        // A matching parent receives the node without its own descendants being searched. The scan
        // then continues, so another match elsewhere in the tree would receive a copy too.
        if (current.id == parentId) {
            CollectionTree children = current.collectionItemList;
            children.push_back(node);
            CollectionUtils::sortNodes(children);
            result.push_back(current.copyWith({.collectionItemList = std::move(children)}));
        } else if (!current.collectionItemList.empty()) {
            result.push_back(
                current.copyWith({.collectionItemList = addUnderParent(current.collectionItemList, node, parentId)}));
        } else {
            result.push_back(current);
        }
    }
    return result;
}

// Hands each matching node to the updater whole, without looking for the id again beneath it. The
// flag is shared by all levels of the recursion, because the rebuilt tree alone can't show whether
// anything matched.
CollectionTree updateMatches(const CollectionTree& tree, std::int64_t id,
                             const std::function<CollectionItemModel(const CollectionItemModel&)>& updater,
                             bool& found) {
    CollectionTree result;
    result.reserve(tree.size());
    for (const CollectionItemModel& node : tree) {
        if (node.id == id) {
            found = true;
            result.push_back(updater(node));
        } else if (!node.collectionItemList.empty()) {
            result.push_back(
                node.copyWith({.collectionItemList = updateMatches(node.collectionItemList, id, updater, found)}));
        } else {
            result.push_back(node);
        }
    }
    return result;
}

}  // namespace

const CollectionItemModel* CollectionUtils::findNodeById(const CollectionTree& tree, std::int64_t id) {
    for (const CollectionItemModel& node : tree) {
        // The node is tested before its children, so with duplicate ids an outer node wins over
        // one nested inside it.
        if (node.id == id) return &node;
        if (const CollectionItemModel* found = findNodeById(node.collectionItemList, id)) return found;
    }
    return nullptr;
}

std::vector<const CollectionItemModel*> CollectionUtils::flattenNodeList(const CollectionTree& tree) {
    std::vector<const CollectionItemModel*> nodes;
    flattenInto(tree, nodes);
    return nodes;
}

CollectionTree CollectionUtils::addNodeToTree(const CollectionTree& tree, const CollectionItemModel& node,
                                              std::optional<std::int64_t> parentId) {
    if (parentId) return addUnderParent(tree, node, *parentId);
    CollectionTree result = tree;
    result.push_back(node);
    sortNodes(result);
    return result;
}

std::optional<CollectionTree> CollectionUtils::updateNodeInTree(
    const CollectionTree& tree, std::int64_t id,
    const std::function<CollectionItemModel(const CollectionItemModel&)>& updater) {
    bool found = false;
    CollectionTree result = updateMatches(tree, id, updater, found);
    if (!found) return std::nullopt;
    return result;
}

CollectionTree CollectionUtils::removeNodeFromTree(const CollectionTree& tree, std::int64_t id) {
    CollectionTree result;
    for (const CollectionItemModel& node : tree) {
        // Skipping the node drops its whole subtree with it. The remaining siblings keep their
        // order, so no sort is needed.
        if (node.id == id) continue;
        if (node.collectionItemList.empty())
            result.push_back(node);
        else
            result.push_back(node.copyWith({.collectionItemList = removeNodeFromTree(node.collectionItemList, id)}));
    }
    return result;
}

// The new parent must lie outside the moved subtree, because that subtree is removed before the
// parent is looked up; isDescendantOf can tell beforehand.
std::optional<CollectionTree> CollectionUtils::moveNodeInTree(const CollectionTree& tree,
                                                              std::optional<std::int64_t> newParentId, std::int64_t id,
                                                              double newPosition) {
    const CollectionItemModel* node = findNodeById(tree, id);
    if (!node) return std::nullopt;
    // Copied from the original tree before the removal, with the children still attached, so the
    // subtree moves along.
    CollectionItemModel moved = node->copyWith({.sortOrder = newPosition, .parentId = newParentId});
    return addNodeToTree(removeNodeFromTree(tree, id), moved, newParentId);
}

void CollectionUtils::sortNodes(CollectionTree& nodes) {
    sortBy(nodes, compareNodes);
}

// Mixing all three types can form a cycle: a folder at 5 precedes a request at 1 by type, that
// request precedes a collection at 3 by sort order, and the collection precedes the folder again.
int CollectionUtils::compareNodes(const CollectionItemModel& a, const CollectionItemModel& b) {
    if (a.type == NodeType::collection && b.type == NodeType::collection) return compareCollections(a, b);
    if (a.type == NodeType::folder && b.type == NodeType::request) return -1;
    if (a.type == NodeType::request && b.type == NodeType::folder) return 1;
    return compareSortOrders(a.sortOrder, b.sortOrder);
}

SeparatedNodes CollectionUtils::separateAndSortNodes(const CollectionTree& nodes) {
    SeparatedNodes separated;
    for (const CollectionItemModel& node : nodes) {
        switch (node.type) {
            case NodeType::collection:
                separated.collections.push_back(node);
                break;
            case NodeType::folder:
                separated.folders.push_back(node);
                break;
            case NodeType::request:
                separated.requests.push_back(node);
                break;
        }
    }
    sortBy(separated.collections, compareCollections);
    // Each list holds one type by now, so the folder-before-request rule has no part and sort
    // order decides alone.
    sortBy(separated.folders, compareBySortOrder);
    sortBy(separated.requests, compareBySortOrder);
    return separated;
}

bool CollectionUtils::isDescendantOf(const CollectionTree& tree, std::int64_t nodeId, std::int64_t ancestorId) {
    const CollectionItemModel* ancestor = findNodeById(tree, ancestorId);
    // Searching from the children leaves the ancestor itself out, and an unknown ancestor gives
    // false.
    return ancestor && findNodeById(ancestor->collectionItemList, nodeId) != nullptr;
}

}  // namespace tolvo
