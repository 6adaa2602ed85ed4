#include <gtest/gtest.h>

#include <atomic>

#include "common/json/ordered_json.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using namespace tolvo::db;
using Json = tolvo::common::OrderedJson;
using testing::addWorkspace;
using testing::at;
using testing::nodeRow;
using testing::WorkspaceFixture;

struct TreeSyncTest : testing::TwoWorkspacesTest {
    void pending(NodesCompanion n, std::int64_t updatedAt) {
        n.syncStatus = std::string("pending_push");
        n.pendingSyncOperation = std::string("update");
        n.updatedAt = at(updatedAt);
        db->nodes().insert(n);
    }
    Json snapshotOf(std::int64_t id) {
        return Json::parse(db->getNodeIncludingDeleted(id)->lastSyncedSnapshot.value());
    }
};

TEST_F(TreeSyncTest, PendingPushIsOrderedByTypeThenLeastRecentlyUpdated) {
    pending(nodeRow(1, 1, "request"), 100);
    pending(nodeRow(2, 1, "collection"), 300);
    auto deleted = nodeRow(3, 1, "folder", 2);
    deleted.deletedAt = std::optional<DateTime>(at(50));
    pending(deleted, 200);
    pending(nodeRow(4, 1, "collection"), 100);
    pending(nodeRow(5, 2, "collection"), 100);     // another workspace
    db->nodes().insert(nodeRow(6, 1, "request"));  // local, not pending

    std::vector<std::int64_t> ids;
    for (const auto& n : db->getNodesPendingPush(1)) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 2, 3, 1}));
    EXPECT_EQ(db->getPendingPushCount(1), 4);
}

TEST_F(TreeSyncTest, WatchedPendingCountFollowsCommitsOnly) {
    std::mutex m;
    std::vector<std::int64_t> counts;
    auto watch = db->watchPendingPushCount(1, [&](std::int64_t c) {
        std::lock_guard lock(m);
        counts.push_back(c);
    });
    pending(nodeRow(1, 1, "collection"), 1);
    db->transaction([&] {
        pending(nodeRow(2, 1, "folder", 1), 2);
        pending(nodeRow(3, 1, "request", 2), 3);
        std::lock_guard lock(m);
        EXPECT_EQ(counts.size(), 2u);  // nothing heard before the commit
    });
    EXPECT_THROW(db->transaction([&] {
        pending(nodeRow(4, 1, "request", 2), 4);
        throw std::runtime_error("abandon");
    }),
                 std::runtime_error);
    db->markNodeAsSynced(1, std::nullopt, 2);
    watch.cancel();
    db->hardDeleteNode(2);
    std::lock_guard lock(m);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 1, 3, 2}));
}

TEST_F(TreeSyncTest, MarkingSyncedSetsOnlyTheSyncColumns) {
    auto n = nodeRow(1, 1, "collection");
    n.updatedAt = at(1234);
    pending(n, 1234);
    db->markNodeAsSynced(1, std::nullopt, 7);
    const auto row = db->getNodeIncludingDeleted(1).value();
    EXPECT_EQ(row.version, 7);
    EXPECT_EQ(row.syncStatus, "synced");
    EXPECT_EQ(row.pendingSyncOperation, "none");
    EXPECT_TRUE(row.lastSyncedAt);
    EXPECT_EQ(row.updatedAt, at(1234));
    db->markNodeAsSynced(999, std::nullopt, 1);  // a missing node changes nothing
    EXPECT_EQ(db->nodes().count(), 1);
}

