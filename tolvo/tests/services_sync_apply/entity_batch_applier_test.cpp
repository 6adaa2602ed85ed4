/*
 * Covers what happens to stored rows when a pulled batch is applied. Unknown records are inserted,
 * synced rows are overwritten, pending rows are merged against their snapshot, and rows in
 * conflict or kept local are left alone. Deletions follow the upserts, and the whole batch
 * succeeds or fails as one, with events sent only after success. Most tests seed rows with add,
 * apply a batch to workspace 1, then read back rows, counts or recorded events. What decides the
 * outcome is a row's sync status together with its last synced snapshot.
 */
#include "applier_test_support.h"
#include "repository/common/workspace_database_getter.h"
#include "services/sync/merge_snapshots.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(ApplierTest, AnEmptyBatchWritesAndAnnouncesNothing) {
    // The first number counts the records applied, the second the deletions that removed
    // something.
    EXPECT_EQ(applier.applyBatch({}, 1), (BatchApplyResult{0, 0}));
    EXPECT_EQ(db->nodes().count(), 0);
    EXPECT_THAT(recorder.take(), IsEmpty());
}

TEST_F(ApplierTest, NewRecordsAreInsertedAsSyncedWithTheirSnapshotsAndAnnouncedAfterwards) {
    BatchPullResponse batch;
    batch.collections = {collection(1, {{"auth_type", "bearer"},
                                        {"auth_config", R"({"token":"t"})"},
                                        {"variables_data", R"([{"id":"v","key":"k","value":"secret"}])"}})};
    batch.folders = {folder(3, 1, 2), folder(2, 1)};  // child first: applied after its parent
    // The request names both collection 1 and folder 3; the folder, being the closer parent,
    // becomes its parent in the tree.
    batch.requests = {request(4, 1, {{"parent_folder_id", 3}, {"description", "doc"}, {"prescript", "pre()"}})};

    EXPECT_EQ(applier.applyBatch(batch, 1), (BatchApplyResult{4, 0}));

    const auto c = *row(1);
    EXPECT_EQ(c.type, "collection");
    EXPECT_EQ(c.parentId, std::nullopt);
    EXPECT_EQ(c.workSpaceId, 1);
    EXPECT_EQ(c.uuid, "");
    EXPECT_EQ(c.syncStatus, "synced");
    EXPECT_EQ(c.pendingSyncOperation, "none");
    // The version is the pulled updated_at, here 1000 + 1.
    EXPECT_EQ(c.version, 1001);
    EXPECT_TRUE(c.authData.has_value());
    EXPECT_EQ(c.variablesData, R"([{"id":"v","key":"k","value":"secret"}])");
    const auto snapshot = parsed(*c.lastSyncedSnapshot);
    // The row above keeps the value secret, while the snapshot holds the same variable with its
    // value blanked.
    EXPECT_EQ(snapshot["variables_data"], R"([{"id":"v","key":"k","value":""}])") << "values never enter a snapshot";
    EXPECT_EQ(snapshot["is_hidden"], false);

    EXPECT_EQ(row(3)->parentId, 2);
    EXPECT_EQ(row(2)->parentId, 1);
    const auto r = *row(4);
    EXPECT_EQ(r.parentId, 3);
    EXPECT_EQ(r.description, "doc");
    EXPECT_EQ(r.prescript, "pre()");
    EXPECT_EQ(r.postscript, "");
    EXPECT_EQ(r.variablesData, "[]");
    EXPECT_EQ(parsed(*r.requestJson)["url"], "https://api.test/4");
    // The snapshot carries the very text stored in the row, so a later comparison of the two finds
    // no difference.
    EXPECT_EQ(parsed(*r.lastSyncedSnapshot)["request_json"], *r.requestJson);
    EXPECT_EQ(parsed(*r.lastSyncedSnapshot)["parent_id"], 3);

    // Events follow the order of the batch, not the order of writing: folder 3 is announced before
    // folder 2 although it was written after it.
    EXPECT_THAT(recorder.take(), ElementsAre("updated collection 1 batch_pull", "updated folder 3 batch_pull",
                                             "updated folder 2 batch_pull", "updated request 4 batch_pull"));
}

