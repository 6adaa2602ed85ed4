/*
 * Tests the bloc that lists unsent changes to nodes, environments and variables and discards them.
 * Rows are written straight into the database with a pending operation and, where needed, a
 * snapshot of their last synced form; then the list is loaded, a discard is sent and the rows are
 * read back. The snapshot decides what an updated or deleted row returns to, whereas a row with a
 * pending create is removed. The tests also check which related rows a discard takes along and
 * which notices go out on the two buses. Loading comes before discarding in each test that
 * discards.
 */
#include "presentation/bloc/sync/pending_changes_bloc.h"

#include <gtest/gtest.h>

#include "testing/bloc_probe.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {
namespace {

constexpr std::int64_t kWs = 1;

struct PendingChangesTest : TwoWorkspacesTest {
    int environmentsChanged = 0;
    std::vector<CollectionEvent> notices;
    std::vector<std::int64_t> deletedEnvironments;
    CollectionEventBus collections;
    EnvironmentEventBus environments;
    // The subscriptions come after the buses and the vectors they fill, so they are destroyed
    // first and no handler runs on a vector that is gone.
    Subscription a = collections.listen([this](const CollectionEvent& e) { notices.push_back(e); });
    Subscription b = environments.listen([this](const EnvironmentEvent& e) {
        // Other environment events are dropped here; the tests compare just the ids of deleted
        // environments.
        if (const auto* d = std::get_if<DeleteEnvironment>(&e)) deletedEnvironments.push_back(d->environmentId);
    });
    FakeClock clock;
    std::unique_ptr<PendingChangesBloc> bloc;
    std::unique_ptr<BlocProbe<PendingChangesBloc>> probe;

    // The bloc is built here and not as a plain member, so that the base fixture has finished its
    // own set-up first.
    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        bloc = std::make_unique<PendingChangesBloc>(
            PendingChangesBlocDependencies{.database = [this] { return db; },
                                           .onEnvironmentsChanged = [this] { ++environmentsChanged; },
                                           .collections = &collections,
                                           .environments = &environments,
                                           .clock = &clock});
        // The probe holds on to the bloc, so it is declared after it and goes away before it.
        probe = std::make_unique<BlocProbe<PendingChangesBloc>>(*bloc);
    }
    void TearDown() override { probe->settle(); }

    // Writes one node in the state that op names. The value "synced" is no operation: it gives a
    // synced row whose operation is "none"; every other value gives a pending row with that
    // operation.
    void node(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent, const std::string& op,
              std::optional<std::string> snapshot = std::nullopt,
              std::optional<std::string> requestJson = std::nullopt) {
        auto row = nodeRow(id, kWs, type, parent);
        row.syncStatus = std::string(op == "synced" ? "synced" : "pending_push");
        row.pendingSyncOperation = op == "synced" ? "none" : op;
        row.lastSyncedSnapshot = snapshot;
        if (requestJson) row.requestJson = requestJson;
        // A pending delete keeps its row and carries a deletion time, so it can still be restored.
        if (op == "delete") row.deletedAt = std::optional<db::DateTime>(at(1700000100));
        db->nodes().insert(row);
    }
    // Environments made here are pending whatever op is, unlike nodes, which can also be synced.
    void environment(std::int64_t id, const std::string& op, std::optional<std::string> snapshot = std::nullopt) {
        auto e = db::EnvironmentsCompanion::insert("env " + std::to_string(id), kWs);
        e.id = id;
        e.syncStatus = std::string("pending_push");
        e.pendingSyncOperation = op;
        e.lastSyncedSnapshot = snapshot;
        db->environments().insert(e);
    }
    void variable(std::int64_t id, std::int64_t env, const std::string& op, std::optional<std::string> key,
                  std::optional<std::string> snapshot = std::nullopt) {
        auto v = db::EnvironmentVariablesCompanion::insert(env, id);
        v.id = id;
        v.variableKey = key;
        v.initialValue = std::optional<std::string>("local value");
        v.syncStatus = std::string("pending_push");
        v.pendingSyncOperation = op;
        v.lastSyncedSnapshot = snapshot;
        db->environmentVariables().insert(v);
    }
    void load() {
        bloc->add(LoadPendingChanges{kWs});
        probe->settle();
    }
    // A change is named by its id alone, without its kind, so the tests give nodes, environments
    // and variables different numbers.
    void discard(std::int64_t id) {
        bloc->add(DiscardChange{id});
        probe->settle();
    }
    // Keeps the order of the state's list, so comparisons with it check the order as well.
    std::vector<std::int64_t> listed() const {
        std::vector<std::int64_t> ids;
        for (const auto& i : bloc->state().items) ids.push_back(i.id);
        return ids;
    }
    // Rows marked as deleted count as existing, so false means that the row is really gone.
    bool exists(std::int64_t id) { return db->getNodeIncludingDeleted(id).has_value(); }
    // Requires that the row exists, since the optional is dereferenced unchecked.
    db::Node row(std::int64_t id) { return *db->getNodeIncludingDeleted(id); }
};

