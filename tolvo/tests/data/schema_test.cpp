/*
 * Checks the schema a workspace file ends up with, whether it is new, older, current or newer than
 * the code. The tests open a file through the fixture, run a first query so that the schema work
 * takes place, and compare the recorded SQL trace and SQLite's own catalogue with what is
 * expected. The trace is emptied each time it is taken, so the moment of taking it decides which
 * statements a test judges. The last test reads the file through a bare connection, because
 * opening it as a workspace would start the upgrade again.
 */
#include <gtest/gtest.h>

#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using testing::WorkspaceFixture;

// Works for a query whose first value is an integer. An empty result or a value of another type
// throws, which fails the test.
std::int64_t scalar(WorkspaceDatabase& db, const std::string& sql) {
    return std::get<std::int64_t>(db.database().query(sql).rows.at(0).at(0));
}

// Row order in sqlite_master is the order of creation, so the result can be compared with the
// schema's own lists. Names starting with "sqlite_" are left out because SQLite makes those
// itself, such as the sequence table that AUTOINCREMENT needs.
std::vector<std::string> names(WorkspaceDatabase& db, const std::string& type) {
    std::vector<std::string> out;
    const auto rows = db.database().query(
        "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid", {type});
    for (const auto& row : rows.rows) out.push_back(std::get<std::string>(row.at(0)));
    return out;
}

bool isSchemaStatement(const std::string& sql) {
    return sql.starts_with("CREATE") || sql.starts_with("ALTER") || sql.starts_with("DROP") ||
           sql.starts_with("PRAGMA user_version =");
}

// Listed in the order they are run, after the schema transaction has committed. That place
// matters: SQLite ignores a change of foreign_keys inside a transaction and refuses to switch to
// WAL there.
const std::vector<std::string> kOptionStatements{"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL",
                                                 "PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY",
                                                 "PRAGMA mmap_size = 268435456"};

TEST(WorkspaceSchema, NewFileGetsTheWholeSchemaInOrderInOneTransaction) {
    WorkspaceFixture f;
    auto db = f.open();
    // The schema is created on first use and not by opening the fixture's database; in the failed
    // upgrade further down, this same call is the one that throws.
    db->getAllWorkspaces();
    const auto trace = f.takeTrace();

    // The version is read before the transaction begins. All creation statements and the new
    // version then share one transaction, so a failure part way can't leave a file with half a
    // schema and a current version.
    std::vector<std::string> expected{"PRAGMA user_version;", "BEGIN IMMEDIATE"};
    for (const auto& s : db::WorkspaceSchema::creationStatements()) expected.push_back(s);
    expected.push_back("PRAGMA user_version = 3;");
    expected.push_back("COMMIT");
    expected.insert(expected.end(), kOptionStatements.begin(), kOptionStatements.end());
    // Stops the test if the trace is too short, since the range below would run past its end. A
    // longer trace is fine, as the statements of the query itself come after the expected ones.
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + expected.size()), expected);

    EXPECT_EQ(names(*db, "table").size(), 18u);
    EXPECT_EQ(names(*db, "table"), db::WorkspaceSchema::tableNames());
    EXPECT_EQ(names(*db, "index"), db::WorkspaceSchema::indexNames());
    EXPECT_EQ(names(*db, "index").size(), 47u);
    EXPECT_EQ(names(*db, "index").front(), "idx_workspaces_org");
    EXPECT_EQ(names(*db, "index").back(), "idx_mcp_audit_collection_timestamp");
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), 3);
    EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(std::get<std::string>(db->database().query("PRAGMA journal_mode").rows.at(0).at(0)), "wal");
    // SQLite reports these settings as numbers: 1 is NORMAL here, and 2 is MEMORY for temp_store
    // on the next line.
    EXPECT_EQ(scalar(*db, "PRAGMA synchronous"), 1);
    EXPECT_EQ(scalar(*db, "PRAGMA temp_store"), 2);
}

