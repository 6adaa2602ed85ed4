/*
 * Follows the local database through its life: created on first start, reused while open, emptied,
 * deleted, and reported when damaged. The tests share one directory through the fixture's options,
 * so a second service or a direct WorkspaceDatabase sees the same file. The service caches its
 * connection, and many checks turn on whether a call returns that cached object, replaces it or
 * does without one.
 */
#include "services/local_mode/local_mode_service.h"

#include <gtest/gtest.h>

#include "data/database_damage.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {
namespace {

struct LocalModeServiceTest : ::testing::Test {
    testing::WorkspaceFixture f;
    FakeClock clock;
    LocalModeService service{f.options(), clock};
};

TEST_F(LocalModeServiceTest, FirstStartCreatesTheFileAndTheBuiltInWorkspaceOnce) {
    EXPECT_FALSE(service.isLocalDatabaseExists());
    auto db = service.initializeLocalMode();
    EXPECT_TRUE(service.isLocalDatabaseExists());
    EXPECT_EQ(service.localDbFile().filename(), "tolvo_local.db");
    EXPECT_TRUE(SnowflakeIDGenerator::isInitialized());

    const auto rows = db->workspaces().select();
    ASSERT_EQ(rows.size(), 1u);
    const auto& w = rows.front();
    EXPECT_EQ(w.id, 1);
    EXPECT_EQ(w.name, "My Workspace");
    EXPECT_EQ(w.description, "Default workspace");
    EXPECT_TRUE(w.isDefault);
    EXPECT_EQ(w.role, "owner");
    EXPECT_EQ(w.syncStatus, "local");
    EXPECT_EQ(w.workspaceType, "non-shared");
    EXPECT_EQ(w.version, 1);
    EXPECT_EQ(w.pendingSyncOperation, "none");
    EXPECT_EQ(w.createdAt.secondsSinceEpoch(), 1767225600);

    EXPECT_EQ(service.initializeLocalMode(), db);  // the cached connection, nothing inserted
    EXPECT_EQ(db->workspaces().count(), 1);
}

// The built-in workspace is added when the table has no rows at all, not when row 1 is missing:
// with row 42 present, the count stays at 1 and no row 1 appears.
TEST_F(LocalModeServiceTest, AnyExistingWorkspaceRowKeepsTheBuiltInOneOut) {
    auto db = WorkspaceDatabase::local(f.options());
    testing::addWorkspace(*db, 42);
    // Closed before the service starts, so the service has to find row 42 in the file through a
    // connection of its own.
    db->closeConnection();

    auto opened = service.initializeLocalMode();
    EXPECT_FALSE(opened->getWorkspace(1));
    EXPECT_EQ(opened->workspaces().count(), 1);
}

TEST_F(LocalModeServiceTest, ClearingEmptiesWorkspaceOneButKeepsFileAndConnection) {
    auto db = service.initializeLocalMode();
    db->nodes().insert(testing::nodeRow(10, 1, "collection"));
    db->environments().insert(db::EnvironmentsCompanion::insert("Dev", 1));

    // Clearing removes the workspace row itself along with its nodes and environments, which
    // leaves the table empty.
    service.clearLocalWorkspaceContents();
    EXPECT_EQ(db->workspaces().count(), 0);
    EXPECT_EQ(db->nodes().count(), 0);
    EXPECT_EQ(db->environments().count(), 0);
    EXPECT_TRUE(service.isLocalDatabaseExists());
    EXPECT_EQ(service.cachedDatabase(), db);

    // The empty table makes this call insert the built-in workspace again. It shows up through the
    // old db pointer because the cached connection was kept.
    service.initializeLocalMode();
    EXPECT_TRUE(db->getWorkspace(1));
}

TEST_F(LocalModeServiceTest, ClearingWithoutAnOpenConnectionChangesNothing) {
    service.initializeLocalMode();
    // Clearing works on the cached connection and does not open one for the purpose. Once the
    // cache is forgotten the call has no effect, and a separate service still finds the one
    // workspace row.
    service.forgetCachedConnection();
    service.clearLocalWorkspaceContents();

    LocalModeService other{f.options(), clock};
    EXPECT_EQ(other.ensureOpen()->workspaces().count(), 1);
}

TEST_F(LocalModeServiceTest, DeletingRemovesTheFileAndItsSideFiles) {
    service.initializeLocalMode();
    const auto file = service.localDbFile();
    service.deleteLocalDatabase();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-shm"));
    EXPECT_EQ(service.cachedDatabase(), nullptr);

    // Deletion must not stop early when the main file is missing, or a stray side file would stay
    // behind.
    f.dir.write("tolvo_local.db-shm", "x");
    service.deleteLocalDatabase();  // absent file, one side file left behind
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-shm"));
}

// A file that is there but does not open is damage: told with the file, never taken as new.
TEST_F(LocalModeServiceTest, AFileThatCannotBeOpenedGivesNoneAndIsToldAsDamage) {
    const auto file = f.dir.write("tolvo_local.db", std::string(4096, 'z'));
    // The two entry points report the same damage differently: ensureOpen returns null,
    // initializeLocalMode throws an error that carries the part, the file and the reason.
    EXPECT_EQ(service.ensureOpen(), nullptr);
    try {
        service.initializeLocalMode();
        FAIL() << "expected a failure";
    } catch (const db::DatabaseDamagedError& e) {
        EXPECT_EQ(e.part(), db::DatabaseDamagedError::Part::database);
        EXPECT_EQ(e.file(), file);
        EXPECT_TRUE(e.reason().starts_with("it is not a database")) << e.reason();
    }
    // Neither failed attempt may rewrite the file, so all 4096 bytes must still be there.
    EXPECT_EQ(testkit::readFile(file), std::string(4096, 'z'));
}

TEST_F(LocalModeServiceTest, AConnectionClosedElsewhereIsReplaced) {
    auto db = service.initializeLocalMode();
    // The service is not told of this close. It has to notice that its cached object is no longer
    // open and hand out a new one instead of the dead connection.
    db->closeConnection();
    auto reopened = service.ensureOpen();
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened, db);
    EXPECT_EQ(reopened->workspaces().count(), 1);
}

}  // namespace
}  // namespace tolvo