TEST_F(ApplierTest, OverwritingASyncedRequestKeepsNonEmptyLocalVariableValues) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    add(2, "request", 1, [](db::NodesCompanion& c) {
        state("synced", "none", "{}")(c);
        // The variables are JSON text inside the request's JSON text, which is why the quotes are
        // escaped here and the check below parses twice.
        c.requestJson = std::optional<std::string>(
            R"({"variablesData":"[{\"key\":\"region\",\"value\":\"eu\"},{\"key\":\"empty\",\"value\":\"\"},{\"key\":\"gone\",\"value\":\"x\"}]"})");
    });
    BatchPullResponse batch;
    batch.requests = {
        request(2, 1,
                {{"name", "Renamed"},
                 {"variables_data", R"([{"key":"region","value":""},{"key":"empty","value":"pulled"}])"}})};

    applier.applyBatch(batch, 1);

    const auto r = *row(2);
    EXPECT_EQ(r.name, "Renamed");
    EXPECT_EQ(r.syncStatus, "synced");
    const auto variables = parsed(parsed(*r.requestJson)["variablesData"].get<std::string>());
    // For region the local eu outlives the pulled blank. The local value of empty is blank, so the
    // pulled one is taken. The variable gone is missing from the pull and disappears with its
    // value. None of them has an id, so they are paired by key.
    EXPECT_EQ(variables, parsed(R"([{"key":"region","value":"eu"},{"key":"empty","value":"pulled"}])"));
    // The snapshot is built from the text after the local values were put back, so it includes eu;
    // otherwise the row would differ from its own snapshot right after the pull.
    EXPECT_EQ(parsed(*r.lastSyncedSnapshot)["request_json"], *r.requestJson);
}

TEST_F(ApplierTest, OverwritingASyncedFolderKeepsLocalValuesInTheRowAndItsSnapshot) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    add(2, "folder", 1, [](db::NodesCompanion& c) {
        state("synced", "none", "{}")(c);
        c.variablesData = R"([{"key":"host","value":"localhost"}])";
    });
    BatchPullResponse batch;
    batch.folders = {folder(2, 1, std::nullopt, {{"variables_data", R"([{"key":"host","value":""}])"}})};

    applier.applyBatch(batch, 1);

    EXPECT_EQ(parsed(row(2)->variablesData), parsed(R"([{"key":"host","value":"localhost"}])"));
    // Row and snapshot hold the same text, localhost included, so the folder does not look edited
    // after the pull.
    EXPECT_EQ(parsed(*row(2)->lastSyncedSnapshot)["variables_data"], row(2)->variablesData);
}

TEST_F(ApplierTest, APendingRowWithoutSnapshotKeepsEveryLocalField) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    add(2, "request", 1, [](db::NodesCompanion& c) {
        // Without a snapshot there is no base to tell which side changed a field, so the local
        // side is kept throughout.
        state("pending_push", "create")(c);
        c.name = "Mine";
        c.description = std::optional<std::string>("my doc");
        c.prescript = "mine()";
        c.sortOrder = 7.0;
        c.authData = std::optional<std::string>(R"({"type":"AuthType.bearer","token":"{{t}}"})");
        c.requestJson = std::optional<std::string>(R"({"url":"https://mine.test","method":"POST"})");
    });
    BatchPullResponse batch;
    batch.requests = {request(2, 1,
                              {{"name", "Theirs"},
                               {"description", "their doc"},
                               {"prescript", "theirs()"},
                               {"sort_order", 1.0},
                               {"auth_type", "none"}})};

    // It still counts as applied, because the row's version and snapshot change even though its
    // content does not.
    EXPECT_EQ(applier.applyBatch(batch, 1).appliedCount, 1);

    const auto r = *row(2);
    EXPECT_EQ(r.name, "Mine");
    EXPECT_EQ(r.description, "my doc");
    EXPECT_EQ(r.prescript, "mine()");
    EXPECT_EQ(r.sortOrder, 7.0);
    EXPECT_EQ(r.authData, R"({"type":"AuthType.bearer","token":"{{t}}"})");
    const auto json = parsed(*r.requestJson);
    EXPECT_EQ(json["url"], "https://mine.test");
    EXPECT_EQ(json["method"], "POST");
    EXPECT_EQ(r.syncStatus, "pending_push");
    EXPECT_EQ(r.pendingSyncOperation, "create");
    // The version moves on to the pulled 1000 + 2 while the row stays pending.
    EXPECT_EQ(r.version, 1002);
    // The new snapshot describes the pulled record, not the local content, which gives the next
    // merge a base and leaves the local differences to be pushed.
    EXPECT_EQ(*r.lastSyncedSnapshot, PulledSnapshots::buildRequestSnapshot(
                                         batch.requests[0], SyncEntityFormat::buildRequestJson(batch.requests[0])));
}

