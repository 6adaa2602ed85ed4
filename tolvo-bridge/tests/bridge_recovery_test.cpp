// The message loop and its recovery, in-process against the fake MCP server,
// with a clock whose sleeps return at once.
#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "bridge.h"
#include "fake_clock.h"
#include "log.h"
#include "rpc_text.h"
#include "testing/fake_mcp_server.h"
#include "testing/temp_dir.h"

namespace tolvo::bridge {
namespace {

using nlohmann::json;
using test::rpcText;
using testkit::FakeMcpServer;
using testkit::TempDir;

// Collects what the bridge writes for its client, in order and with nothing added between writes,
// so a test can compare the whole output including newlines. No write fails here, so the bridge's
// handling of a broken output is not reached.
class StringWriter : public ByteWriter {
public:
    std::expected<void, Error> write(std::string_view bytes) override {
        text.append(bytes);
        return {};
    }
    std::string text;
};

class BridgeRecoveryTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so APPDATA is set after the transport and
    // bridge exist but before a test makes them do anything.
    BridgeRecoveryTest() {
        ::setenv("APPDATA", appData.path().c_str(), 1);
        // Lines are joined as they come: the "\n" that the tests look for is part of the logged
        // line itself.
        log::setSink([this](std::string_view line) { logText.append(line); });
    }
    // The sink holds `this`. `logText` is declared last and so destroyed first, while the bridge
    // still exists; without this reset a late log line would append to a dead string.
    ~BridgeRecoveryTest() override { log::setSink(nullptr); }

    // Sets the port by hand, so no search for the server is needed, and stores the initialize text
    // for replay before sending it. A failed ASSERT leaves only this function, not the calling
    // test.
    void connect() {
        server.start();
        transport.setPort(std::to_string(server.port()));
        const auto init = rpcText(1, "initialize");
        transport.setInitRequest(init);
        ASSERT_TRUE(bridge.sendWithRetry(init));
    }

    size_t count(std::string_view text) const {
        size_t n = 0;
        for (auto at = logText.find(text); at != std::string::npos; at = logText.find(text, at + 1)) ++n;
        return n;
    }

