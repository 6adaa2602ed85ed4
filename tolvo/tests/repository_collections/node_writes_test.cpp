#include "collection_test_support.h"

namespace tolvo::testing {
namespace {

using NodeWritesTest = CollectionRepositoryTest;

TEST_F(NodeWritesTest, NewPositionsCountFoldersAndRequestsApartInLocalMode) {
    const auto c1 = repo->insertNode("C1", "collection", 1, std::nullopt);
    const auto c2 = repo->insertNode("C2", "collection", 1, std::nullopt);
    EXPECT_EQ(node(c1).sortOrder, 1.0);
    EXPECT_EQ(node(c2).sortOrder, 1.0);
    const auto f1 = repo->insertNode("F1", "folder", 1, c1);
    const auto f2 = repo->insertNode("F2", "folder", 1, c1);
    const auto r1 = repo->insertNode("R1", "request", 1, c1, R"({"method":"GET"})");
    EXPECT_DOUBLE_EQ(node(f1).sortOrder, 1.00001);
    EXPECT_DOUBLE_EQ(node(f2).sortOrder, 2.00002);
    EXPECT_DOUBLE_EQ(node(r1).sortOrder, 1.00001);

    db->database().execute("UPDATE nodes SET deleted_at = 1 WHERE id = ?", {f2});
    EXPECT_DOUBLE_EQ(repo->getNextSortOrder("folder", c1), 2.00002);

    const auto n = node(f1);
    EXPECT_EQ(n.syncStatus, "pending_push");
    EXPECT_EQ(n.pendingSyncOperation, "create");
    EXPECT_EQ(n.version, 1);
    EXPECT_EQ(n.uuid.size(), 36u);
    EXPECT_EQ(n.uuid[14], '1');  // a time-based UUID
    EXPECT_FALSE(n.description);
}

TEST_F(NodeWritesTest, RequestsSavedIntoACollectionGetGeneratedIdsAfterEverySibling) {
    add(5, "collection", {});
    add(900, "folder", 5, named("F", 1.00001));
    const auto id =
        repo->createRequestInCollection("Saved", 5, RequestData{.url = "https://a.test", .method = "GET"}, 1);
    EXPECT_NE(id, 901);  // never one above the largest key
    EXPECT_GT(id, 1'000'000);
    const auto n = node(id);
    EXPECT_DOUBLE_EQ(n.sortOrder, 2.00002);
    EXPECT_EQ(RequestData::fromJson(*n.requestJson).url, "https://a.test");
    EXPECT_EQ(n.pendingSyncOperation, "create");

    try {
        repo->createRequestInCollection("Bad", 777, RequestData{}, 1);  // no such parent
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to create request in collection: ", 0), 0u);
    }
}

TEST_F(NodeWritesTest, OrphanedRequestsStayLocalUntilMovedIntoACollection) {
    const auto id = repo->createOrphanedRequest(1, std::nullopt);
    auto n = node(id);
    EXPECT_EQ(n.name, "Untitled Request");
    EXPECT_EQ(n.requestJson, "{}");
    EXPECT_EQ(n.syncStatus, "local");
    EXPECT_EQ(n.pendingSyncOperation, "none");

    add(5, "collection", {});
    markSynced(id, 4);
    repo->moveRequestToCollection(id, 5);
    n = node(id);
    EXPECT_EQ(n.parentId, 5);
    EXPECT_EQ(n.pendingSyncOperation, "create");
    EXPECT_EQ(n.version, 4);
}

struct MarkingCase {
    bool syncedBefore;
    std::int64_t version;
    const char* operation;
};

TEST_F(NodeWritesTest, ReparentingMarksThePendingPushByTheNodesHistory) {
    for (const MarkingCase& c : {MarkingCase{false, 3, "create"}, MarkingCase{true, 4, "update"}}) {
        db->nodes().remove();
        add(1, "collection", {});
        add(2, "collection", {});
        add(3, "folder", 1, [](auto& r) {
            r.isExpanded = true;
            r.version = std::int64_t{3};
        });
        if (c.syncedBefore) markSynced(3, 3);
        repo->updateItemSortOrderAndParent(3, 2, 4.5);
        const auto n = node(3);
        EXPECT_EQ(n.parentId, 2);
        EXPECT_FALSE(n.isExpanded);
        EXPECT_EQ(n.version, c.version) << c.operation;
        EXPECT_EQ(n.syncStatus, "pending_push");
        EXPECT_EQ(n.pendingSyncOperation, c.operation);
    }
}

TEST_F(NodeWritesTest, SortOrderWritesIgnoreTinyChangesAndMissingNodesFail) {
    add(1, "collection", {}, named("C", 2.0));
    markSynced(1);
    repo->updateItemSortOrder(1, 2.0 + 5e-11);
    EXPECT_EQ(node(1).syncStatus, "synced");
    repo->updateItemSortOrder(1, 3.0);
    EXPECT_EQ(node(1).sortOrder, 3.0);
    EXPECT_EQ(node(1).version, 4);
    EXPECT_THROW(repo->updateItemSortOrder(99, 1.0), std::runtime_error);
    EXPECT_THROW(repo->updateItemSortOrderAndParent(99, std::nullopt, 1.0), std::runtime_error);
    EXPECT_EQ(repo->updateParentReference(99, 1), 0);
}

TEST_F(NodeWritesTest, WritesFailWhenNoIdGeneratorIsInstalled) {
    SnowflakeIDGenerator::install(nullptr);
    EXPECT_THROW(repo->insertNode("C", "collection", 1, std::nullopt), std::logic_error);
    EXPECT_THROW(repo->addNewSelectedNode(1, 1, "collection"), std::logic_error);
    EXPECT_EQ(db->nodes().count(), 0);
    SnowflakeIDGenerator::initializeOffline();
}

}  // namespace
}  // namespace tolvo::testing