TEST_F(TreeSyncTest, FreshSnapshotOfCollectionAndFolder) {
    auto collection = nodeRow(1, 1, "collection");
    collection.sortOrder = 2.5;
    collection.authData = std::optional<std::string>(R"({"type":"AuthType.basic","username":"u","password":"p"})");
    collection.prescript = std::string("pre;");
    db->nodes().insert(collection);
    db->markNodeAsSynced(1, std::nullopt, 3);
    EXPECT_EQ(
        db->getNodeIncludingDeleted(1)->lastSyncedSnapshot,
        R"({"name":"collection 1","sort_order":2.5,"version":3,"is_hidden":false,"auth_type":"basic",)"
        R"("auth_config":{"username":"u","password":"p"},"prescript":"pre;","postscript":"","variables_data":"[]"})");

    auto folder = nodeRow(2, 1, "Folder", 1);
    folder.authData = std::optional<std::string>(R"({"type":"AuthType.bearer","token":"t","is_auth_overridden":true})");
    db->nodes().insert(folder);
    db->markNodeAsSynced(2, std::nullopt, 1);
    const auto s = snapshotOf(2);
    EXPECT_EQ(s["auth_type"], "bearer");
    EXPECT_EQ(s["auth_config"], Json::parse(R"({"token":"t"})"));
    EXPECT_EQ(s["is_auth_overridden"], true);
    EXPECT_FALSE(s.contains("is_hidden"));
}

TEST_F(TreeSyncTest, AuthMembersOfTheSnapshot) {
    struct Case {
        std::optional<std::string> authData;
        std::string type;
        Json config;
        Json overridden;
    };
    const std::vector<Case> cases{
        {std::nullopt, "none", nullptr, nullptr},
        {"not json", "none", nullptr, nullptr},
        {R"({"type":"AuthType.none"})", "none", nullptr, nullptr},
        {R"({"type":"AuthType.inherit","is_auth_overridden":false})", "inherit", nullptr, false},
        {R"({"type":"AuthType.apiKey","is_auth_overridden":"yes"})", "apiKey", nullptr, nullptr},
        {R"({"key":"k"})", "none", nullptr, nullptr},
    };
    std::int64_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authData.value_or("(absent)"));
        auto folder = nodeRow(++id, 1, "folder");
        folder.authData = c.authData;
        db->nodes().insert(folder);
        db->markNodeAsSynced(id, std::nullopt, 1);
        const auto s = snapshotOf(id);
        EXPECT_EQ(s["auth_type"], c.type);
        EXPECT_EQ(s["auth_config"], c.config);
        EXPECT_EQ(s["is_auth_overridden"], c.overridden);
    }
}

TEST_F(TreeSyncTest, FreshSnapshotOfRequestReadsItsRequestJson) {
    auto request = nodeRow(1, 1, "request");
    request.description = std::optional<std::string>("d");
    request.requestJson = std::optional<std::string>(R"({
        "method": "POST", "url": "https://api.example/items",
        "params": [{"id": "p1", "key": " page ", "value": "2", "active": true, "order": 4},
                   {"key": "  ", "value": ""},
                   {"key": "size", "value": " 10 "}],
        "headers": [{"id": "h1", "key": "Accept", "value": "application/json", "active": false}],
        "body": {"type": "BodyType.raw", "rawContent": "{}", "rawMode": "json"},
        "requestType": "http", "variablesData": "[1]", "skipParentScripts": true, "prescript": "a;"
    })");
    request.postscript = std::string("column post");
    db->nodes().insert(request);
    db->markNodeAsSynced(1, std::nullopt, 2);
    EXPECT_EQ(
        db->getNodeIncludingDeleted(1)->lastSyncedSnapshot,
        R"({"name":"request 1","sort_order":0.0,"version":2,"description":"d","method":"POST",)"
        R"("url":"https://api.example/items","parameters":[{"id":"p1","key":"page","value":"2","isEnabled":1,)"
        R"("isSecret":0,"order":4.0},{"id":"","key":"size","value":"10","isEnabled":0,"isSecret":0,"order":1.0}],)"
        R"("headers":[{"id":"h1","key":"Accept","value":"application/json","isEnabled":0,"isSecret":0,"order":0.0}],)"
        R"("body_type":"raw","body_content":"{}","body_content_type":"json","request_type":"http",)"
        R"("variables_data":"[1]","skip_parent_scripts":true,"prescript":"a;","postscript":"column post",)"
        R"("auth_type":"none","auth_config":null,"is_auth_overridden":null})");
}

