/*
 * Stores history entries over three days, loads them through the history bloc and checks which
 * ones come out as the newest, and that opening one adds a history tab. Entries go directly into
 * the database, so they must exist before load() is called. Results arrive through the event loop,
 * hence the wait after each action.
 */
#include "presentation/history/history_recent_items.h"

#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "model/date_time.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo {
namespace {

// The welcome screen's recent items over the real history holder and workspace database.
struct HistoryRecentItemsTest : ::testing::Test, testing::TabsWorld {
    ResponseCleanupService cleanup{clock, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(fixedWorkspaceDatabase(db), &responseFiles, &clock);
    HistoryBloc historyBloc{
        {.history = history, .tabs = bloc.get(), .events = &historyBus, .cleanup = &cleanup, .clock = &clock}};
    // Declared last because it refers to historyBloc, and so is destroyed first.
    HistoryRecentItems recent{historyBloc};

    // A fixed clock keeps the entries of 12 June on the current day.
    HistoryRecentItemsTest() { clock.setNow(localTime(2025, 6, 12, 15, 0)); }
    ~HistoryRecentItemsTest() override { historyBloc.close(); }

    void entry(std::int64_t id, TimePoint when) {
        db::ResponseHistoryCompanion h;
        h.id = id;
        h.requestName = "Call " + std::to_string(id);
        h.requestMethod = "GET";
        h.requestUrl = "https://api.test/" + std::to_string(id);
        h.requestData = R"({"url":"https://api.test/)" + std::to_string(id) + R"(","method":"GET"})";
        h.workspaceId = std::optional<std::int64_t>(1);
        h.responseFilePath = "/tmp/recent-" + std::to_string(id) + ".json";
        h.timestamp = db::DateTime::fromTimePoint(when);
        db->responseHistory().insert(h);
    }
    // Opening an entry passes work from one holder to another, so all three must be at rest.
    bool idle() {
        return waitUntil([&] { return historyBloc.idle() && bloc->idle() && !queue.isProcessing(); });
    }
};

TEST_F(HistoryRecentItemsTest, TheNewestEntriesAcrossTheDaysOpenAsHistoryTabs) {
    // Day 0 gets ids 1 to 3 at 9, 10 and 11 o'clock, day 1 gets 11 to 13, day 2 gets 21 to 23. A
    // higher id within a day is therefore newer.
    for (int day = 0; day < 3; ++day)
        for (int hour = 0; hour < 3; ++hour) entry(10 * day + hour + 1, localTime(2025, 6, 12 - day, 9 + hour, 0));
    workspace->add(SelectWorkspace{1});
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<CurrentWorkspaceLoaded>(workspace->state()); }));
    EXPECT_TRUE(recent.newest(5).empty());  // nothing before a load

    int changes = 0;
    const auto listening = recent.listen([&] { ++changes; });
    recent.load(1);
    ASSERT_TRUE(idle());
    EXPECT_GT(changes, 0);
    std::vector<std::int64_t> ids;
    for (const auto& item : recent.newest(5)) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 2, 1, 13, 12}));  // today first, then yesterday
    EXPECT_EQ(recent.newest(50).size(), 9u);

    // Index 3 is entry 13, the newest of yesterday.
    recent.open(1, recent.newest(5)[3]);
    ASSERT_TRUE(idle());
    const auto* tabs = bloc->tabs();
    ASSERT_TRUE(tabs && !tabs->empty());
    EXPECT_EQ(tabs->back().tabType, TabType::historyItem);
    EXPECT_EQ(tabs->back().sourceId, 13);
    EXPECT_EQ(tabs->back().tabName, "Call 13");
}

}  // namespace
}  // namespace tolvo
