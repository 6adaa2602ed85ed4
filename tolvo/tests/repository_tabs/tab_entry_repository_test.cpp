/*
 * Runs the tab repository against a database with two workspaces and checks tab order, activation,
 * renames and settings. Tests add tabs through open and read them back through strip, where "C 3
 * *" means tab C at order 3, active. Work the repository hands to its scheduler is held in a list,
 * so a queued tab switch has no effect until runProcessors is called. Calls such as upsertTab and
 * reorderTabs take effect at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <atomic>
#include <set>

#include "core/event_loop.h"
#include "repository/tabs/tab_entry_repository.h"
#include "testing/event_loop_wait.h"
#include "tests/data/workspace_fixture.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {
namespace {

using ::testing::ElementsAre;

struct TabEntryRepositoryTest : TwoWorkspacesTest {
    // Declared before repo, so it is destroyed after it; the scheduler lambda given to the
    // repository pushes into this list.
    std::vector<std::function<void()>> pendingProcessors;
    std::unique_ptr<TabEntryRepository> repo;

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        // The queue processor runs when the test says so.
        repo = std::make_unique<TabEntryRepository>(fixedWorkspaceDatabase(db), [this](std::function<void()> task) {
            pendingProcessors.push_back(std::move(task));
        });
    }

    // Passes false as the first argument, so opening a source that already has a tab in the
    // workspace reactivates that tab instead of adding one.
    std::int64_t open(const std::string& name, std::int64_t source, TabType type = TabType::apiRequest,
                      std::int64_t workspace = 1) {
        return repo->upsertTab(false, workspace, name, type, source, "crumb " + name, std::nullopt);
    }

    std::vector<std::string> strip(std::int64_t workspace = 1) {
        std::vector<std::string> out;
        for (const auto& t : repo->fetchTabs(workspace))
            out.push_back(t.tabName + " " + std::to_string(t.tabOrder) + (t.isActive ? " *" : ""));
        return out;
    }

    void runProcessors() {
        // The list is emptied before the tasks run, so a task that schedules another leaves it for
        // the next call and does not grow the vector being walked.
        auto tasks = std::exchange(pendingProcessors, {});
        for (auto& t : tasks) t();
    }
};

TEST_F(TabEntryRepositoryTest, UpsertAddsOrReactivatesAndPositionsLeaveGaps) {
    const auto a = open("A", 10);
    open("B", 11);
    open("C", 12);
    EXPECT_THAT(strip(), ElementsAre("A 1", "B 2", "C 3 *"));
    // Source 10 already has a tab, so its id comes back and it becomes active; the stored name
    // stays A, while the response path is updated.
    EXPECT_EQ(repo->upsertTab(false, 1, "renamed?", TabType::apiRequest, 10, "x", std::string("/r.json")), a);
    EXPECT_THAT(strip(), ElementsAre("A 1 *", "B 2", "C 3"));
    EXPECT_EQ(repo->fetchTabs(1).front().responseFilePath, "/r.json");
    repo->upsertTab(true, 1, "A again", TabType::apiRequest, 10, "x", std::nullopt);
    EXPECT_EQ(repo->fetchTabs(1).size(), 4u);

    EXPECT_EQ(repo->deleteTab(repo->fetchTabs(1)[1].id), 1);
    EXPECT_EQ(repo->deleteTab(123), 0);
    // Deleting B leaves orders 1, 3 and 4. The next order is the highest plus one, here 5, and the
    // gap at 2 stays; workspace 2 has no tabs and starts at 1.
    EXPECT_EQ(repo->getNextTabOrder(1), 5);
    EXPECT_EQ(repo->getNextTabOrder(2), 1);
}

TEST_F(TabEntryRepositoryTest, UpsertsAtTheSameTimeLeaveOneActiveRowAndDistinctOrders) {
    std::atomic<int> done = 0;
    constexpr int kTabs = 24;
    for (int i = 0; i < kTabs; ++i) {
        startOnThreadPool([this, i, &done] {
            // Each task uses its own source, 300 to 323, so no call can reuse another's tab and 24
            // rows must result.
            open("T" + std::to_string(i), 300 + i);
            ++done;
        });
    }
    ASSERT_TRUE(runEventLoopUntil([&] { return done.load() == kTabs; }, 10000));
    const auto tabs = repo->fetchTabs(1);
    ASSERT_EQ(tabs.size(), static_cast<std::size_t>(kTabs));
    EXPECT_EQ(std::ranges::count_if(tabs, &TabModel::isActive), 1);
    std::set<std::int64_t> orders;
    for (const auto& t : tabs) orders.insert(t.tabOrder);
    EXPECT_EQ(orders.size(), tabs.size());
}

TEST_F(TabEntryRepositoryTest, ReorderMovesOneTabAndIgnoresBadIndexes) {
    open("A", 1);
    open("B", 2);
    open("C", 3);
    repo->reorderTabs(1, 0, 2);
    EXPECT_THAT(strip(), ElementsAre("B 1", "C 2 *", "A 3"));
    // Equal indexes, a negative index and an index equal to the count of 3 each leave the strip as
    // it was.
    for (auto [from, to] : {std::pair{1, 1}, {-1, 0}, {0, 3}}) repo->reorderTabs(1, from, to);
    EXPECT_THAT(strip(), ElementsAre("B 1", "C 2 *", "A 3"));
}

TEST_F(TabEntryRepositoryTest, RapidSwitchesWriteOnlyTheNewest) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(open("T" + std::to_string(i), 100 + i));
    std::vector<Future<Result<void>>> switches;
    for (int i = 0; i < 10; ++i) switches.push_back(repo->setActiveTab(ids[static_cast<std::size_t>(i)], 1));
    ASSERT_EQ(pendingProcessors.size(), 1u);  // one processor for the whole burst
    runProcessors();
    // Superseded switches also complete with success, so no caller is left waiting.
    for (auto& s : switches) EXPECT_TRUE(s.isReady() && s.value().has_value());
    const auto tabs = repo->fetchTabs(1);
    EXPECT_TRUE(tabs.back().isActive);
    EXPECT_EQ(std::count_if(tabs.begin(), tabs.end(), [](const TabModel& t) { return t.isActive; }), 1);

    // A switch to an unknown id completes with an error value, and the active tab stays active.
    auto missing = repo->setActiveTab(999, 1);
    runProcessors();
    ASSERT_TRUE(missing.isReady());
    ASSERT_FALSE(missing.value().has_value());
    EXPECT_EQ(missing.value().error().message, "Target tab 999 does not exist");
    EXPECT_TRUE(repo->fetchTabs(1).back().isActive);

    repo->setActiveTabImmediate(ids[0], 1);
    EXPECT_TRUE(repo->fetchTabs(1).front().isActive);
}

TEST_F(TabEntryRepositoryTest, SourceChecksFollowTheTabType) {
    auto node = nodeRow(5, 1, "request", std::nullopt);
    node.deletedAt = std::optional<db::DateTime>(at(1700000100));
    db->nodes().insert(node);
    TabModel tab{.sourceId = 5};
    for (auto [type, exists] : {std::pair{TabType::apiRequest, false},
                                {TabType::orphanedRequest, true},  // an unsaved request always counts
                                {TabType::historyItem, false},
                                {TabType::environment, false}}) {
        tab.tabType = type;
        EXPECT_EQ(repo->sourceExistsForTab(tab), exists) << tabTypeName(type);
    }
    // Without an open database nothing can be looked up and the answer is true, even for the
    // environment tab that got false above.
    TabEntryRepository closed([] { return std::shared_ptr<WorkspaceDatabase>(); });
    EXPECT_TRUE(closed.sourceExistsForTab(tab));
}

TEST_F(TabEntryRepositoryTest, RenamesReachEveryTabOfTheSourceAndSettingsStayPerWorkspace) {
    open("A", 7);
    open("A elsewhere", 7, TabType::apiRequest, 2);
    // Both calls take a source id and no workspace, so the tabs in workspaces 1 and 2 change
    // together.
    repo->renameTabName(7, "Renamed");
    repo->updateTabMethod(7, "POST");
    for (std::int64_t ws : {1, 2}) {
        EXPECT_EQ(repo->fetchTabs(ws).front().tabName, "Renamed");
        EXPECT_EQ(repo->fetchTabs(ws).front().method, "POST");
    }
    EXPECT_EQ(repo->getTabSettingsData(7, 1), std::nullopt);
    repo->updateTabSettingsData(7, 1, R"({"a":1})");
    EXPECT_EQ(repo->getTabSettingsData(7, 1), R"({"a":1})");
    EXPECT_EQ(repo->getTabSettingsData(7, 2), std::nullopt);
    // Settings are looked up by source and workspace; a second tab for source 7 in workspace 1
    // makes that ambiguous, and the read throws.
    repo->upsertTab(true, 1, "twin", TabType::apiRequest, 7, "", std::nullopt);
    EXPECT_THROW(repo->getTabSettingsData(7, 1), StateError);
}

}  // namespace
}  // namespace tolvo::testing