TEST_F(TreeSyncTest, RequestWithoutOrWithBrokenRequestJsonFallsBackToColumns) {
    auto bare = nodeRow(1, 1, "request");
    bare.variablesData = std::string("[2]");
    db->nodes().insert(bare);
    db->markNodeAsSynced(1, std::nullopt, 1);
    auto s = snapshotOf(1);
    EXPECT_FALSE(s.contains("method"));
    EXPECT_FALSE(s.contains("headers"));
    EXPECT_EQ(s["variables_data"], "[2]");
    EXPECT_EQ(s["skip_parent_scripts"], false);
    EXPECT_TRUE(s["description"].is_null());

    auto odd = nodeRow(2, 1, "request");
    odd.requestJson =
        std::optional<std::string>(R"({"method":"GET","url":"u","headers":"not a list","prescript":"x"})");
    odd.prescript = std::string("column pre");
    db->nodes().insert(odd);
    db->markNodeAsSynced(2, std::nullopt, 1);
    s = snapshotOf(2);
    EXPECT_EQ(s["method"], "GET");            // read before the odd member
    EXPECT_FALSE(s.contains("headers"));      // the odd member stops the reading
    EXPECT_EQ(s["prescript"], "column pre");  // and the rest falls back to the columns
    EXPECT_EQ(s["auth_type"], "none");
}

TEST_F(TreeSyncTest, SnapshotFromPushedDataKeepsItsOrderAndAddsRowFacts) {
    auto request = nodeRow(2, 1, "request");
    db->nodes().insert(nodeRow(1, 1, "collection"));
    request.parentId = std::optional<std::int64_t>(1);
    request.authData = std::optional<std::string>(R"({"type":"AuthType.none"})");
    request.requestJson =
        std::optional<std::string>(R"({"headers":[{"key":"X-A","value":"1","active":true}],"variablesData":"[9]"})");
    db->nodes().insert(request);
    const auto data = Json::parse(
        R"({"name":"r","workspace_id":1,"version":1,"headers":[],"modifiedFieldsSinceLastSync":["name"],"method":"GET"})");
    db->markNodeAsSynced(2, data, 5);
    EXPECT_EQ(
        db->getNodeIncludingDeleted(2)->lastSyncedSnapshot,
        R"({"name":"r","version":5,"headers":[{"id":"","key":"X-A","value":"1","isEnabled":1,"isSecret":0,"order":0.0}],)"
        R"("method":"GET","parent_id":1,"auth_data":"{\"type\":\"AuthType.none\"}","variables_data":"[9]",)"
        R"("request_json":"{\"headers\":[{\"key\":\"X-A\",\"value\":\"1\",\"active\":true}],\"variablesData\":\"[9]\"}"})");
}

TEST_F(TreeSyncTest, SyncStatusBookkeeping) {
    EXPECT_FALSE(db->getSyncStatus(1));
    EXPECT_FALSE(db->isInitialCollectionLoadCompleted(1));
    db->setInitialCollectionLoadCompleted(1);
    EXPECT_TRUE(db->isInitialCollectionLoadCompleted(1));
    auto row = db->getSyncStatus(1).value();
    EXPECT_EQ(row.lastBatchPullTimestamp, 0);
    EXPECT_FALSE(row.lastPushAt);

    db->updateLastBatchPullTimestamp(1, 98765);
    db->updateEnvironmentSyncVersion(1, 42);
    db->updateLastPushAt(1);
    row = db->getSyncStatus(1).value();
    EXPECT_EQ(row.lastBatchPullTimestamp, 98765);
    EXPECT_TRUE(row.lastSyncedAt);
    EXPECT_TRUE(row.lastPushAt);
    EXPECT_EQ(row.environmentSyncVersion, 42);
    EXPECT_TRUE(row.initialCollectionLoadCompleted);
    EXPECT_FALSE(row.lastPullAt);

    db->incrementPushCount(2, 3);  // creates the row first
    db->incrementPushCount(2, 2);
    EXPECT_EQ(db->getOrCreateSyncStatus(2).totalChangesPushed, 5);
    db->updateLastPullAt(2);
    EXPECT_TRUE(db->getSyncStatus(2)->lastPullAt);
}

}  // namespace
}  // namespace tolvo