    TempDir appData;
    FakeMcpServer server{appData.path()};
    test::FakeClock clock;
    HttpTransport transport{""};
    StringWriter written;
    ClientOutput output{written};
    Bridge bridge{transport, output, clock};
    std::string logText;
};

TEST_F(BridgeRecoveryTest, WithoutAnAppRequestsFailAfterThirtySecondsAndNotificationsStayUnanswered) {
    // The input is complete before the loop starts: both short lines fit in the pipe's buffer, and
    // closing the write end gives the reader its end of input, without which `run` would wait for
    // more.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const std::string lines = R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                              "\n" +
                              rpcText(4, "tools/list") + "\n";
    ASSERT_EQ(::write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    ::close(input[1]);
    StdinReader reader(input[0]);

    EXPECT_TRUE(bridge.run(reader));
    ::close(input[0]);
    EXPECT_EQ(
        written.text,
        R"({"error":{"code":-32603,"message":"Tolvo server unavailable: Tolvo app is not running: Tolvo server not available after 30s"},"id":4,"jsonrpc":"2.0"})"
        "\n");
    // Whether the two waited for one search or one after the other depends on when the second was
    // read (BridgeAnswerTimeTest holds the first search until the second waits for it).
    EXPECT_GE(count("[tolvo-bridge] Waiting for Tolvo server...\n"), 1u);
    // Two failures are logged but only one line is written: the notification has no id to answer.
    EXPECT_EQ(
        count("[tolvo-bridge] ERROR: Failed to send: Tolvo app is not running: Tolvo server not available after 30s\n"),
        2u);
}

TEST_F(BridgeRecoveryTest, GivesUpAfterSixtyAttemptsWithTheLastSendFailure) {
    connect();
    const auto port = std::to_string(server.port());
    server.stop();
    const auto reply = bridge.sendWithRetry(rpcText(2, "tools/list"));
    ASSERT_FALSE(reply);
    // The port is read before the stop because the message quotes the last failed POST, which
    // still went to the old address.
    EXPECT_TRUE(reply.error().message.starts_with(
        "failed to reconnect after 60 seconds: Post \"http://127.0.0.1:" + port + "/mcp\": "))
        << reply.error().message;
    EXPECT_EQ(clock.sleeps(), 60);
    EXPECT_EQ(count("[tolvo-bridge] Connection lost, waiting for Tolvo to restart...\n"), 1u);
    for (int seconds = 10; seconds <= 60; seconds += 10) {
        EXPECT_EQ(count("[tolvo-bridge] Still waiting for Tolvo... (" + std::to_string(seconds) + "s)\n"), 1u)
            << seconds;
    }
    // With one line at each of 10, 20 up to 60 seconds, a total of six proves that none came at
    // other times.
    EXPECT_EQ(count("Still waiting"), 6u);
}

TEST_F(BridgeRecoveryTest, AnInitializeThatFailedIsSentAgainUnchangedWithoutReinitialising) {
    connect();
    server.stop();
    // The server returns during the third sleep, so the first attempts find nothing and the count
    // ends at exactly 3.
    clock.onSleep = [this](int sleeps) {
        if (sleeps == 3) server.start();
    };
    const auto init = rpcText(9, "initialize");
    const auto reply = bridge.sendWithRetry(init);
    // Two checks: the outer value says that sending succeeded, the inner one that there is a reply
    // text to parse.
    ASSERT_TRUE(reply && *reply) << (reply ? "" : reply.error().message);
    EXPECT_EQ(json::parse(**reply)["id"], 9);
    EXPECT_EQ(server.postedMessages().back(), json::parse(init));
    EXPECT_EQ(count("Re-initializing session..."), 0u);
    EXPECT_EQ(clock.sleeps(), 3);
}

TEST_F(BridgeRecoveryTest, ANotInitializedErrorStartsANewSessionExceptInAnswerToInitialize) {
    connect();
    const std::string notInitialized =
        R"({"jsonrpc":"2.0","id":2,"error":{"code":-32600,"message":"Session not initialized"}})";
    // The refusal is met once; the same request sent again in the new session gets a normal
    // result. Session one comes from `connect`, session two from the recovery.
    server.scriptReply("tools/list", 200, notInitialized);
    const auto reply = bridge.sendWithRetry(rpcText(2, "tools/list"));
    ASSERT_TRUE(reply && *reply);
    EXPECT_EQ(json::parse(**reply)["result"]["session"], server.sessionIds().back());
    EXPECT_EQ(server.sessionIds().size(), 2u);
    EXPECT_EQ(count("[tolvo-bridge] Server restarted \u2014 re-initializing session...\n"), 1u);

    server.scriptReply("initialize", 200, notInitialized);
    const auto initReply = bridge.sendWithRetry(rpcText(1, "initialize"));
    ASSERT_TRUE(initReply);
    // The same error in answer to initialize is handed back as it came, since another initialize
    // would be no remedy.
    EXPECT_EQ(*initReply, Reply(notInitialized));
}

// The code is compared as a number, so -32600.0 matches but the string "-32600" does not; the
// words may stand anywhere in the message but their case counts. Text that is not JSON, or empty,
// gives false.
TEST_F(BridgeRecoveryTest, IsNotInitializedErrorNeedsTheExactCodeAndWords) {
    const struct {
        const char* reply;
        bool expected;
    } cases[] = {
        {R"({"error":{"code":-32600,"message":"Session not initialized"}})", true},
        {R"({"error":{"code":-32600.0,"message":"not initialized yet"}})", true},
        {R"({"error":{"code":-32600,"message":"Not Initialized"}})", false},
        {R"({"error":{"code":-32601,"message":"not initialized"}})", false},
        {R"({"error":{"code":"-32600","message":"not initialized"}})", false},
        {R"({"error":"not initialized"})", false},
        {R"({"result":{}})", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isNotInitializedError(c.reply), c.expected) << c.reply;
}

TEST_F(BridgeRecoveryTest, ARequestThatMayHaveReachedTheAppIsNotSentAgain) {
    HttpTransport impatient{"", std::chrono::milliseconds(300)};
    // Shares the fixture's clock, so the zero sleeps checked at the end are this bridge's own.
    Bridge bridgeWithTimeout{impatient, output, clock};
    server.start();
    impatient.setPort(std::to_string(server.port()));
    server.holdReplies("tools/call");

    const auto reply = bridgeWithTimeout.sendWithRetry(rpcText(3, "tools/call"));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().mayHaveReachedServer);
    EXPECT_NE(reply.error().message.find("timed out"), std::string::npos) << reply.error().message;
    // On a busy machine the client may give up before the server has even read the request.
    ASSERT_TRUE(server.waitForPosts(1));
    EXPECT_EQ(server.postedMessages().size(), 1u);
    EXPECT_EQ(count("Connection lost"), 0u);
    EXPECT_EQ(clock.sleeps(), 0);
}

}  // namespace
}  // namespace tolvo::bridge
