// The prompt tools through the official client library, and the prompt builder's pieces.
#include <gtest/gtest.h>

#include "mcp_tools_fixture.h"
#include "services/mcp_tools/prompt_builder.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

// Builds a history row from the three values the statistics use. Each may be absent; a row without
// a status stands for a call that got no HTTP response and is counted as "network".
db::ResponseHistoryData historyRow(std::optional<std::int64_t> status, std::optional<std::int64_t> ms,
                                   std::optional<double> kb) {
    db::ResponseHistoryData r;
    r.statusCode = status;
    r.durationMs = ms;
    r.sizeKb = kb;
    return r;
}

TEST(PromptBuilderTest, PiecesMaskRoundAndCut) {
    // Neither row has a duration or a size, so those two sections are left out altogether and no
    // zero averages appear.
    EXPECT_EQ(McpPromptBuilder::renderResponseHistoryStats(
                  {historyRow(200, std::nullopt, std::nullopt), historyRow(std::nullopt, std::nullopt, std::nullopt)}),
              "## Response History (2 recent)\n\n### Status Codes\n- network: 1 times\n- 200: 1 times\n");
    // Checks the rounding. The average of 100 and 101 is 100.5 and is shown as 101ms; the average
    // of 1.25 and 2.0 is 1.625 and is shown as 1.6 KB.
    EXPECT_EQ(McpPromptBuilder::renderResponseHistoryStats({historyRow(200, 100, 1.25), historyRow(200, 101, 2.0)}),
              "## Response History (2 recent)\n\n### Response Times\n- **Average**: 101ms\n- **Min**: 100ms\n"
              "- **Max**: 101ms\n\n### Response Sizes\n- **Average**: 1.6 KB\n- **Max**: 2.0 KB\n\n"
              "### Status Codes\n- 200: 2 times\n");
    // The limit is inclusive: 5 characters pass unchanged, while 6 are cut to 5. The marker comes
    // on top, so a cut text is longer than the limit.
    EXPECT_EQ(McpPromptBuilder::truncate("abcde", 5), "abcde");
    EXPECT_EQ(McpPromptBuilder::truncate("abcdef", 5), "abcde\xE2\x80\xA6(truncated)");
    RequestData r{.url = "https://x.test/a", .method = "post"};
    // "X-Api-Key2" is close to a well-known name without being equal to it, and must be masked all
    // the same. The inactive Authorization header must not be listed at all.
    r.headers = {Header{.key = "X-Api-Key", .value = "k1"}, Header{.key = "X-Api-Key2", .value = "k2"},
                 Header{.key = "Authorization", .value = "Bearer t", .active = false}};
    EXPECT_EQ(McpPromptBuilder::renderRequestDetails(r),
              "## Request Details\n- **Method**: POST\n- **URL**: https://x.test/a\n\n### Headers\n"
              "- `X-Api-Key`: [REDACTED]\n- `X-Api-Key2`: [REDACTED]\n\n### Auth\n- **Type**: none\n")
        << "every header the redactor counts as secret, not a fixed list of names";
}

// Seeds shared collection 10 with three requests, each with its own difficulty, and shared
// collection 20 with none. History is left out and added by the test that needs it, so the other
// tests see requests that were never sent.
class PromptToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        addSharedCollection(10, "Shop API");
        addNode(11, "folder", 10, [](db::NodesCompanion& c) { c.name = "Orders"; });
        addNode(12, "request", 11, [](db::NodesCompanion& c) {
            c.name = "List orders";
            // Three query names that are sorted differently later: the URL masks all three values,
            // while the audit's warning names only api_key and auth.
            c.requestJson = std::optional<std::string>(
                RequestData{.url = "http://shop.test/orders?api_key=a&monkey=b&auth=c", .method = "get"}.toJson());
        });
        addNode(13, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Broken";
            c.sortOrder = 5;
            // Deliberately not valid JSON. The tools must still list this request and say that its
            // data cannot be read, instead of failing as a whole.
            c.requestJson = std::optional<std::string>("{not json");
        });
        addNode(14, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Local";
            c.sortOrder = 6;
            // The upper-case host shows how the audit judges local addresses: written this way, it
            // still draws the HTTP warning.
            RequestData r{.url = "HTTP://LOCALHOST:8080/x", .method = "POST"};
            r.auth.type = AuthType::bearer;
            c.requestJson = std::optional<std::string>(r.toJson());
        });
        addSharedCollection(20, "Empty");
        startTools();
    }
    // Adds a response to a request's history. The timestamp counts back from the test clock, so a
    // larger minutesAgo means an older row whatever order the rows are inserted in.
    void entry(std::int64_t id, std::int64_t node, std::optional<std::int64_t> status, int minutesAgo) {
        db::ResponseHistoryCompanion h;
        h.id = id;
        h.requestName = std::string("List orders");
        h.requestMethod = std::string("GET");
        h.requestUrl = std::string("http://shop.test/orders");
        h.requestData = std::string("{}");
        h.collectionNodeId = std::optional<std::int64_t>(node);
        h.workspaceId = std::optional<std::int64_t>(1);
        h.responseFilePath = std::string();
        h.statusCode = status;
        h.durationMs = std::optional<std::int64_t>(50);
        h.timestamp = db::DateTime::fromTimePoint(clock.now() - std::chrono::minutes(minutesAgo));
        db->responseHistory().insert(h);
    }
};

