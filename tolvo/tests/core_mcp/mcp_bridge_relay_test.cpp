// The built tolvo-bridge between a test acting as the AI client and the real server.
#include <gtest/gtest.h>

#include "mcp_doubles.h"
#include "mcp_test_support.h"
#include "testing/interactive_process.h"
#include "testing/process.h"

namespace tolvo::mcp {
namespace {

using namespace testsupport;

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
    void openSession() {
        const auto init = call(message(1, "initialize",
                                       Json{{"protocolVersion", "2024-11-05"},
                                            {"capabilities", Json::object()},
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

}  // namespace
}  // namespace tolvo::mcp
