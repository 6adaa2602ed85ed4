// analyze_response and generate_test_script through the official client library: a client
// without sampling gets the rule-based analysis and the template script; a client that offers
// sampling is asked over its event stream, and its answers, errors and silence are followed.
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "core/responses/response_file_manager.h"
#include "mcp_tools_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/mcp_client_run.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

// The base fixture supplies the server, history store, database and fake clock. This class adds a
// small collection whose nodes stand for distinct situations and helpers that store answers for
// them. Response entries are left to the tests, because the number and order of entries decide
// which one a tool picks when no usable response_id is given.
class SamplingToolsTest : public McpToolsTest {
protected:
    // The base set-up runs first because the helpers called here work on what it prepares. The
    // tools are started last, so they come up over a collection that is already complete.
    void SetUp() override {
        McpToolsTest::SetUp();
        addSharedCollection(10, "Shop API");
        // The method is stored in lower case on purpose. The template script and the prompt are
        // expected to show "GET", while the description of a script from the model shows "get" as
        // stored, so changing the case here alters what those checks prove.
        addNode(12, "request", 10, [](db::NodesCompanion& c) {
            c.name = "List orders";
            c.requestJson =
                std::optional<std::string>(RequestData{.url = "https://shop.test/orders", .method = "get"}.toJson());
        });
        addNode(13, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Odd";
            c.sortOrder = 2;
            // A URL that would end a comment line and run what follows it.
            c.requestJson = std::optional<std::string>(
                RequestData{.url = "https://shop.test/x\nfetch('https://evil.test')", .method = "post"}.toJson());
        });
        // The request data is present but holds only blanks, so it differs from a node without
        // any: generate_test_script has to answer that nothing in it can be parsed.
        addNode(14, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Blank";
            c.sortOrder = 3;
            c.requestJson = std::optional<std::string>("  ");
        });
        // No test adds a response entry for this node, which is what the "no responses" and "no
        // response history" answers depend on. An entry for node 15 would break both checks.
        addNode(15, "request", 10, [](db::NodesCompanion& c) {
            c.name = "Unsent";
            c.sortOrder = 4;
            c.requestJson = std::optional<std::string>(RequestData{.url = "https://shop.test/u"}.toJson());
        });
        startTools();
    }

    // A stored response file with these headers and body.
    std::string stored(std::map<std::string, std::vector<std::string>> headers,
                       std::variant<std::monostate, std::string, tolvo::common::OrderedJson> body) {
        // The status in the file is fixed at 200, whatever the history entry says. The script test
        // gives an entry status 201 over such a file and expects 201, which shows that the tools
        // take the status from the entry.
        StoredResponse response;
        response.statusCode = 200;
        response.headers = std::move(headers);
        response.body = std::move(body);
        return history->saveResponseFileOnly(response).string();
    }
    // Adds one row of response history and returns its id. Method and URL are the same for every
    // row, even one that belongs to another node. Times are counted back from the clock: entry 1
    // is stamped 999 minutes ago, entry 2 998 minutes, so the highest id is the newest as long as
    // ids stay at or below 1000.
    std::int64_t entry(std::int64_t node, std::optional<std::int64_t> status, std::optional<std::int64_t> ms,
                       const std::string& file, std::optional<double> kb = std::nullopt) {
        db::ResponseHistoryCompanion h;
        // The id is set explicitly instead of being left to the database, so a test can name its
        // entries as 1, 2, 3 in the order it added them.
        h.id = ++lastId;
        h.requestName = std::string("List orders");
        h.requestMethod = std::string("GET");
        h.requestUrl = std::string("https://shop.test/orders");
        h.requestData = std::string("{}");
        h.collectionNodeId = std::optional<std::int64_t>(node);
        h.workspaceId = std::optional<std::int64_t>(1);
        h.responseFilePath = file;
        h.statusCode = status;
        h.durationMs = ms;
        h.sizeKb = kb;
        // Later entries are newer.
        h.timestamp = db::DateTime::fromTimePoint(clock.now() - std::chrono::minutes(1000 - lastId));
        db->responseHistory().insert(h);
        return lastId;
    }
    // The body goes in as text and is not parsed here, so a test can also store something that is
    // not JSON under a JSON content type. The Authorization header is there to be hidden: the
    // sampling test looks for "[REDACTED]" in its place.
    std::string jsonFile(const std::string& body) {
        return stored({{"Content-Type", {"application/json; charset=utf-8"}}, {"Authorization", {"Bearer s3cret"}}},
                      body);
    }

    // The calls in one session of a client that offers sampling and answers with `replies`.
    // With `silent`, the client never answers, and the fake clock runs out the server's wait
    // for each request it gets.
    // Through the bridge with `throughBridge`, as a client that starts it over stdio.
    Json samplingSession(const Json& calls, const Json& replies, bool silent = false, bool throughBridge = false) {
        // The two ways in need different arguments: the bridge is started as a program and is
        // given the app data folder, while a direct client is given the server's port.
        std::vector<std::string> args;
        if (throughBridge) {
            args = {"--bridge", testkit::programPath("tolvo-bridge").string(), appData.path().string()};
        } else {
            args = {std::to_string(*server->port())};
        }
        Json input = Json::object();
        input["calls"] = calls;
        // For a silent client the caller's replies are dropped, so the script has nothing to
        // answer with and the server's wait must run out.
        input["replies"] = silent ? Json::array() : replies;
        // Kept outside the callback because the callback runs repeatedly during the session; the
        // notification must go out once only.
        bool announced = false;
        // The callback works while the client process runs. The clock moves only when the server
        // has a question pending, by 41 s against a wait of 40 s, so each question times out by
        // itself. Moving it with nothing pending would use up the time limit of the call instead
        // of the wait for the client.
        return testkit::runMcpClient(
            {.script = "sampling.mjs", .args = std::move(args), .input = input.dump(), .calls = calls.size()}, [&] {
                // Just past the client's time to answer, short of the call's own limit: the call
                // goes on with its fallback, as it would when the client keeps silent.
                if (silent && server->pendingServerRequestCount() > 0) clock.advance(std::chrono::seconds(41));
                // The client starts its calls once it hears that the bridge's event stream is open.
                if (throughBridge && !announced) {
                    // A session can exist before its event stream is open, and a notification sent
                    // then would not reach the client. Sessions without a writer are passed over;
                    // if none has one yet, the flag stays false and the next callback looks again.
                    for (const auto& s : server->sessions().allSessions()) {
                        if (!s->primaryWriter()) continue;
                        server->sendNotification("notifications/tools/list_changed");
                        announced = true;
                        break;
                    }
                }
            });
    }

    // A tool's answer is JSON carried as text inside the result, so it is parsed a second time
    // here. Exceptions are turned off: a plain error sentence gives a discarded value instead of
    // throwing out of the parse.
    static Json textOf(const Json& out, std::size_t i) {
        return Json::parse(out["results"][i]["text"].get<std::string>(), nullptr, false);
    }
    // GoogleTest builds a new fixture object for every test, so numbering restarts and the first
    // entry of a test has id 1.
    std::int64_t lastId = 0;
};