TEST(WorkspaceSchema, CreationStatementsAreTheStoredForms) {
    // Positions matter in this test: the 18 tables take 0 to 17 and the 47 indexes 18 to 64, so a
    // statement added in the middle shifts the numbers after it.
    const auto& s = db::WorkspaceSchema::creationStatements();
    EXPECT_EQ(s[0],
              "CREATE TABLE IF NOT EXISTS \"workspaces\" (\"id\" INTEGER NOT NULL, \"name\" TEXT NOT NULL, "
              "\"description\" TEXT NULL, \"is_default\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_default\" IN (0, 1)), "
              "\"workspace_type\" TEXT NOT NULL DEFAULT 'non-shared', \"org_id\" INTEGER NULL, \"owner_id\" INTEGER "
              "NULL, \"role\" TEXT NOT NULL DEFAULT 'owner', \"theme_color\" TEXT NULL, \"conflict_resolution_mode\" "
              "TEXT NULL DEFAULT 'automatic_lww', \"sync_mode\" TEXT NOT NULL DEFAULT 'cloud', \"version\" INTEGER "
              "NOT NULL DEFAULT 1, \"sync_status\" TEXT NOT NULL DEFAULT 'local', \"pending_sync_operation\" TEXT NOT "
              "NULL DEFAULT 'none', \"last_synced_at\" INTEGER NULL, \"last_synced_snapshot\" TEXT NULL, "
              "\"committed_snapshot\" TEXT NULL, \"deleted_at\" INTEGER NULL, \"created_at\" INTEGER NOT NULL, "
              "\"updated_at\" INTEGER NOT NULL, \"member_count\" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (\"id\"));");
    // The unique pair lets a user appear once in each workspace, while the same user may belong to
    // several.
    EXPECT_EQ(s[1],
              "CREATE TABLE IF NOT EXISTS \"workspace_members\" (\"id\" INTEGER NOT NULL, \"workspace_id\" INTEGER NOT "
              "NULL REFERENCES workspaces (id) ON DELETE CASCADE, \"user_id\" INTEGER NOT NULL, \"role\" TEXT NOT "
              "NULL, \"user_name\" TEXT NOT NULL, \"user_email\" TEXT NOT NULL, \"added_by_user_id\" INTEGER NULL, "
              "\"joined_at\" INTEGER NOT NULL, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL, "
              "PRIMARY KEY (\"id\"), UNIQUE (\"workspace_id\", \"user_id\"));");
    // The active environment's choice goes with its environment (see the table's comment).
    EXPECT_EQ(s[3],
              "CREATE TABLE IF NOT EXISTS \"workspace_active_environment\" (\"id\" INTEGER NOT NULL, \"workspace_id\" "
              "INTEGER NOT NULL UNIQUE REFERENCES workspaces (id) ON DELETE CASCADE, \"environment_id\" INTEGER NOT "
              "NULL REFERENCES environments (id) ON DELETE CASCADE, \"updated_at\" INTEGER NOT NULL, PRIMARY KEY "
              "(\"id\"));");
    EXPECT_NE(s[5].find("\"environment_id\" INTEGER REFERENCES environments(id) ON DELETE CASCADE NOT NULL, "),
              std::string::npos);
    EXPECT_NE(s[9].find("PRIMARY KEY (\"id\"));"), std::string::npos);
    EXPECT_EQ(s[9],
              "CREATE TABLE IF NOT EXISTS \"selected_node\" (\"id\" INTEGER NOT NULL, \"workspace_id\" INTEGER NOT "
              "NULL REFERENCES workspaces (id) ON DELETE CASCADE, \"node_id\" INTEGER NOT NULL REFERENCES nodes (id) "
              "ON DELETE CASCADE, \"node_type\" TEXT NOT NULL, PRIMARY KEY (\"id\"));");
    EXPECT_NE(s[15].find("PRIMARY KEY (\"workspace_id\", \"key_version\"));"), std::string::npos);
    // SQLite accepts AUTOINCREMENT just on the column's own primary key, so this table has no
    // separate key clause at the end, which the next check confirms.
    EXPECT_NE(s[17].find("\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "), std::string::npos);
    EXPECT_EQ(s[17].find("PRIMARY KEY (\""), std::string::npos);
    // Unlike the tables, the indexes are created without IF NOT EXISTS, so running this twice on
    // one file would fail.
    EXPECT_EQ(s[18], "CREATE INDEX idx_workspaces_org ON workspaces (org_id)");
    EXPECT_EQ(s[64], "CREATE INDEX idx_mcp_audit_collection_timestamp ON mcp_audit_logs (collection_id, timestamp)");
}

