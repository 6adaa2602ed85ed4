/*
 * Pushes locally marked nodes to a fake server and checks both sides: what was sent and in which
 * order, and what the local rows and the workspace's sync status hold afterwards. A test first
 * marks rows with pending() and sets any server rule or canned answer, then calls run(), and last
 * compares the server's record with the database. Verdicts decide the end state: an accepted
 * change is marked synced or its row removed, while a refused, held back or failed one stays
 * pending.
 */
#include "services/sync_batch/batch_push_use_case.h"

#include "sync_batch_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo::testing {
namespace {

using nlohmann::json;

struct BatchPushUseCaseTest : SyncBatchTest {
    std::shared_ptr<BatchSyncApiService> api = makeApi(hooks());
    // Built from api, so it has to be declared after it; members are initialised in the order of
    // their declaration.
    BatchPushUseCase push{api, fixedWorkspaceDatabase(db)};
    std::vector<std::string> progress;

    Result<BatchPushResult> run() {
        // A count that was not given is written as -1, which keeps it apart from a real 0.
        auto onProgress = [this](const std::string& m, std::optional<std::int64_t> c, std::optional<std::int64_t> t) {
            progress.push_back(m + " " + std::to_string(c.value_or(-1)) + "/" + std::to_string(t.value_or(-1)));
        };
        // Retries wait on the test clock, so settle needs it to bring a push with failed attempts
        // to its end.
        return settle(push.call(token, onProgress, kWorkspace), clock);
    }

    // Joins operation and id, as in "create 4", so that one comparison checks both the kind and
    // the order of what the server received.
    std::vector<std::string> sentOrder() {
        std::vector<std::string> out;
        for (const auto& c : server.pushedChanges())
            out.push_back(c["operation"].get<std::string>() + " " + std::to_string(c["id"].get<std::int64_t>()));
        return out;
    }

    // Dereferences the lookup, so the row has to exist; tests that expect a removal ask
    // node(id).has_value() instead.
    db::Node row(std::int64_t id) { return *node(id); }
};

db::Node folder(std::int64_t id, std::optional<std::int64_t> parent) {
    db::Node n;
    n.id = id;
    n.type = "folder";
    n.parentId = parent;
    return n;
}

std::vector<std::int64_t> ids(const std::vector<db::Node>& nodes) {
    std::vector<std::int64_t> out;
    for (const auto& n : nodes) out.push_back(n.id);
    return out;
}

TEST(BatchPushOrderTest, FoldersGoOutParentsFirstAndCyclesLast) {
    struct Case {
        std::vector<db::Node> folders;
        std::vector<std::int64_t> expected;
    };
    // A parent outside the list, such as 100 or 200, makes its folder a root. In the third case
    // the roots 1 and 9 both go before the children 2 and 3, so the order is by level. In the
    // second, 5 and 6 name each other and follow 4 in the order given.
    const Case cases[] = {
        {{folder(3, 2), folder(2, 1), folder(1, 100)}, {1, 2, 3}},
        {{folder(5, 6), folder(6, 5), folder(4, 100)}, {4, 5, 6}},
        {{folder(2, 1), folder(1, 100), folder(3, 1), folder(9, 200)}, {1, 9, 2, 3}},
        {{folder(7, std::nullopt)}, {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(BatchPushUseCase::sortFoldersByHierarchy(c.folders)), c.expected);
    // 450 changes split into 200, 200 and 50. An empty list gives no chunk at all, so there is no
    // empty request to send.
    std::vector<BatchPushChange> many(450);
    const auto chunks = BatchPushUseCase::chunked(many);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].size(), 50u);
    EXPECT_TRUE(BatchPushUseCase::chunked({}).empty());
}

TEST_F(BatchPushUseCaseTest, NothingMarkedSendsNothing) {
    pending(5, "request", std::nullopt);  // a request without a parent is never pushed
    const auto result = run();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, BatchPushResult{});
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(backend.requestsTo("POST", "/api/v1/workspaces/1/sync/batch-push").empty());
    // Being skipped is not being synced: the row keeps its mark.
    EXPECT_EQ(row(5).syncStatus, "pending_push");
}

