/*
 * Drives preset pushes and pulls between a client database and a fake backend, then checks the
 * local rows, the stored cursor and the recorded requests. A push sends pending rows in batches
 * and settles each row by its own result, while a pull writes server presets and deletions into
 * the database. Both work on the same cursor for a workspace, so several tests seed it first to
 * fix where a pull starts. The parent nodes of a preset have to be in the client database before
 * it is pulled, or the pull leaves the preset out.
 */
#include "preset_sync_test_support.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(PresetSyncTest, PendingPresetsArePushedInBatchesOfFiftyAndMarkedSynced) {
    client.addNode(100, "collection");
    // 120 rows give two full batches and a partial one, 50 + 50 + 20, so the last short batch is
    // covered too.
    for (int id = 1; id <= 120; ++id) client.addPreset(id, "P" + std::to_string(id), 100);

    const auto result = client.push->call(token, 1);

    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->accepted, 120);
    EXPECT_EQ(result->rejected, 0);
    // The cursor the push returns is also the one it stores, and both equal the server's stamp
    // once all three batches are through.
    EXPECT_EQ(result->cursor, server.stamp());
    EXPECT_EQ(client.cursor(), server.stamp());
    std::vector<std::size_t> sizes;
    for (const auto& r : backend.requestsTo("POST", "/api/v0/workspaces/1/runner-presets/batch-sync")) {
        const auto body = nlohmann::json::parse(r.body);
        sizes.push_back(body["changes"].size());
        EXPECT_EQ(r.header("Authorization"), "Bearer " + token);
    }
    EXPECT_THAT(sizes, ElementsAre(50, 50, 20));
    const auto row = *client.preset(7);
    EXPECT_EQ(row.syncStatus, "synced");
    EXPECT_EQ(row.pendingSyncOperation, "none");
    EXPECT_EQ(row.version, 1);
    EXPECT_EQ((*server.preset(1, 7))["execution_mode"], "sequential") << "modes go out in lower case";
    // Request ids travel as text, which no server reads through a double.
    EXPECT_EQ((*server.preset(1, 7))["selected_request_ids"], nlohmann::json::parse(R"(["11","12"])"));
}

TEST_F(PresetSyncTest, AFailedBatchKeepsEarlierBatchesAndStoresNoCursor) {
    client.addNode(100, "collection");
    for (int id = 1; id <= 120; ++id) client.addPreset(id, "P", 100);
    server.failSyncCalls(2, 2);  // both attempts of the second batch

    const auto result = client.push->call(token, 1);

    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("status code: 500"), std::string::npos);
    // One call for the first batch and two for the second make 3; going on to the last 20 rows
    // would make 4.
    EXPECT_EQ(server.syncCalls(), 3) << "no third batch";
    // The first 50 rows stay synced although the push as a whole fails, so 70 of the 120 are left
    // for a later push.
    EXPECT_EQ(client.db->runnerPresets().count({.where = "sync_status = 'synced'"}), 50);
    // No cursor was stored before the push, so 0 is what reading an absent one gives.
    EXPECT_EQ(client.cursor(), 0);
}

TEST_F(PresetSyncTest, ResultsDecideEachRow) {
    client.addNode(100, "collection");
    client.addNode(200, "collection");
    // The server needs its own copy of preset 1, so that the count at the end can show the delete
    // reached it.
    server.put(1, serverPreset(1, 100));
    // Three rows for three outcomes: the delete is accepted, the update is refused because its
    // collection is deleted on the server, and the create is refused because the limit of 0 leaves
    // no room.
    client.addPreset(1, "Gone", 100, "delete");
    client.addPreset(2, "Orphan", 200, "update");
    client.addPreset(3, "Too many", 100, "create");
    server.deleteParent(200);
    server.setLimit(0);

    const auto result = client.push->call(token, 1);

    ASSERT_TRUE(result);
    EXPECT_EQ(result->accepted, 1);
    // Both refusals count as rejected although they end differently: the orphan's row is dropped,
    // the row over the limit is kept for another try.
    EXPECT_EQ(result->rejected, 2);
    EXPECT_FALSE(client.preset(1)) << "an accepted delete removes the row";
    EXPECT_FALSE(client.preset(2)) << "a preset whose parent is gone is removed";
    EXPECT_EQ(client.preset(3)->syncStatus, "pending_push") << "a refused preset is sent again later";
    EXPECT_EQ(server.count(1), 0u);
}