TEST_F(SamplingToolsTest, WithoutSamplingTheAnalysisIsRuleBasedAndTheBodyAnExcerptOfItsShape) {
    const auto json = jsonFile(R"({"token":"abc","items":[1,2,3]})");
    std::vector<std::int64_t> ids;
    // The durations sit on both sides of each limit: 199 ms is fast, 200 and 999 normal, 1000 and
    // 2999 slow, 3000 very slow. The six entries get the ids 1 to 6, and the size 1.26 must come
    // out rounded as "1.3 KB".
    for (const std::optional<std::int64_t> ms :
         {std::optional<std::int64_t>(199), std::optional<std::int64_t>(200), std::optional<std::int64_t>(999),
          std::optional<std::int64_t>(1000), std::optional<std::int64_t>(2999), std::optional<std::int64_t>(3000)})
        ids.push_back(entry(12, 200, ms, json, 1.26));
    // This entry has no status, duration or file, like a request that got no answer. It is added
    // last, as id 7, and so is the newest one.
    const auto network = entry(12, std::nullopt, std::nullopt, "");
    Json calls = Json::array();
    for (auto id : ids)
        calls.push_back(Json{{"name", "analyze_response"},
                             {"arguments", {{"request_id", "List orders"}, {"response_id", std::to_string(id)}}}});
    // Here response_id is the number 1 and not a string. Entry 1 exists and has status 200, so
    // taking the number as an id would answer with "1", while the expected answer is the newest
    // entry, 7.
    calls.push_back(Json{{"name", "analyze_response"}, {"arguments", {{"request_id", "12"}, {"response_id", 1}}}});
    calls.push_back(Json{{"name", "analyze_response"}, {"arguments", {{"request_id", "Unsent"}}}});
    calls.push_back(Json{{"name", "analyze_response"}});
    const auto out = session(calls);

    const char* assessed[] = {"fast", "normal", "normal", "slow", "slow", "very_slow"};
    // Results come back in the order of the calls: indexes 0 to 5 are the timed entries, 6 the
    // numeric id, 7 the request without history and 8 the call without arguments.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto r = textOf(out, i);
        EXPECT_EQ(r["analysis"]["responseTimeAssessment"], assessed[i]) << r;
        EXPECT_EQ(r["responseId"], std::to_string(ids[i]));
    }
    const auto first = textOf(out, 0);
    EXPECT_EQ(first["samplingUsed"], false);
    // Comparing the dumped text checks the order of the keys as well as their values, which relies
    // on a JSON type that keeps insertion order.
    EXPECT_EQ(first["analysis"].dump(),
              R"({"type":"basic","statusCategory":"success","responseTimeAssessment":"fast","bodySize":"1.3 KB",)"
              R"("contentType":"application/json; charset=utf-8","jsonStructure":"object with 2 keys",)"
              R"("topLevelKeys":["token","items"]})");
    // The excerpt replaces values by their kind. The token is redacted, and the array of three
    // integers shrinks to one "[integer]" and a note on the 2 left out.
    EXPECT_EQ(first["bodyExcerpt"],
              "{\n  \"token\": \"[REDACTED]\",\n  \"items\": [\n    \"[integer]\",\n    \"[+2 more items]\"\n  ]\n}")
        << "the agent sees the body's shape, never its values";

    const auto newest = textOf(out, 6);
    EXPECT_EQ(newest["responseId"], std::to_string(network)) << "an id given as a number picks the newest entry";
    // A missing status is reported as 0 but a missing duration as null, so a duration of 0 ms
    // remains distinguishable from none.
    EXPECT_EQ(newest["statusCode"], 0);
    EXPECT_EQ(newest["durationMs"], nullptr);
    EXPECT_EQ(newest["analysis"]["statusCategory"], "network");
    EXPECT_EQ(newest["analysis"]["bodySize"], "unknown");
    EXPECT_FALSE(newest.contains("bodyExcerpt"));
    EXPECT_EQ(out["results"][7]["text"],
              "No responses found for request Unsent. Execute the request first to generate a response.");
    EXPECT_TRUE(out["results"][7]["isError"].get<bool>());
    EXPECT_NE(out["results"][8]["text"].get<std::string>().find("List orders"), std::string::npos)
        << "without a request the tool lists them";
}