TEST_F(PromptToolsTest, TheSecurityAuditListsEveryEndpointWithoutSecrets) {
    // The first collection is given by name and the second by ID; both forms must be accepted.
    const auto out = session(Json::array({
        Json{{"name", "security_audit"}, {"arguments", {{"collection_id", "Shop API"}}}},
        Json{{"name", "security_audit"}, {"arguments", {{"collection_id", "20"}}}},
    }));
    const auto audit = out["results"][0]["text"].get<std::string>();
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this heading. The 3 endpoints include the one with unreadable data.
    EXPECT_EQ(audit.rfind("Perform a security audit of the \"Shop API\" collection.\n\n## Endpoint Inventory (3 "
                          "endpoints)\n\n",
                          0),
              0u)
        << audit;
    // Masking reaches further than the warning. The value of "monkey" is hidden in the URL as a
    // precaution, yet the name is not reported as sensitive.
    EXPECT_NE(audit.find(
                  "### GET `http://shop.test/orders?api_key=[REDACTED]&monkey=[REDACTED]&auth=[REDACTED]` \xE2\x80\x94 "
                  "\"List orders\"\n- **Auth Type**: NONE\n- **Headers**: (none)\n"
                  "- **WARNING**: Sensitive data in query params: api_key, auth\n"
                  "- **WARNING**: Using HTTP (not HTTPS)\n"),
              std::string::npos)
        << audit;
    // With no readable data, the method becomes a question mark and the URL stays blank, but the
    // request keeps its place in the inventory.
    EXPECT_NE(audit.find("### ? `` \xE2\x80\x94 \"Broken\"\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("\"Local\"\n- **Auth Type**: bearer\n- **Headers**: (none)\n- **WARNING**: Using HTTP"),
              std::string::npos)
        << "the host test is case-sensitive";
    // The unreadable request counts as having no authentication: it and "List orders" make the 2
    // under none, and "Local" is the one under bearer.
    EXPECT_NE(
        audit.find("## Authentication Summary\n- **bearer**: 1 endpoints\n- **none**: 2 endpoints \xE2\x9A\xA0\n"),
        std::string::npos)
        << audit;
    EXPECT_EQ(audit.find("api_key=a"), std::string::npos);
    const auto empty = out["results"][1]["text"].get<std::string>();
    // A collection without requests still gets both headings, with a note in place of the
    // inventory.
    EXPECT_NE(empty.find("(0 endpoints)\n\n(no requests found in this collection)\n## Authentication Summary\n\n"),
              std::string::npos)
        << empty;
}

