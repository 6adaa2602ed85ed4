// The response-history tools through the official client library, on history rows of a real
// workspace database: only requests of shared collections are seen.
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "mcp_tools_fixture.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

class HistoryToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        addSharedCollection(10, "Shop API");
        addNode(12, "request", 10, [](db::NodesCompanion& c) { c.name = "List orders"; });
        addNode(13, "request", 10, [](db::NodesCompanion& c) { c.name = "Ping"; });
        addNode(20, "collection", std::nullopt, [](db::NodesCompanion& c) { c.name = "Private"; });
        addNode(21, "request", 20, [](db::NodesCompanion& c) { c.name = "Private orders"; });
        startTools();
    }
    // An entry `minutesAgo` before the test clock's now.
    void entry(std::int64_t node, const std::string& name, int minutesAgo, std::optional<std::int64_t> ms,
               std::optional<std::int64_t> status = 200, const std::string& url = "https://shop.test/orders",
               const std::string& file = {}) {
        db::ResponseHistoryCompanion h;
        h.id = ++lastId;
        h.requestName = name;
        h.requestMethod = std::string("GET");
        h.requestUrl = url;
        h.requestData = std::string("{}");
        h.collectionNodeId = std::optional<std::int64_t>(node);
        h.workspaceId = std::optional<std::int64_t>(1);
        h.responseFilePath = file;
        h.statusCode = status;
        h.durationMs = ms;
        h.timestamp = db::DateTime::fromTimePoint(clock.now() - std::chrono::minutes(minutesAgo));
        db->responseHistory().insert(h);
    }
    std::int64_t lastId = 0;
};

TEST_F(HistoryToolsTest, TheTimelineRunsOldestFirstWithItsStatistics) {
    entry(12, "List orders", 40, 10);
    entry(12, "List orders", 30, 40);
    entry(12, "List orders", 20, std::nullopt, 500);
    entry(12, "List orders", 10, 20);
    entry(12, "List orders", 5, 30);
    const auto out = session(Json::array({
        Json{{"name", "get_response_timeline"}, {"arguments", {{"request_id", "List orders"}}}},
        Json{{"name", "get_response_timeline"}, {"arguments", {{"request_id", "12"}, {"limit", 0}}}},
        Json{{"name", "get_response_timeline"}, {"arguments", {{"request_id", "Private orders"}}}},
        Json{{"name", "get_response_timeline"}},
    }));
    const auto first = Json::parse(out["results"][0]["text"].get<std::string>());
    ASSERT_EQ(first["count"], 5) << first;
    EXPECT_EQ(first["timeline"][0]["durationMs"], 10);
    EXPECT_EQ(first["timeline"][2]["durationMs"], nullptr);
    EXPECT_EQ(first["timeline"][2]["statusCode"], 500);
    EXPECT_EQ(first["stats"].dump(), R"({"min":10,"max":40,"avg":25,"median":30,"samples":4})");
    EXPECT_EQ(out["results"][1]["text"], R"({"requestId":"12","timeline":[],"count":0,"stats":null})");
    EXPECT_TRUE(out["results"][2]["isError"].get<bool>()) << "a request outside the shared collections is not found";
    EXPECT_NE(out["results"][3]["text"].get<std::string>().find("List orders"), std::string::npos)
        << "without a request the tool lists them";
}

TEST_F(HistoryToolsTest, SearchSkipsUnsharedRequestsAndSaysWhenItCut) {
    entry(12, "List orders", 30, 10);
    entry(21, "Private orders", 20, 10);
    entry(13, "Ping", 10, 10, std::nullopt, "https://shop.test/ping");
    entry(12, "List orders", 5, 10, 404);
    const auto out = session(Json::array({
        Json{{"name", "search_responses"}, {"arguments", {{"query", "ORDERS"}}}},
        Json{{"name", "search_responses"}, {"arguments", {{"query", "orders"}, {"limit", 1}}}},
        Json{{"name", "search_responses"}, {"arguments", {{"query", "  "}}}},
    }));
    const auto all = Json::parse(out["results"][0]["text"].get<std::string>());
    ASSERT_EQ(all["count"], 2) << all;
    EXPECT_EQ(all["matches"][0]["statusCode"], 404) << "newest first";
    EXPECT_EQ(all["matches"][1]["name"], "List orders");
    EXPECT_EQ(all["truncated"], false);
    const auto cut = Json::parse(out["results"][1]["text"].get<std::string>());
    EXPECT_EQ(cut["count"], 1);
    EXPECT_EQ(cut["truncated"], true);
    EXPECT_EQ(out["results"][2]["text"], "Missing required \"query\" parameter.");
}

