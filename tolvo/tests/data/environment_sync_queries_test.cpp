/*
 * Checks how a workspace database picks the environments and variables that wait to be sent to a
 * server, and how it records the outcome. The struct below has helpers that insert rows with a
 * chosen sync status and pending operation into the fixture's database. The tests then call the
 * methods that mark rows synced, swap a local id for a server id or choose the active environment,
 * and read the tables back. One test builds its own database around a fixed clock, because the ids
 * it checks are made from the time.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo {
namespace {

using namespace tolvo::db;
using Json = tolvo::common::OrderedJson;
using testing::addWorkspace;
using testing::at;
using testing::WorkspaceFixture;

struct EnvironmentSyncTest : testing::TwoWorkspacesTest {
    void environment(std::int64_t id, std::int64_t workspace, const std::string& status, const std::string& op,
                     std::optional<std::string> description = std::nullopt) {
        auto e = EnvironmentsCompanion::insert("Env " + std::to_string(id), workspace);
        e.id = id;
        e.syncStatus = status;
        e.pendingSyncOperation = op;
        e.description = description;
        db->environments().insert(e);
    }
    // The id also serves as order index and key suffix, so variable 100 gets order index 100 and
    // key "key100". Its environment has to be inserted first, because the row refers to it.
    // Visibility is left unset, which is why a snapshot of such a variable shows null for it.
    void variable(std::int64_t id, std::int64_t environmentId, const std::string& status, const std::string& op) {
        auto v = EnvironmentVariablesCompanion::insert(environmentId, id);
        v.id = id;
        v.variableKey = std::optional<std::string>("key" + std::to_string(id));
        v.initialValue = std::optional<std::string>("v");
        v.type = std::optional<std::string>("secret");
        v.syncStatus = status;
        v.pendingSyncOperation = op;
        db->environmentVariables().insert(v);
    }
    template <class Rows>
    static std::vector<std::int64_t> ids(const Rows& rows) {
        // Sorted so that the comparisons don't depend on the order in which a query returns its
        // rows.
        std::vector<std::int64_t> out;
        for (const auto& r : rows) out.push_back(r.id);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(EnvironmentSyncTest, PendingSelections) {
    environment(10, 1, "pending_push", "create");
    // Status and operation are judged separately. This one is a pending delete although its status
    // is "local", 12 is not pending because its operation is "none", and 13 belongs to both
    // selections.
    environment(11, 1, "local", "delete");
    environment(12, 1, "pending_push", "none");
    environment(13, 1, "pending_push", "delete");
    environment(20, 2, "pending_push", "update");
    variable(100, 10, "pending_push", "update");
    variable(101, 12, "synced", "none");
    variable(102, 20, "pending_push", "create");  // its environment is in workspace 2
    // Environment 12 is not pending itself, yet this variable counts: a variable is chosen by its
    // own status and operation, and its environment just decides the workspace.
    variable(103, 12, "pending_push", "delete");

    EXPECT_EQ(ids(db->getPendingEnvironments(1)), (std::vector<std::int64_t>{10, 13}));
    EXPECT_EQ(ids(db->getPendingEnvironmentDeletes(1)), (std::vector<std::int64_t>{11, 13}));
    EXPECT_EQ(ids(db->getPendingVariables(1)), (std::vector<std::int64_t>{100, 103}));
    EXPECT_EQ(db->getPendingVariables(1).front().variableKey, "key100");

    // The mutex and both vectors are declared before the watches, so they are destroyed after them
    // and a callback can't touch a dead object.
    std::mutex m;
    std::vector<std::int64_t> environmentCounts, variableCounts;
    auto w1 = db->watchPendingEnvironmentCount(1, [&](std::int64_t c) {
        std::lock_guard lock(m);
        environmentCounts.push_back(c);
    });
    auto w2 = db->watchPendingEnvironmentVariableCount(1, [&](std::int64_t c) {
        std::lock_guard lock(m);
        variableCounts.push_back(c);
    });
    db->markEnvironmentAsSynced(10, std::nullopt);
    db->hardDeleteEnvironment(12);  // takes variable 103 with it
    // Locked after both writes, because a callback that runs during a write needs the same mutex.
    std::lock_guard lock(m);
    // The first value is the count at the start, here environments 10 and 13. Marking 10 synced
    // leaves 1. Deleting 12, which was not pending, reports 1 again, so a watch also reports a
    // count that has not changed.
    EXPECT_EQ(environmentCounts, (std::vector<std::int64_t>{2, 1, 1}));
    // Variables 100 and 103 give 2 at the start. Marking environment 10 changes no variable but
    // still causes a second 2, and losing 103 along with environment 12 gives 1.
    EXPECT_EQ(variableCounts, (std::vector<std::int64_t>{2, 2, 1}));
}

TEST_F(EnvironmentSyncTest, MarkingSyncedWithAndWithoutTheServerName) {
    environment(10, 1, "pending_push", "update", "desc");
    // A companion writes just the fields that were set, so this update puts an old snapshot in
    // place and leaves name, description and status alone.
    EnvironmentsCompanion snapshot;
    snapshot.lastSyncedSnapshot = std::optional<std::string>("old");
    db->environments().update(snapshot, "id = ?", {std::int64_t{10}});

    db->markEnvironmentAsSynced(10, std::nullopt);
    auto row = db->getEnvironmentRaw(10).value();
    EXPECT_EQ(std::tie(row.name, row.syncStatus, row.pendingSyncOperation),
              std::make_tuple(std::string("Env 10"), std::string("synced"), std::string("none")));
    // Without a server name the status, operation and sync time change, but the snapshot stays as
    // it was.
    EXPECT_EQ(row.lastSyncedSnapshot, "old");
    EXPECT_TRUE(row.lastSyncedAt);

    db->markEnvironmentAsSynced(10, "Server name");
    row = db->getEnvironmentRaw(10).value();
    EXPECT_EQ(row.name, "Server name");
    // With a name the snapshot is rebuilt from the new name and the description already stored in
    // the row.
    EXPECT_EQ(row.lastSyncedSnapshot, R"({"name":"Server name","description":"desc"})");
    db->markEnvironmentAsSynced(999, "x");  // missing: nothing happens

    variable(100, 10, "pending_push", "update");
    db->markVariableAsSynced(100, "renamed");
    const auto v = db->environmentVariables().select().at(0);
    EXPECT_EQ(v.variableKey, "renamed");
    EXPECT_EQ(v.lastSyncedSnapshot, R"({"key":"renamed","value":"v","type":"secret","visible":null})");
}

TEST_F(EnvironmentSyncTest, ReplacingAnEnvironmentIdMovesEveryReference) {
    environment(10, 1, "pending_push", "create", "d");
    variable(100, 10, "pending_push", "create");
    // Together with the variable and the selection below, this makes three tables that refer to
    // environment 10.
    db->setActiveEnvironment(1, 10);
    SelectedEnvironmentCompanion selected;
    selected.id = 5;
    selected.workspaceId = 1;
    selected.environmentId = 10;
    db->selectedEnvironment().insert(selected);

    db->replaceEnvironmentId(10, 9000, "From server");
    EXPECT_FALSE(db->getEnvironmentRaw(10));
    const auto moved = db->getEnvironmentRaw(9000).value();
    EXPECT_EQ(std::tie(moved.name, moved.syncStatus, moved.workspaceId),
              std::make_tuple(std::string("From server"), std::string("synced"), std::int64_t{1}));
    EXPECT_EQ(moved.lastSyncedSnapshot, R"({"name":"From server","description":"d"})");
    EXPECT_EQ(db->environmentVariables().select().at(0).environmentId, 9000);
    // This table's reference cascades on delete, so removing row 10 before the reference had moved
    // to 9000 would have erased the workspace's choice.
    EXPECT_EQ(db->getActiveEnvironmentId(1), 9000);
    EXPECT_EQ(db->selectedEnvironment().select().at(0).environmentId, 9000);
    // A table name can't be a bound parameter in SQL, so it is joined into the text, while the id
    // is bound.
    for (const char* table : {"environment_variables", "workspace_active_environment", "selected_environment"}) {
        EXPECT_TRUE(db->database()
                        .query(std::string("SELECT 1 FROM ") + table + " WHERE environment_id = ?", {std::int64_t{10}})
                        .empty());
    }
    db->replaceEnvironmentId(12345, 1, std::nullopt);  // unknown local id: nothing happens
}

TEST_F(EnvironmentSyncTest, ReplacingAVariableIdKeepsItsContent) {
    environment(10, 1, "synced", "none");
    variable(100, 10, "pending_push", "create");
    // No server name is passed, so the key stays "key100" and no snapshot is written, although the
    // row does become synced.
    db->replaceVariableId(100, 7000, std::nullopt);
    const auto v = db->environmentVariables().select().at(0);
    EXPECT_EQ(v.id, 7000);
    EXPECT_EQ(v.variableKey, "key100");
    EXPECT_EQ(v.orderIndex, 100);
    EXPECT_EQ(v.syncStatus, "synced");
    EXPECT_EQ(v.lastSyncedSnapshot, std::nullopt);
}

TEST_F(EnvironmentSyncTest, ActiveEnvironmentIsReplacedAsAWholeAndCanBeDeleted) {
    environment(10, 1, "local", "none");
    environment(11, 1, "local", "none");
    db->setActiveEnvironment(1, 10);
    db->setActiveEnvironment(1, 11);
    // The second choice takes the place of the first: a workspace has at most one row here, as its
    // id is unique in the table.
    EXPECT_EQ(db->workspaceActiveEnvironment().count({.where = "workspace_id = ?", .params = {std::int64_t{1}}}), 1);
    EXPECT_EQ(db->getActiveEnvironmentId(1), 11);
    EXPECT_FALSE(db->getActiveEnvironmentId(2));
    // Two workspaces choosing within one millisecond both succeed.
    environment(20, 2, "local", "none");
    db->setActiveEnvironment(2, 20);
    EXPECT_EQ(db->getActiveEnvironmentId(2), 20);
    // Deleting the active environment succeeds and clears the choice.
    db->hardDeleteEnvironment(11);
    EXPECT_FALSE(db->getActiveEnvironmentId(1));
}

// A clock that stands still at one millisecond.
class StillClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::milliseconds(1700000000123)); }
};

TEST(ActiveEnvironmentIds, AreTheCurrentMillisecondMovedPastTakenIds) {
    WorkspaceFixture f;
    // The options hold a pointer to the clock, so it is declared before the database and outlives
    // it.
    StillClock clock;
    auto options = f.options();
    options.clock = &clock;
    WorkspaceDatabase db(WorkspaceType::local, "local", options);
    // Workspace 1 chooses environment 10 and workspace 2 chooses environment 20, both at the same
    // millisecond.
    for (std::int64_t ws : {1, 2}) {
        addWorkspace(db, ws);
        auto e = EnvironmentsCompanion::insert("Env", ws);
        e.id = ws * 10;
        db.environments().insert(e);
        db.setActiveEnvironment(ws, ws * 10);
    }
    const auto rows = db.workspaceActiveEnvironment().select({.orderBy = "id"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1700000000123);
    // The second row would get 1700000000123 as well, but the first row holds that id, so it moves
    // up by one.
    EXPECT_EQ(rows[1].id, 1700000000124);
    // The time is stored in whole seconds, so the 123 milliseconds are gone, while the id keeps
    // them.
    EXPECT_EQ(rows[0].updatedAt, at(1700000000));
}

TEST_F(EnvironmentSyncTest, EnvironmentReadsAndSyncFields) {
    environment(10, 1, "local", "none");
    // Setting the deletion time hides the row from the ordinary read, while the raw read still
    // returns it.
    EnvironmentsCompanion softDelete;
    softDelete.deletedAt = std::optional<DateTime>(at(5));
    db->environments().update(softDelete, "id = ?", {std::int64_t{10}});
    EXPECT_FALSE(db->getEnvironment(10));
    EXPECT_TRUE(db->getEnvironmentRaw(10));

    // Before anything has been stored the version reads as 0, not as an error.
    EXPECT_EQ(db->getEnvironmentSyncVersion(1), 0);
    db->updateEnvironmentSyncVersion(1, 1700000000123);
    db->setInitialEnvironmentLoadCompleted(1);
    // Read after the load flag was set, so it also shows that writing the flag keeps the version.
    // The value needs more than 32 bits.
    EXPECT_EQ(db->getEnvironmentSyncVersion(1), 1700000000123);
    EXPECT_TRUE(db->getSyncStatus(1)->initialEnvironmentLoadCompleted);
}

}  // namespace
}  // namespace tolvo
