/*
 * Checks LokiClient against a fake server: how a batch becomes one push request, and how replies,
 * timeouts and connection failures are sorted into send outcomes. A test scripts the server if
 * needed, gets a client from the fixture and waits for the future that sendBatch returns. Time
 * limits run on the fixture's clock, which the test moves by hand.
 */
#include "log_shipping/loki_client.h"

#include "shipper_fixture.h"

namespace tolvo {
namespace {

using LokiClientTest = ShipperTest;

TEST_F(LokiClientTest, PushGroupsEntriesIntoStreamsWithBasicAuth) {
    auto a = entry("info", "one");
    auto b = entry("warn", "two");
    // Same label pairs as `a`, inserted in another order: same stream.
    LogEntry c;
    c.timestamp = clock.now();
    c.labels["level"] = "info";
    c.labels["app"] = "apilumo";
    c.message = "three";
    c.structuredMetadata = TextMap{{"device_id", "d1"}};

    EXPECT_EQ(await(client()->sendBatch({a, b, c})), SendResult::ok());
    ASSERT_EQ(server.pushCount(), 1u);
    const auto push = server.pushes()[0];
    // Basic authorization is the Base64 form of the user name, a colon and the password.
    EXPECT_EQ(push.authorization, "Basic dXNlcjpwdw==");
    EXPECT_EQ(push.contentType, "application/json");
    const std::string ns = a.timestampNs();
    // Entries a and c share a stream and keep their batch order, while b gets its own. Structured
    // metadata becomes the third element of a value and is left out when unset. One timestamp fits
    // the three entries because the clock is not advanced.
    EXPECT_EQ(push.body.dump(),
              R"({"streams":[{"stream":{"app":"apilumo","level":"info"},"values":[[")" + ns + R"(","one"],[")" + ns +
                  R"(","three",{"device_id":"d1"}]]},{"stream":{"app":"apilumo","level":"warn"},"values":[[")" + ns +
                  R"(","two"]]}]})");
}

TEST_F(LokiClientTest, EmptyBatchSendsNothing) {
    EXPECT_EQ(await(client()->sendBatch({})), SendResult::ok());
    EXPECT_EQ(server.pushCount(), 0u);
}

TEST_F(LokiClientTest, StatusesAreClassified) {
    struct Case {
        int status;
        SendOutcome outcome;
    };
    // A 301 is reported as a final failure, not followed. The gateway errors 502 and 503 may be
    // retried, 400 and 401 may not, and 429 has an outcome of its own.
    const std::vector<Case> cases = {{200, SendOutcome::success},      {204, SendOutcome::success},
                                     {301, SendOutcome::nonRetryable}, {400, SendOutcome::nonRetryable},
                                     {401, SendOutcome::nonRetryable}, {429, SendOutcome::rateLimited},
                                     {502, SendOutcome::retryable},    {503, SendOutcome::retryable}};
    std::vector<testkit::FakeLokiServer::Reply> replies;
    for (const auto& c : cases) replies.push_back({c.status, "nope"});
    // The replies follow the table, so the loop below has to send its requests in the same order.
    server.script(replies);
    auto sender = client();
    for (const auto& c : cases) {
        const SendResult r = await(sender->sendBatch({entry("info", "x")}));
        EXPECT_EQ(r.outcome, c.outcome) << c.status;
        if (c.outcome == SendOutcome::success) {
            EXPECT_EQ(r.toString(), "SendResult(success)");
        } else {
            EXPECT_EQ(r.statusCode, c.status);
            EXPECT_EQ(r.message, "HTTP " + std::to_string(c.status) + ": nope");
        }
    }
}

TEST_F(LokiClientTest, ErrorPagesAreSummarised) {
    // Tags are dropped and runs of white space shrink to one blank. The tags between "Error" and
    // the first "details" must leave a blank too, or the two words would run together.
    std::string page = "<html><body><h1>Internal   Server\nError</h1><p>";
    while (page.size() < 5000) page += "details ";
    page += "</p></body></html>";
    server.script({{500, page, "text/html"}});
    const SendResult r = await(client()->sendBatch({entry("info", "x")}));
    EXPECT_EQ(r.outcome, SendOutcome::retryable);
    ASSERT_TRUE(r.message);
    EXPECT_TRUE(r.message->starts_with("HTTP 500: Internal Server Error details details"));
    // The summary is cut to 200 characters with the three dots included; the prefix adds 10, which
    // makes 210.
    EXPECT_EQ(r.message->size(), std::string("HTTP 500: ").size() + 200);
    EXPECT_TRUE(r.message->ends_with("..."));
    // Nothing readable is left once tags and blanks are gone, so a fixed text is used.
    EXPECT_EQ(LokiClient::summarize("  <b></b> "), "Unknown error");
    EXPECT_TRUE(r.toString().starts_with("SendResult(SendOutcome.retryable, status=500, HTTP 500: Internal"));
}

TEST_F(LokiClientTest, NoAnswerWithinThirtySecondsIsARetryableTimeout) {
    server.holdReplies(true);
    auto result = client()->sendBatch({entry("info", "x")});
    // The request has to reach the server before the clock moves; otherwise the 30 seconds could
    // pass before the time limit starts to run.
    ASSERT_TRUE(waitForPushes(1));
    clock.advance(std::chrono::seconds(29));
    EXPECT_FALSE(result.isReady());
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(await(result), SendResult::retry("Request timed out after 30s"));
}

TEST_F(LokiClientTest, ConnectionFailureAndClosedClientAreRetryable) {
    // Changed before client() is called, so that the new client is built with this address.
    config.lokiUrl = "http://127.0.0.1:1/loki/api/v1/push";
    const SendResult refused = await(client()->sendBatch({entry("info", "x")}));
    EXPECT_EQ(refused.outcome, SendOutcome::retryable);
    EXPECT_TRUE(refused.message->starts_with("Socket error: ")) << *refused.message;

    auto closed = client();
    closed->dispose();
    // The prefix differs from the "Socket error: " above although config is unchanged, so this
    // answer comes from the closed client and not from a refused connection.
    const SendResult r = await(closed->sendBatch({entry("info", "x")}));
    EXPECT_EQ(r.outcome, SendOutcome::retryable);
    EXPECT_TRUE(r.message->starts_with("HTTP error: "));
}

}  // namespace
}  // namespace tolvo
