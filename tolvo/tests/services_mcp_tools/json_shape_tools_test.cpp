// infer_schema and compare_responses through the official client library.
#include <gtest/gtest.h>

#include "common/json/bounded_json.h"
#include "mcp_tools_fixture.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

class JsonShapeToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        startTools();
    }
    static Json infer(const std::string& body) {
        return Json{{"name", "infer_schema"}, {"arguments", {{"body", body}}}};
    }
    static Json compare(const std::string& a, const std::string& b) {
        return Json{{"name", "compare_responses"}, {"arguments", {{"body_a", a}, {"body_b", b}}}};
    }
    // Each result's JSON, or its text with "!" in front when it is an error.
    std::vector<Json> run(const Json& calls) {
        const auto out = session(calls);
        std::vector<Json> results;
        for (const auto& r : out["results"]) {
            const auto text = r["text"].get<std::string>();
            results.push_back(r["isError"].get<bool>() ? Json("!" + text) : Json::parse(text));
        }
        return results;
    }
};

TEST_F(JsonShapeToolsTest, SchemasNameEveryTypeAndStringFormat) {
    const auto r = run(Json::array({
        infer(R"({"id":1,"price":1.5,"ok":true,"none":null,"tags":[1,"a"],"pair":[1,2],"empty":[],
                 "s":{"e":"","dt":"2024-05-01T10:00:00Z","d":"2024-05-01","u":"https://x.test","m":"a.b@x.org",
                      "g":"123E4567-e89b-12d3-a456-426614174000","t21":"abcdefghij0123456789K",
                      "t20":"abcdefghij0123456789","pad":"abcdefghij0123456789==","x":"hello world"}})"),
        infer("   "),
        infer("{nope"),
        infer(std::string(600, '[') + std::string(600, ']')),
    }));
    ASSERT_EQ(r.size(), 4u);
    const auto& schema = r[0]["schema"];
    EXPECT_EQ(schema["requiredKeys"], Json::parse(R"(["id","price","ok","none","tags","pair","empty","s"])"));
    const auto& p = schema["properties"];
    EXPECT_EQ(p["id"], Json::parse(R"({"type":"integer"})"));
    EXPECT_EQ(p["price"], Json::parse(R"({"type":"number"})"));
    EXPECT_EQ(p["ok"]["type"], "boolean");
    EXPECT_EQ(p["none"]["type"], "null");
    EXPECT_EQ(p["tags"].dump(), R"({"type":"array","items":{"type":"integer"},"length":2,"heterogeneous":true})");
    EXPECT_FALSE(p["pair"].contains("heterogeneous"));
    EXPECT_EQ(p["empty"].dump(), R"({"type":"array","items":{"type":"unknown"}})");
    std::map<std::string, std::string> formats;
    for (const auto& [k, v] : p["s"]["properties"].items()) formats[k] = v["format"];
    EXPECT_EQ(formats, (std::map<std::string, std::string>{{"e", "empty"},
                                                           {"dt", "date-time"},
                                                           {"d", "date"},
                                                           {"u", "uri"},
                                                           {"m", "email"},
                                                           {"g", "uuid"},
                                                           {"t21", "base64-or-token"},
                                                           {"t20", "text"},
                                                           {"pad", "base64-or-token"},
                                                           {"x", "text"}}));
    EXPECT_EQ(r[1], "!Missing required \"body\" parameter.");
    EXPECT_EQ(r[2].get<std::string>().rfind("!Body is not valid JSON: ", 0), 0u) << r[2];
    EXPECT_EQ(r[3], "!Body is nested deeper than 256 levels.") << "a deep body is refused, not a crash";
}

