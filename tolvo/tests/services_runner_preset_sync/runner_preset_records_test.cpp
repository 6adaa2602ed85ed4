/*
 * Pins down how preset sync records are written to and read from JSON, without a server or
 * database. Requests are compared as exact text, while answers are parsed from literal bodies and
 * checked field by field. Reading is lenient about optional values and list entries but throws
 * RecordReadError when the structure or an id is wrong.
 */
#include "preset_sync_test_support.h"

namespace tolvo::testing {
namespace {

// Passed in as the fallback date. It differs from the 1700000000 used below, so a fallback cannot
// pass for a parsed date.
const db::DateTime kNow = db::DateTime::fromSeconds(1767225600);

TEST(RunnerPresetRecords, ADeleteChangeCarriesDataNullAndUpsertsTheFullPreset) {
    RunnerPresetBatchSyncRequest request{.workspaceId = 7};
    request.changes.push_back({.operation = "delete", .id = 3, .data = std::nullopt});
    request.changes.push_back(
        {.operation = "upsert", .id = 4, .data = RunnerPresetSyncDataDTO{.name = "n", .executionMode = "parallel"}});
    // Comparing the dumped text makes key order and explicit nulls part of the check: unset fields
    // are sent, not left out.
    EXPECT_EQ(request.toJson().dump(),
              R"({"workspace_id":7,"changes":[{"operation":"delete","id":3,"data":null},)"
              R"({"operation":"upsert","id":4,"data":{"name":"n","description":null,"collection_id":null,)"
              R"("folder_id":null,"execution_mode":"parallel","delay_between_requests":0.0,"parallel_limit":0,)"
              R"("selected_request_ids":[],"request_order":[],"is_default":false,"sort_order":0.0}}]})");
}

TEST(RunnerPresetRecords, PushAnswersReadAlikeWithOrWithoutTheDataWrapper) {
    // The fourth entry is a bare 5 and is skipped, which leaves three results; the empty object
    // stays and takes defaults.
    const std::string inner = R"({"results":[{"index":1,"success":true,"version":4},{"success":"true"},{}, 5],
                                  "summary":{"total":3,"succeeded":1,"failed":2},"server_timestamp":900})";
    for (const auto& body : {inner, R"({"success":true,"data":)" + inner + "}"}) {
        const auto answer = RunnerPresetPushResponseData::fromJson(Json::parse(body));
        ASSERT_EQ(answer.results.size(), 3u) << body;
        EXPECT_EQ(answer.results[0].version, 4);
        EXPECT_TRUE(answer.results[0].success);
        EXPECT_FALSE(answer.results[1].success) << "the text true is not true";
        EXPECT_EQ(answer.results[2].index, 0);
        EXPECT_EQ(answer.summary, (RunnerPresetSyncSummaryDTO{3, 1, 2}));
        EXPECT_EQ(answer.serverTimestamp, 900);
    }
    // The wrapper counts only when data is an object. Here it is text, so the timestamp is read
    // from the outer level.
    const auto notWrapped = RunnerPresetPushResponseData::fromJson(Json::parse(R"({"data":"x","server_timestamp":5})"));
    EXPECT_EQ(notWrapped.serverTimestamp, 5);
    // An error body does not throw; it reads as an answer with no results and timestamp 0.
    const auto errorBody = RunnerPresetPushResponseData::fromJson(Json::parse(R"({"success":false,"error":"bad"})"));
    EXPECT_TRUE(errorBody.results.empty());
    EXPECT_EQ(errorBody.serverTimestamp, 0);
}

TEST(RunnerPresetRecords, PulledPresetsTakeDefaultsAndLenientLists) {
    const auto answer = RunnerPresetPullResponseData::fromJson(
        Json::parse(R"({"presets":[{"id":1,"workspace_id":9,"parallel_limit":null,"name":42,
                         "selected_request_ids":[3,"4",5.9,null,"abc",6.0,"1234567890123456789",
                                                 1234567890123456789,1.2345678901234568e18],
                         "request_order":"no"}],
                        "deleted":[{"id":8,"deleted_at":null}, "x"]})"),
        kNow);
    ASSERT_EQ(answer.presets.size(), 1u);
    const auto& p = answer.presets[0];
    // The limit falls back to 5 for null, the version to 1 when absent, and the number 42 becomes
    // text.
    EXPECT_EQ(p.parallelLimit, 5);
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.executionMode, "sequential");
    EXPECT_EQ(p.name, "42");
    // A real with a fraction, or past the integers a double holds, names no id exactly.
    EXPECT_EQ(p.selectedRequestIds, (std::vector<std::int64_t>{3, 4, 6, 1234567890123456789, 1234567890123456789}));
    // Text in place of a list gives an empty list, not an error.
    EXPECT_TRUE(p.requestOrder.empty());
    EXPECT_EQ(p.createdAt, kNow);
    // The text "x" among the deletions is skipped, and a null deleted_at is accepted.
    EXPECT_EQ(answer.deleted, (std::vector<RunnerPresetDeletedDTO>{{8}}));
    EXPECT_EQ(answer.serverTimestamp, 0);
}

TEST(RunnerPresetRecords, UnreadableAnswersFail) {
    // One mistake per body: a list at the top, presets as an object, a missing id, an id as text,
    // a timestamp as text, an unreadable deletion date. Each rejects the whole answer. A preset's
    // own id is thus stricter than the ids inside its lists, where "4" is accepted.
    for (const char* body : {R"([1])", R"({"presets":{}})", R"({"presets":[{"workspace_id":1}]})",
                             R"({"presets":[{"id":"1","workspace_id":1}]})", R"({"server_timestamp":"9"})",
                             R"({"deleted":[{"id":1,"deleted_at":"yesterday"}]})"}) {
        EXPECT_THROW(RunnerPresetPullResponseData::fromJson(Json::parse(body), kNow), RecordReadError) << body;
    }
    // A text index throws, while a text success above merely reads as false.
    EXPECT_THROW(RunnerPresetPushResponseData::fromJson(Json::parse(R"({"results":[{"index":"0"}]})")),
                 RecordReadError);
}

TEST(RunnerPresetRecords, DatesFromSecondsMillisecondsOrText) {
    const auto seconds = readPresetDate(1700000000, kNow);
    // The larger number is taken as milliseconds: 1700000000000 / 1000 gives the same second.
    EXPECT_EQ(seconds, readPresetDate(1700000000000, kNow));
    EXPECT_EQ(seconds.secondsSinceEpoch(), 1700000000);
    EXPECT_EQ(readPresetDate("2023-11-14T22:13:20Z", kNow).secondsSinceEpoch(), 1700000000);
    // Unreadable text and null both give the fallback here, without an exception.
    EXPECT_EQ(readPresetDate("not a date", kNow), kNow);
    EXPECT_EQ(readPresetDate(nullptr, kNow), kNow);
    EXPECT_EQ(decodeIntList("[1,\"2\"]"), (std::vector<std::int64_t>{1, 2}));
    // Broken JSON gives an empty list, so a damaged stored column does not throw.
    EXPECT_TRUE(decodeIntList("{").empty());
}

}  // namespace
}  // namespace tolvo::testing