TEST_F(PendingChangesTest, TheListNamesNodesEnvironmentsAndVariables) {
    node(1, "collection", std::nullopt, "create");
    node(2, "request", 1, "update", std::nullopt, R"({"method":"post"})");
    node(3, "request", 1, "synced");
    environment(10, "create");
    variable(11, 10, "create", std::string(""));
    load();
    const auto& items = bloc->state().items;
    // Five rows are written and four are listed: 1, 2, 10 and 11. Request 3 is synced and stays
    // out.
    ASSERT_EQ(items.size(), 4u);
    // The method is shown as it was stored, in lower case, and the last field is the parent's id.
    EXPECT_EQ(items[1], (PendingChangeItem{2, "request 2", "request", "update", std::string("post"), 1}));
    EXPECT_EQ(items[2], (PendingChangeItem{10, "env 10", "environment", "create", std::nullopt, std::nullopt}));
    // Variable 11 has an empty key and gets a placeholder as its name; its parent is the
    // environment.
    EXPECT_EQ(items[3].name, "(unnamed)");
    EXPECT_EQ(items[3].parentId, 10);
    EXPECT_FALSE(bloc->state().isAllSelected());
    bloc->add(SelectAllItems{});
    probe->settle();
    EXPECT_TRUE(bloc->state().isAllSelected());
    bloc->add(ToggleItemSelection{2});
    probe->settle();
    // All four were selected and the toggle took one out, leaving 3.
    EXPECT_EQ(bloc->state().selectionCount(), 3u);
    load();  // a reload empties the selection
    EXPECT_FALSE(bloc->state().hasSelection());
}