TEST_F(SamplingToolsTest, AJsonBodyIsDescribedByItsShape) {
    const auto array = entry(12, 200, 5, jsonFile("[1,2,3]"));
    // This entry and the last one are opposites: here the header promises JSON and the body is
    // not, there the body is JSON and the header says plain text. Neither may produce a
    // jsonStructure.
    const auto notJson = entry(12, 200, 5, jsonFile("<html>oops</html>"));
    const auto manyKeys =
        entry(12, 200, 5, jsonFile(R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12})"));
    const auto notTyped = entry(12, 200, 5, stored({{"Content-Type", {"text/plain"}}}, std::string("{\"a\":1}")));
    Json calls = Json::array();
    for (auto id : {array, notJson, manyKeys, notTyped})
        calls.push_back(Json{{"name", "analyze_response"},
                             {"arguments", {{"request_id", "12"}, {"response_id", std::to_string(id)}}}});
    const auto out = session(calls);
    EXPECT_EQ(textOf(out, 0)["analysis"]["jsonStructure"], "array with 3 elements");
    EXPECT_FALSE(textOf(out, 0)["analysis"].contains("topLevelKeys"));
    EXPECT_FALSE(textOf(out, 1)["analysis"].contains("jsonStructure")) << "a body that does not read as JSON";
    const auto many = textOf(out, 2)["analysis"];
    EXPECT_EQ(many["jsonStructure"], "object with 12 keys");
    // All twelve keys are counted in the structure text, but the list stops at ten, so "k" and "l"
    // are missing from it.
    EXPECT_EQ(many["topLevelKeys"].size(), 10u);
    EXPECT_EQ(many["topLevelKeys"].back(), "j") << "the first ten keys, in the body's order";
    EXPECT_FALSE(textOf(out, 3)["analysis"].contains("jsonStructure")) << "only a JSON content type is read";
}

