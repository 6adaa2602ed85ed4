/*
 * Exercises importAll, which copies the rows of one workspace database into another, by seeding
 * both sides and reading the target back. Every test starts from two databases that hold just a
 * workspace row, fills the local one and sometimes the target, and then runs the import. Together
 * the tests pin down how clashing names are resolved, how ids and the references to them are
 * rewritten, which copies are marked for push, and that a failed import leaves no rows behind. The
 * last test calls freeName directly, without a database.
 */
#include "services/local_mode/local_data_import_service.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo {
namespace {

// Differs from workspace id 1 on the local side, so a copied row that kept its old workspace id
// would be noticed.
constexpr std::int64_t kTarget = 500;

struct LocalDataImportTest : ::testing::Test {
    testing::WorkspaceFixture f;
    FakeClock clock;
    // Members are initialised in declaration order: f must come before the two databases it opens,
    // and clock before the service built from it.
    std::shared_ptr<WorkspaceDatabase> local = f.open();
    std::shared_ptr<WorkspaceDatabase> target = f.open(WorkspaceType::personal, "7");
    LocalDataImportService service{clock};

    void SetUp() override {
        // The generator's state is shared by the whole process while SetUp runs once per test, so
        // only the first test to get here initialises it.
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        testing::addWorkspace(*local, 1);
        testing::addWorkspace(*target, kTarget);
    }

