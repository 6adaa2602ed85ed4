#include "collection_test_support.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

struct SubtreeOpsTest : CollectionRepositoryTest {
    void SetUp() override {
        CollectionRepositoryTest::SetUp();
        add(1, "collection", {}, named("API"));
        add(2, "folder", 1, [](auto& c) {
            c.name = std::string("First");
            c.sortOrder = 1.00001;
            c.prescript = std::string("pre()");
            c.variablesData = std::string(R"([{"key":"k"}])");
        });
        add(3, "folder", 1, named("Second", 2.00002));
        add(4, "folder", 1, named("Third", 3.00003));
        add(5, "request", 2, [](auto& c) {
            c.name = std::string("Get");
            c.sortOrder = 1.5;
            c.requestJson = std::optional<std::string>(R"({"url":"https://x.test","method":"GET"})");
        });
        add(6, "request", 2, [](auto& c) {
            c.name = std::string("Gone");
            c.deletedAt = std::optional<db::DateTime>(at(1700000900));
        });
    }

    void addSettings(std::int64_t id, std::int64_t requestId) {
        db::RequestSettingsCompanion s;
        s.id = id;
        s.requestId = std::optional<std::int64_t>(requestId);
        s.inheritanceMode = std::string("system");
        s.settingsJson = std::string("{}");
        s.createdAt = at(1700000000);
        s.updatedAt = at(1700000000);
        db->requestSettings().insert(s);
    }
};

TEST_F(SubtreeOpsTest, ACopyLandsByItsSourcesPositionWithLiveChildrenOnly) {
    const auto copy = repo->duplicateCollection(2, "Copy of First");
    const auto n = node(copy);
    EXPECT_NEAR(n.sortOrder, 2.500025 + 1e-10, 1e-12);
    EXPECT_EQ(n.parentId, 1);
    // The copy carries its source's scripts and variables.
    EXPECT_EQ(n.prescript, "pre()");
    EXPECT_EQ(n.variablesData, R"([{"key":"k"}])");
    EXPECT_EQ(n.pendingSyncOperation, "create");
    const auto tree = repo->getNodeWithChildren(copy);
    EXPECT_THAT(outline({*tree}), ElementsAre("Copy of First", "  Get"));
    const auto child = tree->collectionItemList[0];
    EXPECT_NE(child.id, 5);
    EXPECT_EQ(child.sortOrder, 1.5);
    EXPECT_EQ(child.requestData->url, "https://x.test");

    const auto last = repo->duplicateCollection(4, "Copy of Third");
    EXPECT_NEAR(node(last).sortOrder, 4.00004, 1e-9);

    const auto request = repo->duplicateCollection(5, "Copy of Get");
    EXPECT_EQ(node(request).requestJson, node(5).requestJson);
    EXPECT_THROW(repo->duplicateCollection(99, "x"), std::runtime_error);
}

TEST_F(SubtreeOpsTest, ALocalOnlySubtreeIsRemovedWithWhatPointsAtIt) {
    repo->addNewSelectedNode(1, 5, "request");
    addSettings(700, 5);
    const auto ids = repo->deleteNode(2);
    EXPECT_EQ(ids.front(), 2);
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(db->getNodeIncludingDeleted(5));
    EXPECT_EQ(db->selectedNode().count(), 0);
    EXPECT_EQ(db->requestSettings().count(), 0);
    EXPECT_TRUE(repo->deleteNode(99).empty());
}

TEST_F(SubtreeOpsTest, ASubtreeWithOneSyncedNodeIsSoftDeletedAsAWhole) {
    markSynced(5, 7);
    repo->addNewSelectedNode(1, 5, "request");
    addSettings(700, 5);
    const auto ids = repo->deleteNode(2);
    EXPECT_EQ(ids.size(), 3u);
    for (auto id : ids) {
        const auto n = node(id);
        EXPECT_TRUE(n.deletedAt);
        EXPECT_EQ(n.syncStatus, "pending_push");
        EXPECT_EQ(n.pendingSyncOperation, "delete");
    }
    EXPECT_EQ(node(5).version, 8);
    EXPECT_EQ(node(2).version, 2);
    EXPECT_EQ(db->requestSettings().count(), 0);
    EXPECT_EQ(db->selectedNode().count(), 1);
}

TEST_F(SubtreeOpsTest, AFailedSoftDeleteLeavesTheSubtreeAsItWas) {
    markSynced(5, 7);
    addSettings(700, 5);
    db->database().execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON request_settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(repo->deleteNode(2), std::exception);
    EXPECT_FALSE(node(2).deletedAt);
    EXPECT_EQ(node(5).version, 7);
    EXPECT_EQ(node(5).syncStatus, "synced");
}

}  // namespace
}  // namespace tolvo::testing
