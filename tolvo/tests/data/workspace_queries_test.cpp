/*
 * Exercises the workspace database's queries on a database opened by the fixture and then reads
 * the rows back to see what was kept. The cases cover encryption key versions, emptying one
 * workspace's content, and listing and deleting workspaces. Two cases install SQL triggers that
 * abort a multi-step write part of the way through, which shows that the earlier steps are undone
 * as well. The reset cases share a filler that derives row ids from the workspace number, so an
 * assertion can name a row directly.
 */
#include <gtest/gtest.h>

#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using namespace tolvo::db;
using testing::addWorkspace;
using testing::at;
using testing::nodeRow;
using testing::WorkspaceFixture;

struct WorkspaceQueriesTest : ::testing::Test {
    WorkspaceFixture f;
    // Declared after f because members are initialised in order and this initialiser already calls
    // into f.
    std::shared_ptr<WorkspaceDatabase> db = f.open();
};

TEST_F(WorkspaceQueriesTest, KeyVersionsAreStoredAsASetWithOneCurrent) {
    EXPECT_FALSE(db->getEncryptionKey(1));
    EXPECT_TRUE(db->getAvailableKeyVersions(1).empty());

    // The last argument names the current version. The key bytes repeat the version number, so a
    // mismatch shows which row was read.
    db->storeEncryptionKeyVersions(1, {{1, Bytes(32, 1)}, {2, Bytes(32, 2)}}, 2);
    EXPECT_EQ(db->getEncryptionKey(1), Bytes(32, 2));
    {
        // Only expiresAt is set, so the update leaves the other columns alone. The later store
        // then has an expiry that it must not wipe.
        EncryptionKeysCompanion expiry;
        expiry.expiresAt = std::optional<DateTime>(at(99));
        db->encryptionKeys().update(expiry, "key_version = ?", {std::int64_t{2}});
    }
    // This set overlaps the first: version 2 gets new bytes, version 3 is new, and version 1 is
    // left out but must survive. The current flag moves from 2 to 3.
    db->storeEncryptionKeyVersions(1, {{2, Bytes(32, 22)}, {3, Bytes(32, 3)}}, 3);
    EXPECT_EQ(db->getAvailableKeyVersions(1), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(db->getEncryptionKey(1), Bytes(32, 3));
    const auto two = db->getEncryptionKeyByVersion(1, 2).value();
    EXPECT_EQ(two.encryptedKey, Bytes(32, 22));
    EXPECT_FALSE(two.isCurrent);
    EXPECT_EQ(two.expiresAt, at(99));
    // The count spans all workspaces, which works here because workspace 1 is still the only one
    // with keys.
    EXPECT_EQ(db->encryptionKeys().count({.where = "is_current = 1"}), 1);
    EXPECT_EQ(db->getEncryptionKeyByVersion(1, 1)->encryptedKey, Bytes(32, 1));

    // No current row: the highest version answers.
    db->storeEncryptionKeyVersions(7, {{4, Bytes(32, 4)}, {9, Bytes(32, 9)}}, 100);
    // Version 100 is not among the stored 4 and 9, which is how this set ends up without a current
    // row.
    EXPECT_EQ(db->getEncryptionKey(7), Bytes(32, 9));

    // Deletion goes by workspace, so all three versions of workspace 1 go while both versions of
    // workspace 7 stay.
    db->deleteEncryptionKey(1);
    EXPECT_TRUE(db->getAvailableKeyVersions(1).empty());
    EXPECT_EQ(db->getAvailableKeyVersions(7).size(), 2u);
}

TEST_F(WorkspaceQueriesTest, FailedKeyStoreChangesNothing) {
    db->storeEncryptionKeyVersions(1, {{1, Bytes(32, 1)}}, 1);
    // Forces a failure half-way: the second version is refused by a trigger.
    db->database().execute(
        "CREATE TRIGGER fail_v2 BEFORE INSERT ON encryption_keys WHEN NEW.key_version = 2 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Version 1 is offered with new bytes and without the current flag. Finding the old bytes and
    // the flag afterwards proves that a refusal of version 2 also undoes the work on version 1.
    EXPECT_THROW(db->storeEncryptionKeyVersions(1, {{1, Bytes(32, 5)}, {2, Bytes(32, 2)}}, 2), DatabaseError);
    const auto one = db->getEncryptionKeyByVersion(1, 1).value();
    EXPECT_TRUE(one.isCurrent);
    EXPECT_EQ(one.encryptedKey, Bytes(32, 1));
}

// Puts rows into the tables that a reset touches, plus some that it must keep. Ids are ws * 1000
// plus an offset: workspace 1 gets nodes 1001 and 1002, environment 1003 and variable 1004.
// Parents go in before the rows that refer to them, and callers add the workspace row first.
void fillWorkspace(WorkspaceDatabase& db, std::int64_t ws) {
    const auto base = ws * 1000;
    db.nodes().insert(nodeRow(base + 1, ws, "collection"));
    db.nodes().insert(nodeRow(base + 2, ws, "request", base + 1));
    auto env = EnvironmentsCompanion::insert("Env", ws);
    env.id = base + 3;
    db.environments().insert(env);
    auto var = EnvironmentVariablesCompanion::insert(base + 3, 0);
    var.id = base + 4;
    db.environmentVariables().insert(var);
    db.setActiveEnvironment(ws, base + 3);
    SelectedNodeCompanion sel;
    sel.id = base + 5;
    sel.workspaceId = ws;
    sel.nodeId = base + 2;
    sel.nodeType = std::string("request");
    db.selectedNode().insert(sel);
    auto preset = RunnerPresetsCompanion::insert("p", ws, at(1), at(1));
    preset.id = base + 6;
    db.runnerPresets().insert(preset);
    RequestSettingsCompanion settings;
    settings.id = base + 7;
    // Settings and the report below carry no workspace id. They hang on nodes base + 2 and base +
    // 1, so a reset can reach them through those nodes.
    settings.requestId = std::optional<std::int64_t>(base + 2);
    settings.settingsJson = std::string("{}");
    settings.createdAt = at(1);
    settings.updatedAt = at(1);
    db.requestSettings().insert(settings);
    AgentReadinessReportsCompanion report;
    report.id = base + 8;
    report.collectionId = base + 1;
    report.collectionName = std::string("c");
    report.overallScore = 80;
    report.summary = std::string("ok");
    report.createdAt = at(1);
    db.agentReadinessReports().insert(report);
    // The entry names no workspace, so after two fills the table holds two rows and a reset of one
    // workspace leaves both.
    db.mcpAuditLogs().insert(McpAuditLogsCompanion::insert(at(1), "initialize", "initialize"));
    // Gives the workspace a sync status, so that its absence after a reset means something.
    db.updateLastPullAt(ws);
    db.storeEncryptionKeyVersions(ws, {{1, Bytes(32, 1)}}, 1);
}

TEST_F(WorkspaceQueriesTest, ResetEmptiesOneWorkspaceAndKeepsTheRest) {
    addWorkspace(*db, 1);
    addWorkspace(*db, 2);
    fillWorkspace(*db, 1);
    fillWorkspace(*db, 2);
    db->resetWorkspaceContent(1);

    // COUNT(*) yields exactly one row with one integer, so both at(0) calls and the std::get hold
    // for the queries below.
    const auto countOf = [&](const std::string& sql) {
        return std::get<std::int64_t>(db->database().query(sql).rows.at(0).at(0));
    };
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM nodes WHERE work_space_id = 1"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM environments WHERE workspace_id = 1"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM environment_variables WHERE id = 1004"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM selected_node WHERE workspace_id = 1"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM runner_presets WHERE workspace_id = 1"), 0);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM request_settings WHERE id = 1007"), 0);         // with its node
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM agent_readiness_reports WHERE id = 1008"), 0);  // with its node
    EXPECT_FALSE(db->getSyncStatus(1));
    EXPECT_FALSE(db->getActiveEnvironmentId(1));
    EXPECT_TRUE(db->getWorkspace(1));
    // The workspace row, its key and the audit log are not content and outlive the reset.
    EXPECT_EQ(db->getAvailableKeyVersions(1).size(), 1u);
    EXPECT_EQ(db->mcpAuditLogs().count(), 2);
    // The other workspace is untouched.
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM nodes WHERE work_space_id = 2"), 2);
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM environment_variables WHERE id = 2004"), 1);
    EXPECT_EQ(db->getActiveEnvironmentId(2), 2003);
    EXPECT_TRUE(db->getSyncStatus(2));

    addWorkspace(*db, 3);
    db->nodes().insert(nodeRow(3001, 3, "collection"));
    db->resetWorkspaceContent(3);  // no environments: still resets the rest
    EXPECT_EQ(countOf("SELECT COUNT(*) FROM nodes WHERE work_space_id = 3"), 0);
}

