/*
 * Checks how the preflight, batch pull and batch push answers are read from JSON and written as
 * text. Each test parses a literal body, hands it to the record's fromJson and compares the
 * outcome, so no backend, database or event loop takes part. Fields may sit inside a "data" object
 * or at the top level, and both places must be read. A body of the wrong shape must throw
 * RecordReadError instead of giving a partly filled record.
 */
#include <gtest/gtest.h>

#include "services/sync/batch_pull_response.h"
#include "services/sync_batch/batch_push_records.h"
#include "services/sync_batch/sync_preflight_response.h"

namespace tolvo {
namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

TEST(SyncPreflightResponseTest, ReadsPayloadsAsTheBackendSendsThem) {
    struct Case {
        const char* body;
        SyncPreflightResponse expected;
    };
    // When both names are present, "access" decides: false beside has_access true reads as false.
    // A null "access" counts as absent, so has_access is used. Encryption is read from a nested
    // object (version 3) or from flat fields (version 2), and a config without log_level gets
    // "warning".
    const Case cases[] = {
        {R"({"data":{"has_access":true}})", {.hasAccess = true}},
        {R"({"data":{"access":false,"has_access":true}})", {.hasAccess = false}},
        {R"({"access":null,"has_access":true,"role":"viewer"})", {.hasAccess = true, .role = "viewer"}},
        {R"({"data":{"access":true,"encryption":{"enabled":true,"current_version":3}}})",
         {.hasAccess = true, .encryptionEnabled = true, .keyVersion = 3}},
        {R"({"access":true,"encryption_enabled":true,"encryption_key_version":2})",
         {.hasAccess = true, .encryptionEnabled = true, .keyVersion = 2}},
        {R"({"access":true,"config":{"force_hard_reset":true}})",
         {.hasAccess = true, .config = UserConfig{.logLevel = "warning", .forceHardReset = true}}},
        {R"({"access":true,"config":{"log_level":"debug","force_full_sync":true},"monitoring_data":"abc"})",
         {.hasAccess = true,
          .config = UserConfig{.logLevel = "debug", .forceFullSync = true},
          .monitoringData = "abc"}},
    };
    // Whole records are compared, so a field the body leaves out must keep its default.
    for (const auto& c : cases) EXPECT_EQ(SyncPreflightResponse::fromJson(parse(c.body)), c.expected) << c.body;
}

TEST(SyncPreflightResponseTest, TextFormNeverShowsTheMonitoringData) {
    const auto r =
        SyncPreflightResponse::fromJson(parse(R"({"access":true,"role":"editor","monitoring_data":"secret"})"));
    // The value "secret" appears only as its length, 6, which keeps the text fit for logs.
    EXPECT_EQ(r.toString(),
              "SyncPreflightResponse(hasAccess: true, role: editor, encryption: false, keyVersion: null, config: null, "
              "monitoringData: 6 chars)");
    EXPECT_THROW(SyncPreflightResponse::fromJson(parse(R"([1])")), RecordReadError);
}

TEST(BatchPullResponseTest, ReadsListsCursorAndKeysFromEitherLevel) {
    const auto empty = BatchPullResponse::fromJson(parse(R"({"data":{}})"));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.serverTimestamp, 0);

    // Here "data" is text, not an object, so the lists, cursor and workspace data must come from
    // the top level.
    const auto topLevel = BatchPullResponse::fromJson(
        parse(R"({"data":"text","collections":[{"id":1,"name":"C"}],"deleted":[{"id":4,"entity_type":"request"}],)"
              R"("server_timestamp":77,"workspace_data":"wrapped"})"));
    ASSERT_EQ(topLevel.collections.size(), 1u);
    EXPECT_EQ(topLevel.collections[0].name, "C");
    // The body gives only the id and type of the deleted entity; the third field then reads as 0.
    EXPECT_EQ(topLevel.deleted, (std::vector<BatchDeletedEntityDTO>{{4, "request", 0}}));
    EXPECT_EQ(topLevel.serverTimestamp, 77);
    EXPECT_EQ(topLevel.workspaceData, "wrapped");
    EXPECT_EQ(topLevel.toString(),
              "BatchPullResponse(collections: 1, folders: 0, requests: 0, deleted: 1, serverTimestamp: 77)");

    // In turn: a root that is not an object, a deleted entry without its type, a folder that is a
    // number, and an object where a list belongs.
    for (const char* bad : {R"("text")", R"({"deleted":[{"id":4}]})", R"({"folders":[3]})", R"({"requests":{}})"}) {
        EXPECT_THROW(BatchPullResponse::fromJson(parse(bad)), RecordReadError) << bad;
    }
}

TEST(BatchPushResponseTest, SplitsVerdictsIntoAppliedAndRejected) {
    // Of four results only the first is applied. A "conflict" and an entry without any status both
    // count as rejected, which gives 1 + 3 = 4 and leaves no entry out of both groups.
    const auto r = BatchPushResponse::fromJson(parse(
        R"({"data":{"results":[{"id":1,"status":"applied","updated_at":5},{"id":2,"status":"rejected","reason":"no"},)"
        R"({"id":3,"status":"conflict"},{"id":4}],"server_timestamp":9}})"));
    ASSERT_EQ(r.applied().size(), 1u);
    EXPECT_EQ(r.rejected().size(), 3u);
    EXPECT_EQ(r.rejected().back().status, "rejected");
    EXPECT_EQ(r.serverTimestamp, 9);
    EXPECT_EQ(r.results[0].toString(), "BatchPushEntityResult.applied(id: 1, updatedAt: 5)");
    EXPECT_EQ(r.results[1].toString(), "BatchPushEntityResult.rejected(id: 2, reason: no)");
    EXPECT_EQ(r.toString(), "BatchPushResponse(results: 4, applied: 1, rejected: 3, serverTimestamp: 9)");
    // An empty object is a valid answer with no results, but an id sent as text is refused, not
    // converted.
    EXPECT_EQ(BatchPushResponse::fromJson(parse("{}")), BatchPushResponse{});
    EXPECT_THROW(BatchPushResponse::fromJson(parse(R"({"results":[{"id":"1"}]})")), RecordReadError);
}

}  // namespace
}  // namespace tolvo
