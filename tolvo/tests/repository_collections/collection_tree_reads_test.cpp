#include "collection_test_support.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

// Workspace 1: collection "Later" (created after "Earlier", lower position) holding a folder at
// 9.0 with a request xAbCx and a sibling, and a request at 1.0; a parentless request; a folder
// whose parent folder is soft-deleted; a node of workspace 2.
struct TreeReadsTest : CollectionRepositoryTest {
    void SetUp() override {
        CollectionRepositoryTest::SetUp();
        add(1, "collection", {}, [](auto& c) {
            c.name = std::string("Later");
            c.sortOrder = 0.5;
            c.createdAt = at(1700000500);
        });
        add(2, "collection", {}, [](auto& c) {
            c.name = std::string("Earlier");
            c.sortOrder = 7.0;
            c.createdAt = at(1700000100);
        });
        add(10, "folder", 1, named("Folder", 9.0));
        add(11, "request", 1, [](auto& c) {
            c.name = std::string("Top request");
            c.sortOrder = 1.0;
            c.requestJson = std::optional<std::string>(R"({"method":"POST","auth":{"type":"AuthType.bearer"}})");
        });
        add(20, "request", 10, [](auto& c) {
            c.name = std::string("xAbCx");
            c.sortOrder = 2.0;
            c.requestJson = std::optional<std::string>(R"({"method":"PUT"})");
        });
        add(21, "request", 10, [](auto& c) {
            c.name = std::string("Other");
            c.sortOrder = 1.0;
            c.requestJson = std::optional<std::string>("not json");
        });
        add(30, "request", {}, named("Orphan", 0.1));
        add(40, "folder", 2, [](auto& c) {
            c.name = std::string("Deleted");
            c.deletedAt = std::optional<db::DateTime>(at(1700000900));
        });
        add(41, "folder", 40, named("Below deleted"));
        add(50, "collection", {}, named("Other workspace"), 2);
        repo->addNewSelectedNode(1, 20, "request");
    }
};

TEST_F(TreeReadsTest, FullTreeOrdersSiblingsMarksTheSelectionAndCarriesOnlyMethods) {
    const auto tree = repo->fetchNodesHierarchyOriginal(1);
    EXPECT_THAT(outline(tree),
                ElementsAre("Earlier", "Later", "  Folder", "    Other", "    xAbCx *", "  Top request"));
    const auto& later = tree[1];
    const auto& topRequest = later.collectionItemList[1];
    ASSERT_TRUE(topRequest.requestData);
    EXPECT_EQ(topRequest.requestData->method, "POST");
    EXPECT_EQ(topRequest.requestData->auth.type, AuthType::none);
    EXPECT_FALSE(later.collectionItemList[0].collectionItemList[0].requestData);  // unreadable JSON: no method
    EXPECT_TRUE(repo->fetchNodesHierarchyOriginal(99).empty());
}

TEST_F(TreeReadsTest, SearchKeepsMatchesWithTheirAncestorsAndTheirContent) {
    const auto tree = repo->searchNodesHierarchy("ABC", 1);
    EXPECT_THAT(outline(tree), ElementsAre("Later", "  Folder", "    xAbCx *"));
    EXPECT_EQ(tree[0].collectionItemList[0].collectionItemList[0].requestData->method, "PUT");

    const auto all = repo->searchNodesHierarchy("", 1);
    EXPECT_EQ(outline(all), outline(repo->fetchNodesHierarchyOriginal(1)));
    const auto top = all[1].collectionItemList[1];
    EXPECT_EQ(top.requestData->auth.type, AuthType::bearer);
}

TEST_F(TreeReadsTest, PickerTreeHasOrphansAndOrdersByPositionAlone) {
    const auto tree = repo->getAllNodesForSelection(1);
    EXPECT_THAT(outline(tree),
                ElementsAre("Orphan", "Later", "  Top request", "  Folder", "    Other", "    xAbCx", "Earlier"));
}

TEST_F(TreeReadsTest, SelectedNodeIsRememberedPerWorkspace) {
    EXPECT_EQ(repo->getSelectedNode(1), SelectedNodeModel{20});
    repo->addNewSelectedNode(1, 11, "request");
    EXPECT_EQ(repo->getSelectedNode(1), SelectedNodeModel{11});
    EXPECT_EQ(db->selectedNode().count(), 1);
    EXPECT_EQ(repo->getSelectedNode(2), std::nullopt);
}

TEST_F(TreeReadsTest, ExpansionWritesTouchNoSyncBookkeeping) {
    const auto before = node(10);
    EXPECT_EQ(repo->updateExpandType(10, true), 1);
    EXPECT_EQ(repo->updateExpandType(999, true), 0);
    const auto after = node(10);
    EXPECT_TRUE(after.isExpanded);
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.syncStatus, before.syncStatus);
    EXPECT_EQ(after.updatedAt, before.updatedAt);

    repo->updateExpandTypeAll(true, std::nullopt);
    EXPECT_TRUE(node(50).isExpanded);
    repo->updateExpandTypeAll(false, 1);
    EXPECT_FALSE(node(10).isExpanded);
    EXPECT_TRUE(node(50).isExpanded);

    repo->expandAncestorsBatchSilent({10, 11});
    EXPECT_TRUE(node(10).isExpanded && node(11).isExpanded);
    EXPECT_NO_THROW(repo->expandAncestorsBatchSilent({}));
}

TEST_F(TreeReadsTest, CachedTreeEqualsTheDirectLoad) {
    const auto cached = repo->fetchNodesHierarchy(1).wait();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(*cached, repo->fetchNodesHierarchyOriginal(1));
}

TEST(CollectionRepositoryWithoutWorkspace, FailsWithTheNoWorkspaceError) {
    FakeClock clock;
    TabContentCache tabContent{clock};
    CollectionRepository repo([] { return std::shared_ptr<WorkspaceDatabase>(); },
                              {.tabContent = &tabContent, .clock = &clock, .timers = &clock});
    try {
        repo.fetchNodesHierarchyOriginal(1);
        FAIL();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
    }
    try {
        repo.getAllNodesForSelection(1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Failed to fetch nodes: No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
    }
    const auto viaCache = repo.fetchNodesHierarchy(1).wait();
    ASSERT_FALSE(viaCache.has_value());
    EXPECT_NE(viaCache.error().message.find("No workspace is currently loaded"), std::string::npos);
}

}  // namespace
}  // namespace tolvo::testing
