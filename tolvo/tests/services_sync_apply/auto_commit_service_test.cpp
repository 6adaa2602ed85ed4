/*
 * Exercises the step that follows a local write: it compares a node with its last synced snapshot
 * and either marks it for pushing or returns it to synced. The AutoCommitTest cases run it against
 * a database, through the repository or by calling the service directly. The AutoCommitRules cases
 * need no database and check the static comparison functions that decide whether a field counts as
 * modified.
 */
#include "services/sync_apply/auto_commit_service.h"
#include "applier_test_support.h"

namespace tolvo::testing {
namespace {

// Name and sort order must agree with what syncedCollection writes into the row. If they drift
// apart, the row starts out modified and the tests that expect a return to synced fail.
constexpr const char* kCollectionSnapshot =
    R"({"name":"API","sort_order":2,"prescript":"","postscript":"","variables_data":"[]","auth_type":"none"})";

// A collection repository whose content writes are settled by the automatic commit.
struct AutoCommitTest : ApplierTest {
    AutoCommitService service{fixedWorkspaceDatabase(db), &clock};

    void SetUp() override {
        ApplierTest::SetUp();
        // Replaces the fixture's repository with one that commits by itself, so a plain rename
        // through repo is enough to move the sync status.
        repo = makeAutoCommittingCollectionRepository(
            fixedWorkspaceDatabase(db),
            {.userId = [] { return std::int64_t{0}; }, .tabContent = &tabContent, .clock = &clock, .timers = &clock});
    }

