// What any local program can post to the running application's MCP port, and what a server an
// agent sends requests to can answer: JSON nested 100,000 deep in any field of a message, in a
// response body that is stored and analysed again. The application answers each and lives on.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/mcp/mcp_server.h"
#include "repository/collections/collection_repository.h"
#include "services/mcp/mcp_settings.h"
#include "testing/event_loop_wait.h"
#include "testing/mcp_client_run.h"
#include "testing/process.h"
#include "testing/raw_reply_server.h"
#include "tests/core_mcp/mcp_test_support.h"
#include "tests/shell/app_fixture.h"

namespace tolvo::testing {
namespace {

using mcp::Json;
using mcp::testsupport::HttpReply;
namespace ts = mcp::testsupport;

std::string nested(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

struct McpOutsideJson : RunningApplication {
    int port = 0;
    std::string session;

    void startServing() {
        preferences.setBool(mcp::McpSettings::kAutoApproveActionsKey, true);
        start();
        auto& server = mcp::McpServer::instance();
        ASSERT_TRUE(runEventLoopUntil([&] { return server.isRunning() && server.toolCount() > 1; }, 30000));
        port = *server.port();
        const auto init = ts::initializeProbe(port);
        ASSERT_EQ(init.status, 200) << init.body;
        session = init.header("Mcp-Session-Id");
        ASSERT_FALSE(session.empty());
    }
    HttpReply send(const std::string& body) { return ts::post(port, body, {{"Mcp-Session-Id", session}}); }
    bool serving() {
        return ts::exchange(port, [](httplib::Client& c) { return c.Get("/health"); }).status == 200 &&
               send(ts::message(99, "tools/list").dump()).json()["result"]["tools"].is_array();
    }
    Json call(const std::string& tool, Json arguments, int id = 7) {
        const auto reply =
            send(ts::message(id, "tools/call", Json{{"name", tool}, {"arguments", std::move(arguments)}}).dump());
        EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 300);
        return reply.json();
    }
};

// 100,000 levels (200 KB, far under the size limit) in each field a message carries: the request
// is refused with an Invalid Request for its own id, a notification is refused too, and the next
// request is served.
TEST_F(McpOutsideJson, AMessageNestedAHundredThousandDeepInAnyFieldIsRefusedForItsOwnId) {
    ASSERT_NO_FATAL_FAILURE(startServing());
    const auto deep = nested(100000);
    struct Case {
        std::string field;
        std::string body;
        Json id;
    };
    const std::vector<Case> cases = {
        {"params", R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"x":)" + deep + "}}", 1},
        {"arguments",
         R"({"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"ping","arguments":{"x":)" + deep + "}}}",
         "a"},
        {"id", R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"tools/list"})", nullptr},
        {"clientInfo",
         R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"capabilities":{},"clientInfo":)" + deep + "}}", 3},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/progress","params":)" + deep + "}", nullptr},
    };
    for (const auto& c : cases) {
        for (const bool withSession : {true, false}) {
            const auto reply = withSession ? send(c.body) : ts::post(port, c.body);
            ASSERT_EQ(reply.status, 200) << c.field;
            const auto answer = reply.json();
            EXPECT_EQ(answer["error"]["code"], -32600) << c.field << ": " << reply.body;
            EXPECT_EQ(answer["error"]["message"], "Invalid Request: JSON nested deeper than 256 levels") << c.field;
            EXPECT_EQ(answer["id"], c.id) << c.field;
            ASSERT_TRUE(serving()) << "after " << c.field;
        }
    }
    // A client's answer to a request of the server (sampling) is taken, as any answer is, and
    // settles nothing but that request.
    const auto answer = send(R"({"jsonrpc":"2.0","id":"s-1","result":)" + deep + "}");
    EXPECT_EQ(answer.status, 202);
    EXPECT_EQ(answer.body, "");
    ASSERT_TRUE(serving());
    // 256 levels are a message like any other.
    const auto held = call("ping", Json{{"x", Json::parse(nested(250))}});
    EXPECT_EQ(held["result"]["content"][0]["text"], "pong") << held.dump().substr(0, 200);
}