TEST_F(WorkspaceQueriesTest, ResetRollsBackAsAWhole) {
    addWorkspace(*db, 1);
    fillWorkspace(*db, 1);
    // Refusing the environment delete must also bring back the nodes, the sync status and the
    // active environment, whatever order the reset works in.
    db->database().execute(
        "CREATE TRIGGER keep_envs BEFORE DELETE ON environments BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(db->resetWorkspaceContent(1), DatabaseError);
    EXPECT_EQ(db->nodes().count(), 2);
    EXPECT_TRUE(db->getSyncStatus(1));
    EXPECT_EQ(db->getActiveEnvironmentId(1), 1003);
}

TEST_F(WorkspaceQueriesTest, WorkspaceReadsAndDeletion) {
    addWorkspace(*db, 1, "Beta", 7);
    addWorkspace(*db, 2, "alpha");
    addWorkspace(*db, 3, "Alpha", 7);
    addWorkspace(*db, 4, "Gone", 7);
    WorkspacesCompanion deleted;
    deleted.deletedAt = std::optional<DateTime>(at(9));
    db->workspaces().update(deleted, "id = ?", {std::int64_t{4}});

    std::vector<std::string> names;
    for (const auto& w : db->getAllWorkspaces()) names.push_back(w.name);
    // The order is by character code, so capitals sort before "alpha". The soft-deleted "Gone" is
    // still listed here, while the lookup by organisation below leaves it out.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gone", "alpha"}));
    names.clear();
    for (const auto& w : db->getWorkspacesByOrgId(7)) names.push_back(w.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta"}));
    // nullopt selects workspaces that have no organisation; it does not mean any organisation.
    ASSERT_EQ(db->getWorkspacesByOrgId(std::nullopt).size(), 1u);
    EXPECT_EQ(db->getWorkspacesByOrgId(std::nullopt).front().id, 2);
    EXPECT_TRUE(db->getWorkspace(4));
    db->hardDeleteWorkspaceById(4);
    // Deleting an id that is already gone must pass quietly, since an exception would fail the
    // test.
    db->hardDeleteWorkspaceById(4);
    EXPECT_FALSE(db->getWorkspace(4));
}

}  // namespace
}  // namespace tolvo