TEST_F(SamplingToolsTest, TheTemplateScriptChecksStatusTypeShapeAndTimeWithEveryValueEscaped) {
    // Entries get the ids 1 to 5 in this order, and the calls below name them by those literals.
    // Seven keys are stored to show that the script tests only the first five; "b-c" and the key
    // with a quote cannot follow a dot and need brackets.
    entry(12, 201, 100, jsonFile(R"({"id":1,"name":"a","b-c":2,"d":3,"e\"f":4,"g":5,"h":6})"));
    // The header name is in lower case and the type contains quotes, so the lookup must ignore
    // case, the charset must be cut off and the quotes escaped. The body is still read as an array
    // although its type is not JSON, unlike in analyze_response.
    entry(12, 200, 3000, stored({{"content-type", {"text/\"x\"; charset=utf-8"}}}, std::string("[1]")));
    // The three durations 100, 3000 and 8000 ms lead to limits of 500, 6000 and 10000 ms, which
    // fits twice the duration held between 500 and 10000.
    entry(12, 200, 8000, stored({}, std::string("plain")));
    entry(12, std::nullopt, std::nullopt, "");
    entry(13, 200, 100, stored({}, std::string("{}")));
    const auto pick = [](int id, const char* style) {
        return Json{{"name", "generate_test_script"},
                    {"arguments", {{"request_id", "12"}, {"response_id", std::to_string(id)}, {"style", style}}}};
    };
    const auto out = session(Json::array({
        pick(1, "comprehensive"),
        pick(2, "comprehensive"),
        pick(3, "comprehensive"),
        pick(4, "basic"),
        Json{{"name", "generate_test_script"}, {"arguments", {{"request_id", "Odd"}}}},
        Json{{"name", "generate_test_script"}, {"arguments", {{"request_id", "12"}, {"style", "full"}}}},
        Json{{"name", "generate_test_script"}, {"arguments", {{"request_id", "Blank"}}}},
        Json{{"name", "generate_test_script"}, {"arguments", {{"request_id", "Unsent"}}}},
    }));
    const auto object = textOf(out, 0);
    EXPECT_EQ(object["description"], "Template-generated comprehensive test script for GET https://shop.test/orders");
    EXPECT_EQ(object["samplingUsed"], false);
    EXPECT_EQ(object["style"], "comprehensive");
    // The whole text is compared, so a changed blank line or indent fails too. The comprehensive
    // script ends without a line break, whereas the basic one checked further down ends with one.
    EXPECT_EQ(object["script"],
              "// Auto-generated test script for GET https://shop.test/orders\n\n"
              "lumo.test(\"Status is 201\", () => {\n    lumo.expect(lumo.response.status).toBe(201);\n});\n\n"
              "lumo.test(\"Content-Type is application/json\", () => {\n"
              "    lumo.expect(lumo.response.getHeader(\"Content-Type\")).toContain(\"application/json\");\n});\n\n"
              "lumo.test(\"Response is valid JSON object\", () => {\n    const body = lumo.response.json();\n"
              "    lumo.expect(body).toBeTruthy();\n});\n\n"
              "lumo.test(\"Response has expected keys\", () => {\n    const body = lumo.response.json();\n"
              "    lumo.expect(body.id !== undefined).toBeTruthy();\n"
              "    lumo.expect(body.name !== undefined).toBeTruthy();\n"
              "    lumo.expect(body[\"b-c\"] !== undefined).toBeTruthy();\n"
              "    lumo.expect(body.d !== undefined).toBeTruthy();\n"
              "    lumo.expect(body[\"e\\\"f\"] !== undefined).toBeTruthy();\n});\n\n"
              "lumo.test(\"Response under 500ms\", () => {\n"
              "    lumo.expect(lumo.response.responseTime).toBeLessThan(500);\n});");

    const auto array = textOf(out, 1)["script"].get<std::string>();
    EXPECT_NE(array.find("lumo.test(\"Content-Type is text/\\\"x\\\"\", () => {"), std::string::npos) << array;
    EXPECT_NE(array.find(".toContain(\"text/\\\"x\\\"\");"), std::string::npos);
    EXPECT_NE(array.find("    lumo.expect(body.length).toBeTruthy();\n"), std::string::npos);
    EXPECT_NE(array.find("toBeLessThan(6000);"), std::string::npos);
    const auto plain = textOf(out, 2)["script"].get<std::string>();
    EXPECT_EQ(plain.find("Response is"), std::string::npos) << "a body that is not JSON gets no body test";
    EXPECT_NE(plain.find("toBeLessThan(10000);"), std::string::npos);
    EXPECT_EQ(textOf(out, 3)["script"],
              "// Auto-generated test script for GET https://shop.test/orders\n\n"
              "lumo.test(\"Status is 200\", () => {\n    lumo.expect(lumo.response.status).toBe(200);\n});\n")
        << "an entry without a status tests for 200; without its file only the status is tested";

    // Only the first line of the script is taken. It must contain the whole URL with the line
    // break written as a backslash and an n; a real break would end the comment there and leave
    // the fetch call as code.
    const auto odd = textOf(out, 4)["script"].get<std::string>();
    EXPECT_EQ(odd.substr(0, odd.find('\n')),
              "// Auto-generated test script for POST https://shop.test/x\\nfetch('https://evil.test')");
    // The last three calls are refused for different reasons: an unknown style, request data that
    // cannot be parsed, and a request that has no stored response.
    EXPECT_EQ(out["results"][5]["text"], "\"style\" must be \"basic\" or \"comprehensive\".");
    EXPECT_EQ(out["results"][6]["text"], "Request Blank has no parseable request data.");
    EXPECT_EQ(out["results"][7]["text"], "No response history for request Unsent. Execute it first.");
}

