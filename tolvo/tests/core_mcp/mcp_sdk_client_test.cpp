// The official MCP client library (testing/mcp_client) against the real server.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "mcp_doubles.h"
#include "mcp_test_support.h"
#include "testing/event_loop_wait.h"
#include "testing/mcp_client_run.h"
#include "testing/process.h"

namespace tolvo::mcp {
namespace {

using namespace testsupport;

class McpSdkClientTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(testkit::requireMcpClient());
        server->start();
        server->tools().registerTool(std::make_shared<EchoTool>("list_things"));
        server->resources().registerResource(std::make_shared<CollectionDouble>());
        server->prompts().registerPrompt(std::make_shared<PromptDouble>());
    }

    // Runs a client script while the event loop serves it; the script prints one JSON object.
    Json runClient(const std::string& script, std::vector<std::string> args, std::string input = {}) {
        const auto calls = input.empty() ? Json::array() : Json::parse(input, nullptr, false);
        return testkit::runMcpClient({.script = script,
                                      .args = std::move(args),
                                      .input = std::move(input),
                                      .calls = calls.is_array() ? calls.size() : 0,
                                      .timeout = std::chrono::seconds(60)});
    }
};

TEST_F(McpSdkClientTest, AFullSessionListsReadsCallsAndIsRefusedABadCall) {
    const auto out = runClient("session.mjs", {std::to_string(port()), "tolvo://collections/7", "list_things"});
    ASSERT_TRUE(out.is_object()) << out.dump();
    EXPECT_EQ(out["serverVersion"]["name"], "tolvo");
    EXPECT_EQ(out["sessionId"].get<std::string>().size(), 36u);
    EXPECT_EQ(out["tools"], Json::parse(R"(["ping","list_things"])"));
    EXPECT_EQ(out["resources"], Json::parse(R"(["tolvo://collections/{id}"])"));
    EXPECT_EQ(out["prompts"], Json::parse(R"(["brief"])"));
    EXPECT_EQ(out["read"]["contents"][0]["text"], R"({"id":"7","name":"Shop API"})");
    EXPECT_EQ(out["call"]["content"][0]["text"], "{}");
    EXPECT_EQ(out["badCall"]["code"], -32601);
    EXPECT_EQ(out["ping"], Json::object());
    EXPECT_TRUE(runEventLoopUntil([&] { return server->sessions().allSessions().empty(); }, 30000))
        << "the client ended its session";
}

// A client that cuts a text between the two halves of a surrogate pair sends half a character;
// its call is refused at once for its own id, and the session goes on.
TEST_F(McpSdkClientTest, HalfACharacterInAnArgumentOrANameIsRefusedAtOnce) {
    const auto out = runClient("calls.mjs", {std::to_string(port())},
                               R"([{"name": "list_things", "arguments": {"x": "\ud83d"}},
                                   {"name": "list_\udc00", "arguments": {}},
                                   {"name": "list_things", "arguments": {"\ud83dkey": 1}},
                                   {"name": "list_things", "arguments": {"x": "\ud83d\ude00"}}])");
    ASSERT_TRUE(out["results"].is_array()) << out.dump();
    ASSERT_EQ(out["results"].size(), 4u) << out.dump();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out["results"][i]["rpcError"]["code"], -32700) << out["results"][i];
    }
    EXPECT_EQ(out["results"][3]["isError"], false) << "a whole character passes";
}

// A session the server cuts off (here: no server to talk to) is one plain failure of the test that
// ran it, saying why, and each of its calls still reads as an answer that failed, so that a test
// reading the answers by index never reads past them.
TEST_F(McpSdkClientTest, ASessionCutOffIsOneFailureAndEachOfItsCallsReadsUnanswered) {
    const auto where = std::to_string(port());
    server->stop();
    Json out;
    EXPECT_NONFATAL_FAILURE(out = runClient("calls.mjs", {where}, R"([{"name": "list_things"}, {"name": "ping"}])"),
                            "calls.mjs exited 1");
    ASSERT_EQ(out["results"].size(), 2u) << out.dump();
    for (const auto& r : out["results"]) {
        EXPECT_EQ(r["isError"], true);
        EXPECT_EQ(r["rpcError"]["message"], r["text"]);
    }
    EXPECT_NE(out.value("failure", std::string()).find("fetch failed"), std::string::npos) << out.dump();
}

// A call too large for the server is answered so, each time, and the session goes on: a later
// call, too large or not, gets its own answer rather than a dropped connection.
TEST_F(McpSdkClientTest, EachCallTooLargeIsAnsweredSoAndTheSessionGoesOn) {
    Json calls = Json::array();
    for (const std::size_t size : {2000000u, 2000000u, 10u, 6000000u, 10u})
        calls.push_back(Json{{"name", "list_things"}, {"arguments", {{"pad", std::string(size, 'x')}}}});
    const auto out = runClient("calls.mjs", {std::to_string(port())}, calls.dump());
    ASSERT_TRUE(out["results"].is_array()) << out.dump().substr(0, 2000);
    ASSERT_EQ(out["results"].size(), 5u) << out.dump().substr(0, 2000);
    for (const int i : {0, 1, 3}) {
        const auto& r = out["results"][i];
        EXPECT_NE(r.value("rpcError", Json::object()).value("message", std::string()).find("payload_too_large"),
                  std::string::npos)
            << i << ": " << r.dump().substr(0, 500);
    }
    for (const int i : {2, 4}) EXPECT_EQ(out["results"][i]["isError"], false) << i << ": " << out["results"][i];
}

}  // namespace
}  // namespace tolvo::mcp