TEST_F(PromptToolsTest, RequestBriefsPickTheirRowAndSayWhatIsMissing) {
    // The failed response is the older one, 20 minutes back against 10. A tool that simply took
    // the latest row would report 200, so the two rows tell the selection rules apart.
    entry(1, 12, 500, 20);
    entry(2, 12, 200, 10);
    // The code samples test both ends of the size check: a single blank counts as empty, and
    // 204801 characters are one more than 200 times 1024.
    const auto out = session(Json::array({
        Json{{"name", "debug_api_error"}, {"arguments", {{"request_id", "List orders"}}}},
        Json{{"name", "debug_api_error"}, {"arguments", {{"request_id", "List orders"}, {"response_id", "2"}}}},
        Json{{"name", "debug_api_error"}, {"arguments", {{"request_id", "Local"}}}},
        Json{{"name", "optimize_request"}, {"arguments", {{"request_id", "Broken"}}}},
        Json{{"name", "generate_tests"}, {"arguments", {{"request_id", "12"}, {"test_type", "Security"}}}},
        Json{{"name", "generate_collection_from_code"}, {"arguments", {{"code", " "}}}},
        Json{{"name", "generate_collection_from_code"}, {"arguments", {{"code", std::string(204801, 'x')}}}},
        Json{{"name", "generate_collection_from_code"},
             {"arguments", {{"code", "app.get('/a')"}, {"language", "node"}, {"base_url", "https://a.test"}}}},
    }));
    const auto& r = out["results"];
    // Without a response_id the brief goes to the latest failed response, passing over the newer
    // success. The second call names row 2 and gets the 200 it asked for.
    const auto latestError = r[0]["text"].get<std::string>();
    EXPECT_NE(latestError.find("- **Status Code**: 500\n"), std::string::npos) << latestError;
    EXPECT_NE(latestError.find("(response body file is unavailable)"), std::string::npos);
    EXPECT_NE(r[1]["text"].get<std::string>().find("- **Status Code**: 200\n"), std::string::npos);
    // "Local" has no history and "Broken" no readable data. Each gets a sentence that says which
    // of the two is missing, so the agent can tell the cases apart.
    EXPECT_EQ(r[2]["text"], "No response history for request Local.");
    EXPECT_EQ(r[3]["text"], "Request Broken has no parseable request data.");
    const auto tests = r[4]["text"].get<std::string>();
    // The requested type is repeated exactly as given, capital letter included, and the general
    // instructions follow directly.
    EXPECT_NE(tests.find("## Requested Coverage: `Security`\n\n\nFor each test"), std::string::npos) << tests;
    EXPECT_EQ(r[5]["text"], "Missing or empty \"code\" parameter.");
    EXPECT_EQ(r[6]["text"], "Code exceeds maximum size of 200 KB.");
    const auto code = r[7]["text"].get<std::string>();
    EXPECT_NE(code.find("**Language hint**: node\n**Base URL**: `https://a.test` \xE2\x80\x94 prepend to every "
                        "endpoint.\n\n## Source\n```\napp.get('/a')\n```\n"),
              std::string::npos)
        << code;
}

// The prompts hand their arguments to the tools of their names and give back the tools' text.
TEST_F(PromptToolsTest, PromptsGiveTheirToolsTextAsOneUserMessage) {
    const auto listed = rpc("prompts/list")["result"]["prompts"];
    std::vector<std::string> names;
    for (const auto& p : listed) names.push_back(p["name"]);
    // Compares the whole list, so a prompt that is added, renamed or moved has to be entered here
    // too.
    EXPECT_EQ(names,
              (std::vector<std::string>{"security_audit", "optimize_request", "debug_api_error",
                                        "audit_agent_readiness", "generate_tests", "generate_collection_from_code"}));
    EXPECT_EQ(listed[0]["arguments"][0],
              Json::parse(R"({"name":"collectionId","description":"The collection )"
                          "\xE2\x80\x94"
                          R"( numeric node ID or exact collection name.","required":true})"));

    // Sends a prompt request and returns the entire reply, because the cases below need its result
    // and the last checks need its error.
    const auto get = [&](const std::string& name, Json arguments) {
        return rpc("prompts/get", Json{{"name", name}, {"arguments", std::move(arguments)}});
    };
    // Prompt, its arguments, tool, the tool's arguments. Prompts take camel case names and tools
    // take snake case, so "requestId" has to arrive as "request_id". A null testType must be
    // dropped as if it had not been given, and an empty call must reach the tool and bring back
    // its own answer.
    const std::vector<std::tuple<std::string, Json, std::string, Json>> cases{
        {"security_audit", Json::object(), "security_audit", Json::object()},
        {"security_audit", Json{{"collectionId", "Shop API"}}, "security_audit", Json{{"collection_id", "Shop API"}}},
        {"optimize_request", Json{{"requestId", "12"}}, "optimize_request", Json{{"request_id", "12"}}},
        {"debug_api_error", Json{{"requestId", "Broken"}}, "debug_api_error", Json{{"request_id", "Broken"}}},
        {"generate_tests", Json{{"requestId", "12"}, {"testType", nullptr}}, "generate_tests",
         Json{{"request_id", "12"}}},
        {"generate_tests", Json{{"requestId", "12"}, {"testType", "security"}}, "generate_tests",
         Json{{"request_id", "12"}, {"test_type", "security"}}},
    };
    for (const auto& [prompt, arguments, toolName, toolArguments] : cases) {
        const auto reply = get(prompt, arguments)["result"];
        ASSERT_EQ(reply["messages"].size(), 1u) << prompt << arguments;
        EXPECT_EQ(reply["messages"][0]["role"], "user");
        EXPECT_FALSE(reply.contains("description"));
        const auto expected = call(toolName, toolArguments);
        // The fixture's call puts "!" in front of a tool error. A prompt has no error flag of that
        // kind and gives the bare text, so the mark is removed before the two are compared.
        EXPECT_EQ(reply["messages"][0]["content"]["text"], expected.starts_with("!") ? expected.substr(1) : expected)
            << prompt << arguments;
    }
    // An argument of the wrong type is different from a tool that cannot answer: it comes back as
    // a protocol error and not as a message.
    EXPECT_EQ(
        get("generate_tests", Json{{"requestId", "12"}, {"testType", 3}})["error"]["message"].get<std::string>().rfind(
            "Prompt generation failed: ", 0),
        0u);

    // Has to stay at the end, since after this the prompts find no workspace and the comparisons
    // above could not work.
    workspace.reset();
    EXPECT_EQ(get("debug_api_error", Json{{"requestId", "12"}})["result"]["messages"][0]["content"]["text"],
              "No workspace is currently loaded.");
}