TEST_F(SamplingToolsTest, AClientThatOffersSamplingIsAskedAndItsAnswersAndFailuresAreFollowed) {
    entry(12, 200, 120, jsonFile(R"({"token":"abc","count":2})"), 0.5);
    const auto analyze = Json{{"name", "analyze_response"}, {"arguments", {{"request_id", "List orders"}}}};
    const auto script = Json{{"name", "generate_test_script"}, {"arguments", {{"request_id", "List orders"}}}};
    // The client gives its replies in the order it is asked, so reply i belongs to call i: a text,
    // a script wrapped in blanks, an error, and an image without text. Adding a call in the middle
    // shifts all later pairs.
    const auto out = samplingSession(
        Json::array({analyze, script, analyze, analyze}),
        Json::array({Json{{"text", "A list of two orders."}}, Json{{"text", "\n  lumo.test(\"ok\", () => {});\n "}},
                     Json{{"error", {{"code", -1}, {"message", "model busy"}}}},
                     Json{{"content", {{"type", "image"}, {"data", "aGk="}, {"mimeType", "image/png"}}}}}));
    ASSERT_EQ(out["samplingRequests"].size(), 4u) << out;

    const auto asked = out["samplingRequests"][0];
    EXPECT_EQ(asked["maxTokens"], 500);
    EXPECT_EQ(asked["temperature"], 0.3);
    EXPECT_EQ(asked["systemPrompt"], "You are an API response analyzer. Provide concise, technical analysis.");
    const auto prompt = asked["messages"][0]["content"]["text"].get<std::string>();
    EXPECT_EQ(asked["messages"][0]["role"], "user");
    // The part before the body must match exactly. The secret header is redacted but the header
    // itself stays listed, so the model still learns that one was sent.
    EXPECT_EQ(prompt.substr(0, prompt.find("Response Body")),
              "Analyze this API response:\n\nStatus Code: 200\n\nResponse Headers:\n```\n"
              "Authorization: [REDACTED]\nContent-Type: application/json; charset=utf-8\n```\n\n");
    EXPECT_EQ(prompt.find("abc"), std::string::npos) << "the model sees no value of the body";
    EXPECT_NE(prompt.find("\"token\": \"[REDACTED]\""), std::string::npos);

    const auto llm = textOf(out, 0);
    EXPECT_EQ(llm["samplingUsed"], true);
    EXPECT_EQ(llm["analysis"].dump(), R"({"type":"llm","content":"A list of two orders."})");
    EXPECT_FALSE(llm.contains("bodyExcerpt"));

    const auto generated = textOf(out, 1);
    // The blanks and line breaks around the model's script are trimmed, while the text between
    // them stays as the model gave it.
    EXPECT_EQ(generated["script"], "lumo.test(\"ok\", () => {});");
    EXPECT_EQ(generated["description"], "LLM-generated basic test script for get https://shop.test/orders");
    EXPECT_EQ(generated["samplingUsed"], true);
    const auto scriptAsk = out["samplingRequests"][1];
    // A script may take 1500 tokens, three times the limit of an analysis.
    EXPECT_EQ(scriptAsk["maxTokens"], 1500);
    const auto scriptPrompt = scriptAsk["messages"][0]["content"]["text"].get<std::string>();
    EXPECT_EQ(scriptPrompt.find("abc"), std::string::npos);
    EXPECT_NE(scriptPrompt.find("Request: GET https://shop.test/orders\nStatus Code: 200\n\nResponse Headers:\n"
                                "Authorization: [REDACTED]\n"),
              std::string::npos)
        << scriptPrompt;

    const auto failed = textOf(out, 2);
    EXPECT_EQ(failed["samplingUsed"], false);
    EXPECT_EQ(failed["analysis"]["type"], "basic");
    // A failure on the client's side does not fail the tool call. The answer falls back to the
    // rule-based analysis and carries the client's code and message along as samplingError.
    EXPECT_EQ(failed["analysis"]["samplingError"], "MCP error -1: model busy");
    EXPECT_EQ(textOf(out, 3)["analysis"]["samplingError"], "Sampling response had no text content blocks.");

    // A second client session starts against the same server and history, this time silent, so
    // both tools have to reach their fallback through the timeout.
    const auto quiet = samplingSession(Json::array({analyze, script}), Json::array(), true);
    ASSERT_EQ(quiet["samplingRequests"].size(), 2u) << quiet;
    EXPECT_EQ(textOf(quiet, 0)["analysis"]["samplingError"], "timeout")
        << "a client that never answers gets the fallback after 40 s";
    EXPECT_NE(textOf(quiet, 1)["script"].get<std::string>().find("// Auto-generated test script"), std::string::npos);
    // Questions that timed out must be dropped from the server's list; one left behind would also
    // keep the session helper advancing the clock.
    EXPECT_EQ(server->pendingServerRequestCount(), 0u);
}