TEST_F(BatchPushUseCaseTest, ATreeGoesOutParentsFirstAndIsMarkedSynced) {
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    pending(3, "folder", 2);
    pending(4, "request", 3);
    // Stored children first: the newest edit was made on the collection.
    db->database().execute("UPDATE nodes SET updated_at = 1800000000 - id", {});
    pending(20, "collection", std::nullopt, "create", 2);  // another workspace's node stays out

    const auto result = run();
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // With updated_at set to 1800000000 - id, request 4 has the oldest edit and collection 1 the
    // newest, so sending by age would put children before parents. The expected order can come
    // only from the hierarchy.
    EXPECT_EQ(sentOrder(), (std::vector<std::string>{"create 1", "create 2", "create 3", "create 4"}));
    EXPECT_EQ(result->acceptedCount, 4);
    EXPECT_EQ(result->rejectedCount, 0);
    EXPECT_EQ(result->serverTimestamp, server.serverTime());
    EXPECT_EQ(progress, (std::vector<std::string>{"pushing 0/4"}));
    // Request 4 is stored with folder 3 as its only parent. Its collection is found by going up
    // from 3 to 2 to 1, and both ids are sent.
    EXPECT_EQ(server.entity(kWorkspace, 4)->at("parent_collection_id"), 1);
    EXPECT_EQ(server.entity(kWorkspace, 4)->at("parent_folder_id"), 3);
    for (std::int64_t id : {1, 2, 3, 4}) {
        EXPECT_EQ(row(id).syncStatus, "synced");
        EXPECT_EQ(row(id).pendingSyncOperation, "none");
        // The server's updated_at becomes the local version.
        EXPECT_EQ(row(id).version, server.entity(kWorkspace, id)->at("updated_at").get<std::int64_t>());
        EXPECT_TRUE(row(id).lastSyncedSnapshot.has_value());
    }
    EXPECT_EQ(row(20).syncStatus, "pending_push");
    const auto status = db->getOrCreateSyncStatus(kWorkspace);
    EXPECT_EQ(status.totalChangesPushed, 4);
    EXPECT_TRUE(status.lastPushAt.has_value());
}

TEST_F(BatchPushUseCaseTest, DeletionsGoChildrenFirstAndAcceptedOnesAreRemoved) {
    // The server gets the four entities first, so that the deletions refer to things it knows.
    for (std::int64_t id : {1, 2, 3, 4})
        server.putEntity(kWorkspace,
                         id == 1   ? "collection"
                         : id == 4 ? "request"
                                   : "folder",
                         {{"id", id}, {"parent_collection_id", 1}});
    pending(1, "collection", std::nullopt, "delete");
    pending(2, "folder", 1, "delete");
    pending(3, "folder", 2, "delete");
    pending(4, "request", 3, "delete");
    // The returned text is a refusal and nullopt lets the change pass, so only the deletion of 1
    // is refused.
    server.setRejectRule([](std::int64_t, const json& change) -> std::optional<std::string> {
        if (change["id"] == 1) return "Collection is locked";
        return std::nullopt;
    });

    const auto result = run();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(sentOrder(), (std::vector<std::string>{"delete 4", "delete 3", "delete 2", "delete 1"}));
    EXPECT_EQ(result->acceptedCount, 3);
    EXPECT_EQ(result->rejectedCount, 1);
    EXPECT_EQ(result->rejectedIds, (std::vector<std::int64_t>{1}));
    EXPECT_FALSE(result->isComplete());
    // An accepted deletion removes the local row for good. The refused one keeps both its row and
    // its delete mark, which leaves it to be sent again.
    for (std::int64_t id : {2, 3, 4}) EXPECT_FALSE(node(id).has_value());
    EXPECT_EQ(row(1).syncStatus, "pending_push");
    EXPECT_EQ(row(1).pendingSyncOperation, "delete");
}

TEST_F(BatchPushUseCaseTest, RejectedAndUnencryptableChangesStayPending) {
    server.setEncryption(kWorkspace, true, 1);
    // Preflight tells the service that this workspace is encrypted. No key is set in this test, so
    // the body of request 2 cannot be encrypted and is held back.
    ASSERT_TRUE(settle(api->preflight(token, kWorkspace), clock).has_value());
    pending(1, "collection", std::nullopt);
    pending(2, "request", 1, "create", kWorkspace,
            json{{"url", "https://x"}, {"body", {{"type", "json"}, {"data", "{\"pw\":1}"}}}}.dump());
    db->nodes().insert(nodeRow(99, kWorkspace, "collection"));  // never pushed: the server refuses its request
    pending(3, "request", 99);

    const auto result = run();
    ASSERT_TRUE(result.has_value());
    // Collection 1 is accepted. The two rejected are request 2, held back before sending, and
    // request 3, refused by the server; the held back count is a part of the rejected count, not
    // an addition to it.
    EXPECT_EQ(result->acceptedCount, 1);
    EXPECT_EQ(result->rejectedCount, 2);
    EXPECT_EQ(result->heldBackCount, 1);
    EXPECT_EQ(row(1).syncStatus, "synced");
    EXPECT_EQ(row(2).syncStatus, "pending_push");
    EXPECT_EQ(row(3).syncStatus, "pending_push");
    EXPECT_FALSE(server.entity(kWorkspace, 2).has_value());
    EXPECT_EQ(db->getOrCreateSyncStatus(kWorkspace).totalChangesPushed, 1);
}