TEST_F(PresetSyncTest, APresetEditedWhileItsBatchIsInFlightStaysPending) {
    client.addNode(100, "collection");
    client.addPreset(1, "Before", 100);
    // This route answers the push in place of the usual handler, which lets the test change the
    // row after the batch has been sent and before its answer is read.
    backend.route(
        "POST", "/api/v0/workspaces/1/runner-presets/batch-sync",
        [this](testkit::FakeBackend&, testkit::FakeBackend::Call& c) {
            // The answer reports success for the name "Before", while the row now says "After".
            // Marking the row synced on that success would leave the new name unsent.
            client.db->database().execute("UPDATE runner_presets SET name = 'After', updated_at = 1800000000");
            testkit::FakeBackend::sendJson(c.response, 200,
                                           {{"results", {{{"index", 0}, {"success", true}, {"version", 2}}}}});
        });

    ASSERT_TRUE(client.push->call(token, 1));

    EXPECT_EQ(client.preset(1)->syncStatus, "pending_push");
    EXPECT_EQ(client.preset(1)->name, "After");
}

TEST_F(PresetSyncTest, ThePushCursorOnlyMovesForward) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::int64_t expected;
    };
    // A stored 400 gives way to 500, a stored 600 is ahead and stays, and with nothing stored 500
    // is taken as it is.
    for (const auto& c : std::vector<Case>{{400, 500}, {600, 600}, {std::nullopt, 500}}) {
        // A new client for each case keeps the cursor of one case out of the next, which the case
        // with nothing stored depends on.
        PresetClient fresh(backend.baseUrl());
        if (c.stored) RunnerPresetCursor::set(*fresh.db, 1, *c.stored);
        RunnerPresetCursor::advanceIfNewer(*fresh.db, 1, 500);
        EXPECT_EQ(fresh.cursor(), c.expected);
    }
}

TEST_F(PresetSyncTest, APullAppliesServerPresetsOverLocalOnesAndStoresTheCursor) {
    client.addNode(100, "collection");
    client.addNode(101, "folder", 100);
    client.addPreset(1, "Local edit", 100, "update");
    // The row is also marked deleted locally, so the pull has to clear deleted_at as well as
    // replace the name, or the preset would stay hidden.
    client.db->database().execute("UPDATE runner_presets SET deleted_at = 1700000000 WHERE id = 1");
    client.addPreset(9, "Deleted on server", 100, "none");
    server.put(1, serverPreset(1, 100, {{"name", "Server"}, {"is_default", true}, {"folder_id", 101}}));
    server.remove(1, 9);
    // There is no local row 12345: a deletion for an unknown preset must not make the pull fail.
    server.remove(1, 12345);

    // Pull the workspace-99 preset into workspace 1 to check it is stored under the pulled workspace.
    auto answer = RunnerPresetPullResponseData::fromJson(
        Json::parse(nlohmann::json{{"presets", {serverPreset(2, 100, {{"workspace_id", 99}})}}}.dump()),
        db::DateTime::fromSeconds(1));
    EXPECT_EQ(client.applier->apply(answer, 1), (RunnerPresetApplyResult{1, 0, 0}));
    EXPECT_EQ(client.preset(2)->workspaceId, 1);

    // A low cursor makes this an incremental pull that still reaches back to the server changes
    // set up above.
    RunnerPresetCursor::set(*client.db, 1, 1);
    ASSERT_TRUE(client.pull->call(token, false, 1));

    const auto row = *client.preset(1);
    EXPECT_EQ(row.name, "Server");
    EXPECT_TRUE(row.isDefault);
    EXPECT_EQ(row.folderId, 101);
    EXPECT_EQ(row.syncStatus, "synced");
    EXPECT_EQ(row.deletedAt, std::nullopt);
    EXPECT_FALSE(client.preset(9)) << "a pulled deletion removes the row whatever its state";
    EXPECT_EQ(client.cursor(), server.stamp());
}

TEST_F(PresetSyncTest, IncrementalPullsSendTheCursorAndForcedOnesZero) {
    RunnerPresetCursor::set(*client.db, 1, 700);
    ASSERT_TRUE(client.pull->call(token, false, 1));
    EXPECT_EQ(client.cursor(), server.stamp()) << "an empty answer still stores its cursor";
    // 5000 is ahead of the server's stamp, so storing the stamp after the forced pull moves the
    // cursor back, which a push would not do.
    RunnerPresetCursor::set(*client.db, 1, 5000);
    ASSERT_TRUE(client.pull->call(token, true, 1));
    EXPECT_THAT(pullSinces(), ElementsAre("since=700", "since=0"));
    EXPECT_EQ(client.cursor(), server.stamp()) << "a full pull may move the cursor back";
}