TEST_F(PromptToolsTest, TheCollectionFromCodePromptAddsAFrameworkHintOnlyForKnownFrameworks) {
    // Returns the prompt's text, or "rpc " and the message when the call fails, so both outcomes
    // can be compared as strings. Each successful call also has its description checked on the
    // way.
    const auto text = [&](Json arguments) {
        const auto reply =
            rpc("prompts/get", Json{{"name", "generate_collection_from_code"}, {"arguments", arguments}});
        if (reply.contains("error")) return "rpc " + reply["error"]["message"].get<std::string>();
        EXPECT_EQ(reply["result"]["description"], "Instructions to generate a Tolvo collection from codebase analysis");
        return reply["result"]["messages"][0]["content"]["text"].get<std::string>();
    };
    // The text without any arguments serves as the baseline that the unknown frameworks are
    // compared with below.
    const auto plain = text(Json::object());
    EXPECT_EQ(plain.rfind("# Generate Tolvo API Collection from Codebase\n\nScan this codebase", 0), 0u);
    EXPECT_NE(plain.find("list_collections` \xE2\x80\x94"), std::string::npos);
    // Fixes the spot where a framework hint would go: without one, the scanning section follows
    // this sentence directly.
    EXPECT_NE(plain.find("duplicate.\n\n## What to scan in the codebase\n"), std::string::npos);
    EXPECT_NE(plain.find("- Name: `{Project Name} API`\n"), std::string::npos);
    EXPECT_EQ(plain.find("## Framework"), std::string::npos);
    EXPECT_EQ(plain.back(), '\n');
    // The mixed spellings "Express", "django" and "GO" show that the framework is matched without
    // regard to case.
    const std::vector<std::pair<Json, std::string>> hints{
        {Json{{"framework", "Express"}}, "\n\n## Framework: Node.js (Express)\nScan for: `app.get"},
        {Json{{"framework", "django"}, {"projectName", "Shop"}}, "\n\n## Framework: Django\nScan for: `urls.py`"},
        {Json{{"framework", "GO"}}, "\n\n## Framework: Go\nScan for: `http.HandleFunc`"},
    };
    for (const auto& [arguments, expected] : hints) {
        const auto t = text(arguments);
        const auto at = t.find(expected);
        ASSERT_NE(at, std::string::npos) << arguments;
        // Searches from the hint onwards, so it proves that the hint stands before the scanning
        // section and not merely somewhere in the text.
        EXPECT_EQ(t.find("\n\n## What to scan", at) != std::string::npos, true) << arguments;
    }
    EXPECT_NE(text(Json{{"projectName", "Shop"}}).find("- Name: `Shop API`"), std::string::npos);
    // "auto" in either case and a framework without a hint must give exactly the baseline.
    // Comparing the whole text also rules out an empty heading or a stray blank line.
    for (const char* framework : {"AUTO", "kotlin", "auto"})
        EXPECT_EQ(text(Json{{"framework", framework}}), plain) << framework;
    EXPECT_EQ(text(Json{{"projectName", 5}}).rfind("rpc Prompt generation failed: ", 0), 0u);
}

}  // namespace
}  // namespace tolvo::mcp
