/*
 * Checks the history bloc on a real workspace database together with the tabs bloc it opens
 * entries in. Rows are inserted directly, events are added, and the tests compare the loaded
 * groups, the tab strip and the remaining rows. The clock stands at a set afternoon, so day titles
 * are predictable and the clean-up of old entries runs only when a test advances it. Whatever
 * touches tabs has to settle the history bloc first and the tabs after it.
 */
#include "presentation/bloc/history/history_bloc.h"

#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "model/date_time.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo {
namespace {

using testing::BlocProbe;

// The history of workspace 1 on a real workspace database, opened into the real tabs holder.
struct HistoryBlocTest : ::testing::Test, testing::TabsWorld {
    // The clean-up gets the fixture's clock for both arguments, so its waits pass when a test
    // advances that clock.
    ResponseCleanupService cleanup{clock, clock};
    std::shared_ptr<ResponseHistoryRepository> history =
        std::make_shared<ResponseHistoryRepository>(fixedWorkspaceDatabase(db), &responseFiles, &clock);
    // The bloc keeps pointers to the members above and the probe refers to the bloc. Members are
    // destroyed in reverse order, so this order of declaration keeps each target alive long
    // enough.
    HistoryBloc historyBloc{
        {.history = history, .tabs = bloc.get(), .events = &historyBus, .cleanup = &cleanup, .clock = &clock}};
    BlocProbe<HistoryBloc> probe{historyBloc};

    HistoryBlocTest() { clock.setNow(localTime(2025, 6, 12, 15, 0)); }
    ~HistoryBlocTest() { historyBloc.close(); }

    // Inserts the row directly under the id the caller picks. The request data is JSON joined from
    // plain strings, so the URL and method must hold no quotes or backslashes, and the response
    // path is only stored; no file is created here.
    std::int64_t entry(std::int64_t id, const std::string& name, const std::string& method, const std::string& url,
                       TimePoint when, std::int64_t workspaceId = 1) {
        db::ResponseHistoryCompanion h;
        h.id = id;
        h.requestName = name;
        h.requestMethod = method;
        h.requestUrl = url;
        h.requestData = std::string(R"({"url":")" + url + R"(","method":")" + method + R"("})");
        h.workspaceId = std::optional<std::int64_t>(workspaceId);
        h.responseFilePath = std::string("/tmp/history-" + std::to_string(id) + ".json");
        h.timestamp = db::DateTime::fromTimePoint(when);
        db->responseHistory().insert(h);
        return id;
    }
    // The history holder reads its row off the UI thread before it asks the tabs holder.
    void settleBoth() {
        EXPECT_TRUE(probe.settle());
        settle();
    }
    const HistoryLoaded& loaded() {
        EXPECT_TRUE(probe.settle());
        // Stands in when the state is not a loaded one, so the test fails without following a null
        // pointer.
        static const HistoryLoaded none;
        const auto* s = std::get_if<HistoryLoaded>(&historyBloc.state());
        EXPECT_NE(s, nullptr) << historyBloc.state().index();
        return s ? *s : none;
    }
    // "title: name, name" per group.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (const auto& g : loaded().groups) {
            std::string line = g.displayDate + ":";
            for (const auto& i : g.items) line += " " + i.name;
            out.push_back(line);
        }
        return out;
    }
    // Each row has a purpose: 1 and 2 share a day and a URL, 3 is from the day before, 4 is ten
    // days old and so due for clean-up, and 5 belongs to workspace 2 and must not appear in
    // workspace 1.
    void seed() {
        entry(1, "List users", "GET", "https://api.test/users", localTime(2025, 6, 12, 9, 0));
        entry(2, "Create user", "POST", "https://api.test/users", localTime(2025, 6, 12, 14, 0));
        entry(3, "Budget", "PUT", "https://api.test/budgets/7", localTime(2025, 6, 11, 8, 0));
        entry(4, "Health", "HEAD", "https://api.test/target", localTime(2025, 6, 2, 8, 0));
        entry(5, "Elsewhere", "GET", "https://api.test/x", localTime(2025, 6, 12, 10, 0), 2);
    }
};

TEST_F(HistoryBlocTest, EntriesAreGroupedByDayNewestFirstAndAnEmptyWorkspaceHasNoGroups) {
    historyBloc.add(GetHistoryEvent{1});
    EXPECT_TRUE(loaded().groups.empty());
    EXPECT_EQ(loaded().totalCount, 0);
    EXPECT_FALSE(loaded().isSearching);

    seed();
    historyBloc.add(GetHistoryEvent{1});
    EXPECT_EQ(shown(),
              (std::vector<std::string>{"Today: Create user List users", "Yesterday: Budget", "Jun 2, 2025: Health"}));
    EXPECT_EQ(loaded().groups[0].dateKey, "2025-06-12");
    EXPECT_EQ(loaded().totalCount, 4);
    for (const auto& g : loaded().groups) EXPECT_TRUE(g.isExpanded);
    // The last state is the loaded one, so the one before it must be the loading state of the same
    // request.
    EXPECT_TRUE(std::holds_alternative<HistoryLoading>(probe.states().at(probe.states().size() - 2)));

    // Each load restarts the clean-up's wait; its first run drops the entry older than a week.
    clock.advance(std::chrono::seconds(100));
    historyBloc.add(GetHistoryEvent{1});
    ASSERT_EQ(loaded().totalCount, 4);
    // Now 200 seconds after the first timed load but only 100 after the latest, and nothing has
    // been dropped.
    clock.advance(std::chrono::seconds(100));
    EXPECT_EQ(history->getAllHistoryItems(1).size(), 4u);
    // This makes 120 seconds since the latest load, enough for the clean-up to run.
    clock.advance(std::chrono::seconds(20));
    // The deletion may finish after advance() has returned, so the table is polled while the event
    // loop runs.
    EXPECT_TRUE(runEventLoopUntil([&] { return history->getAllHistoryItems(1).size() == 3u; }, 10000));
}