TEST_F(PresetSyncTest, AnExpiredCursorIsAnsweredWithOneFullPull) {
    RunnerPresetCursor::set(*client.db, 1, 5);
    // 5 is below the limit of 10, so the first request is refused as expired and a second one
    // follows from 0.
    server.expireCursorsBelow(10);
    ASSERT_TRUE(client.pull->call(token, false, 1));
    EXPECT_THAT(pullSinces(), ElementsAre("since=5", "since=0"));

    // Forgets the two pulls above, so that the count at the end covers the next call alone.
    backend.clearReceived();
    // Two refusals in a row: the full pull that replaces the first request is refused as well, and
    // the call then returns that error instead of trying a third time.
    backend.respondWith("GET", ".*/runner-presets/batch-pull", 410, {{"success", false}}, 2);
    const auto twice = client.pull->call(token, false, 1);
    ASSERT_FALSE(twice);
    EXPECT_TRUE(RunnerPresetSyncApi::isExpiredCursor(twice.error()));
    EXPECT_EQ(pullSinces().size(), 2u);
}

TEST_F(PresetSyncTest, APresetWithAMissingParentIsSkippedAndTheCursorWaitsForIt) {
    client.addNode(100, "collection");
    server.put(1, serverPreset(1, 100));
    server.put(1, serverPreset(2, 555, {{"folder_id", 556}}));
    // The 3 has to survive the pull. Storing the server's stamp would put preset 2 behind the
    // cursor, and later incremental pulls would not bring it again.
    RunnerPresetCursor::set(*client.db, 1, 3);

    ASSERT_TRUE(client.pull->call(token, false, 1));

    EXPECT_TRUE(client.preset(1));
    EXPECT_FALSE(client.preset(2));
    EXPECT_EQ(client.cursor(), 3) << "the skipped preset comes again with the next pull";
    auto db = client.db;
    RunnerPresetSyncDTO both{.id = 2, .collectionId = 555, .folderId = 556};
    // Both parents are missing here, and the collection is the one reported.
    EXPECT_EQ(RunnerPresetBatchApplier::findMissingParentFk(*db, both, 1), "collectionId");

    // With the collection and its folder in place the same pull brings preset 2, and the cursor is
    // free to move on.
    client.addNode(555, "collection");
    client.addNode(556, "folder", 555);
    ASSERT_TRUE(client.pull->call(token, false, 1));
    EXPECT_TRUE(client.preset(2));
    EXPECT_EQ(client.cursor(), server.stamp());
}

TEST_F(PresetSyncTest, PresetsOfAnotherWorkspaceAreNeverOverwrittenOrDeleted) {
    client.addNode(100, "collection");
    client.addNode(200, "collection", std::nullopt, 2);
    client.addPreset(1, "Workspace two", 200, "none", 2);
    client.addPreset(2, "Also two", 200, "none", 2);
    const auto before = *client.preset(1);
    RunnerPresetPullResponseData answer;
    // Collection 100 exists in workspace 1, so a missing parent cannot be why this preset is
    // skipped; what stops it is that row 1 belongs to workspace 2.
    answer.presets.push_back({.id = 1, .workspaceId = 1, .name = "Hijack", .collectionId = 100});
    answer.deleted.push_back({2});

    EXPECT_EQ(client.applier->apply(answer, 1), (RunnerPresetApplyResult{0, 0, 1}));
    // The whole row is compared, so a change to any compared field would show, not just a new
    // name.
    EXPECT_EQ(*client.preset(1), before);
    EXPECT_TRUE(client.preset(2));
}

TEST_F(PresetSyncTest, TwoClientsConvergeThroughTheServer) {
    PresetClient other(backend.baseUrl());
    // Nodes are not carried by the preset sync, so each client gets the collection by hand;
    // without it the second client would skip the preset.
    for (auto* c : {&client, &other}) c->addNode(100, "collection");
    client.addPreset(1, "Smoke run", 100);
    ASSERT_TRUE(client.push->call(token, 1));

    ASSERT_TRUE(other.pull->call(token, false, 1));
    ASSERT_TRUE(other.preset(1));
    EXPECT_EQ(other.preset(1)->name, "Smoke run");
    // The ids travel as text but are stored as numbers again on the other side.
    EXPECT_EQ(other.preset(1)->selectedRequestIdsData, "[11,12]");

    // Marks the row as a pending delete directly in the table; the push then sends it, and the
    // first client learns of it through its next pull.
    other.db->database().execute(
        "UPDATE runner_presets SET pending_sync_operation = 'delete', sync_status = 'pending_push' WHERE id = 1");
    ASSERT_TRUE(other.push->call(token, 1));
    ASSERT_TRUE(client.pull->call(token, false, 1));
    EXPECT_FALSE(client.preset(1));
}

}  // namespace
}  // namespace tolvo::testing
