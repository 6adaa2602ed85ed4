// The built tolvo-bridge between a test acting as the AI client and the real server.
#include <gtest/gtest.h>

#include "core/mcp/sampling/sampling_service.h"
#include "mcp_doubles.h"
#include "mcp_test_support.h"
#include "testing/event_loop_wait.h"
#include "testing/interactive_process.h"
#include "testing/process.h"

namespace tolvo::mcp {
namespace {

using namespace testsupport;

// Asks the calling client's model and answers with its text, or with why it could not.
class AskingTool : public McpToolWithContext {
public:
    const McpToolDescription& description() const override {
        static const auto d = describe("ask");
        return d;
    }
    Future<McpToolResult> callWithContext(const Json&, const McpToolContext& context) override {
        return McpSamplingService(*context.server, context.session)
            .createMessage(20, "Say hi", "")
            .then([](const SamplingResult& r) { return McpToolResult::text(r.text); })
            .onError([](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& x) {
                    return McpToolResult::error(x.what());
                }
            });
    }
};

class McpBridgeRelayTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        server->start();
        server->tools().registerTool(std::make_shared<EchoTool>());
        bridge = std::make_unique<testkit::InteractiveProcess>(
            std::vector<std::string>{testkit::programPath("tolvo-bridge").string(), "--verbose"},
            testkit::InteractiveProcess::Env{{"APPDATA", appData.path().string()}, {"http_proxy", std::nullopt}});
    }
    void TearDown() override {
        bridge.reset();
        ServerFixture::TearDown();
    }

    // The next line the bridge writes for the client, while the event loop serves the server.
    Json next() {
        auto line = runInBackground([this] { return bridge->readLine(std::chrono::seconds(60)); });
        EXPECT_TRUE(runEventLoopUntil([&] { return line.isReady(); }, 90000));
        if (!line.value()) {
            ADD_FAILURE() << "no line from the bridge; its standard error:\n" << bridge->errorText();
            return nullptr;
        }
        return Json::parse(*line.value(), nullptr, false);
    }
    Json call(const Json& request) {
        bridge->writeLine(request.dump());
        return next();
    }
    void openSession(Json capabilities = Json::object()) {
        const auto init = call(message(1, "initialize",
                                       Json{{"protocolVersion", "2024-11-05"},
                                            {"capabilities", std::move(capabilities)},
                                            {"clientInfo", {{"name", "relay-test"}, {"version", "1"}}}}));
        ASSERT_EQ(init["result"]["serverInfo"]["name"], "tolvo") << init.dump();
        bridge->writeLine(notification("notifications/initialized").dump());
    }
    bool streamOpen() {
        return runEventLoopUntil(
            [&] {
                const auto sessions = server->sessions().allSessions();
                return sessions.size() == 1 && sessions.front()->writers().size() == 1;
            },
            60000);
    }

    std::unique_ptr<testkit::InteractiveProcess> bridge;
};

TEST_F(McpBridgeRelayTest, AWholeSessionIsRelayedBothWays) {
    openSession();
    const auto tools = call(message(2, "tools/list"));
    EXPECT_EQ(tools["result"]["tools"][1]["name"], "echo");
    EXPECT_EQ(call(message(3, "tools/call",
                           Json{{"name", "echo"}, {"arguments", {{"x", 1}}}}))["result"]["content"][0]["text"],
              R"({"x":1})");
    EXPECT_EQ(call(message(4, "ping")), Json::parse(R"({"jsonrpc":"2.0","id":4,"result":{}})"));
    ASSERT_TRUE(streamOpen());
    server->tools().registerTool(std::make_shared<EchoTool>("later"));
    EXPECT_EQ(next(), notification("notifications/tools/list_changed"));
}

TEST_F(McpBridgeRelayTest, TheBridgeFindsTheRestartedApplicationOnItsNewPortAndOpensANewSession) {
    openSession();
    EXPECT_TRUE(call(message(2, "tools/list")).contains("result"));
    const int oldPort = port();
    const auto oldSession = server->sessions().allSessions().front()->id();
    server.reset();

    const auto [first, last] = privatePortRange();
    server = std::make_unique<McpServer>(
        McpServerOptions{.clock = &clock, .timers = &clock, .firstPort = oldPort + 1, .lastPort = last, .pid = 0});
    (void)first;
    server->start();
    server->tools().registerTool(std::make_shared<EchoTool>());
    ASSERT_NE(port(), oldPort);

    const auto reply = call(message(3, "tools/call", Json{{"name", "echo"}, {"arguments", {{"again", true}}}}));
    EXPECT_EQ(reply["result"]["content"][0]["text"], R"({"again":true})") << bridge->errorText();
    ASSERT_TRUE(streamOpen());
    EXPECT_NE(server->sessions().allSessions().front()->id(), oldSession);
}

// A tool that asks the client's model in the first moment of a session (its stream not open yet)
// reaches the client: the question waits for the stream the bridge opens as soon as it knows the
// session, instead of falling back unheard.
TEST_F(McpBridgeRelayTest, AQuestionToTheClientRightAfterInitializeReachesIt) {
    server->tools().registerTool(std::make_shared<AskingTool>());
    openSession(Json{{"sampling", Json::object()}});
    bridge->writeLine(message(2, "tools/call", Json{{"name", "ask"}, {"arguments", Json::object()}}).dump());
    const auto question = next();
    ASSERT_EQ(question["method"], "sampling/createMessage") << question.dump() << bridge->errorText();
    bridge->writeLine(Json{{"jsonrpc", "2.0"},
                           {"id", question["id"]},
                           {"result", {{"role", "assistant"}, {"content", {{"type", "text"}, {"text", "hi there"}}}}}}
                          .dump());
    const auto answer = next();
    EXPECT_EQ(answer["id"], 2);
    EXPECT_EQ(answer["result"]["content"][0]["text"], "hi there") << answer.dump();
}

// A session the server has ended (idle, given way to another client) is refused with 404 and
// "not initialized": the bridge replays the client's initialize and sends the call again on the
// new session, and the client only sees its answer.
TEST_F(McpBridgeRelayTest, AfterTheServerEndsItsSessionTheBridgeOpensANewOneAndTheCallGoesThrough) {
    openSession();
    ASSERT_TRUE(streamOpen());
    const auto old = server->sessions().allSessions().front()->id();
    ASSERT_TRUE(server->sessions().remove(old));
    const auto reply = call(message(3, "tools/call", Json{{"name", "echo"}, {"arguments", {{"n", 3}}}}));
    EXPECT_EQ(reply["id"], 3);
    EXPECT_EQ(reply["result"]["content"][0]["text"], R"({"n":3})") << reply.dump() << bridge->errorText();
    ASSERT_EQ(server->sessions().allSessions().size(), 1u);
    EXPECT_NE(server->sessions().allSessions().front()->id(), old);
    EXPECT_NE(bridge->errorText().find("re-initializing session"), std::string::npos) << bridge->errorText();
}

}  // namespace
}  // namespace tolvo::mcp