TEST_F(HistoryBlocTest, SearchMatchesNameMethodOrUrlInAnyCaseAndSurvivesASelection) {
    seed();
    historyBloc.add(SearchHistoryEvent{1, "get"});
    // GET by its method, "Budget" by its name, "Health" by its URL.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Today: List users", "Yesterday: Budget", "Jun 2, 2025: Health"}));
    EXPECT_TRUE(loaded().isSearching);
    EXPECT_EQ(loaded().searchQuery, "get");
    EXPECT_EQ(loaded().totalCount, 3);

    historyBloc.add(SearchHistoryEvent{1, "BUDGET"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"Yesterday: Budget"}));

    historyBloc.add(SearchHistoryEvent{1, "%"});  // a wildcard matches itself only
    EXPECT_TRUE(loaded().groups.empty());
    EXPECT_TRUE(loaded().isSearching);

    historyBloc.add(SearchHistoryEvent{1, "users"});
    ASSERT_EQ(loaded().totalCount, 2);  // a selection counts only once the list is there
    // Entry 2 is selected and entry 1 deleted next: the reload after the deletion keeps the search
    // but drops the selection, even though the selected row still exists.
    historyBloc.add(SelectHistoryItemEvent{2});
    EXPECT_EQ(loaded().selectedHistoryId, 2);
    historyBloc.add(DeleteHistoryItemEvent{1});
    EXPECT_EQ(shown(), (std::vector<std::string>{"Today: Create user"}));
    EXPECT_EQ(loaded().searchQuery, "users");
    EXPECT_FALSE(loaded().selectedHistoryId);

    historyBloc.add(ClearHistorySearchEvent{1});
    EXPECT_FALSE(loaded().isSearching);
    // Workspace 1 had four entries and lost one, so clearing the search brings back three.
    EXPECT_EQ(loaded().totalCount, 3);
}

TEST_F(HistoryBlocTest, OpeningFocusesAnOpenTabAndDeletingClosesItButClearingAllLeavesTabsOpen) {
    seed();
    historyBloc.add(GetHistoryEvent{1});
    ASSERT_EQ(loaded().totalCount, 4);

    // A response list names the tab after the entry (its date and status); without a title the
    // tab takes the stored request's name.
    historyBloc.add(OpenHistoryItemEvent{1, 2, "Yesterday 10:04 - 201"});
    settleBoth();
    ASSERT_EQ(tabs().size(), 1u);
    EXPECT_EQ(tabs()[0].tabName, "Yesterday 10:04 - 201");
    EXPECT_EQ(tabs()[0].tabType, TabType::historyItem);
    EXPECT_EQ(tabs()[0].sourceId, 2);
    EXPECT_EQ(loaded().selectedHistoryId, 2);

    historyBloc.add(OpenHistoryItemEvent{1, 3, ""});
    settleBoth();
    // Entry 2 already has a tab, so that tab becomes active again, as the star shows, and keeps
    // its first title instead of taking this one.
    historyBloc.add(OpenHistoryItemEvent{1, 2, "Create user"});
    settleBoth();
    ASSERT_EQ(strip(), (std::vector<std::string>{"Yesterday 10:04 - 201 *", "Budget"}));

    // Deletes the entry of the active tab; the tab closes with it and "Budget" becomes active.
    historyBloc.add(DeleteHistoryItemEvent{2});
    settleBoth();
    EXPECT_EQ(strip(), (std::vector<std::string>{"Budget *"}));
    EXPECT_FALSE(history->getHistoryItem(2));
    EXPECT_EQ(loaded().totalCount, 3);

    historyBloc.add(OpenHistoryItemEvent{1, 2, "gone"});  // its row went: nothing happens
    // Entry 3 loses its row here as well, yet its tab stays, unlike after a single deletion.
    historyBloc.add(DeleteAllHistoryEvent{1});
    settleBoth();
    EXPECT_EQ(strip(), (std::vector<std::string>{"Budget *"}));
    EXPECT_TRUE(loaded().groups.empty());
    EXPECT_EQ(history->getAllHistoryItems(2).size(), 1u);  // other workspaces keep theirs
}

TEST_F(HistoryBlocTest, AFailedReadBecomesAnErrorWithItsPrefix) {
    // Without its table the read fails, and the text after the prefix comes from that failure, so
    // only the prefix is compared.
    db->database().execute("DROP TABLE response_history");
    historyBloc.add(GetHistoryEvent{1});
    const auto* error = probe.waitFor<HistoryError>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->message.starts_with("Failed to load history: ")) << error->message;
}

}  // namespace
}  // namespace tolvo