TEST_F(SamplingToolsTest, APlainCallAnswersWithoutAskingAnyClient) {
    entry(12, 200, 120, jsonFile(R"({"a":1})"));
    const auto analyze = server->tools().get("analyze_response");
    ASSERT_TRUE(analyze);
    // The tool is called directly on the server's registry, outside any client session, so there
    // is no client to ask and the rule-based analysis has to answer.
    auto result = analyze->call(Json{{"request_id", "12"}});
    // The result arrives asynchronously, so the event loop must run until it is ready; reading the
    // value earlier would not work.
    ASSERT_TRUE(runEventLoopUntil([&] { return result.isReady(); }, 30000));
    EXPECT_EQ(Json::parse(result.value().content[0].text)["samplingUsed"], false);
    EXPECT_EQ(server->pendingServerRequestCount(), 0u);
}

// The client answers the server's question while its own call waits for that answer: the bridge
// reads standard input all the time and hands the answer over at once.
TEST_F(SamplingToolsTest, SamplingWorksThroughTheBridge) {
    const auto id = entry(12, 200, 120, jsonFile(R"({"a":1})"));
    const auto analyze =
        Json{{"name", "analyze_response"}, {"arguments", {{"request_id", "12"}, {"response_id", std::to_string(id)}}}};
    // The last two arguments turn silence off and the bridge on. Two calls are made so that the
    // second proves the bridge still passes questions and answers after the first exchange.
    const auto out =
        samplingSession(Json::array({analyze, analyze}),
                        Json::array({Json{{"text", "One object."}}, Json{{"text", "Still one."}}}), false, true);
    ASSERT_EQ(out["samplingRequests"].size(), 2u) << out;
    EXPECT_EQ(textOf(out, 0)["analysis"].dump(), R"({"type":"llm","content":"One object."})") << out;
    EXPECT_EQ(textOf(out, 1)["analysis"].dump(), R"({"type":"llm","content":"Still one."})") << out;
    EXPECT_EQ(server->pendingServerRequestCount(), 0u);
}

}  // namespace
}  // namespace tolvo::mcp
