/*
 * Pins the JSON form of environment sync: the changes a push sends and the answers read back from
 * push and pull. Outgoing records are compared as text, so key order counts. Optional members
 * missing from an answer get defaults, while a number or text of the wrong type throws
 * api::ApiRecordError. The server records built from pulled entries are then checked for how they
 * parse times and print.
 */
#include <gtest/gtest.h>

#include "services/environment_sync/environment_sync_records.h"

namespace tolvo {
namespace {

using api::Json;

TEST(EnvironmentWireFormat, ChangesSerialiseWithTheirKeysInOrder) {
    struct Case {
        const char* what;
        EnvironmentSyncChange change;
        const char* json;
    };
    // A variable's environment id is appended to its data unless the data names one already: the
    // update gains "environment_id":7, while the creation keeps its own 8 although the change says
    // 7. The last field of a change has no key of its own in the JSON.
    const Case cases[] = {
        {"environment create",
         {"environment", "create", 7, std::nullopt, Json{{"name", "Dev"}, {"description", "d"}}, 7},
         R"({"id":7,"entity_type":"environment","operation":"create","data":{"name":"Dev","description":"d"}})"},
        {"variable update gains its environment",
         {"variable", "update", 9, 7, Json{{"key", "host"}, {"value", "ENC:x"}}, std::nullopt},
         R"({"id":9,"entity_type":"variable","operation":"update","data":{"key":"host","value":"ENC:x","environment_id":7}})"},
        {"variable keeps the environment its data names",
         {"variable", "create", 9, 7, Json{{"environment_id", 8}}, 9},
         R"({"id":9,"entity_type":"variable","operation":"create","data":{"environment_id":8}})"},
        {"variable delete carries no data",
         {"variable", "delete", 9, 7, std::nullopt, std::nullopt},
         R"({"id":9,"entity_type":"variable","operation":"delete"})"},
    };
    // The expected order id, entity_type, operation, data is not alphabetical, so Json has to keep
    // insertion order, which plain nlohmann::json does not.
    for (const auto& c : cases) EXPECT_EQ(c.change.toJson().dump(), c.json) << c.what;

    EnvironmentBatchSyncRequest request{{cases[3].change}};
    EXPECT_EQ(request.toJson().dump(), R"({"changes":[{"id":9,"entity_type":"variable","operation":"delete"}]})");
}

TEST(EnvironmentWireFormat, SortPriorityPutsEnvironmentDeletionsLast) {
    // Environments are created before the variables that need them and deleted after the variables
    // are dealt with. Unknown pairs get 99 and so sort behind all known ones.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"environment", "create", 0}, {"environment", "update", 1}, {"variable", "create", 2},
        {"variable", "update", 3},    {"variable", "delete", 4},    {"environment", "delete", 5},
        {"variable", "rename", 99},   {"folder", "create", 99},
    };
    for (const auto& [type, op, priority] : cases) {
        EnvironmentSyncChange c{type, op, 1, std::nullopt, std::nullopt, std::nullopt};
        EXPECT_EQ(c.sortPriority(), priority) << type << " " << op;
    }
}

TEST(EnvironmentWireFormat, PushAnswersTakeTheirDefaults) {
    // The second entry has no status and so counts as rejected, and its text in applied_data is
    // passed over instead of failing the read. The third has an error without code or message, and
    // the last is empty.
    const auto r = EnvironmentBatchSyncResponse::fromJson(Json::parse(R"({"results": [
        {"id": 1, "status": "applied", "applied_data": {"name": "Prod"}, "updated_at": 5},
        {"id": 2, "applied_data": "ignored"},
        {"id": 3, "status": "rejected", "error": {"details": "x"}},
        {}
    ]})"));
    ASSERT_EQ(r.results.size(), 4u);
    EXPECT_EQ(r.results[0].appliedData->name, "Prod");
    EXPECT_EQ(r.results[1].status, "rejected");
    EXPECT_FALSE(r.results[1].appliedData);
    EXPECT_EQ(r.results[2].error, (EnvironmentSyncError{"unknown", "Unknown error"}));
    // An entry without an id is kept and still counts as a failure, which makes three failures
    // beside one success.
    EXPECT_FALSE(r.results[3].id);
    EXPECT_EQ(r.successCount(), 1);
    EXPECT_EQ(r.failureCount(), 3);
    // A push answer without a timestamp leaves it unset, whereas a pull answer reads it as 0.
    EXPECT_FALSE(r.serverTimestamp);
    EXPECT_FALSE(r.syncMode);
    EXPECT_EQ(EnvironmentBatchSyncResponse::empty(), EnvironmentBatchSyncResponse{});
}