TEST_F(HistoryToolsTest, PerformanceFiguresTrendAndOutliers) {
    entry(12, "List orders", 50, 100);
    entry(12, "List orders", 40, 200);
    entry(12, "List orders", 30, 300, 500);
    entry(12, "List orders", 20, std::nullopt, 404);
    entry(12, "List orders", 10, 400);
    entry(12, "List orders", 60 * 24 * 10, 9000);  // outside the default week
    entry(13, "Ping", 30, 5);
    entry(13, "Ping", 20, 5);
    entry(13, "Ping", 10, 6);
    const auto out = session(Json::array({
        Json{{"name", "analyze_performance"}, {"arguments", {{"request_id", "List orders"}}}},
        Json{{"name", "analyze_performance"}, {"arguments", {{"request_id", "Ping"}, {"timeframe", "last_24h"}}}},
        Json{{"name", "analyze_performance"}, {"arguments", {{"request_id", "Ping"}, {"timeframe", "forever"}}}},
    }));
    const auto orders = Json::parse(out["results"][0]["text"].get<std::string>());
    EXPECT_EQ(orders["count"], 4) << orders;
    EXPECT_EQ(orders["responseTime"].dump(),
              R"({"mean":250.0,"median":250.0,"p95":385.0,"p99":397.0,"min":100.0,"max":400.0,"stdDev":111.803})");
    EXPECT_EQ(orders["errorRate"].dump(), R"({"percentage":40.0,"errorCount":2,"totalCount":4})");
    EXPECT_EQ(orders["trend"], "degrading");
    EXPECT_FALSE(orders.contains("outliers"));
    const auto ping = Json::parse(out["results"][1]["text"].get<std::string>());
    EXPECT_EQ(ping["trend"], "insufficient_data");
    EXPECT_EQ(Json::parse(out["results"][2]["text"].get<std::string>())["timeframe"], "forever");
}

TEST_F(HistoryToolsTest, ErrorPatternsGroupFailuresAndQuoteTheirMessages) {
    const auto stored = [&](std::variant<std::monostate, std::string, tolvo::common::OrderedJson> body) {
        StoredResponse response;
        response.statusCode = 500;
        response.body = std::move(body);
        return history->saveResponseFileOnly(response).string();
    };
    entry(12, "List orders", 5, 10, 500, "https://shop.test/orders?page=1",
          stored(tolvo::common::OrderedJson::parse(R"({"error":{"message":"Boom"}})")));
    entry(12, "List orders", 10, 10, 404, "https://shop.test/orders?page=2", stored(std::string(300, 'x')));
    entry(12, "List orders", 15, 10, std::nullopt, "https://shop.test/orders/7");
    entry(13, "Ping", 20, 10, 0, "https://shop.test/ping", "elsewhere/missing.json");
    entry(13, "Ping", 25, 10, 650, "https://shop.test/ping", stored(std::string(R"({"message":"odd"})")));
    entry(13, "Ping", 30, 10, 302);
    entry(13, "Ping", 60 * 48, 10, 503);
    entry(21, "Private orders", 5, 10, 500);
    addSharedCollection(30, "Empty");
    const auto out = session(Json::array({
        Json{{"name", "detect_error_patterns"}},
        Json{{"name", "detect_error_patterns"}, {"arguments", {{"timeframe", "7d"}, {"collection_id", "Shop API"}}}},
        Json{{"name", "detect_error_patterns"}, {"arguments", {{"request_id", "Ping"}, {"collection_id", "10"}}}},
        Json{{"name", "detect_error_patterns"}, {"arguments", {{"timeframe", "2d"}}}},
        Json{{"name", "detect_error_patterns"}, {"arguments", {{"request_id", "Private orders"}}}},
        Json{{"name", "detect_error_patterns"}, {"arguments", {{"request_id", "Ping"}, {"timeframe", 6}}}},
        Json{{"name", "detect_error_patterns"}, {"arguments", {{"collection_id", "Empty"}}}},
    }));
    const auto& r = out["results"];
    ASSERT_EQ(r.size(), 7u) << out;
    const auto all = Json::parse(r[0]["text"].get<std::string>());
    EXPECT_EQ(all["totalErrors"], 5);
    std::vector<std::pair<std::int64_t, std::string>> buckets;
    for (const auto& g : all["byStatusCode"]) buckets.emplace_back(g["statusCode"], g["bucket"]);
    EXPECT_EQ(buckets, (std::vector<std::pair<std::int64_t, std::string>>{
                           {0, "network"}, {404, "4xx"}, {500, "5xx"}, {650, "other"}}));
    EXPECT_EQ(all["byStatusCode"][0]["count"], 2);
    EXPECT_EQ(all["byUrlPattern"][0].dump(),
              Json::parse(R"({"urlPattern":"https://shop.test/orders","count":2,"statusCodes":[404,500]})").dump());
    EXPECT_EQ(all["byUrlPattern"].size(), 3u);  // the orders, order 7, and ping
    ASSERT_EQ(all["errorSamples"].size(), 4u) << all;
    EXPECT_EQ(all["errorSamples"][0]["errorSnippet"], "Boom");
    EXPECT_EQ(all["errorSamples"][0]["url"], "https://shop.test/orders?page=1");
    EXPECT_EQ(all["errorSamples"][1]["errorSnippet"], std::string(200, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(all["errorSamples"][2]["errorSnippet"], "(no body available)");
    EXPECT_EQ(all["errorSamples"][2]["statusCode"], 0);
    EXPECT_EQ(all["errorSamples"][3]["errorSnippet"], "odd");

    EXPECT_EQ(Json::parse(r[1]["text"].get<std::string>())["totalErrors"], 6);  // the week includes the 503
    EXPECT_EQ(Json::parse(r[2]["text"].get<std::string>())["totalErrors"], 2);  // the request wins
    EXPECT_EQ(r[6]["text"],
              R"({"timeframe":"24h","totalErrors":0,"message":"No errors found in the specified timeframe."})");
    EXPECT_EQ(r[3]["text"], "Invalid \"timeframe\". Use one of: 1h, 6h, 24h, 7d.");
    EXPECT_EQ(r[4]["text"].get<std::string>().rfind("Failed to load history: ", 0), 0u) << r[4];
    EXPECT_TRUE(r[4]["isError"].get<bool>());
    EXPECT_TRUE(r[5]["isError"].get<bool>()) << r[5];
}

}  // namespace
}  // namespace tolvo::mcp