TEST_F(JsonShapeToolsTest, DifferencesCarryTheirPathsInOrder) {
    const auto r = run(Json::array({
        compare(R"({"a":1,"b":null,"items":[{"id":1},{"id":2}],"gone":true,"same":"x"})",
                R"({"a":1.0,"b":5,"items":[{"id":1},{"id":3},{"id":4}],"same":"x","new":[]})"),
        compare("[1,2,3]", "[1,5]"),
        compare(R"({"k":[1]})", R"({"k":[1]})"),
        compare("1", "2"),
        compare("{}", "{bad"),
        Json{{"name", "compare_responses"}, {"arguments", {{"body_a", "{}"}}}},
    }));
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0]["differences"].dump(), R"([{"path":"a","type":"type_changed","before":1,"after":1.0},)"
                                          R"({"path":"b","type":"type_changed","before":null,"after":5},)"
                                          R"({"path":"items","type":"length_changed","before":2,"after":3},)"
                                          R"({"path":"items[1].id","type":"changed","before":2,"after":3},)"
                                          R"({"path":"gone","type":"removed","before":true},)"
                                          R"({"path":"new","type":"added","after":[]}])");
    EXPECT_EQ(r[0]["differencesCount"], 6);
    EXPECT_EQ(r[1]["differences"].dump(), R"([{"path":"$","type":"length_changed","before":3,"after":2},)"
                                          R"({"path":"[1]","type":"changed","before":2,"after":5}])");
    EXPECT_EQ(r[2].dump(), R"({"differencesCount":0,"identical":true,"differences":[]})");
    EXPECT_EQ(r[3]["differences"][0]["path"], "$");
    EXPECT_EQ(r[4].get<std::string>().rfind("!One of the bodies is not valid JSON: ", 0), 0u) << r[4];
    EXPECT_EQ(r[5], "!Both \"body_a\" and \"body_b\" are required and must be strings.");
}

// An object level takes two levels of the schema and a compared value sits three levels down the
// answer: an answer our own parser (or an agent's with the same limit) refuses is no answer.
TEST_F(JsonShapeToolsTest, AnswersAboutDeepBodiesAreNoDeeperThanABodyMayBe) {
    const auto nested = [](const std::string& open, const std::string& close, std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += open;
        text += "1";
        for (std::size_t i = 0; i < levels; ++i) text += close;
        return text;
    };
    const auto out = session(Json::array({
        infer(nested(R"({"token":)", "}", 252)),
        infer(nested("[", "]", 256)),
        infer(nested(R"({"k":)", "}", 3)),
        compare(nested("[", "]", 253), "{}"),
        compare(nested("[", "]", 254), "{}"),
        compare("{}", nested(R"({"k":)", "}", 254)),
    }));
    const auto& results = out["results"];
    ASSERT_EQ(results.size(), 6u);
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i]["isError"].get<bool>()) continue;
        EXPECT_TRUE(common::tryParseJson<Json>(results[i]["text"].get<std::string>())) << "answer " << i;
    }
    // The schema goes down as far as the answer may, and its last node says it was cut there.
    auto node = Json::parse(results[0]["text"].get<std::string>())["schema"];
    std::size_t described = 0;
    while (node.contains("properties")) {
        EXPECT_EQ(node["requiredKeys"], Json::array({"token"}));
        node = node["properties"]["token"];
        ++described;
    }
    EXPECT_EQ(described, 127u);
    EXPECT_EQ(node.dump(), R"({"type":"object","truncated":true})");
    auto items = Json::parse(results[1]["text"].get<std::string>())["schema"];
    std::size_t arrays = 0;
    for (; items.contains("items"); items = items["items"]) ++arrays;
    EXPECT_EQ(arrays, 254u);
    EXPECT_EQ(items.value("truncated", false), true);
    EXPECT_EQ(Json::parse(results[2]["text"].get<std::string>())["schema"].dump().find("truncated"), std::string::npos)
        << "a shallow body is described whole";

    // A compared value is kept whole, so a body that could not be is refused.
    const auto whole = Json::parse(results[3]["text"].get<std::string>());
    EXPECT_EQ(whole["differences"][0]["type"], "type_changed");
    EXPECT_EQ(whole["differences"][0]["before"], Json::parse(nested("[", "]", 253)));
    EXPECT_EQ(results[4]["text"], "One of the bodies is nested deeper than 253 levels.");
    EXPECT_EQ(results[5]["text"], "One of the bodies is nested deeper than 253 levels.");
}

}  // namespace
}  // namespace tolvo::mcp