TEST(EnvironmentWireFormat, PullAnswersTakeTheirDefaultsAndTimestampForms) {
    // Times come as milliseconds or as text. A number is turned into ISO text, so 1704067200000
    // becomes 2024-01-01T00:00:00.000Z, while text is taken over unchanged.
    const auto r = EnvironmentBatchPullResponse::fromJson(Json::parse(R"({
        "environments": [{"id": 5, "created_by": 3, "created_at": 0, "updated_at": "2024-05-01T10:00:00Z",
                          "variables": [{"id": 50, "created_at": 1704067200000}]}],
        "deleted": [{"id": 6}, {"id": 60, "entity_type": "variable", "deleted_at": 9}, {"id": 61, "entity_type": "node"}],
        "sync_mode": "full"})"));
    EXPECT_EQ(r.serverTimestamp, 0);
    ASSERT_EQ(r.environments.size(), 1u);
    const auto& e = r.environments[0];
    EXPECT_EQ(e.name, "");
    EXPECT_FALSE(e.description);
    EXPECT_EQ(e.version, 1);
    // 0 is a real time here, the start of 1970, and not a missing one; a missing time reads as "".
    EXPECT_EQ(e.createdAt, "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(e.updatedAt, "2024-05-01T10:00:00Z");
    const auto& v = e.variables.at(0);
    // With nothing but an id and a creation time given, the rest are defaults, including
    // environment id 0, which the repository later replaces with the enclosing environment.
    EXPECT_EQ(v, (BatchPullVariable{50, 0, "", "", "default", true, 0, 1, "2024-01-01T00:00:00.000Z", ""}));
    // The deletion without an entity_type counts as an environment, and "node" lands in neither
    // list.
    EXPECT_EQ(r.deletedEnvironmentIds(), std::vector<std::int64_t>{6});
    EXPECT_EQ(r.deletedVariableIds(), std::vector<std::int64_t>{60});
}

TEST(EnvironmentWireFormat, MembersOfTheWrongTypeFailTheRead) {
    // The third text has no wrong type but lacks the id; a deletion cannot do without one, unlike
    // a push result.
    const char* bad[] = {
        R"({"environments": [{"id": "5"}]})",
        R"({"environments": [{"id": 5, "variables": [{"id": 1, "enabled": "yes"}]}]})",
        R"({"deleted": [{"entity_type": "environment"}]})",
        R"({"server_timestamp": "now"})",
    };
    for (const char* text : bad) {
        EXPECT_THROW(EnvironmentBatchPullResponse::fromJson(Json::parse(text)), api::ApiRecordError) << text;
    }
    EXPECT_THROW(EnvironmentBatchSyncResponse::fromJson(Json::parse(R"({"results": [{"id": 1, "status": 3}]})")),
                 api::ApiRecordError);
}

TEST(EnvironmentWireFormat, ServerRecordsParseTheirTimesAndPrint) {
    // The unreadable update time does not stop the record from being built; it throws once it is
    // asked for as a time point. The two empty variables are there for the count.
    BatchPullEnvironment pulled{5, 1, "Dev", std::nullopt, 2, "2024-01-01T00:00:00.000Z", "bad", {{}, {}}};
    const auto e = ServerEnvironment::from(pulled);
    EXPECT_EQ(e.variableCount, 2);
    EXPECT_EQ(e.toString(), "ServerEnvironment(id: 5, name: Dev, workspaceId: 1, variableCount: 2)");
    EXPECT_EQ(e.createdAtDateTime(), std::chrono::system_clock::time_point(std::chrono::seconds(1704067200)));
    EXPECT_THROW(e.updatedAtDateTime(), std::invalid_argument);
    // A missing description is written as null and not left out.
    EXPECT_EQ(e.toJson()["description"], nullptr);

    // The printed form leaves out the value, so a secret does not end up in a log line that prints
    // the record.
    BatchPullVariable var{50, 5, "host", "h", "secret", false, 3, 1, "", ""};
    EXPECT_EQ(ServerEnvironmentVariable::from(var).toString(),
              "ServerEnvironmentVariable(id: 50, key: host, type: secret, envId: 5)");
}

}  // namespace
}  // namespace tolvo
