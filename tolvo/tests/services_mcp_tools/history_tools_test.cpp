// The response-history tools through the official client library, on history rows of a real
// workspace database: only requests of shared collections are seen.
#include <gtest/gtest.h>

#include "mcp_tools_fixture.h"

namespace tolvo::mcp {
namespace {

using testsupport::McpToolsTest;

class HistoryToolsTest : public McpToolsTest {
protected:
    void SetUp() override {
        McpToolsTest::SetUp();
        addNode(10, "collection", std::nullopt, [](db::NodesCompanion& c) {
            c.name = "Shop API";
            c.isSharedWithAI = true;
        });
        addNode(12, "request", 10, [](db::NodesCompanion& c) { c.name = "List orders"; });
        addNode(13, "request", 10, [](db::NodesCompanion& c) { c.name = "Ping"; });
        addNode(20, "collection", std::nullopt, [](db::NodesCompanion& c) { c.name = "Private"; });
        addNode(21, "request", 20, [](db::NodesCompanion& c) { c.name = "Private orders"; });
        startTools();
    }
    // An entry `minutesAgo` before the test clock's now.
    void entry(std::int64_t node, const std::string& name, int minutesAgo, std::optional<std::int64_t> ms,
               std::optional<std::int64_t> status = 200, const std::string& url = "https://shop.test/orders") {
        db::ResponseHistoryCompanion h;
        h.id = ++lastId;
        h.requestName = name;
        h.requestMethod = std::string("GET");
        h.requestUrl = url;
        h.requestData = std::string("{}");
        h.collectionNodeId = std::optional<std::int64_t>(node);
        h.workspaceId = std::optional<std::int64_t>(1);
        h.responseFilePath = std::string();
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

}  // namespace
}  // namespace tolvo::mcp