TEST_F(PendingChangesTest, ANewCollectionTakesItsNewChildrenAndSendsMovedInItemsBack) {
    node(5, "collection", std::nullopt, "synced");
    node(1, "collection", std::nullopt, "create");
    node(2, "folder", 1, "create");
    node(3, "request", 2, "create");
    // A synced request moved into the new collection; its last synced place is collection 5.
    node(4, "request", 1, "update", R"({"name":"request 4","parent_id":5})");
    // A change in another collection, there to show that the discard does not spread to it.
    node(6, "request", 5, "update");
    load();
    discard(1);
    EXPECT_FALSE(exists(1));
    EXPECT_FALSE(exists(2));
    EXPECT_FALSE(exists(3));
    ASSERT_TRUE(exists(4)) << "the backend still holds it";
    // The parent comes from parent_id in the snapshot, so request 4 leaves collection 1 before
    // that is deleted and is not lost with it.
    EXPECT_EQ(row(4).parentId, 5);
    EXPECT_EQ(row(4).syncStatus, "synced");
    EXPECT_EQ(listed(), std::vector<std::int64_t>{6});
    // Other notices may go out as well, so the deletion is searched for and not expected at a
    // fixed place.
    const auto deleted = std::find_if(notices.begin(), notices.end(),
                                      [](const CollectionEvent& e) { return std::holds_alternative<NodesDeleted>(e); });
    ASSERT_NE(deleted, notices.end());
    EXPECT_EQ(std::get<NodesDeleted>(*deleted).source, "discard");
    // Parents come before children, and the moved request 4 is not reported as deleted.
    EXPECT_EQ(std::get<NodesDeleted>(*deleted).nodeIds, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(PendingChangesTest, RestoringADeletedRequestBringsItsDeletedParentsBack) {
    // Leaves parent_id out for a root node instead of writing null.
    const auto snapshot = [](const char* name, std::optional<int> parent) {
        nlohmann::json s{{"name", name}, {"sort_order", 2.5}, {"auth_type", "inherit"}};
        if (parent) s["parent_id"] = *parent;
        return s.dump();
    };
    node(1, "collection", std::nullopt, "delete", snapshot("API", std::nullopt));
    node(2, "folder", 1, "delete", snapshot("Users", 1));
    node(3, "request", 2, "delete", snapshot("List users", 2));
    node(4, "request", 1, "delete", snapshot("Other", 1));
    load();
    // Discarding request 3 needs folder 2, which needs collection 1; the collection in turn brings
    // back its other deleted child, request 4. All four rows are therefore checked.
    discard(3);
    for (const auto id : {1, 2, 3, 4}) {
        EXPECT_EQ(row(id).syncStatus, "synced") << id;
        EXPECT_FALSE(row(id).deletedAt) << id;
    }
    EXPECT_EQ(row(3).name, "List users");
    EXPECT_EQ(row(3).sortOrder, 2.5);
    EXPECT_FALSE(row(3).authData);                        // "inherit" clears a request's auth
    EXPECT_EQ(row(2).authData, R"({"type":"inherit"})");  // and is written into a folder's
    EXPECT_TRUE(listed().empty());
}

TEST_F(PendingChangesTest, ARevertKeepsTheLocalVariableValues) {
    // The snapshot nests JSON as text: request_json is a string, and variablesData inside it is a
    // string once more. The values in it differ from the local ones, so the checks can tell which
    // side won.
    const nlohmann::json snapshot{
        {"name", "Login"},
        {"description", nullptr},
        {"parent_id", 1},
        {"request_json",
         R"({"url":"https://old","variablesData":"[{\"id\":\"v1\",\"key\":\"token\",\"value\":\"server\"}]"})"},
        {"auth_type", "bearer"},
        {"auth_config", R"({"token":"{{token}}"})"},
        {"is_auth_overridden", true},
        {"variables_data", nlohmann::json::array({{{"id", "a"}, {"key", "host"}, {"value", "server"}, {"enabled", 0}},
                                                  {{"id", "b"}, {"key", "only-in-snapshot"}, {"value", "x"}}})}};
    node(1, "collection", std::nullopt, "synced");
    node(2, "request", 1, "update", snapshot.dump(),
         R"({"url":"https://new","variablesData":"[{\"id\":\"v1\",\"key\":\"token\",\"value\":\"local secret\"}]"})");
    // The helper has no parameter for the name or the node's own variables, so they are changed
    // directly afterwards.
    db->database().execute("UPDATE nodes SET name = 'Renamed', variables_data = ? WHERE id = 2",
                           {std::string(R"([{"id":"a","key":"host","value":"localhost"}])")});
    load();
    discard(2);
    const auto r = row(2);
    EXPECT_EQ(r.name, "Login");
    EXPECT_EQ(r.syncStatus, "synced");
    // The type, the parsed config and the override flag of the snapshot are merged into one
    // object.
    EXPECT_EQ(r.authData, R"({"type":"bearer","token":"{{token}}","is_auth_overridden":true})");
    // Variable a is known locally and keeps "localhost", while its enabled flag of 0 comes from
    // the snapshot. Variable b has no local value, so it returns with an empty one and not with
    // the snapshot's "x". Absent fields become enabled 1 and order 0.
    EXPECT_EQ(r.variablesData, R"([{"id":"a","key":"host","value":"localhost","isEnabled":0,"order":0},)"
                               R"({"id":"b","key":"only-in-snapshot","value":"","isEnabled":1,"order":0}])");
    const auto request = nlohmann::json::parse(*r.requestJson);
    // The address goes back to the snapshot's, but the variable inside the request keeps its local
    // value, matched by id v1.
    EXPECT_EQ(request["url"], "https://old");
    EXPECT_EQ(request["variablesData"],
              R"([{"id":"v1","key":"token","value":"local secret","isEnabled":1,"order":0}])");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(std::get<NodeSyncDataUpdated>(notices[0]).nodeType, "request");
}

TEST_F(PendingChangesTest, ANewVariableOfANewEnvironmentTakesTheEnvironmentAlong) {
    environment(10, "create");
    variable(11, 10, "create", std::string("a"));
    variable(12, 10, "create", std::string("b"));
    environment(20, "update", R"({"name":"Prod","description":"live"})");
    variable(21, 20, "update", std::string("renamed"),
             R"({"key":"token","value":"v","type":"secret","visible":false})");
    load();
    discard(11);
    EXPECT_FALSE(db->getEnvironmentRaw(10));
    // Variable 12 was not discarded by name, yet it goes too, because its environment no longer
    // exists.
    EXPECT_EQ(db->environmentVariables().count({.where = "environment_id = 10"}), 0);
    EXPECT_EQ(deletedEnvironments, std::vector<std::int64_t>{10});
    // Three rows were removed in one discard, and the callback ran once.
    EXPECT_EQ(environmentsChanged, 1);

    discard(21);  // only the variable: its environment keeps its own change
    const auto v = db->environmentVariables().selectFirst({.where = "id = 21"});
    // The snapshot names the field "key", which is written back to variableKey.
    EXPECT_EQ(v->variableKey, "token");
    EXPECT_EQ(v->type, "secret");
    EXPECT_EQ(v->syncStatus, "synced");
    EXPECT_EQ(db->getEnvironmentRaw(20)->syncStatus, "pending_push");
    EXPECT_EQ(listed(), std::vector<std::int64_t>{20});
}

// A discard is one transaction: a write that fails in the middle leaves every row as it was.
TEST_F(PendingChangesTest, AFailingWriteLeavesTheDataAsItWas) {
    node(1, "collection", std::nullopt, "create");
    node(2, "collection", std::nullopt, "update");
    node(3, "collection", std::nullopt, "create");
    // The trigger refuses just row 3. Rows 1 and 2 could be discarded by themselves, so finding
    // them unchanged shows that the whole batch was rolled back.
    db->database().execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON nodes WHEN old.id = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    load();
    bloc->add(DiscardAllChanges{kWs});
    probe->settle();
    // The failure arrives as an error in the state, not as an exception.
    ASSERT_TRUE(bloc->state().error.has_value());
    EXPECT_TRUE(exists(1));
    EXPECT_EQ(row(2).syncStatus, "pending_push");
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{1, 2, 3}));
    // Listeners must not hear of deletions that were rolled back.
    EXPECT_TRUE(notices.empty());

    bloc->add(ToggleItemSelection{2});  // any new state clears the error
    probe->settle();
    EXPECT_FALSE(bloc->state().error);
}

TEST(PendingChangesCascadeTest, FoldersPullTheirDeletedParentAndCollectionsTheirDeletedChildren) {
    // The fields are id, name, type, operation, method and parent id. The expected results start
    // with the id asked for, followed by the ones pulled in.
    const std::vector<PendingChangeItem> items = {
        {1, "c", "collection", "delete", std::nullopt, std::nullopt},
        {2, "f", "folder", "delete", std::nullopt, 1},
        {3, "g", "folder", "update", std::nullopt, 1},
        {4, "h", "folder", "delete", std::nullopt, 3},
        {5, "r", "request", "delete", std::nullopt, 4},
        {6, "n", "request", "create", std::nullopt, 7},
        {7, "new", "folder", "create", std::nullopt, 1},
    };
    // A deleted folder under a changed folder: its deleted descendants come, the changed parent stays.
    EXPECT_EQ(PendingChangesBloc::expandWithCascade({4}, items), (std::vector<std::int64_t>{4, 5}));
    // A deleted folder under a deleted collection pulls the collection and its deleted children.
    EXPECT_EQ(PendingChangesBloc::expandWithCascade({2}, items), (std::vector<std::int64_t>{2, 1}));
    // A new request takes nothing along, even under a new folder.
    EXPECT_EQ(PendingChangesBloc::expandWithCascade({6}, items), (std::vector<std::int64_t>{6}));
}

}  // namespace
}  // namespace tolvo::testing