    static void add(WorkspaceDatabase& db, std::int64_t id, std::int64_t ws, const std::string& type,
                    const std::string& name, std::optional<std::int64_t> parent = std::nullopt) {
        auto n = testing::nodeRow(id, ws, type, parent);
        n.name = name;
        db.nodes().insert(n);
    }
    db::Node targetNode(const std::string& name) {
        // Looks up by name alone, whatever the type or workspace, so use it only for names that
        // occur once in the target.
        return *target->nodes().selectFirst({.where = "name = ?", .params = {name}});
    }
    // Leaves out the workspace row that SetUp inserts, so 0 means that an import wrote nothing to
    // these six tables.
    std::int64_t targetRows() {
        return target->nodes().count() + target->environments().count() + target->environmentVariables().count() +
               target->runnerPresets().count() + target->responseHistory().count() + target->requestSettings().count();
    }
};

TEST_F(LocalDataImportTest, TakenCollectionAndEnvironmentNamesGetAFreeNameInOrder) {
    add(*target, 1, kTarget, "collection", "API");
    // Takes the first suffix in advance, which pushes the local "API" on to "API (from local 2)".
    add(*target, 2, kTarget, "collection", "API (from local)");
    add(*target, 3, kTarget, "folder", "Users", 1);
    target->environments().insert(db::EnvironmentsCompanion::insert("Dev", kTarget));

    add(*local, 10, 1, "collection", "API");
    add(*local, 11, 1, "collection", "Fresh");
    // The target has no "Fresh", so this clash is between two local rows: 11 takes the plain name,
    // and 12 then finds it used and becomes "Fresh (from local)".
    add(*local, 12, 1, "collection", "Fresh");
    add(*local, 13, 1, "folder", "Users", 10);
    add(*local, 14, 1, "request", "Users", 13);
    auto env = db::EnvironmentsCompanion::insert("Dev", 1);
    env.id = 20;
    local->environments().insert(env);

    const auto result = service.importAll(*local, *target, kTarget);
    // The order matters in this comparison: collections come in the order of their ids, then
    // environments. Collection 11 is absent because it kept its name.
    EXPECT_EQ(result.nameChanges, (std::vector<RenamedEntity>{{"collection", "API", "API (from local 2)"},
                                                              {"collection", "Fresh", "Fresh (from local)"},
                                                              {"environment", "Dev", "Dev (from local)"}}));
    EXPECT_TRUE(result.hasWarnings());
    EXPECT_EQ(result.collectionCount, 3);
    EXPECT_EQ(result.folderCount, 1);
    EXPECT_EQ(result.requestCount, 1);
    EXPECT_EQ(target->nodes().count({.where = "name = 'Users'"}), 3);  // folders and requests keep their names
    EXPECT_EQ(target->nodes().count({.where = "name = 'Fresh'"}), 1);
}

TEST_F(LocalDataImportTest, TheLocalHistoryCollectionMergesIntoTheTargetsOne) {
    add(*local, 10, 1, "collection", "__HISTORY__");
    add(*local, 11, 1, "request", "GET /users", 10);
    add(*target, 90, kTarget, "collection", "__HISTORY__");

    const auto merged = service.importAll(*local, *target, kTarget);
    // A merged collection is not counted, since no new row is written for it; its request is
    // counted and moves from parent 10 to the existing 90.
    EXPECT_EQ(merged.collectionCount, 0);
    EXPECT_EQ(merged.requestCount, 1);
    EXPECT_EQ(targetNode("GET /users").parentId, 90);
    EXPECT_EQ(target->nodes().count({.where = "name = '__HISTORY__'"}), 1);

    // With no history collection in the target, the local one is copied under its own name, so it
    // counts as a collection and gives no warning.
    auto other = f.open(WorkspaceType::personal, "8");
    testing::addWorkspace(*other, kTarget);
    const auto copied = service.importAll(*local, *other, kTarget);
    EXPECT_EQ(copied.collectionCount, 1);
    EXPECT_FALSE(copied.hasWarnings());
}

TEST_F(LocalDataImportTest, ReferencesFollowTheNewIdsAndCopiesAreMarkedForPush) {
    add(*local, 10, 1, "collection", "API");
    add(*local, 12, 1, "folder", "Parent", 10);
    // Its id is lower than that of folder 12, so the import cannot rely on a parent's new id being
    // known when the child is read.
    add(*local, 11, 1, "folder", "Child", 12);  // read before its parent
    add(*local, 13, 1, "request", "List", 11);
    auto env = db::EnvironmentsCompanion::insert("Dev", 1);
    env.id = 20;
    local->environments().insert(env);
    auto var = db::EnvironmentVariablesCompanion::insert(20, 0);
    var.id = 21;
    var.variableKey = std::optional<std::string>("host");
    local->environmentVariables().insert(var);
    db::ResponseHistoryCompanion h;
    h.id = 30;
    h.requestName = "List";
    h.requestMethod = "GET";
    h.requestUrl = "https://api.test/users";
    h.requestData = "{}";
    h.collectionNodeId = std::optional<std::int64_t>(13);
    h.workspaceId = std::optional<std::int64_t>(1);
    h.environmentId = std::optional<std::int64_t>(20);
    h.responseFilePath = "/responses/30.json";
    h.timestamp = testing::at(1700000000);
    local->responseHistory().insert(h);
    db::RequestSettingsCompanion s;
    s.id = 40;
    s.requestId = std::optional<std::int64_t>(13);
    s.inheritanceMode = "inherit";
    s.settingsJson = "{}";
    s.createdAt = testing::at(1700000000);
    s.updatedAt = testing::at(1700000000);
    local->requestSettings().insert(s);
    auto p = db::RunnerPresetsCompanion::insert("Smoke", 1, testing::at(1700000000), testing::at(1700000000));
    p.id = 50;
    p.collectionId = std::optional<std::int64_t>(10);
    // No local node has id 999, so it is dropped from the list, leaving only the new id of request
    // 13.
    p.selectedRequestIdsData = std::string("[13, 999]");
    // Here the id is a JSON string, and the rewritten list must keep the quotes.
    p.requestOrderData = std::string("[\"13\"]");
    local->runnerPresets().insert(p);

    const auto result = service.importAll(*local, *target, kTarget);
    // Nine rows were added above but the total is 8, so total() is not a plain count of the rows
    // copied.
    EXPECT_EQ(result.total(), 1 + 2 + 1 + 1 + 1 + 1 + 1);

    const auto collection = targetNode("API");
    const auto parent = targetNode("Parent");
    const auto child = targetNode("Child");
    const auto request = targetNode("List");
    EXPECT_NE(collection.id, 10);
    EXPECT_EQ(parent.parentId, collection.id);
    EXPECT_EQ(child.parentId, parent.id);
    EXPECT_EQ(request.parentId, child.id);
    EXPECT_EQ(request.workSpaceId, kTarget);

    const auto history = target->responseHistory().select().front();
    EXPECT_EQ(history.collectionNodeId, request.id);
    // The path is carried over as it stands, still with the local id 30 in it, while the ids in
    // the row's reference columns are rewritten.
    EXPECT_EQ(history.responseFilePath, "/responses/30.json");
    const auto environment = target->environments().select().front();
    EXPECT_EQ(history.environmentId, environment.id);
    EXPECT_EQ(target->environmentVariables().select().front().environmentId, environment.id);
    EXPECT_EQ(target->requestSettings().select().front().requestId, request.id);

    const auto preset = target->runnerPresets().select().front();
    EXPECT_EQ(preset.collectionId, collection.id);
    EXPECT_EQ(preset.selectedRequestIdsData, "[" + std::to_string(request.id) + "]");
    EXPECT_EQ(preset.requestOrderData, "[\"" + std::to_string(request.id) + "\"]");
    // Unlike the nodes checked below, a copied preset is not queued for push.
    EXPECT_EQ(preset.syncStatus, "local");
    EXPECT_EQ(preset.pendingSyncOperation, "none");

    // The target had no nodes before the import, so this loop sees copies only.
    for (const auto& n : target->nodes().select()) {
        EXPECT_EQ(n.syncStatus, "pending_push");
        EXPECT_EQ(n.pendingSyncOperation, "create");
        EXPECT_EQ(n.version, 1);
    }
    EXPECT_EQ(environment.pendingSyncOperation, "create");
    EXPECT_EQ(history.syncStatus, "pending_push");
    EXPECT_EQ(target->requestSettings().select().front().pendingSyncOperation, "create");
    EXPECT_EQ(local->nodes().count(), 4);  // the local database is only read
}

// A new request's draft belongs to no collection and is never pushed: it comes along, with the
// history of its sends, but is not marked as a change to push, where it would wait for good.
TEST_F(LocalDataImportTest, ADraftOfNoCollectionComesAlongUnmarkedForPush) {
    add(*local, 10, 1, "collection", "API");
    add(*local, 11, 1, "request", "List", 10);
    // Having no parent is what makes this request a draft; "List" above sits in a collection and
    // is pushed as usual.
    add(*local, 12, 1, "request", "Untitled Request");
    db::ResponseHistoryCompanion h;
    h.id = 30;
    h.requestName = "Untitled Request";
    h.requestMethod = "GET";
    h.requestUrl = "https://api.test/ping";
    h.requestData = "{}";
    h.collectionNodeId = std::optional<std::int64_t>(12);
    h.workspaceId = std::optional<std::int64_t>(1);
    h.responseFilePath = "/responses/30.json";
    h.timestamp = testing::at(1700000000);
    local->responseHistory().insert(h);

    const auto result = service.importAll(*local, *target, kTarget);
    EXPECT_EQ(result.requestCount, 2);
    const auto draft = targetNode("Untitled Request");
    EXPECT_EQ(draft.parentId, std::nullopt);
    EXPECT_EQ(draft.syncStatus, "local");
    EXPECT_EQ(draft.pendingSyncOperation, "none");
    EXPECT_EQ(target->responseHistory().select().front().collectionNodeId, draft.id);
    for (const auto* name : {"API", "List"}) {
        EXPECT_EQ(targetNode(name).syncStatus, "pending_push") << name;
        EXPECT_EQ(targetNode(name).pendingSyncOperation, "create") << name;
    }
    // The two are "API" and "List"; neither the draft nor its copied history row adds to the
    // count.
    EXPECT_EQ(target->getPendingPushCount(kTarget), 2);
}

TEST_F(LocalDataImportTest, AnEmptyLocalDatabaseImportsNothing) {
    const auto result = service.importAll(*local, *target, kTarget);
    EXPECT_EQ(result.total(), 0);
    EXPECT_FALSE(result.hasWarnings());
    EXPECT_EQ(targetRows(), 0);
}

TEST_F(LocalDataImportTest, AnyFailureRollsBackEveryRowWritten) {
    add(*local, 10, 1, "collection", "API");
    auto gone = testing::nodeRow(11, 1, "request", 10);
    // The deletion mark keeps node 11 from being copied, so the settings row below has no new
    // request id to point to. Such a reference fails the whole import, whereas an unknown id in a
    // preset's list is just dropped.
    gone.deletedAt = std::optional<db::DateTime>(testing::at(1700000001));
    local->nodes().insert(gone);
    db::RequestSettingsCompanion s;  // refers to a request that is not copied
    s.id = 40;
    s.requestId = std::optional<std::int64_t>(11);
    s.inheritanceMode = "inherit";
    s.settingsJson = "{}";
    s.createdAt = testing::at(1700000000);
    s.updatedAt = testing::at(1700000000);
    local->requestSettings().insert(s);

    EXPECT_THROW(service.importAll(*local, *target, kTarget), std::exception);
    // Collection 10 is valid by itself, so finding no rows shows that the failure undoes the good
    // copies too.
    EXPECT_EQ(targetRows(), 0);
}

TEST_F(LocalDataImportTest, TwoLiveHiddenCollectionsOfOneNameFailBeforeAnythingIsWritten) {
    add(*local, 10, 1, "collection", "__UNTITLED__");
    // A hidden collection is matched to the target's by name instead of being renamed, so a second
    // live one with the same name is an error, not a case for a suffix.
    add(*local, 11, 1, "collection", "__UNTITLED__");
    add(*local, 12, 1, "collection", "API");
    add(*target, 90, kTarget, "collection", "__UNTITLED__");
    EXPECT_THROW(service.importAll(*local, *target, kTarget), std::runtime_error);
    // Only row 90 remains: even the unrelated "API" was not copied.
    EXPECT_EQ(target->nodes().count(), 1);
}

TEST_F(LocalDataImportTest, FreeNamesCountUpThenFallBackToTheTime) {
    std::set<std::string> taken{"A", "A (from local)"};
    // Together with the two names above, this uses up the plain name, the bare suffix and the
    // numbers 2 to 100.
    for (int n = 2; n <= 100; ++n) taken.insert("A (from local " + std::to_string(n) + ")");
    EXPECT_EQ(service.freeName("B", taken), "B");
    EXPECT_EQ(service.freeName("A", {"A"}), "A (from local)");
    // Numbering starts at 2, as the suffix without a number counts as the first.
    EXPECT_EQ(service.freeName("A", {"A", "A (from local)"}), "A (from local 2)");
    // The result carries the clock's milliseconds and not 101. The service was built with this
    // same clock, so the comparison holds as long as both reads give the same time.
    EXPECT_EQ(service.freeName("A", taken), "A (from local " + std::to_string(clock.nowMs()) + ")");
}

}  // namespace
}  // namespace tolvo