TEST_F(BatchPushUseCaseTest, ManyChangesGoInChunksOf200AndAChangeEditedMeanwhileStaysPending) {
    pending(1, "collection", std::nullopt);
    // Ids 100 to 548 make 449 requests, and with the collection there are 450 changes, which take
    // three posts.
    for (std::int64_t id = 100; id < 549; ++id) pending(id, "request", 1);
    // While the server takes the first chunk, the user edits request 100 locally.
    server.setRejectRule([this](std::int64_t, const json& change) -> std::optional<std::string> {
        // This runs after the row was read for sending and before its verdict is recorded, which
        // is the moment when an edit could be lost. Returning nullopt still accepts the change.
        if (change["id"] == 100) {
            db->database().execute("UPDATE nodes SET name = 'edited', updated_at = 1800000000 WHERE id = 100", {});
        }
        return std::nullopt;
    });

    const auto result = run();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->acceptedCount, 450);
    EXPECT_EQ(backend.requestsTo("POST", "/api/v1/workspaces/1/sync/batch-push").size(), 3u);
    EXPECT_EQ(sentOrder().front(), "create 1");
    EXPECT_EQ(row(548).syncStatus, "synced");
    // Marking the row synced would drop the edit made meanwhile, so it stays pending with its new
    // name. Its version still moves to the one the server gave.
    EXPECT_EQ(row(100).syncStatus, "pending_push");
    EXPECT_EQ(row(100).name, "edited");
    EXPECT_EQ(row(100).version, server.entity(kWorkspace, 100)->at("updated_at").get<std::int64_t>());
}

TEST_F(BatchPushUseCaseTest, VerdictsNeverTouchRowsThatWereNotSent) {
    pending(1, "collection", std::nullopt);
    pending(7, "request", 1);
    auto other = nodeRow(30, 2, "collection");
    other.syncStatus = std::string("pending_push");
    db->nodes().insert(other);
    // The canned answer also names id 30, a pending row of workspace 2 that was not sent. Only 1
    // and 7 count, hence two accepted.
    backend.respondWith("POST", "/api/v1/workspaces/1/sync/batch-push", 200,
                        {{"data",
                          {{"results",
                            {{{"id", 1}, {"status", "applied"}, {"updated_at", 5}},
                             {{"id", 7}, {"status", "applied"}},
                             {{"id", 30}, {"status", "applied"}, {"updated_at", 6}}}},
                           {"server_timestamp", 9}}}});
    const auto result = run();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->acceptedCount, 2);
    EXPECT_EQ(row(1).version, 5);
    EXPECT_EQ(row(7).version, 1);  // applied without a version
    EXPECT_EQ(row(30).syncStatus, "pending_push");
}

TEST_F(BatchPushUseCaseTest, AFailedChunkFailsThePushWithoutRecordingIt) {
    pending(1, "collection", std::nullopt);
    // The error is served twice because a push makes two attempts before it fails.
    backend.respondWith("POST", "/api/v1/workspaces/1/sync/batch-push", 500, {{"error", "down"}}, 2);
    const auto result = run();
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find("status code: 500"), std::string::npos);
    EXPECT_EQ(backend.requestsTo("POST", "/api/v1/workspaces/1/sync/batch-push").size(), 2u);
    EXPECT_EQ(row(1).syncStatus, "pending_push");
    EXPECT_FALSE(db->getOrCreateSyncStatus(kWorkspace).lastPushAt.has_value());
}

// The application goes, and its use case with it, while a chunk is at the server: the answer,
// coming later on the event loop, records nothing and reaches nothing that went; whoever waits
// for the push hears that it was cancelled, and the next push sends the change again.
TEST_F(BatchPushUseCaseTest, AnAnswerAfterTheUseCaseHasGoneIsLeftAloneAndItsCallerCancelled) {
    const std::string path = "/api/v1/workspaces/1/sync/batch-push";
    pending(1, "collection", std::nullopt);
    backend.holdNext("POST", path);
    auto gone = std::make_unique<BatchPushUseCase>(api, fixedWorkspaceDatabase(db));
    const auto pushed = gone->call(token, {}, kWorkspace);
    // Waits until the request has reached the server; dropping the use case earlier would test a
    // push that was not yet sent.
    ASSERT_TRUE(runEventLoopUntil([&] { return !backend.requestsTo("POST", path).empty(); }, 30000));
    gone.reset();
    backend.releaseHeld();
    // Waiting for an idle loop as well lets the late answer run its course before the row is
    // checked.
    ASSERT_TRUE(runEventLoopUntil([&] { return pushed.isReady() && nothingLeftToRun(); }, 30000));
    EXPECT_TRUE(isFutureCancelled(pushed.error()));
    EXPECT_EQ(row(1).syncStatus, "pending_push");
    EXPECT_EQ(db->getOrCreateSyncStatus(kWorkspace).totalChangesPushed, 0);

    const auto again = run();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->acceptedCount, 1);
    EXPECT_EQ(row(1).syncStatus, "synced");
    // One post from the push that was cancelled and one from the repeat.
    EXPECT_EQ(backend.requestsTo("POST", path).size(), 2u);
}

}  // namespace
}  // namespace tolvo::testing