TEST_F(ApplierTest, APendingRequestTakesServerEditsOfFieldsItLeftAlone) {
    // The first pull creates the row through the applier itself, so the snapshot used as base
    // later has its real form.
    BatchPullResponse first;
    first.collections = {collection(1)};
    first.requests = {request(2, 1, {{"headers", Json::parse(R"([{"key":"Accept","value":"json"}])")}})};
    applier.applyBatch(first, 1);
    // The statement changes the url and the sync state but leaves the snapshot as it was, so the
    // url is the one local difference from the base.
    db->database().execute(
        "UPDATE nodes SET sync_status = 'pending_push', pending_sync_operation = 'update', "
        "request_json = json_set(request_json, '$.url', 'https://edited.test') WHERE id = 2");

    BatchPullResponse second;
    // The url is again the default for id 2, equal to the base. On the server side only the method
    // and the header value have changed.
    second.requests = {
        request(2, 1, {{"method", "PUT"}, {"headers", Json::parse(R"([{"key":"Accept","value":"xml"}])")}})};
    applier.applyBatch(second, 1);

    const auto r = *row(2);
    const auto json = parsed(*r.requestJson);
    EXPECT_EQ(json["url"], "https://edited.test") << "local edit kept";
    EXPECT_EQ(json["method"], "PUT") << "server edit taken";
    // The header must be updated in place; were the two versions not paired, Accept would appear
    // twice.
    ASSERT_EQ(json["headers"].size(), 1u);
    EXPECT_EQ(json["headers"][0]["value"], "xml");
    EXPECT_EQ(r.syncStatus, "pending_push");
    EXPECT_EQ(r.pendingSyncOperation, "update");
}

TEST_F(ApplierTest, APendingFolderEqualToThePulledOneBecomesSynced) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    // One record serves as both the base snapshot and the pulled state, and the row repeats its
    // content. The merge therefore leaves nothing to push, and the pending mark can go.
    const auto pulled =
        folder(2, 1, std::nullopt, {{"name", "Same"}, {"sort_order", 3}, {"prescript", ""}, {"postscript", ""}});
    add(2, "folder", 1, [&](db::NodesCompanion& c) {
        state("pending_push", "update", PulledSnapshots::buildFolderSnapshot(pulled))(c);
        c.name = "Same";
        c.sortOrder = 3.0;
    });
    BatchPullResponse batch;
    batch.folders = {pulled};

    applier.applyBatch(batch, 1);

    EXPECT_EQ(row(2)->syncStatus, "synced");
    EXPECT_EQ(row(2)->pendingSyncOperation, "none");
}

TEST_F(ApplierTest, APendingFolderMergesItsVariablesAndKeepsALocalRename) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    // The base knows variable a only, and its name is Old, just as in the later pull. Hence b
    // counts as added by the server and the rename to New as a purely local change.
    const auto base =
        folder(2, 1, std::nullopt, {{"name", "Old"}, {"variables_data", R"([{"id":"a","key":"a","value":""}])"}});
    add(2, "folder", 1, [&](db::NodesCompanion& c) {
        state("pending_push", "update", PulledSnapshots::buildFolderSnapshot(base))(c);
        c.name = "New";
        c.variablesData = R"([{"id":"a","key":"a","value":"local-a","isEnabled":true,"order":0}])";
    });
    BatchPullResponse batch;
    batch.folders = {folder(
        2, 1, std::nullopt,
        {{"name", "Old"}, {"variables_data", R"([{"id":"a","key":"a","value":""},{"id":"b","key":"b","value":""}])"}})};

    applier.applyBatch(batch, 1);

    const auto f = *row(2);
    EXPECT_EQ(f.name, "New");
    // The rename has not reached the server yet, so the merged folder must remain pending.
    EXPECT_EQ(f.syncStatus, "pending_push");
    const auto variables = parsed(f.variablesData);
    ASSERT_EQ(variables.size(), 2u);
    // The pulled value of a is blank, so the local one is kept; b simply joins the list.
    EXPECT_EQ(variables[0]["value"], "local-a");
    EXPECT_EQ(variables[1]["key"], "b");
}

// Only what changes a row here counts as pulled: the count is what the sync card calls downloaded.
TEST_F(ApplierTest, RowsInOtherStatesAreLeftAloneUncountedYetAnnounced) {
    add(1, "collection", std::nullopt, state("conflict", "update", "{}"));
    add(2, "collection", std::nullopt, state("local", "none"));
    const auto before1 = *row(1);
    const auto before2 = *row(2);
    BatchPullResponse batch;
    batch.collections = {collection(1), collection(2)};

    EXPECT_EQ(applier.applyBatch(batch, 1).appliedCount, 0);

    // Comparing whole rows shows that version and snapshot stay put too, not just the content.
    EXPECT_EQ(*row(1), before1);
    EXPECT_EQ(*row(2), before2);
    EXPECT_THAT(recorder.take(), ElementsAre("updated collection 1 batch_pull", "updated collection 2 batch_pull"));
}

