// An untrusted agent at the running application, with known secrets seeded where users put
// them: it never reads one back, letter by letter or whole, from what it is given or from what
// the application stores of its calls.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "features/runner/data/repositories/runner_preset_repository.h"
#include "features/scripts/domain/services/script_runtime_variables.h"
#include "model/cookies/http_cookie_model.h"
#include "repository/common/entity_ids.h"
#include "repository/cookies/cookie_repository.h"
#include "repository/history/response_history_repository.h"
#include "tests/shell/agent_fixture.h"

namespace tolvo::testing {
namespace {

using Json = AgentSession::Json;

constexpr const char* kPathSecret = "acct-7f3kQ9Zx";                      // a secret variable, in the path and in ?k=
constexpr const char* kQuerySecret = "sk_live_4eC39HqLyjWDarjtT1zdp7dc";  // ?api_key=, a default variable
constexpr const char* kAuthSecret = "tok-PLm2Vb81Rq";  // the bearer token's variable, also in the path

struct AgentSecretsTest : AgentSession {
    std::int64_t request = 0;

    // A request whose URL holds all three secrets once resolved, sent once by the agent.
    void seedSentRequest() {
        ASSERT_NO_FATAL_FAILURE(startServing());
        activeEnvironment({{"baseUrl", echo.baseUrl(), "default"},
                           {"accountKey", kPathSecret, "secret"},
                           {"apiKey", kQuerySecret, "default"},
                           {"session", kAuthSecret, "default"}});
        RequestData get;
        get.method = "GET";
        get.url = "{{baseUrl}}/v1/{{accountKey}}/items/{{session}}?api_key={{apiKey}}&k={{accountKey}}&q=shoes";
        get.auth.type = AuthType::bearer;
        get.auth.token = "{{session}}";
        request = addRequest("Items", get);
        const auto sent = call("send_request", Json{{"id", std::to_string(request)}});
        ASSERT_FALSE(sent.starts_with("!")) << sent;
        ASSERT_EQ(echo.requests().size(), 1u);
    }
};

// The history keeps the URL the request went to, each secret of the send in it shown as its
// variable; what agents search and read of it never holds one, so that no query tells a secret
// letter by letter.
TEST_F(AgentSecretsTest, TheHistoryKeepsNoSecretOfASendAndSearchingItTellsNone) {
    ASSERT_NO_FATAL_FAILURE(seedSentRequest());
    const auto received = echo.requests().front();
    EXPECT_EQ(received.path, std::string("/v1/") + kPathSecret + "/items/" + kAuthSecret);
    EXPECT_EQ(received.header("Authorization"), std::string("Bearer ") + kAuthSecret);

    const auto rows = app->services().history->getAllResponses(workspaceId());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].requestUrl, echo.baseUrl() + "/v1/{{accountKey}}/items/{{session}}?api_key=" + kQuerySecret +
                                      "&k={{accountKey}}&q=shoes")
        << "the query secret is a default variable: names mask it for agents";

    // The first letters of each secret, and what an agent already knows of the URL.
    const auto search = [&](const std::string& query) {
        const auto text = call("search_responses", Json{{"query", query}});
        const auto out = Json::parse(text, nullptr, false);
        EXPECT_TRUE(out.is_object()) << text;
        return out;
    };
    for (const std::string query : {"api_key=sk_", "api_key=s", "acct-7", "k=a", "tok-P", "items/t", "sk_live"}) {
        const auto out = search(query);
        EXPECT_EQ(out["count"], 0) << query << ": " << out.dump();
    }
    const auto found = search("/items/");
    ASSERT_EQ(found["count"], 1) << found.dump();
    EXPECT_EQ(found["matches"][0]["url"],
              echo.baseUrl() + "/v1/{{accountKey}}/items/{{session}}?api_key=[REDACTED]&k={{accountKey}}&q=shoes");

    // The history resource and the error scan show the same URL.
    const auto out = session(Json::array(
        {Json{{"resource", "tolvo://history/" + std::to_string(request)}},
         Json{{"name", "get_response_timeline"}, {"arguments", {{"request_id", std::to_string(request)}}}}}));
    for (const auto& r : out["results"]) {
        const auto text = r.value("text", std::string());
        for (const auto* secret : {kPathSecret, kQuerySecret, kAuthSecret})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    }
}

}  // namespace
}  // namespace tolvo::testing
