#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "repository/common/like_pattern.h"
#include "repository/history/response_history_repository.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

struct HistoryTest : TwoWorkspacesTest {
    testkit::TempDir responses;
    FakeClock clock;
    ResponseFileManager files{responses.path(), nullptr, clock};
    ResponseHistoryRepository repo{fixedWorkspaceDatabase(db), &files, &clock};

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        db->nodes().insert(nodeRow(7, 1, "request", std::nullopt));
    }

    static StoredResponse response(int status, std::string body) {
        StoredResponse r;
        r.statusCode = status;
        r.statusMessage = "OK";
        r.body = std::move(body);
        return r;
    }

    std::filesystem::path record(const std::string& name, const std::string& method = "GET",
                                 const std::string& url = "https://api.test/x", std::int64_t workspace = 1) {
        clock.setNow(clock.now() + std::chrono::seconds(1));
        HistoryEntryInput entry{.collectionNodeId = 7,
                                .workspaceId = workspace,
                                .request = RequestData{.url = url, .method = method},
                                .requestName = name,
                                .environmentId = -1};
        return repo.saveResponseWithHistory(entry, response(200, std::string("{}")));
    }

    std::vector<std::string> names(const std::vector<HistoryItemModel>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.name);
        return out;
    }
};

TEST_F(HistoryTest, EachWorkspaceKeepsItsNewestFiftyRowsAndFiles) {
    const auto oldest = record("r0");
    for (int i = 1; i <= 50; ++i) record("r" + std::to_string(i));
    record("other", "GET", "https://api.test/x", 2);
    const auto rows = repo.getAllResponses(1);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.front().requestName, "r50");
    EXPECT_EQ(rows.back().requestName, "r1");
    EXPECT_FALSE(std::filesystem::exists(oldest));
    EXPECT_EQ(repo.getAllResponses(2).size(), 1u);
    EXPECT_FALSE(rows.front().environmentId);  // -1 is stored as none
}

TEST_F(HistoryTest, AResponseOverTheSizeLimitKeepsItsRowWithMetadataOnly) {
    HistoryEntryInput entry{
        .collectionNodeId = 7, .workspaceId = 1, .request = RequestData{.method = "GET"}, .requestName = "big"};
    const auto path =
        repo.saveResponseWithHistory(entry, response(200, std::string(ResponseFileManager::kMaxFileSize + 10, 'x')));
    EXPECT_LT(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(repo.getLatestResponseByNodeId(7)->responseFilePath, path.string());
}

TEST_F(HistoryTest, WithoutAnIdGeneratorNoFileIsLeftBehind) {
    SnowflakeIDGenerator::install(nullptr);
    EXPECT_THROW(record("x"), std::logic_error);
    EXPECT_TRUE(std::filesystem::is_empty(responses.path()) || !std::filesystem::exists(responses.path()));
    SnowflakeIDGenerator::initializeOffline();
}

TEST_F(HistoryTest, SearchMatchesNameMethodOrUrlWithWildcardsTakenLiterally) {
    record("Login", "POST", "https://api.test/login");
    record("Rate 50%", "GET", "https://api.test/a");
    record("Rate 500", "GET", "https://api.test/b");
    record("snake_case", "GET", "https://api.test/c");
    record("snakeXcase", "GET", "https://api.test/d");
    EXPECT_THAT(names(repo.searchHistoryItems("post", 1)), ElementsAre("Login"));
    EXPECT_THAT(names(repo.searchHistoryItems("50%", 1)), ElementsAre("Rate 50%"));
    EXPECT_THAT(names(repo.searchHistoryItems("e_c", 1)), ElementsAre("snake_case"));
    EXPECT_THAT(names(repo.searchHistoryItems("/LOGIN", 1)), ElementsAre("Login"));
    EXPECT_EQ(repo.searchHistoryItems("", 1).size(), 5u);
    EXPECT_TRUE(repo.searchHistoryItems("200", 1).empty());
    EXPECT_EQ(escapeLikePattern(R"(a%b_c\d)"), R"(a\%b\_c\\d)");
}

TEST_F(HistoryTest, GroupsByLocalDayNewestFirst) {
    const auto day = [](int d, int h) {
        HistoryItemModel item;
        item.name = std::to_string(d) + "/" + std::to_string(h);
        item.timestamp = localTime(2025, 3, d, h);
        return item;
    };
    const auto groups = ResponseHistoryRepository::groupHistoryByDate({day(6, 9), day(7, 8), day(6, 20), day(7, 23)},
                                                                      localTime(2025, 3, 7, 23, 30));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].dateKey, "2025-03-07");
    EXPECT_EQ(groups[0].displayDate, "Today");
    EXPECT_THAT(names(groups[0].items), ElementsAre("7/23", "7/8"));
    EXPECT_EQ(groups[1].displayDate, "Yesterday");
    EXPECT_THAT(names(groups[1].items), ElementsAre("6/20", "6/9"));
}

TEST_F(HistoryTest, DeletesRemoveRowsWithTheirFiles) {
    const auto first = record("a");
    record("b");
    const auto cutoff = clock.now();
    record("c");
    repo.deleteOlderThan(cutoff - std::chrono::hours(1), 1);
    EXPECT_EQ(repo.getAllResponses(1).size(), 3u);
    repo.deleteOlderThan(cutoff, 1);
    EXPECT_THAT(names(repo.getAllHistoryItems(1)), ElementsAre("c", "b"));
    EXPECT_FALSE(std::filesystem::exists(first));
    const auto latest = repo.getLatestResponseByNodeId(7);
    repo.deleteHistoryItem(latest->id);
    EXPECT_FALSE(std::filesystem::exists(latest->responseFilePath));
    repo.deleteAllHistoryItems(1);
    EXPECT_TRUE(repo.getAllResponses(1).empty());
    EXPECT_EQ(repo.getFormattedHistory(0, 1).size(), 0u);
}

}  // namespace
}  // namespace tolvo::testing