    std::int64_t syncedCollection(std::int64_t id, const std::string& snapshot, std::int64_t workspace = 1) {
        return add(
            id, "collection", std::nullopt,
            [&](db::NodesCompanion& c) {
                state("synced", "none", snapshot)(c);
                c.name = "API";
                c.sortOrder = 2.0;
            },
            workspace);
    }
};

TEST_F(AutoCommitTest, ARenameBackToTheSyncedNameReturnsTheNodeToSynced) {
    syncedCollection(1, kCollectionSnapshot);
    repo->renameNodeName(1, "Renamed");
    EXPECT_EQ(row(1)->syncStatus, "pending_push");
    EXPECT_EQ(row(1)->pendingSyncOperation, "update");

    // The name matches the snapshot again, so no modified field is left and there is nothing to
    // push.
    repo->renameNodeName(1, "API");
    EXPECT_EQ(row(1)->syncStatus, "synced");
    EXPECT_EQ(row(1)->pendingSyncOperation, "none");

    const auto settled = *row(1);
    // The clock has to move first; otherwise a rewritten edit time would equal the old one and go
    // unnoticed.
    clock.advance(std::chrono::minutes(1));
    service.commitNodeChange(settled, "update");
    EXPECT_EQ(row(1)->updatedAt, settled.updatedAt) << "a revert writes no new edit time";
}

TEST_F(AutoCommitTest, ADescriptionOnlyChangeOfACollectionLeavesItSynced) {
    syncedCollection(1, kCollectionSnapshot);
    EXPECT_TRUE(repo->updateNodeInfo(1, "API"));
    auto edited = *row(1);
    // The edited copy is handed to the service and not stored by the test. A collection's
    // description is outside the compared fields, so the node counts as unchanged.
    edited.description = "new text";
    service.commitNodeChange(edited, "update");
    EXPECT_EQ(row(1)->syncStatus, "synced");
}

TEST_F(AutoCommitTest, RequestsAndCreatesStayPendingAndConflictsAreNeverTouched) {
    syncedCollection(1, kCollectionSnapshot);
    add(2, "request", 1, state("synced", "none", "{}"));
    add(3, "folder", 1, state("conflict", "update", "{}"));

    service.commitNodeChange(*row(2), "update");
    EXPECT_EQ(row(2)->syncStatus, "pending_push");
    EXPECT_EQ(row(2)->pendingSyncOperation, "update");

    // Collection 1 still equals its snapshot, yet a create is recorded as pending: matching the
    // snapshot settles updates, not creates.
    service.commitNodeChange(*row(1), "create");
    EXPECT_EQ(row(1)->pendingSyncOperation, "create");

    const auto conflicted = *row(3);
    service.commitNodeChange(conflicted, "create");
    // The whole row is compared, so a commit may not touch even the edit time of a node in
    // conflict.
    EXPECT_EQ(*row(3), conflicted);
}

TEST_F(AutoCommitTest, TheWriteStaysInTheNodesOwnWorkspace) {
    syncedCollection(1, kCollectionSnapshot, 2);
    auto elsewhere = *row(1);
    elsewhere.workSpaceId = 1;  // a stale row naming the wrong workspace
    // The operation is create because it would leave a visible pending mark if the write went
    // through. An update of an unchanged node would end as synced either way and prove nothing.
    service.commitNodeChange(elsewhere, "create");
    EXPECT_EQ(row(1)->syncStatus, "synced");
}

TEST_F(AutoCommitTest, AFailureIsPassedOn) {
    // The getter yields no database, which must reach the caller as a StateError instead of being
    // swallowed.
    AutoCommitService closed([] { return std::shared_ptr<WorkspaceDatabase>(); }, &clock);
    syncedCollection(1, kCollectionSnapshot);
    EXPECT_THROW(closed.commitNodeChange(*row(1), "update"), StateError);
}

TEST(AutoCommitRules, SyncableFieldCountsPerType) {
    EXPECT_EQ(AutoCommitService::syncableFields("collection").size(), 6u);
    EXPECT_EQ(AutoCommitService::syncableFields("folder").size(), 8u);
    EXPECT_EQ(AutoCommitService::syncableFields("request").size(), 10u);
    // An unrecognised type gets a list of its own rather than an empty one or an error.
    EXPECT_EQ(AutoCommitService::syncableFields("other").size(), 9u);
}

TEST(AutoCommitRules, ModifiedFieldsOfCollectionsAndFolders) {
    struct Case {
        std::string name;
        std::function<void(db::Node&)> edit;
        std::string snapshot;
        std::vector<std::string> expected;
    };
    // The snapshot leaves out the variables and the auth type, while the node has an empty
    // variable list and no auth data. The unchanged case expects no difference, so an absent field
    // equals an empty one. The integer 2 must likewise equal the node's 2.0.
    const std::string base = R"({"name":"A","sort_order":2,"prescript":"p","postscript":"","parent_id":null})";
    const std::vector<Case> cases = {
        {"unchanged, 2.0 against 2", [](db::Node&) {}, base, {}},
        {"renamed and moved",
         [](db::Node& n) {
             n.name = "B";
             n.parentId = 5;
         },
         base,
         {"name", "parent_id"}},
        {"order and scripts",
         [](db::Node& n) {
             n.sortOrder = 3;
             n.prescript = "";
             n.postscript = "q";
         },
         base,
         {"sortOrder", "prescript", "postscript"}},
        {"snapshot not an object", [](db::Node&) {}, "[1]", AutoCommitService::syncableFields("folder")},
        {"no snapshot", [](db::Node&) {}, "", AutoCommitService::syncableFields("folder")},
        {"auth added",
         [](db::Node& n) { n.authData = R"({"type":"AuthType.bearer","token":"x"})"; },
         base,
         {"auth_data"}},
    };
    for (const auto& c : cases) {
        db::Node n;
        n.type = "folder";
        n.name = "A";
        n.sortOrder = 2.0;
        n.prescript = "p";
        n.variablesData = "[]";
        // An empty string in the table stands for no snapshot at all. With nothing to compare
        // against, all syncable fields are reported, just as for a snapshot that is not an object.
        n.lastSyncedSnapshot = c.snapshot.empty() ? std::nullopt : std::optional<std::string>(c.snapshot);
        // The edit runs last, on a node that agrees with the base snapshot, so whatever is
        // reported comes from that edit.
        c.edit(n);
        EXPECT_EQ(AutoCommitService::calculateModifiedFields(n), c.expected) << c.name;
    }
}

TEST(AutoCommitRules, VariablesCompareDeeplyButInOrder) {
    const std::string stored = R"([{"key":"a","value":"1"},{"key":"b","value":"2"}])";
    // An empty list and a missing stored value mean the same, so this is no modification.
    EXPECT_FALSE(AutoCommitService::isVariablesDataModified("[]", nullptr));
    // Swapping the fields inside an entry changes nothing, but swapping the entries themselves, as
    // in the next check, does.
    EXPECT_FALSE(
        AutoCommitService::isVariablesDataModified(R"([{"value":"1","key":"a"},{"key":"b","value":"2"}])", stored));
    EXPECT_TRUE(
        AutoCommitService::isVariablesDataModified(R"([{"key":"b","value":"2"},{"key":"a","value":"1"}])", stored));
    // Text that cannot be parsed counts as modified, so a broken local value is not mistaken for a
    // synced one.
    EXPECT_TRUE(AutoCommitService::isVariablesDataModified("not json", stored));
}

TEST(AutoCommitRules, AuthComparesNormalisedTypesThenCanonicalSettings) {
    // The settings are JSON text inside the JSON object, as the snapshot stores them, while the
    // local form keeps them beside the type. The comparison has to bring both into one shape.
    const Json apiKey =
        parsed(R"({"auth_type":"AuthType.apiKey","auth_config":"{\"key\":\"X-Key\",\"value\":\"v\"}"})");
    // The AuthType prefix is dropped first, then the remaining spelling is mapped, so
    // AuthType.api_key and AuthType.apiKey both end as apiKey.
    EXPECT_EQ(AutoCommitService::normalizeAuthType("AuthType.api_key"), "apiKey");
    EXPECT_EQ(AutoCommitService::normalizeAuthType("inheritFromParent"), "inherit");
    EXPECT_FALSE(AutoCommitService::isAuthDataModified(std::nullopt, parsed(R"({"auth_type":"none"})")));
    EXPECT_TRUE(AutoCommitService::isAuthDataModified(std::nullopt, parsed(R"({"auth_type":"bearer"})")));
    // The types already differ, which is enough to count as modified whatever the settings are.
    EXPECT_TRUE(AutoCommitService::isAuthDataModified(R"({"type":"bearer"})", apiKey));
    EXPECT_FALSE(AutoCommitService::isAuthDataModified(R"({"type":"api_key","key":"X-Key","value":"v"})", apiKey));
    // Type and key agree here; the value w against v alone makes the difference.
    EXPECT_TRUE(AutoCommitService::isAuthDataModified(R"({"type":"api_key","key":"X-Key","value":"w"})", apiKey));
    EXPECT_TRUE(AutoCommitService::isAuthDataModified("not json", apiKey));
}

}  // namespace
}  // namespace tolvo::testing
