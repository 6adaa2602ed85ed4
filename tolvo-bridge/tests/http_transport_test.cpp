/*
 * Drives HttpTransport against a fake server on a real local port and checks both what the caller
 * gets back and what the server received. The tests cover the meaning of empty replies, the
 * session id that initialize brings and later requests carry, the replay of the handshake, and the
 * error for a refused connection.
 */
#include "http_transport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rpc_text.h"
#include "testing/fake_mcp_server.h"
#include "testing/temp_dir.h"

namespace tolvo::bridge {
namespace {

using nlohmann::json;
using test::rpcText;
using testkit::FakeMcpServer;
using testkit::TempDir;

class HttpTransportTest : public ::testing::Test {
protected:
    // The port is known only once the server has started, so the transport is made with an empty
    // one and gets it here.
    HttpTransportTest() {
        server.start();
        transport.setPort(std::to_string(server.port()));
    }

    // Declared before the server, which takes this folder's path in its constructor and is
    // destroyed before the folder is.
    TempDir appData;
    FakeMcpServer server{appData.path()};
    HttpTransport transport{""};
};

TEST_F(HttpTransportTest, OnlyAnEmpty202IsNoReply) {
    // A Reply without a value means there is nothing to pass on, while an empty string is a reply
    // with an empty body. So 202 with "" gives nullopt, but 200 or 204 with "" gives "", and a 429
    // is still a reply, not an error.
    const struct {
        int status;
        std::string body;
        Reply expected;
    } cases[] = {
        {202, "", std::nullopt}, {202, R"({"queued":true})", R"({"queued":true})"}, {200, "", ""},
        {204, "", ""},           {429, R"({"error":"x"})", R"({"error":"x"})"},
    };
    for (const auto& c : cases) {
        server.scriptReply("x/probe", c.status, c.body);
        const auto reply = transport.send(rpcText(1, "x/probe"));
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(*reply, c.expected) << c.status << " " << c.body;
    }
}

TEST_F(HttpTransportTest, EveryNewSessionIdReplacesTheStoredOne) {
    // Before any initialize the request carries no session, which the fake server reports as null.
    EXPECT_EQ(json::parse(transport.send(rpcText(1, "tools/list"))->value())["result"]["session"], nullptr);
    // The second round starts with a session already stored, so it shows that the newer id takes
    // its place.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(transport.send(rpcText(1, "initialize")));
        const auto session = server.sessionIds().back();
        EXPECT_EQ(transport.getSessionID(), session);
        EXPECT_EQ(json::parse(transport.send(rpcText(2, "tools/list"))->value())["result"]["session"], session);
        EXPECT_EQ(server.requests().back().header("Mcp-Session-Id"), session);
    }
}

TEST_F(HttpTransportTest, ReinitializeReplaysTheCachedHandshake) {
    const auto init = rpcText(1, "initialize");
    transport.setInitRequest(init);
    int cancelled = 0;
    transport.setSseCancel([&] { ++cancelled; });
    ASSERT_TRUE(transport.reinitialize());
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(transport.getSessionID(), server.sessionIds().back());
    const auto requests = server.requests();
    // Exactly two requests in this order: the cached initialize byte for byte, then the
    // notification, which already carries the session id that the first one brought.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, init);
    EXPECT_EQ(requests[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(requests[1].header("Mcp-Session-Id"), server.sessionIds().back());
}

TEST_F(HttpTransportTest, ReinitializeWithoutACachedInitializeStillDropsSessionAndStream) {
    ASSERT_TRUE(transport.send(rpcText(1, "initialize")));
    bool cancelled = false;
    transport.setSseCancel([&] { cancelled = true; });
    const auto result = transport.reinitialize();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "no cached initialize request");
    EXPECT_EQ(transport.getSessionID(), "");
    EXPECT_TRUE(cancelled);
}

TEST_F(HttpTransportTest, ARefusedConnectionSurelyDidNotArrive) {
    // Stopping the server leaves the transport's port as it was, so the connection is refused
    // before a request can be sent.
    server.stop();
    const auto reply = transport.send(rpcText(1, "tools/call"));
    ASSERT_FALSE(reply);
    EXPECT_FALSE(reply.error().mayHaveReachedServer);
    EXPECT_TRUE(reply.error().message.starts_with("Post \"http://127.0.0.1:" + transport.getPort() + "/mcp\": "))
        << reply.error().message;
}

}  // namespace
}  // namespace tolvo::bridge
