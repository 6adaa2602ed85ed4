// Resources over a real workspace database, and the audit rows that requests leave.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>

#include "services_mcp_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpServiceTest;

// Every test starts from the same tree. Shared collection 10 holds folder 11 with request 12, and
// the empty folder 13; collection 20 is not shared and holds request 21. The ids and counts
// expected below come from this tree: one request, two folders and two variables in collection 10.
class McpResourcesTest : public McpServiceTest {
protected:
    void SetUp() override {
        McpServiceTest::SetUp();
        addNode(10, "collection", std::nullopt, [](db::NodesCompanion& c) {
            c.name = "Shop API";
            c.isSharedWithAI = true;
            c.authData =
                std::optional<std::string>(R"({"type":"oauth2","oauth2":{"clientId":"app","clientSecret":"s3cr3t"}})");
            c.variablesData = std::string(R"([{"key":"apiToken","value":"tok-123"},{"key":"host","value":"h"}])");
        });
        addNode(11, "folder", 10, [](db::NodesCompanion& c) { c.name = "Orders"; });
        addNode(12, "request", 11, [](db::NodesCompanion& c) {
            c.name = "List orders";
            c.requestJson = std::optional<std::string>(
                R"({"method":"GET","url":"{{host}}/orders","headers":[{"key":"Authorization","value":"Bearer abc"}],)"
                R"("auth":{"type":"digest","digest":{"username":"u","password":"pw"}}})");
        });
        addNode(13, "folder", 10, [](db::NodesCompanion& c) { c.name = "Empty"; });
        addNode(20, "collection", std::nullopt, [](db::NodesCompanion& c) { c.name = "Private"; });
        addNode(21, "request", 20,
                [](db::NodesCompanion& c) { c.requestJson = std::optional<std::string>(R"({"url":"https://x"})"); });
        start();
    }
    // Reads of different URIs may share the default id. Reading one URI again after the state has
    // changed needs a new id, because a repeated request can be answered from the duplicate cache.
    Json read(const std::string& uri, Json id = 1) { return rpc("resources/read", Json{{"uri", uri}}, id); }
    // For reads that succeed: the resource's content is itself JSON carried as a string, so it is
    // parsed a second time. A failed read has an error in place of the result and goes through
    // read instead.
    Json text(const std::string& uri) {
        const auto reply = read(uri);
        return Json::parse(reply["result"]["contents"][0]["text"].get<std::string>());
    }
    std::vector<db::McpAuditLog> auditRows() {
        // Audit rows are stored in the background, so the event loop has to keep turning until the
        // service has no work left. Selecting straight after a call could miss its row.
        EXPECT_TRUE(runEventLoopUntil([&] { return !lifecycle->auditService()->busy(); }, 20000));
        lifecycle->auditService()->idle().wait();
        return db->mcpAuditLogs().select({.where = {}, .params = {}, .orderBy = R"("id")", .limit = {}});
    }
};

TEST_F(McpResourcesTest, ASharedCollectionIsReadWithEverySecretMasked) {
    const auto collection = text("tolvo://collections/10");
    EXPECT_EQ(collection["name"], "Shop API");
    // The auth as the application reads it, whichever of its stored shapes holds it.
    EXPECT_EQ(collection["auth"]["type"], "AuthType.oauth2");
    // Masking goes field by field: the client secret is hidden while the client id stays readable.
    // The stored auth nests these under "oauth2"; the reply has them flat, as oauth2ClientSecret
    // and oauth2ClientId.
    EXPECT_EQ(collection["auth"]["oauth2ClientSecret"], "[REDACTED]");
    EXPECT_EQ(collection["auth"]["oauth2ClientId"], "app");
    // Of the two variables the one keyed apiToken is masked, and the one keyed host keeps its
    // value.
    EXPECT_EQ(collection["variables"][0]["value"], "[REDACTED]");
    EXPECT_EQ(collection["variables"][1]["value"], "h");

    const auto request = text("tolvo://requests/12");
    EXPECT_EQ(request["parentId"], "11");
    EXPECT_EQ(request["request"]["headers"][0]["value"], "[REDACTED]");
    EXPECT_EQ(request["request"]["auth"]["digestPassword"], "[REDACTED]");
    EXPECT_EQ(request["request"]["auth"]["digestUsername"], "u");
    // The placeholder is returned as stored and is not replaced by the collection's host value.
    EXPECT_EQ(request["request"]["url"], "{{host}}/orders");
}

TEST_F(McpResourcesTest, WhatIsNotSharedOrNotOfTheKindIsNotFound) {
    // One URI for each way to miss: a request in an unshared collection, that collection itself, a
    // folder asked for as a request, an id that is no number, an empty id, and the history of an
    // unshared request. All get the same message, so a client cannot tell an unshared node from an
    // absent one.
    for (const char* uri : {"tolvo://requests/21", "tolvo://collections/20", "tolvo://requests/11",
                            "tolvo://requests/abc", "tolvo://requests/", "tolvo://history/21"}) {
        EXPECT_EQ(read(uri)["error"]["message"], std::string("Resource not found for URI: ") + uri) << uri;
    }
    EXPECT_EQ(text("tolvo://folders/11")["name"], "Orders");
    // A trailing slash is enough to miss the fixed discovery URI. No handler takes it, which is a
    // different error from a handler that finds nothing.
    EXPECT_EQ(read("tolvo://discovery/")["error"]["message"], "No handler for URI: tolvo://discovery/");
}

// The database also holds the user's other workspaces: their environments are never read.
TEST_F(McpResourcesTest, AnEnvironmentIsReadWithItsSecretsMaskedOnlyInTheLoadedWorkspace) {
    // Sets the initial and the current value alike, so a secret sits in both fields of the row.
    const auto add = [&](std::int64_t environment, const std::string& key, const std::string& value) {
        auto row = db::EnvironmentVariablesCompanion::insert(environment, 0);
        row.variableKey = std::optional<std::string>(key);
        row.initialValue = std::optional<std::string>(value);
        row.currentValue = std::optional<std::string>(value);
        environments->insertEnvironmentVariable(row);
    };
    const auto staging = environments->insertEnvironment("Staging", 1);
    const auto elsewhere = environments->insertEnvironment("Other", 2);
    add(staging, "host", "https://staging.example.com");
    add(staging, "apiKey", "k-123");
    add(elsewhere, "host", "https://other.example.com");

    const auto ours = text("tolvo://environments/" + std::to_string(staging));
    ASSERT_EQ(ours["count"], 2);
    EXPECT_EQ(ours["variables"][0]["currentValue"], "https://staging.example.com");
    EXPECT_FALSE(ours["variables"][0].contains("isRedacted"));
    EXPECT_EQ(ours["variables"][1]["currentValue"], "[REDACTED]");
    EXPECT_EQ(ours["variables"][1]["isRedacted"], true);

    // An environment of workspace 2 and an id that does not exist get the same empty list and
    // note. Unlike nodes, environments answer with a result here and not with an error.
    for (const auto id : {elsewhere, std::int64_t{999}}) {
        const auto theirs = text("tolvo://environments/" + std::to_string(id));
        EXPECT_EQ(theirs["variables"], Json::array()) << id;
        EXPECT_EQ(theirs["note"], "No variables found. The environment may not exist or may be empty.") << id;
    }
    workspace = std::nullopt;
    // Another request id, or the duplicate cache would answer with the first read.
    const auto unloaded = read("tolvo://environments/" + std::to_string(staging), 2);
    EXPECT_EQ(Json::parse(unloaded["result"]["contents"][0]["text"].get<std::string>())["variables"], Json::array())
        << "nothing is read while no workspace is loaded";
}

TEST_F(McpResourcesTest, DiscoveryListsOnlySharedCollectionsWithTheirCounts) {
    const auto discovery = text("tolvo://discovery");
    EXPECT_EQ(discovery["workspaceId"], "1");
    ASSERT_EQ(discovery["collections"].size(), 1u);
    // Request 12 lies inside folder 11, not directly in the collection, so the count covers nested
    // nodes. The two folders are 11 and 13.
    EXPECT_EQ(discovery["collections"][0]["requestCount"], 1);
    EXPECT_EQ(discovery["collections"][0]["folderCount"], 2);
    EXPECT_EQ(discovery["collections"][0]["hasCollectionAuth"], true);
    EXPECT_EQ(discovery["collections"][0]["collectionVariableCount"], 2);
    // The second address serves the same text as the first but reports the URI that was asked for,
    // not the one it stands for.
    const auto alias = read("tolvo://lumo/scripting/reference")["result"]["contents"][0];
    EXPECT_EQ(alias["uri"], "tolvo://lumo/scripting/reference");
    EXPECT_EQ(alias["mimeType"], "text/markdown");
    EXPECT_EQ(alias["text"], read("tolvo://scripting/reference")["result"]["contents"][0]["text"]);
}

TEST_F(McpResourcesTest, TheAuditOfACollectionReportsEmptyFoldersAndPlaceholders) {
    const auto audit = text("tolvo://audit/10");
    EXPECT_EQ(audit["findingsCount"], 2);
    // Request 12 is reported for the {{host}} in its URL. The empty folder is 13; folder 11 holds
    // request 12 and is not reported. Both findings have the level "info", hence the summary of 2.
    EXPECT_EQ(audit["findings"][0]["kind"], "url_uses_variables");
    EXPECT_EQ(audit["findings"][0]["url"], "{{host}}/orders");
    EXPECT_EQ(audit["findings"][1]["kind"], "empty_folder");
    EXPECT_EQ(audit["summary"], (Json{{"info", 2}}));
}

TEST_F(McpResourcesTest, ReadsAndListsLeaveAuditRowsWithTheirCollection) {
    // The ids differ in type, one string and three numbers, but the audit table keeps them all as
    // text. That is why the order list below holds "7" and not 7.
    rpc("initialize", Json{{"clientInfo", {{"name", "probe"}, {"version", "3"}}}}, "init-1");
    read("tolvo://requests/12", 7);
    read("tolvo://requests/999", 8);
    rpc("resources/list", Json::object(), 9);
    // The rows are written as their calls finish, so they are told apart by the call's id.
    auto rows = auditRows();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> order{"init-1", "7", "8", "9"};
    // Sorts by position in the order list. A row with an unknown or absent id would get position 4
    // and land last.
    std::ranges::sort(rows, {}, [&](const db::McpAuditLog& row) {
        return std::ranges::find(order, row.requestId.value_or("")) - order.begin();
    });
    EXPECT_EQ(rows[0].operationType, "initialize");
    EXPECT_EQ(rows[0].detailsJson, R"({"clientName":"probe","clientVersion":"3"})");
    // The initialize row is stored without a workspace, whereas the resource read that follows
    // carries workspace 1.
    EXPECT_EQ(rows[0].workspaceId, std::nullopt);
    EXPECT_EQ(rows[0].requestId, "init-1");
    EXPECT_EQ(rows[1].operationType, "resource_read");
    // The read named request 12; the row holds the collection above it, found by way of folder 11.
    EXPECT_EQ(rows[1].collectionId, 10);
    EXPECT_TRUE(rows[1].success);
    EXPECT_EQ(rows[1].workspaceId, 1);
    // The client's error message ends with the URI, but the stored one leaves it out.
    EXPECT_EQ(rows[2].errorMessage, "Resource not found for URI");
    EXPECT_FALSE(rows[2].success);
    EXPECT_EQ(rows[3].operationType, "resource_list");
    EXPECT_EQ(rows[3].detailsJson, R"({"count":10})");
}

// Stands in for a real tool under the name send_curl. It ignores its arguments and hands the audit
// a body of 60000 bytes and a count of replaced fields, so a secret found in the row can only have
// come from the recorded arguments.
class SecretEchoTool : public McpTool {
public:
    const McpToolDescription& description() const override {
        // Static because the method returns a reference, which has to stay valid after the call.
        static const McpToolDescription d{.name = "send_curl", .description = "d", .inputSchema = Json::object()};
        return d;
    }
    Future<McpToolResult> call(const Json&) override {
        return makeReadyFuture(McpToolResult::jsonWithAudit(
            "{}",
            McpToolAuditExtras{.originalBody = std::string(60000, 'x'), .sanitizedBody = "{}", .fieldsReplaced = 3}));
    }
};

TEST_F(McpResourcesTest, AToolCallsAuditRowKeepsNoSecretAndCutsTheBody) {
    server->tools().registerTool(std::make_shared<SecretEchoTool>());
    // Holds two kinds of secret: a password inside the curl command line, and a value under a
    // telling key. The request_id is a string, yet it still leads to collection 10.
    rpc("tools/call",
        Json{{"name", "send_curl"},
             {"arguments", {{"curl", "curl -u admin:hunter2 https://x"}, {"request_id", "12"}, {"apiKey", "k-1"}}}},
        5);
    const auto rows = auditRows();
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row.toolName, "send_curl");
    EXPECT_EQ(row.collectionId, 10);
    EXPECT_EQ(row.fieldsReplaced, 3);
    ASSERT_TRUE(row.detailsJson);
    EXPECT_EQ(row.detailsJson->find("hunter2"), std::string::npos) << *row.detailsJson;
    EXPECT_EQ(row.detailsJson->find("k-1"), std::string::npos);
    ASSERT_TRUE(row.originalBody);
    // The first 51200 of the 60000 bytes are kept, then the note is added on top of the limit.
    // Both sizes are in bytes, and the ellipsis takes three of them in UTF-8.
    EXPECT_EQ(row.originalBody->size(), 51200 + std::string("\n\u2026[truncated from 60000 bytes]").size());
}

// A body of 60 MB takes the audit's worker a while to mask. A stop (a workspace closing, the
// application ending) lets that row be stored first: the database is the workspace's still, and no
// write runs on once the stop has returned.
class HugeBodyTool : public SecretEchoTool {
public:
    // 60 × 1048576 = 62914560 bytes. The truncation note must give this full size, not the size
    // that was kept.
    static constexpr std::size_t kBytes = 60u << 20;
    Future<McpToolResult> call(const Json&) override {
        return makeReadyFuture(McpToolResult::jsonWithAudit(
            "{}",
            McpToolAuditExtras{.originalBody = std::string(kBytes, 'x'), .sanitizedBody = "{}", .fieldsReplaced = 0}));
    }
};

TEST_F(McpResourcesTest, AStopStoresTheAuditRowOfABigBodyBeforeItReturns) {
    server->tools().registerTool(std::make_shared<HugeBodyTool>());
    rpc("tools/call", Json{{"name", "send_curl"}, {"arguments", {{"request_id", "12"}}}}, 5);
    // Taken before the stop, so the service can still be asked about its work afterwards.
    const auto service = lifecycle->auditService();
    ASSERT_TRUE(service);
    lifecycle->stop("workspace_cleared");
    EXPECT_FALSE(service->busy());
    // Reads the table directly, without the waiting that auditRows does. A row that was stored
    // only after stop returned could otherwise slip through.
    const auto rows = db->mcpAuditLogs().select({.where = {}, .params = {}, .orderBy = R"("id")", .limit = {}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].toolName, "send_curl");
    ASSERT_TRUE(rows[0].originalBody);
    EXPECT_TRUE(rows[0].originalBody->ends_with("[truncated from " + std::to_string(HugeBodyTool::kBytes) + " bytes]"));
}

// The clock of the audit's cleanup, which runs on a worker: held there until opened.
struct GatedClock : Clock {
    explicit GatedClock(const Clock& inner) : inner(inner) {}
    // Calls from the thread that built the clock pass straight through. Another thread first adds
    // itself to waiting, which tells the test that the cleanup has arrived, and then sleeps in 1
    // ms steps until the gate opens.
    TimePoint now() const override {
        if (std::this_thread::get_id() != loop) {
            ++waiting;
            while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return inner.now();
    }
    const Clock& inner;
    // Records the constructing thread, so the object has to be created on the thread that runs the
    // event loop.
    const std::thread::id loop = std::this_thread::get_id();
    // Changed by the worker and read by the test thread, hence atomic; mutable because now() is
    // const.
    mutable std::atomic<int> waiting{0};
    std::atomic<bool> open{false};
};

// A stop waits for the cleanup under way: it reads the clock and the database, which do not
// outlive the server (a cleanup left running as the program ended called the clock's pure
// virtual method on a destroyed clock).
TEST_F(McpResourcesTest, AStopWaitsForTheCleanupUnderWay) {
    GatedClock gated(clock);
    // The gated clock goes to the repository alone. The service keeps the ordinary one, so it is
    // the cleanup in the repository that gets held.
    auto repository = std::make_shared<McpAuditRepository>(fixedWorkspaceDatabase(db), &gated);
    auto service = std::make_shared<McpAuditService>(repository, std::chrono::hours(24), &clock);
    // Logging one entry is what sets off the cleanup.
    service->logToolList(1, std::nullopt, 1);
    ASSERT_TRUE(runEventLoopUntil([&] { return gated.waiting > 0; }, 10000)) << "no cleanup ran";
    EXPECT_TRUE(service->busy()) << "the cleanup under way is not counted";
    // The gate needs a thread of its own, because close blocks this one. The 200 ms give close
    // time to be waiting already when the cleanup is released.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gated.open = true;
    });
    // True means the work ended within the ten seconds; a close that gave up waiting would not
    // pass here.
    EXPECT_TRUE(service->close(std::chrono::seconds(10)));
    EXPECT_FALSE(service->busy());
    // A std::thread destroyed while still joinable ends the program, so it is joined before the
    // scope closes.
    opener.join();
}

TEST(McpAuditBodies, TheCapCountsBytesAndNeverSplitsACharacter) {
    // Exactly 51200 bytes is still within the limit and comes back unchanged; one byte more is cut
    // and gets the note.
    EXPECT_EQ(McpAuditService::truncateBody(std::string(51200, 'a')), std::string(51200, 'a'));
    EXPECT_EQ(McpAuditService::truncateBody(std::string(51201, 'a')),
              std::string(51200, 'a') + "\n\u2026[truncated from 51201 bytes]");
    const auto cut = *McpAuditService::truncateBody(std::string(51199, 'a') + "\u00e9\u00e9");
    EXPECT_EQ(cut.substr(51199, 3), "\uFFFD");
    EXPECT_EQ(McpAuditService::truncateBody(std::nullopt), std::nullopt);
}

TEST(McpAuditCollectionIds, TheFirstGroupThatNamesANumberDecides) {
    using Resolver = McpAuditCollectionResolver;
    // A collection_id that is no number does not end the search; the next group, folder_id,
    // supplies 7.
    EXPECT_EQ(Resolver::nodeIdForToolArgs(Json{{"collection_id", "abc"}, {"folder_id", 7}}), 7);
    EXPECT_EQ(Resolver::nodeIdForToolArgs(Json{{"id", "12"}}), 12);
    // The string "12" is taken as an id, but the floating-point 12.0 is not, although its value is
    // whole.
    EXPECT_EQ(Resolver::nodeIdForToolArgs(Json{{"id", 12.0}}), std::nullopt);
    EXPECT_EQ(Resolver::nodeIdForResourceUri("tolvo://folders/12"), 12);
    // The part after the kind must be a number and nothing else, so a query string spoils it. The
    // kind is also matched by case, which rules out "Collections" below.
    EXPECT_EQ(Resolver::nodeIdForResourceUri("tolvo://requests/12?x=1"), std::nullopt);
    EXPECT_EQ(Resolver::nodeIdForResourceUri("tolvo://Collections/12"), std::nullopt);
}

}  // namespace
}  // namespace tolvo::mcp