// A server that answers an agent's request with JSON 100,000 deep: the answer is stored in the
// request's history and summarised for the agent, and every later analysis of it is too.
TEST_F(McpOutsideJson, AResponseNestedAHundredThousandDeepIsStoredAndSummarisedAgainAndAgain) {
    const auto deep = nested(100000);
    testkit::RawReplyServer upstream("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(deep.size()) + "\r\nConnection: close\r\n\r\n" + deep);
    ASSERT_NO_FATAL_FAILURE(startServing());
    auto& collections = *app->services().collections;
    const auto collection = collections.insertNode("Deep API", "collection", workspaceId(), std::nullopt);
    collections.updateShareWithAI(collection, true);
    RequestData request;
    request.method = "GET";
    request.url = upstream.baseUrl() + "/deep";
    const auto id = collections.createRequestInCollection("Deep", collection, request, workspaceId());

    const auto sent = call("send_request", Json{{"id", std::to_string(id)}});
    ASSERT_FALSE(sent["result"]["isError"].get<bool>()) << sent.dump().substr(0, 400);
    const auto summary = Json::parse(sent["result"]["content"][0]["text"].get<std::string>());
    EXPECT_EQ(summary["statusCode"], 200);
    EXPECT_EQ(summary["body"],
              "[Response body nested deeper than 256 levels (200001 chars). Raw content redacted to "
              "prevent credential leakage. Use the app to view the full response.]");
    for (int round = 0; round < 2; ++round) {
        const auto analysed = call("analyze_response", Json{{"request_id", std::to_string(id)}}, 20 + round);
        ASSERT_FALSE(analysed["result"]["isError"].get<bool>()) << analysed.dump().substr(0, 400);
        const auto analysis = Json::parse(analysed["result"]["content"][0]["text"].get<std::string>());
        EXPECT_EQ(analysis["statusCode"], 200);
        EXPECT_NE(analysis["bodyExcerpt"].get<std::string>().find("nested deeper than 256 levels"), std::string::npos);
        for (const auto* tool : {"infer_schema", "compare_responses"}) {
            const auto args =
                std::string(tool) == "infer_schema" ? Json{{"body", deep}} : Json{{"body_a", deep}, {"body_b", "[]"}};
            const auto shaped = call(tool, args, 30 + round);
            EXPECT_TRUE(shaped["result"]["isError"].get<bool>()) << tool;
            // A compared value is kept whole three levels down the answer.
            const auto limit =
                std::string(tool) == "infer_schema" ? "nested deeper than 256" : "nested deeper than 253";
            EXPECT_NE(shaped["result"]["content"][0]["text"].get<std::string>().find(limit), std::string::npos)
                << shaped.dump().substr(0, 300);
        }
        ASSERT_TRUE(serving());
    }
}

// An object of `count` members, its names in an order no sort gives.
std::string wideObject(int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += "\"w" + std::to_string(count - i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

// Calls tools in one session of the official MCP client library; {"results": [...]}.
Json sdkCalls(int port, const Json& calls) {
    return testkit::runMcpClient({.script = "calls.mjs",
                                  .args = {std::to_string(port)},
                                  .input = calls.dump(),
                                  .calls = calls.size(),
                                  .timeout = std::chrono::seconds(240)});
}

// An agent, through the official client library, sends a request whose answer is an object of
// 200,000 members and imports a collection (0.8 MB) holding an object of 40,000: both calls are
// answered, the answer's members in the order the server sent them, and the collection is
// imported whole.
TEST_F(McpOutsideJson, AnAgentsSendAndImportOfWideObjectsAreAnswered) {
    const auto answer = wideObject(200000);
    testkit::RawReplyServer upstream("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    ASSERT_NO_FATAL_FAILURE(startServing());
    auto& collections = *app->services().collections;
    const auto collection = collections.insertNode("Wide API", "collection", workspaceId(), std::nullopt);
    collections.updateShareWithAI(collection, true);
    RequestData request;
    request.method = "GET";
    request.url = upstream.baseUrl() + "/wide";
    const auto id = collections.createRequestInCollection("Wide", collection, request, workspaceId());

    const auto body = wideObject(40000);
    const Json postman = {
        {"info",
         {{"name", "Imported wide"},
          {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item",
         {{{"name", "Wide body"},
           {"request",
            {{"method", "POST"},
             {"url", "https://notes.test/wide"},
             {"body", {{"mode", "raw"}, {"raw", body}, {"options", {{"raw", {{"language", "json"}}}}}}}}}}}}};
    const auto out = sdkCalls(
        port, Json::array({Json{{"name", "send_request"}, {"arguments", {{"id", std::to_string(id)}}}},
                           Json{{"name", "import_collection"}, {"arguments", {{"content", postman.dump()}}}}}));
    ASSERT_TRUE(out.contains("results")) << out.dump().substr(0, 400);
    ASSERT_EQ(out["results"].size(), 2u) << out.dump().substr(0, 400);
    const auto& sent = out["results"][0];
    ASSERT_FALSE(sent.value("isError", true)) << sent.dump().substr(0, 400);
    const auto summary = Json::parse(sent["text"].get<std::string>());
    EXPECT_EQ(summary["statusCode"], 200);
    // The body's skeleton (cut for the wire) begins with the members as they came.
    const auto skeleton = summary["body"].get<std::string>();
    EXPECT_LT(skeleton.find("\"w200000\""), skeleton.find("\"w199999\"")) << skeleton.substr(0, 200);
    const auto& imported = out["results"][1];
    ASSERT_FALSE(imported.value("isError", true)) << imported.dump().substr(0, 400);
    const auto rows = app->services().workspaceDatabase()->nodes().select(
        {.where = "type = 'request' AND deleted_at IS NULL AND name = 'Wide body'"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(RequestData::fromJson(rows[0].requestJson.value_or("")).body.rawContent == body);
    ASSERT_TRUE(serving());
}

}  // namespace
}  // namespace tolvo::testing