TEST(WorkspaceSchema, OlderFilesUpgradeWithTheirDataIntact) {
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        WorkspaceFixture f;
        f.writePlaintext(testing::readFixture("workspace_v" + std::to_string(version) + ".sql"));
        auto db = f.open();
        const auto workspaces = db->getAllWorkspaces();
        ASSERT_EQ(workspaces.size(), 1u);
        EXPECT_EQ(workspaces[0].name, "Fixture Workspace");
        // The old row had no such column; the value comes from the default given when the column
        // is added.
        EXPECT_EQ(workspaces[0].syncMode, "cloud");
        EXPECT_EQ(scalar(*db, "PRAGMA user_version"), 3);
        EXPECT_EQ(db->runnerPresets().select().at(0).name, "Smoke run");
        EXPECT_EQ(scalar(*db, "SELECT COUNT(*) FROM pragma_table_info('runner_presets') WHERE name = 'stop_on_error'"),
                  0);
        EXPECT_EQ(names(*db, "index").size(), 47u);

        std::vector<std::string> schemaSteps;
        for (const auto& sql : f.takeTrace()) {
            if (isSchemaStatement(sql)) schemaSteps.push_back(sql);
        }
        // Guards the indexing below: version 1 reads position 1, and the last entry has to be the
        // version write.
        ASSERT_GE(schemaSteps.size(), 2u);
        if (version == 1) {
            EXPECT_EQ(schemaSteps[0], "ALTER TABLE runner_presets DROP COLUMN stop_on_error");
        }
        // A version 1 file first drops a column, so this step is its second; a version 2 file
        // starts here. Steps between this one and the version write are not compared.
        EXPECT_EQ(schemaSteps[version == 1 ? 1 : 0],
                  "ALTER TABLE \"workspaces\" ADD COLUMN \"sync_mode\" TEXT NOT NULL DEFAULT 'cloud';");
        EXPECT_EQ(schemaSteps.back(), "PRAGMA user_version = 3;");

        // Files of earlier builds carry SET NULL on the active environment; after the upgrade the
        // active environment can be deleted and its choice goes with it.
        EXPECT_EQ(db->getActiveEnvironmentId(1), 10);
        // In a column that is NOT NULL, as environment_id is in the current schema, SET NULL would
        // make this delete fail, while CASCADE removes the row.
        db->hardDeleteEnvironment(10);
        EXPECT_EQ(db->getActiveEnvironmentId(1), std::nullopt);
        EXPECT_TRUE(db->environmentVariables().select().empty());
    }
}

TEST(WorkspaceSchema, CurrentAndNewerFilesGetOnlyTheConnectionOptions) {
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        WorkspaceFixture f;
        // Creates a version 3 file, and the temporary database is gone at the end of the
        // statement.
        f.open()->getAllWorkspaces();
        if (version == 4) {
            auto raw = f.open();
            raw->database().execute("PRAGMA user_version = 4");
            raw->closeConnection();
        }
        // Throws away the statements of the creation above, so that the next trace holds just the
        // second open.
        f.takeTrace();
        auto db = f.open();
        db->getAllWorkspaces();
        for (const auto& sql : f.takeTrace()) EXPECT_FALSE(isSchemaStatement(sql)) << sql;
        // A file marked 4 stays at 4: the code doesn't lower the version of a newer file to its
        // own.
        EXPECT_EQ(scalar(*db, "PRAGMA user_version"), version);
        // SQLite keeps foreign_keys per connection and not in the file, so it has to be set even
        // when the schema needs no work.
        EXPECT_EQ(scalar(*db, "PRAGMA foreign_keys"), 1);
    }
}

TEST(WorkspaceSchema, FailedUpgradeRollsBackAndKeepsTheOldVersion) {
    WorkspaceFixture f;
    // Claims version 1 but has no column to drop: the first upgrade step fails.
    f.writePlaintext(testing::readFixture("workspace_v2.sql") + "PRAGMA user_version = 1;");
    {
        // The block ends the workspace database before the file is opened again below.
        auto db = f.open();
        EXPECT_THROW(db->getAllWorkspaces(), db::DatabaseError);
    }
    auto conn = db::Connection::open(f.file());
    // The plaintext file was encrypted before the upgrade failed, so the key has to be given ahead
    // of the first read.
    conn.execute("PRAGMA key = " + DatabaseKeyService::rawKeyLiteral(f.key()) + ";");
    // The version is still 1, so the file doesn't pass for an upgraded one.
    EXPECT_EQ(std::get<std::int64_t>(conn.query("PRAGMA user_version").rows.at(0).at(0)), 1);
    EXPECT_EQ(
        std::get<std::int64_t>(
            conn.query("SELECT COUNT(*) FROM pragma_table_info('workspaces') WHERE name = 'sync_mode'").rows[0][0]),
        0);
}

}  // namespace
}  // namespace tolvo
