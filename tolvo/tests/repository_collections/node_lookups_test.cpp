#include "collection_test_support.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

using NodeLookupsTest = CollectionRepositoryTest;

// A chain of `depth` nodes: a collection with id 100, then folders 101, 102, ... each under
// the one before, named "n0", "n1", ...
void addChain(CollectionRepositoryTest& t, int depth) {
    t.add(100, "collection", {}, CollectionRepositoryTest::named("n0"));
    for (int i = 1; i < depth; ++i)
        t.add(100 + i, "folder", 100 + i - 1, CollectionRepositoryTest::named("n" + std::to_string(i)));
}

TEST_F(NodeLookupsTest, BreadcrumbsAndRootSearchStopAtTheirDepthLimits) {
    addChain(*this, 26);  // the deepest node has 25 ancestors
    const auto crumb = repo->getBreadcrumbDirect(125);
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->substr(0, 8), "n6 / n7 ");  // the 20 innermost names
    EXPECT_EQ(std::count(crumb->begin(), crumb->end(), '/'), 19);
    EXPECT_EQ(repo->findRootCollectionId(115), 100);  // collection is the 16th row read
    EXPECT_EQ(repo->findRootCollectionId(116), std::nullopt);
    EXPECT_EQ(repo->findRootCollectionId(100), 100);
    EXPECT_EQ(repo->getAncestorIdsDirect(103), (std::vector<std::int64_t>{102, 101, 100}));
    EXPECT_TRUE(repo->getAncestorIdsDirect(100).empty());
}

TEST_F(NodeLookupsTest, SoftDeletedNodesAreFoundByIdButNotAsLive) {
    add(1, "collection", {}, named("API"));
    add(2, "folder", 1, [](auto& c) {
        c.name = std::string("Auth");
        c.deletedAt = std::optional<db::DateTime>(at(1700000900));
    });
    add(3, "request", 2, named("Login"));
    EXPECT_TRUE(repo->getNodeById(2));
    EXPECT_FALSE(repo->nodeExists(2));
    EXPECT_TRUE(repo->nodeExists(3));
    EXPECT_EQ(repo->getBreadcrumbDirect(3), "Login");  // stops below the deleted folder
    EXPECT_EQ(repo->getBreadcrumbDirect(2), std::nullopt);
    EXPECT_EQ(repo->getNodeWithChildren(2), std::nullopt);
    EXPECT_EQ(repo->getNodeWithChildren(1)->collectionItemList.size(), 0u);
    EXPECT_EQ(repo->findRootCollectionId(3), 1);
    EXPECT_EQ(repo->getCollectionById(2), std::nullopt);
    EXPECT_EQ(repo->getCollectionById(1)->name, "API");
}

TEST_F(NodeLookupsTest, ParentLinksThatLoopNeverHangAWalk) {
    add(1, "folder", {}, named("a"));
    add(2, "folder", 1, named("b"));
    add(3, "request", 2, named("c"));
    db->database().execute("UPDATE nodes SET parent_id = 2 WHERE id = 1");  // 1 -> 2 -> 1

    EXPECT_EQ(repo->getAncestorIdsDirect(3), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(repo->findRootCollectionId(3), std::nullopt);
    EXPECT_EQ(repo->getBreadcrumbDirect(3), "a / b / c");
    const auto subtree = repo->getNodeWithChildren(1);
    ASSERT_TRUE(subtree);
    EXPECT_THAT(outline({*subtree}), ElementsAre("a", "  b", "    c"));
    EXPECT_TRUE(repo->fetchNodesHierarchyOriginal(1).empty());  // never reached from a root
    const auto deleted = repo->deleteNode(1);
    EXPECT_EQ(deleted.size(), 3u);
    EXPECT_EQ(db->nodes().count(), 0);
}

TEST_F(NodeLookupsTest, OverviewAndSubtreeReadAuthAndRequests) {
    add(1, "collection", {}, [](auto& c) {
        c.name = std::string("API");
        c.authData = std::optional<std::string>(R"({"type":"AuthType.basic","username":"u"})");
    });
    add(2, "folder", 1, [](auto& c) {
        c.name = std::string("List auth");
        c.authData = std::optional<std::string>("[1, 2]");
    });
    add(3, "request", 1, [](auto& c) {
        c.name = std::string("Get");
        c.requestJson = std::optional<std::string>(R"({"url":"https://x.test","method":"GET"})");
    });
    EXPECT_EQ(repo->getNodeForOverview(1)->authData->username, "u");
    const auto folder = repo->getNodeForOverview(2);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->authData);

    const auto tree = repo->getNodeWithChildren(1);
    EXPECT_THAT(outline({*tree}), ElementsAre("API", "  List auth", "  Get"));
    EXPECT_EQ(tree->collectionItemList[1].requestData->url, "https://x.test");
}

TEST_F(NodeLookupsTest, SharedWithAIListsOnlyLiveCollectionsByName) {
    auto shared = [](std::string name) {
        return [name](db::NodesCompanion& c) {
            c.name = name;
            c.isSharedWithAI = true;
        };
    };
    add(1, "collection", {}, shared("beta"));
    add(2, "collection", {}, shared("Alpha"));
    add(3, "folder", 1, shared("folder"));
    add(4, "collection", {}, named("not shared"));
    std::vector<std::string> names;
    for (const auto& n : repo->getSharedWithAICollections(1)) names.push_back(n.name);
    EXPECT_THAT(names, ElementsAre("Alpha", "beta"));
}

TEST_F(NodeLookupsTest, CachedBreadcrumbAndAncestorsMatchTheDatabase) {
    addChain(*this, 3);
    repo->fetchNodesHierarchy(1).wait();
    EXPECT_EQ(repo->getBreadcrumb(102, 1).wait(), "n0 / n1 / n2");
    EXPECT_EQ(repo->getAncestorIds(102, 1).wait(), (std::vector<std::int64_t>{101, 100}));
    EXPECT_EQ(repo->getBreadcrumb(102).wait(), "n0 / n1 / n2");
}

}  // namespace
}  // namespace tolvo::testing

namespace tolvo::testing {
namespace {

TEST_F(NodeLookupsTest, InheritedAuthComesFromTheNearestContainerThatSetsOne) {
    const auto withAuth = [](const char* json) {
        return [json](db::NodesCompanion& c) { c.authData = std::optional<std::string>(json); };
    };
    add(1, "collection", {}, withAuth(R"({"type":"AuthType.bearer","token":"t"})"));
    add(2, "folder", 1);  // nothing stored: it inherits
    add(3, "folder", 2, withAuth(R"({"type":"AuthType.inheritFromParent"})"));
    add(4, "request", 3);
    add(5, "collection", {});
    add(6, "request", 5);
    add(7, "folder", 1, withAuth(R"({"type":"AuthType.none"})"));  // "No auth" chosen on the folder
    add(8, "folder", 7);
    add(9, "request", 8);
    Auth inherit;
    inherit.type = AuthType::inheritFromParent;
    const auto resolved = repo->resolveInheritedAuth(inherit, 4);
    EXPECT_EQ(resolved.type, AuthType::bearer);
    EXPECT_EQ(resolved.token, "t");
    EXPECT_EQ(repo->resolveInheritedAuth(inherit, 6).type, AuthType::none);
    EXPECT_EQ(repo->resolveInheritedAuth(inherit, 9).type, AuthType::none) << "the folder's no auth ends the walk";
    Auth own;
    own.type = AuthType::basic;
    EXPECT_EQ(repo->resolveInheritedAuth(own, 4).type, AuthType::basic);
}

}  // namespace
}  // namespace tolvo::testing
