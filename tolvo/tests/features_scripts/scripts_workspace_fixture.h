/*
 * Extends the two-workspace fixture with a small tree of nodes and an active environment, so that
 * script tests start from the same rows. SetUp inserts parents before their children; a test can
 * then alter rows through the helpers and read them back with node. The insert helpers are tied to
 * workspace 1 and environment 50.
 */
#pragma once

#include <optional>
#include <string>

#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {

// Workspace 1 with collection 100 > folder 200 > folder 300 > request 400, and environment 50
// (active) holding "host".
struct ScriptsWorkspaceTest : TwoWorkspacesTest {
    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        // A variable that a script adds to the environment gets an id of its own.
        if (!SnowflakeIDGenerator::isInitialized()) SnowflakeIDGenerator::initializeOffline();
        addNode(100, "collection");
        addNode(200, "folder", 100);
        addNode(300, "folder", 200);
        addNode(400, "request", 300, R"({"url":"https://{{host}}/x","method":"GET"})");
        // The id is fixed at 50 because setActiveEnvironment below and addEnvironmentVariable
        // refer to it.
        auto env = db::EnvironmentsCompanion::insert("Dev", 1);
        env.id = 50;
        db->environments().insert(env);
        db->setActiveEnvironment(1, 50);
        addEnvironmentVariable(1, "host", "", "api.test");
    }

    void addNode(std::int64_t id, const std::string& type, std::optional<std::int64_t> parent = std::nullopt,
                 std::optional<std::string> requestJson = std::nullopt) {
        auto n = nodeRow(id, 1, type, parent);
        n.requestJson = requestJson;
        db->nodes().insert(n);
    }

    // Updates the row with this id; an id that is not in the table changes nothing.
    void setColumns(std::int64_t id, db::NodesCompanion change) { db->nodes().update(change, "id = ?", {id}); }

    // The current value comes before the initial one, and either may be null. rowId becomes the
    // row's id. A deleted variable stays in the table and is marked by a fixed deletedAt time.
    void addEnvironmentVariable(std::int64_t rowId, const std::string& key, std::optional<std::string> current,
                                std::optional<std::string> initial, bool visible = true, bool deleted = false) {
        auto v = db::EnvironmentVariablesCompanion::insert(50, rowId);
        v.id = rowId;
        v.variableKey = std::optional<std::string>(key);
        v.currentValue = current;
        v.initialValue = initial;
        v.visible = std::optional<bool>(visible);
        if (deleted) v.deletedAt = std::optional<db::DateTime>(at(1700000001));
        db->environmentVariables().insert(v);
    }

    // The row must exist, since the result is dereferenced at once. It is returned by value, so
    // call this again after a change.
    db::Node node(std::int64_t id) { return *db->nodes().selectFirst({.where = "id = ?", .params = {id}}); }
};

}  // namespace tolvo::testing
