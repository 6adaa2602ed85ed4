// Sending saved requests and cURL commands to a loopback server, and cURL export, through the
// official client library: what the agent reads is redacted and never holds a secret value.
#include <gtest/gtest.h>

#include "mcp_tools_fixture.h"
#include "testing/loopback_server.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

class ExecutionToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        echo.start();
        addNode(10, "collection", std::nullopt, [this](db::NodesCompanion& c) {
            c.name = "Shop API";
            c.isSharedWithAI = true;
            c.variablesData = std::string(Json::array({Json{{"key", "host"}, {"value", echo.baseUrl()}},
                                                       Json{{"key", "apiToken"}, {"value", "tok-secret-42"}}})
                                              .dump());
        });
        addNode(12, "request", 10, [](db::NodesCompanion& c) {
            c.name = "List orders";
            c.requestJson = std::optional<std::string>(RequestData{
                .url = "{{host}}/orders?page=1",
                .method = "GET",
                .headers = {Header{.key = "Authorization", .value = "Bearer {{apiToken}}"},
                            Header{.key = "X-Trace",
                                   .value = "t-{{host}}"}}}.toJson());
        });
        addNode(13, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Login";
            RequestData r{.url = "{{host}}/login", .method = "POST"};
            r.auth.type = AuthType::basic;
            r.auth.username = "ann";
            r.auth.password = "hunter2";
            c.requestJson = std::optional<std::string>(r.toJson());
        });
        startTools();
    }
    testkit::EchoServer echo;
};

TEST_F(ExecutionToolsTest, ASentRequestReachesTheServerResolvedAndComesBackAsASkeleton) {
    answers = {false, true, true};
    const auto denied = call("send_request", Json{{"id", "List orders"}});
    EXPECT_EQ(denied, "!User denied the action.");
    EXPECT_TRUE(echo.requests().empty());
    const auto host = "127.0.0.1:" + std::to_string(echo.port());
    EXPECT_EQ(dialogTexts[0],
              "An AI client wants to execute the request \"List orders\" (GET {{host}}/orders?page=1). "
              "It goes to " +
                  host + ".");

    const auto sent = callJson("send_request", Json{{"id", "12"}});
    ASSERT_TRUE(sent.is_object()) << sent;
    EXPECT_EQ(sent["statusCode"], 200);
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].header("Authorization"), "Bearer tok-secret-42") << "sent with the secret";
    EXPECT_EQ(sent.dump().find("tok-secret-42"), std::string::npos) << "the agent never reads it";
    EXPECT_TRUE(sent["body"].is_string());
    ASSERT_TRUE(history->getLatestResponseByNodeId(12)) << "stored in the request's history";

    const auto again = callJson("re_execute_request", Json{{"id", "12"}});
    EXPECT_EQ(again["statusCode"], 200);
    EXPECT_EQ(echo.requests().size(), 2u);
    EXPECT_EQ(call("re_execute_request", Json{{"id", "13"}}),
              "!No previous execution found for request 13. Use send_request to execute it for the first time.");
    EXPECT_TRUE(call("send_request").starts_with("No request specified.")) << "no id lists the requests";
}

TEST_F(ExecutionToolsTest, AnExportedCommandResolvesOnlyWhatIsNotSecret) {
    const auto curl = call("export_as_curl", Json{{"id", "12"}, {"multi_line", false}});
    EXPECT_EQ(curl, "curl '" + echo.baseUrl() +
                        "/orders?page=1' -H 'Authorization: Bearer {{apiToken}}' -H 'X-Trace: t-" + echo.baseUrl() +
                        "'");
    const auto login = call("export_as_curl", Json{{"id", "Login"}, {"multi_line", false}});
    EXPECT_EQ(login, "curl -X POST -u 'ann:[REDACTED]' '" + echo.baseUrl() + "/login'");
    EXPECT_EQ(call("export_as_curl",
                   Json{{"id", "Login"}, {"multi_line", false}, {"include_auth", false}, {"resolve_variables", false}}),
              "curl -X POST '{{host}}/login'");
    EXPECT_TRUE(dialogTexts.empty()) << "an export asks nothing";
}

TEST_F(ExecutionToolsTest, ACurlCommandIsAlwaysAskedForAndAFailedExchangeIsANormalResult) {
    McpSettings::setAutoApproveActions(true);
    answers = {true, true};
    const auto sent = callJson("send_curl", Json{{"curl", "curl -X PUT " + echo.baseUrl() + "/items -d 'a=1'"}});
    ASSERT_TRUE(sent.is_object()) << sent;
    EXPECT_EQ(sent["statusCode"], 200);
    ASSERT_EQ(dialogTexts.size(), 1u) << "asked although actions are auto-approved";
    EXPECT_EQ(dialogTexts[0], "An AI client wants to execute:\n\nPUT " + echo.baseUrl() + "/items\nHost: 127.0.0.1:" +
                                  std::to_string(echo.port()) + "\n\nReview the target URL before allowing.");
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].method, "PUT");

    testkit::LoopbackServer closed;
    closed.start();
    const auto url = closed.baseUrl();
    closed.stop();
    const auto refused = callJson("send_curl", Json{{"curl", "curl " + url + "/x"}});
    ASSERT_TRUE(refused.is_object()) << refused;
    EXPECT_EQ(refused["error"], "connectionError");
    EXPECT_FALSE(refused.contains("statusCode"));
    EXPECT_EQ(call("send_curl", Json{{"curl", "   "}}), "!Missing required \"curl\" parameter.");
}

}  // namespace
}  // namespace tolvo::mcp