TEST_F(ApplierTest, DeletionsRemoveSubtreesAfterTheUpsertsAndIgnoreUnknownIds) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    // Folder 2 and request 3 hold changes that were never pushed; deleting collection 1 removes
    // them all the same.
    add(2, "folder", 1, state("pending_push", "update", "{}"));
    add(3, "request", 2, state("pending_push", "create"));
    add(9, "collection", std::nullopt, state("synced", "none", "{}"));
    BatchPullResponse batch;
    // Request 4 hangs under collection 9, which stays, so only its own deletion can remove it.
    // That shows deletions run after the upserts.
    batch.requests = {request(4, 9)};
    batch.deleted = {deletion(1, "collection"), deletion(4), deletion(777)};

    // 777 was never here: two deletions removed rows (1 with its subtree, and 4).
    EXPECT_EQ(applier.applyBatch(batch, 1), (BatchApplyResult{1, 2}));

    EXPECT_FALSE(row(1));
    EXPECT_FALSE(row(2));
    EXPECT_FALSE(row(3));
    EXPECT_FALSE(row(4)) << "an id pulled and deleted in one batch is gone";
    EXPECT_TRUE(row(9));
    // The event repeats the ids the batch asked for, including the unknown 777, and does not list
    // the descendants 2 and 3.
    EXPECT_THAT(recorder.take(), ElementsAre("updated request 4 batch_pull", "deleted 1,4,777 batch_pull"));
}

TEST_F(ApplierTest, RowsOfAnotherWorkspaceAreNeitherWrittenNorDeleted) {
    add(5, "collection", std::nullopt, state("synced", "none", "{}"), 2);
    add(6, "collection", std::nullopt, state("synced", "none", "{}"), 2);
    const auto before = *row(5);
    BatchPullResponse batch;
    // Ids 5 and 6 exist in workspace 2 only, while the batch is applied to workspace 1. An id
    // match alone must neither overwrite nor delete a row.
    batch.collections = {collection(5, {{"name", "Hijacked"}})};
    batch.deleted = {deletion(6, "collection")};

    EXPECT_EQ(applier.applyBatch(batch, 1), (BatchApplyResult{0, 0}));

    EXPECT_EQ(*row(5), before);
    EXPECT_TRUE(row(6));
}

TEST_F(ApplierTest, AFailureRollsBackTheWholeBatchAndAnnouncesNothing) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    const auto before = *row(1);
    BatchPullResponse batch;
    batch.collections = {collection(1, {{"name", "Changed"}}), collection(2)};
    // This request fails on its missing parent 404. The checks below expect row 1 unchanged and
    // row 2 absent, so neither collection of the batch may remain written.
    batch.requests = {request(3, 404)};  // parent neither stored nor pulled

    EXPECT_ANY_THROW(applier.applyBatch(batch, 1));

    EXPECT_EQ(*row(1), before);
    EXPECT_FALSE(row(2));
    // An event for a change that was rolled back would make listeners reload data that never
    // arrived.
    EXPECT_THAT(recorder.take(), IsEmpty());
}

TEST_F(ApplierTest, AMalformedSnapshotListFailsTheBatch) {
    add(1, "collection", std::nullopt, state("synced", "none", "{}"));
    add(2, "request", 1, [](db::NodesCompanion& c) {
        // The snapshot is the merge base, and its headers are text where a list is required. The
        // error ends the batch instead of the base being taken as empty.
        state("pending_push", "update", R"({"name":"x","headers":"not a list"})")(c);
        c.requestJson = std::optional<std::string>(R"({"url":"u"})");
    });
    BatchPullResponse batch;
    batch.requests = {request(2, 1)};

    EXPECT_THROW(applier.applyBatch(batch, 1), MergeTypeError);
    EXPECT_EQ(row(2)->requestJson, R"({"url":"u"})");
}

TEST_F(ApplierTest, NoOpenWorkspaceFailsBeforeAnyWrite) {
    // The getter returns no database, so the failure comes before any record could be written or
    // announced.
    EntityBatchApplier closed([] { return std::shared_ptr<WorkspaceDatabase>(); }, {.clock = &clock});
    BatchPullResponse batch;
    batch.collections = {collection(1)};
    EXPECT_THROW(closed.applyBatch(batch, 1), StateError);
    EXPECT_THAT(recorder.take(), IsEmpty());
}

TEST_F(ApplierTest, ALongBatchGivesWaitingWorkATurnEveryHundredRecords) {
    BatchPullResponse batch;
    for (int i = 1; i <= 250; ++i) batch.collections.push_back(collection(i));
    EXPECT_EQ(applier.applyBatch(batch, 1).appliedCount, 250);
    // The 250 records contain two full hundreds; the remaining 50 do not earn another turn.
    EXPECT_EQ(yields, 2);
}

}  // namespace
}  // namespace tolvo::testing
