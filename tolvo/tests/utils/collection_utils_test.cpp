/*
 * Checks the tree functions of CollectionUtils and the parser for node types on small trees built
 * in memory. Most tests start from the same five-node tree, call one function and reduce the
 * outcome to a list of ids, so structure and order are compared together. The editing functions
 * return a new tree and leave their input alone, which lets one test run several edits from the
 * same start. Expected orders follow from the comparison rules tested in CompareNodes.
 */
#include "utils/collection_utils.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvo {
namespace {

// Name and id go together, so node 100 is called "n100". parentId is not set, not even for
// children, so nesting alone says where a node belongs.
CollectionItemModel node(std::int64_t id, NodeType type, double sortOrder, CollectionTree children = {}) {
    return CollectionItemModel{.id = id,
                               .name = "n" + std::to_string(id),
                               .type = type,
                               .sortOrder = sortOrder,
                               .collectionItemList = std::move(children)};
}

// 1 (collection) > [10 (folder) > [100 (request)], 11 (request)]; 2 (collection)
CollectionTree sampleTree() {
    return {node(1, NodeType::collection, 1,
                 {node(10, NodeType::folder, 1, {node(100, NodeType::request, 1)}), node(11, NodeType::request, 2)}),
            node(2, NodeType::collection, 2)};
}

// Flattening gives pointers to nodes, while a tree holds the nodes themselves, hence the two
// overloads.
std::vector<std::int64_t> ids(const std::vector<const CollectionItemModel*>& nodes) {
    std::vector<std::int64_t> result;
    for (const auto* n : nodes) result.push_back(n->id);
    return result;
}

std::vector<std::int64_t> ids(const CollectionTree& nodes) {
    std::vector<std::int64_t> result;
    for (const auto& n : nodes) result.push_back(n.id);
    return result;
}

TEST(CollectionUtilsTest, FindAndFlattenInPreOrder) {
    CollectionTree tree = sampleTree();
    EXPECT_EQ(ids(CollectionUtils::flattenNodeList(tree)), (std::vector<std::int64_t>{1, 10, 100, 11, 2}));
    ASSERT_NE(CollectionUtils::findNodeById(tree, 100), nullptr);
    EXPECT_EQ(CollectionUtils::findNodeById(tree, 100)->name, "n100");
    EXPECT_EQ(CollectionUtils::findNodeById(tree, 5), nullptr);
}

TEST(CollectionUtilsTest, CompareNodes) {
    CollectionItemModel request = node(1, NodeType::request, 0.5);
    CollectionItemModel folder = node(2, NodeType::folder, 9);
    // Type decides before sort order: the folder comes first although its 9 is larger than the
    // request's 0.5.
    EXPECT_LT(CollectionUtils::compareNodes(folder, request), 0);
    EXPECT_GT(CollectionUtils::compareNodes(request, folder), 0);

    CollectionItemModel alpha = node(3, NodeType::collection, 5), beta = node(4, NodeType::collection, 1);
    alpha.name = "alpha";
    beta.name = "Beta";
    // Collections without a creation time go by name, ignoring case; a plain byte comparison would
    // put "Beta" before "alpha". Sort order plays no part, as 5 against 1 would also reverse the
    // result.
    EXPECT_LT(CollectionUtils::compareNodes(alpha, beta), 0);
    alpha.createdAt = fromEpochMilliseconds(2000);
    beta.createdAt = fromEpochMilliseconds(1000);
    // Once both have a creation time, the earlier one comes first and the name no longer counts.
    EXPECT_GT(CollectionUtils::compareNodes(alpha, beta), 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        int sign;
    };
    // Pins a total order that < on doubles does not give: -0.0 before 0.0, NaN after even 1e300,
    // and NaN equal to itself.
    const Case cases[] = {{1, 2, -1},      {2, 1, 1},     {-0.0, 0.0, -1}, {0.0, -0.0, 1},
                          {nan, 1e300, 1}, {nan, nan, 0}, {3, 3, 0}};
    for (const Case& c : cases) {
        int order = CollectionUtils::compareNodes(node(5, NodeType::request, c.a), node(6, NodeType::request, c.b));
        // Only the sign of the result is promised, so it is reduced to -1, 0 or 1 first.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(CollectionUtilsTest, SeparateAndSort) {
    CollectionTree level{node(1, NodeType::request, 2), node(2, NodeType::folder, 3), node(3, NodeType::request, 1),
                         node(4, NodeType::collection, 0), node(5, NodeType::folder, 1)};
    SeparatedNodes separated = CollectionUtils::separateAndSortNodes(level);
    EXPECT_EQ(ids(separated.collections), (std::vector<std::int64_t>{4}));
    // Each group is sorted by itself: folder 5 has order 1 and folder 2 has order 3.
    EXPECT_EQ(ids(separated.folders), (std::vector<std::int64_t>{5, 2}));
    EXPECT_EQ(ids(separated.requests), (std::vector<std::int64_t>{3, 1}));
    CollectionUtils::sortNodes(level);
    EXPECT_EQ(ids(level).front(), 4);
}

TEST(CollectionUtilsTest, AddUnderParentSortsSiblings) {
    CollectionTree tree = sampleTree();
    CollectionTree added = CollectionUtils::addNodeToTree(tree, node(12, NodeType::request, 1.5), 1);
    // The new request's 1.5 puts it ahead of request 11 with 2. Folder 10 stays first by its type.
    EXPECT_EQ(ids(added[0].collectionItemList), (std::vector<std::int64_t>{10, 12, 11}));
    EXPECT_EQ(ids(tree[0].collectionItemList), (std::vector<std::int64_t>{10, 11}));  // input unchanged
    CollectionTree deep = CollectionUtils::addNodeToTree(tree, node(101, NodeType::request, 0.5), 10);
    EXPECT_EQ(ids(CollectionUtils::findNodeById(deep, 10)->collectionItemList), (std::vector<std::int64_t>{101, 100}));
    CollectionTree nowhere = CollectionUtils::addNodeToTree(tree, node(9, NodeType::request, 1), 999);
    // An unknown parent is no error: the tree comes back equal to the input and the node is not
    // added.
    EXPECT_EQ(nowhere, tree);
    CollectionTree top = CollectionUtils::addNodeToTree(tree, node(3, NodeType::collection, 0), std::nullopt);
    EXPECT_EQ(top.size(), 3u);
}

TEST(CollectionUtilsTest, UpdateRemoveAndMove) {
    CollectionTree tree = sampleTree();
    auto rename = [](const CollectionItemModel& n) { return n.copyWith({.name = "renamed"}); };
    auto updated = CollectionUtils::updateNodeInTree(tree, 100, rename);
    ASSERT_TRUE(updated);
    EXPECT_EQ(CollectionUtils::findNodeById(*updated, 100)->name, "renamed");
    // Unlike adding, updating an unknown id gives no tree at all, so the caller can tell that
    // nothing matched.
    EXPECT_EQ(CollectionUtils::updateNodeInTree(tree, 999, rename), std::nullopt);

    CollectionTree removed = CollectionUtils::removeNodeFromTree(tree, 10);
    // Request 100 goes too, because removing a folder takes everything beneath it.
    EXPECT_EQ(ids(CollectionUtils::flattenNodeList(removed)), (std::vector<std::int64_t>{1, 11, 2}));

    // The arguments are new parent, node to move and new sort order: 100 leaves folder 10 for
    // collection 2.
    auto moved = CollectionUtils::moveNodeInTree(tree, 2, 100, 4.0);
    ASSERT_TRUE(moved);
    const CollectionItemModel* movedNode = CollectionUtils::findNodeById(*moved, 100);
    // The move sets parentId as well as the nesting, and both have to agree.
    EXPECT_EQ(movedNode->parentId, 2);
    EXPECT_EQ(movedNode->sortOrder, 4.0);
    EXPECT_EQ(ids(CollectionUtils::findNodeById(*moved, 2)->collectionItemList), (std::vector<std::int64_t>{100}));
    EXPECT_TRUE(CollectionUtils::findNodeById(*moved, 10)->collectionItemList.empty());
    EXPECT_EQ(CollectionUtils::moveNodeInTree(tree, 2, 999, 1.0), std::nullopt);
}

TEST(CollectionUtilsTest, IsDescendantOf) {
    CollectionTree tree = sampleTree();
    EXPECT_TRUE(CollectionUtils::isDescendantOf(tree, 100, 1));
    EXPECT_TRUE(CollectionUtils::isDescendantOf(tree, 100, 10));
    // A node does not count as its own descendant.
    EXPECT_FALSE(CollectionUtils::isDescendantOf(tree, 1, 1));
    EXPECT_FALSE(CollectionUtils::isDescendantOf(tree, 10, 100));
    EXPECT_FALSE(CollectionUtils::isDescendantOf(tree, 100, 2));
    EXPECT_FALSE(CollectionUtils::isDescendantOf(tree, 100, 999));
}

TEST(CollectionUtilsTest, NodeTypeParser) {
    EXPECT_EQ(NodeTypeParser::toNodeType("FOLDER"), NodeType::folder);
    // Letter case is ignored, but the word must match in full.
    EXPECT_EQ(NodeTypeParser::toNodeType("folders"), std::nullopt);
    EXPECT_EQ(NodeTypeParser::toNodeTypeOrDefault("", NodeType::collection), NodeType::collection);
    EXPECT_EQ(NodeTypeParser::toNodeTypeOrDefault("Request", NodeType::collection), NodeType::request);
}

}  // namespace
}  // namespace tolvo
