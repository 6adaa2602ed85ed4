// The message loop against a stand-in server that answers badly: a request accepted without a
// word, a server that never answers, a reply far too large. The client always hears of its
// request, with its own id, and soon.
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include "bridge.h"
#include "fake_clock.h"
#include "log.h"
#include "message_loop_run.h"
#include "rpc_text.h"
#include "testing/fake_mcp_server.h"
#include "testing/temp_dir.h"

namespace tolvo::bridge {
namespace {

using nlohmann::json;
using test::rpcText;
using testkit::FakeMcpServer;
using testkit::TempDir;

class BridgeHostileServerTest : public ::testing::Test {
protected:
    BridgeHostileServerTest() { ::setenv("APPDATA", appData.path().c_str(), 1); }

    std::vector<json> runLines(const std::vector<std::string>& lines) { return test::runLines(bridge, written, lines); }

    void connect() {
        server.start();
        transport.setPort(std::to_string(server.port()));
        const auto init = rpcText(1, "initialize");
        transport.setInitRequest(init);
        ASSERT_TRUE(bridge.sendWithRetry(init));
    }

    std::size_t posts(const std::string& method) const {
        std::size_t n = 0;
        for (const auto& m : server.postedMessages()) n += m.is_object() && m.value("method", "") == method;
        return n;
    }

    TempDir appData;
    FakeMcpServer server{appData.path()};
    test::FakeClock clock;
    HttpTransport transport{"", std::chrono::milliseconds(800)};
    test::StringWriter written;
    ClientOutput output{written};
    Bridge bridge{transport, output, clock};
};

// 202 without a body to a request that has an id leaves the client waiting for ever: it gets an
// error for that id; a notification still gets nothing.
TEST_F(BridgeHostileServerTest, ARequestAcceptedWithoutAReplyGetsAnErrorForItsId) {
    connect();
    server.scriptReply("tools/call", 202, "");
    server.scriptReply("notifications/initialized", 202, "");
    const auto out = runLines({rpcText(4, "tools/call"), R"({"jsonrpc":"2.0","method":"notifications/initialized"})"});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(
        out[0],
        (json{{"jsonrpc", "2.0"},
              {"id", 4},
              {"error", {{"code", -32603}, {"message", "Tolvo server accepted the request but sent no reply"}}}}));
}

// A server that takes the request and never answers: the client gets an error for its id once
// the POST's time is up, and the request is not sent again (it may have acted).
TEST_F(BridgeHostileServerTest, AServerThatNeverAnswersIsReportedOnceThePostTimesOut) {
    connect();
    server.holdReplies("tools/call");
    const auto out = runLines({rpcText(5, "tools/call")});
    server.releaseHeld();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["id"], 5);
    EXPECT_EQ(out[0]["error"]["code"], -32603);
    EXPECT_NE(out[0]["error"]["message"].get<std::string>().find("Tolvo server unavailable"), std::string::npos)
        << out[0].dump();
    EXPECT_EQ(posts("tools/call"), 1u);
    EXPECT_EQ(clock.sleeps(), 0) << "no reconnection attempts for a request that reached the server";
}

// A reply larger than the bridge takes is not read whole (nor held in memory): the client gets a
// clear error for its id, and the next request goes through.
TEST_F(BridgeHostileServerTest, AReplyLargerThanTheLimitIsRefusedWithAClearError) {
    connect();
    const std::string huge =
        R"({"jsonrpc":"2.0","id":6,"result":{"text":")" + std::string(HttpTransport::kMaxReplyBytes, 'x') + R"("}})";
    server.scriptReply("tools/call", 200, huge);
    auto out = runLines({rpcText(6, "tools/call"), rpcText(7, "tools/list")});
    ASSERT_EQ(out.size(), 2u);
    // Requests are out at once: their answers come in the order they arrive.
    std::ranges::sort(out, {}, [](const json& r) { return r["id"].get<int>(); });
    EXPECT_EQ(out[0]["id"], 6);
    EXPECT_EQ(out[0]["error"]["code"], -32603);
    const auto message = out[0]["error"]["message"].get<std::string>();
    EXPECT_TRUE(message.starts_with("Tolvo server reply too large: ")) << message;
    EXPECT_NE(message.find("larger than 16777216 bytes"), std::string::npos) << message;
    EXPECT_EQ(out[1]["id"], 7);
    EXPECT_TRUE(out[1].contains("result"));
}

}  // namespace
}  // namespace tolvo::bridge
