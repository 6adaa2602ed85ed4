/*
 * Drives the tab holder with events and compares three views of the outcome: the states it emits,
 * its current tab list, and the rows in the workspace database. Most cases go through `send`,
 * which returns once the holder is idle, while a case that must catch work half done adds events
 * directly and holds that work back. List changes show at once but storage may follow later, so
 * many checks of stored rows wait for the row first. Debounced writes and batched removals run on
 * a fake clock, so they happen when a test advances it.
 */
#include "presentation/common/bloc_tabs/tabs_bloc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/bloc_probe.h"
#include "tests/presentation_common_bloc_tabs/tabs_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Probe = BlocProbe<TabsBloc>;

// `TabsWorld` is a base and `probe` a member, so the holder already exists when the probe attaches
// to it, and the probe is gone before the world takes the holder down.
struct TabsBlocTest : ::testing::Test, TabsWorld {
    Probe probe{*bloc};

    // Reopens up to `times` tabs and returns their names in reopening order. It stops at the first
    // event that does not lengthen the list, and it reads the name from the end of the list
    // because a reopened tab is expected there.
    std::vector<std::string> reopenAll(int times) {
        std::vector<std::string> reopened;
        for (int i = 0; i < times; ++i) {
            const auto before = tabs().size();
            send(ReopenLastClosedTabEvent{});
            if (tabs().size() == before) break;
            reopened.push_back(tabs().back().tabName);
        }
        return reopened;
    }
};

TEST_F(TabsBlocTest, AStoredRequestOpensAtOnceAndTakesItsMethodAndBreadcrumbFromStorage) {
    node(10, "collection", std::nullopt, std::nullopt, 1, "Shop");
    node(11, "folder", 10, std::nullopt, 1, "Orders");
    node(12, "request", 11, R"({"url":"https://shop.example/orders","method":"post"})", 1, "Create");
    send(AddTabEvent{
        .workspaceId = 1, .tabName = "Create", .tabType = TabType::apiRequest, .sourceId = 12, .method = "get"});

    // The first recorded state is the one shown before storage was read, so it still carries the
    // event's own values: "get" in upper case and the bare tab name as breadcrumb.
    const auto& first = std::get<LoadTabList>(probe.states().front()).tabs;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].method, "GET");  // shown before anything was read
    EXPECT_EQ(first[0].breadcrumbText, "Create");
    EXPECT_EQ(first[0].tabOrder, 1);
    ASSERT_EQ(tabs().size(), 1u);
    EXPECT_EQ(tabs()[0].method, "POST");
    EXPECT_EQ(tabs()[0].breadcrumbText, "Shop / Orders / Create");
    // The row must carry the values found in storage too, otherwise the next load would bring back
    // GET and the short breadcrumb.
    const auto row = db->tabEntry().selectFirst({.where = "id = ?", .params = {tabs()[0].id}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->method, "POST");
    EXPECT_EQ(row->breadcrumbText, "Shop / Orders / Create");

    // The same source and kind again only focuses it; a history item of that id is another tab.
    historyRow(12);
    // Source 12 now exists both as a request node and as a history entry, so a match on the id
    // alone would wrongly focus the request tab here.
    send(AddTabEvent{.workspaceId = 1, .tabName = "GET users", .tabType = TabType::historyItem, .sourceId = 12});
    send(AddTabEvent{.workspaceId = 1, .tabName = "Create", .tabType = TabType::apiRequest, .sourceId = 12});
    EXPECT_THAT(strip(), ElementsAre("Create *", "GET users"));
    // With the new flag a second request tab opens, for a request node of its own.
    send(AddTabEvent{
        .workspaceId = 1, .tabName = "Create", .tabType = TabType::apiRequest, .sourceId = 12, .isNewRequest = true});
    ASSERT_EQ(tabs().size(), 3u);
    // The given source 12 is not taken over, since two tabs editing one node would overwrite each
    // other.
    EXPECT_NE(tabs()[2].sourceId, 12);
    EXPECT_TRUE(tabs()[2].isActive);
}

TEST_F(TabsBlocTest, ANewTabIsPlacedAfterTheHighestOrder) {
    // The orders 1, 2 and 7 leave a gap on purpose: counting tabs would give the new one 4 and put
    // it before "Seven", while highest plus one gives 8.
    storedTab(1, 1, 501, "One", 1);
    storedTab(2, 1, 502, "Two", 2, true);
    storedTab(3, 1, 503, "Seven", 7);
    send(GetTabsEvent{1});
    node(20, "folder", std::nullopt, std::nullopt, 1, "Docs");
    send(AddTabEvent{.workspaceId = 1, .tabName = "Docs", .tabType = TabType::folder, .sourceId = 20});
    EXPECT_THAT(strip(), ElementsAre("One", "Two", "Seven", "Docs *"));
    EXPECT_EQ(tabs().back().tabOrder, 8);
    // The list is ahead of the database, so the row is awaited before the stored order is
    // compared.
    waitUntil([&] { return storedStrip().size() == 4; });
    EXPECT_THAT(storedStrip(), ElementsAre("One", "Two", "Seven", "Docs *"));
}

TEST_F(TabsBlocTest, RowsAreStoredInTheOrderTheTabsWereOpened) {
    // The six events are added without waiting in between, so their writes can overlap. The stored
    // order must still follow the order of opening.
    openRequests({"A", "B", "C", "D", "E", "F"});
    EXPECT_THAT(storedStrip(), ElementsAre("A", "B", "C", "D", "E", "F *"));
}

TEST_F(TabsBlocTest, ABrandNewRequestGetsAnUnsavedNodeOfItsOwnAndNeedsTheIdGenerator) {
    // The source 999 names no node. With the new flag set, the holder creates a node and the tab
    // points to that one instead.
    send(AddTabEvent{.workspaceId = 1,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 999,
                     .isNewRequest = true,
                     .requestJson = R"({"url":"https://x.test","method":"PUT"})"});
    ASSERT_EQ(tabs().size(), 1u);
    const auto source = tabs()[0].sourceId;
    EXPECT_NE(source, 999);
    const auto created = db->nodes().selectFirst({.where = "id = ?", .params = {source}});
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, "Untitled Request");
    // No parent: the node stays outside every collection until it is saved into one.
    EXPECT_FALSE(created->parentId);
    EXPECT_THAT(created->requestJson.value_or(""), ::testing::HasSubstr("https://x.test"));
    waitUntil([&] { return storedStrip().size() == 1; });
    EXPECT_THAT(storedStrip(), ElementsAre("Untitled Request *"));

    // Without ids nothing changes, and whoever waits for the tab hears that none comes.
    std::vector<TabOpeningFailed> failures;
    // `failures` is declared before the subscription and so outlives it, which keeps the captured
    // reference valid for as long as the callback can run.
    const Subscription told = bloc->openingFailures().subscribe(
        [&failures](const TabOpeningFailed& failure) { failures.push_back(failure); });
    // From here on the id callback given to the holder throws `std::logic_error`.
    idsAvailable = false;
    const auto nodes = db->nodes().count({});
    send(AddTabEvent{.workspaceId = 1,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 1000,
                     .isNewRequest = true});
    EXPECT_EQ(tabs().size(), 1u);
    // The node count must not move either, or a failed opening would leave behind a request that
    // no tab shows.
    EXPECT_EQ(db->nodes().count({}), nodes);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].tabType, TabType::orphanedRequest);
    EXPECT_TRUE(failures[0].isNewRequest);
    EXPECT_THAT(failures[0].error, ::testing::HasSubstr("SnowflakeIDGenerator not initialized"));

    // One failure must not stick: with ids back, the same kind of event opens a tab and adds no
    // second failure.
    idsAvailable = true;
    send(AddTabEvent{.workspaceId = 1,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 1001,
                     .isNewRequest = true});
    EXPECT_EQ(tabs().size(), 2u);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(TabsBlocTest, LoadingStoredTabsWithoutAnActiveOneActivatesTheFirst) {
    // Neither row is active, so the load has to choose. The choice must reach the list, the cached
    // copy under "tabs_1" and the stored rows alike.
    storedTab(1, 1, 501, "One", 1);
    storedTab(2, 1, 502, "Two", 2);
    send(GetTabsEvent{1});
    EXPECT_THAT(strip(), ElementsAre("One *", "Two"));
    EXPECT_EQ(bloc->activeTabId(), 1);
    EXPECT_TRUE(tabLists.getTabList("tabs_1")->front().isActive);
    waitUntil([&] { return storedStrip() == std::vector<std::string>{"One *", "Two"}; });
    EXPECT_THAT(storedStrip(), ElementsAre("One *", "Two"));

    // A workspace without rows still ends in a loaded state holding an empty list, which differs
    // from `TabsInitial`, the state expected when no workspace is selected.
    send(GetTabsEvent{2});
    EXPECT_TRUE(probe.holds<LoadTabList>());
    EXPECT_TRUE(tabs().empty());
    EXPECT_FALSE(bloc->activeTabId());
    EXPECT_EQ(bloc->cacheKey(), "tabs_2");
}

TEST_F(TabsBlocTest, TheListFollowsTheCurrentWorkspace) {
    // Before any workspace is selected the key is built with 0.
    EXPECT_EQ(bloc->cacheKey(), "tabs_0");
    storedTab(1, 1, 501, "Alpha tab", 1, true);
    storedTab(2, 2, 502, "Beta tab", 1, true);
    // The selection goes to the workspace holder and not to the tab holder, which has to pick up
    // the change by itself.
    workspace->add(SelectWorkspace{1});
    waitUntil([&] { return !tabs().empty(); });
    settle();
    EXPECT_THAT(strip(), ElementsAre("Alpha tab *"));
    EXPECT_THAT(probe.kinds(), ElementsAre(1, 2));  // loading, then the list

    workspace->add(SelectWorkspace{2});
    // A list that is not empty proves nothing here, because workspace 1's tabs may still be
    // showing. The workspace id is awaited as well.
    waitUntil([&] { return bloc->currentWorkspaceId() == 2 && !tabs().empty(); });
    settle();
    EXPECT_THAT(strip(), ElementsAre("Beta tab *"));
    EXPECT_FALSE(tabLists.getTabList("tabs_1"));  // the old workspace's copy is gone

    const auto emitted = probe.states().size();
    send(WorkspaceChangedEvent{2});
    EXPECT_EQ(probe.states().size(), emitted);  // the same workspace changes nothing

    // Clearing the selection drops the list and the id but must leave the rows of both workspaces
    // in place, so they can be loaded again.
    workspace->add(ClearCurrentWorkspace{});
    waitUntil([&] { return probe.holds<TabsInitial>(); });
    EXPECT_FALSE(bloc->currentWorkspaceId());
    EXPECT_EQ(db->tabEntry().count({}), 2);  // storage is not touched
}

TEST_F(TabsBlocTest, AReadThatFinishesAfterTheNextWorkspaceSwitchIsNotShown) {
    storedTab(1, 1, 501, "Alpha tab", 1, true);
    storedTab(2, 2, 502, "Beta tab", 1, true);
    // The gate numbers database uses from 0 in order of arrival. `send` would not do here, since
    // it waits for an idle holder while the read is being held.
    gate.on = true;
    bloc->add(WorkspaceChangedEvent{1});
    // Waiting for the first arrival before adding the second event fixes the numbers: call 0
    // belongs to workspace 1 and call 1 to workspace 2.
    waitUntil([&] { return gate.arrived() == 1; });
    bloc->add(WorkspaceChangedEvent{2});
    waitUntil([&] { return gate.arrived() == 2; });
    gate.release(1);  // workspace 2's read comes back first
    waitUntil([&] { return !tabs().empty(); });
    // Workspace 1's rows arrive last, when workspace 2 is already shown. Without a check against
    // the current workspace they would replace its list.
    gate.release(0);
    gate.on = false;
    settle();
    EXPECT_THAT(strip(), ElementsAre("Beta tab *"));
    EXPECT_EQ(bloc->currentWorkspaceId(), 2);
}

TEST_F(TabsBlocTest, AWorkspaceWhoseTabsCannotBeReadShowsAnEmptyList) {
    storedTab(1, 1, 501, "One", 1);
    // The repository's database getter now returns null, so the stored row exists but cannot be
    // reached. The holder must still leave its loading state.
    failTabReads = true;
    send(WorkspaceChangedEvent{1});
    EXPECT_TRUE(probe.holds<LoadTabList>());
    EXPECT_TRUE(tabs().empty());
}

TEST_F(TabsBlocTest, SwitchingWrapsAroundAndIgnoresIndexesOutsideTheList) {
    openRequests({"A", "B", "C"});
    EXPECT_THAT(strip(), ElementsAre("A", "B", "C *"));
    // C is last and active, so next wraps to A, and previous from A wraps back to C.
    send(SwitchToNextTabEvent{});
    EXPECT_THAT(strip(), ElementsAre("A *", "B", "C"));
    send(SwitchToPreviousTabEvent{});
    EXPECT_THAT(strip(), ElementsAre("A", "B", "C *"));
    send(SwitchToTabAtIndexEvent{1});
    EXPECT_THAT(strip(), ElementsAre("A", "B *", "C"));
    // Index -1 stands for the last tab. With three tabs the accepted values are -1 to 2, so 3 and
    // -2 below change nothing.
    send(SwitchToTabAtIndexEvent{-1});
    EXPECT_THAT(strip(), ElementsAre("A", "B", "C *"));
    for (int index : {3, -2}) send(SwitchToTabAtIndexEvent{index});
    EXPECT_THAT(strip(), ElementsAre("A", "B", "C *"));
}

TEST_F(TabsBlocTest, QuickSwitchesAreStoredOnceWithTheLastTab) {
    openRequests({"A", "B", "C"});
    // Lets a write still pending from the openings run out before switches are held, so that it is
    // not counted among them.
    clock.advance(200ms);
    holdSwitches = true;
    // The active tab again schedules nothing.
    send(SetActiveTabEvent{idOf("C")});
    clock.advance(200ms);
    EXPECT_TRUE(heldSwitches.empty());

    // Five switches 20 ms apart cover 100 ms. The list follows each of them, but no write may have
    // started by then.
    for (const char* name : {"A", "B", "A", "B", "A"}) {
        send(SetActiveTabEvent{idOf(name)});
        clock.advance(20ms);
    }
    EXPECT_THAT(strip(), ElementsAre("A *", "B", "C"));
    EXPECT_TRUE(heldSwitches.empty());
    clock.advance(150ms);
    ASSERT_EQ(heldSwitches.size(), 1u);  // one write for the whole burst
    // Released before the held task runs, so that work started afterwards goes to the thread pool
    // again and is not parked.
    holdSwitches = false;
    // The held write runs here on the test's own thread. The exchange empties the list first and
    // keeps the task alive until the call ends.
    std::exchange(heldSwitches, {}).front()();
    waitUntil([&] { return storedStrip() == std::vector<std::string>{"A *", "B", "C"}; });
    EXPECT_THAT(storedStrip(), ElementsAre("A *", "B", "C"));
}

TEST_F(TabsBlocTest, ASwitchOvertakenWhileItIsWrittenDoesNotBlockSelectingItsTabAgain) {
    openRequests({"A", "B", "C"});
    holdSwitches = true;
    send(SetActiveTabEvent{idOf("B")});
    clock.advance(150ms);  // B's write starts and waits
    ASSERT_EQ(heldSwitches.size(), 1u);
    // The list moves on to A while B's write is still held. A's own write stays pending, because
    // the fake clock does not move again.
    send(SetActiveTabEvent{idOf("A")});
    holdSwitches = false;
    std::exchange(heldSwitches, {}).front()();
    settle();
    // Storage now says B while the list says A. The late write must not pull the list back to B.
    waitUntil([&] { return storedStrip() == std::vector<std::string>{"A", "B *", "C"}; });
    drainEvents();
    EXPECT_EQ(bloc->activeTabId(), idOf("A"));
    // If the holder compared with the last stored tab instead of the shown one, it would take B
    // for active already and ignore this.
    send(SetActiveTabEvent{idOf("B")});
    EXPECT_THAT(strip(), ElementsAre("A", "B *", "C"));
}

TEST_F(TabsBlocTest, ReorderingMovesTheTabNowAndInStorage) {
    openRequests({"A", "B", "C", "D"});
    // Moves index 0 to index 3: A is taken out, B, C and D shift left, and A lands at the end. D
    // remains the active tab although its index changes.
    send(ReorderTabsEvent{1, 0, 3});
    EXPECT_THAT(strip(), ElementsAre("B", "C", "D *", "A"));
    waitUntil([&] { return storedStrip().front() == "B"; });
    EXPECT_THAT(storedStrip(), ElementsAre("B", "C", "D *", "A"));
    // With four tabs the indexes run from 0 to 3, so a target of 4 and a source of -1 are both
    // ignored.
    for (auto [from, to] : {std::pair{0, 4}, {-1, 0}}) send(ReorderTabsEvent{1, from, to});
    EXPECT_THAT(strip(), ElementsAre("B", "C", "D *", "A"));
}

TEST_F(TabsBlocTest, ChangeNoticesRenameRetypeAndCloseTheirTabs) {
    node(10, "collection", std::nullopt, std::nullopt, 1, "Shop");
    node(11, "folder", 10, std::nullopt, 1, "Orders");
    node(12, "request", 11, std::nullopt, 1, "Create");
    // This history entry shares the id 12 with the request node, which lets the notices below show
    // whether they tell the two kinds of tab apart.
    historyRow(12, "Create");
    historyRow(40, "Old call");
    for (auto [name, type, source] :
         std::vector<std::tuple<std::string, TabType, std::int64_t>>{{"Shop", TabType::collection, 10},
                                                                     {"Orders", TabType::folder, 11},
                                                                     {"Create", TabType::apiRequest, 12},
                                                                     {"Create", TabType::historyItem, 12},
                                                                     {"Staging", TabType::environment, 30},
                                                                     {"Old call", TabType::historyItem, 40}})
        bloc->add(AddTabEvent{.workspaceId = 1, .tabName = name, .tabType = type, .sourceId = source});
    settle();
    waitUntil([&] { return storedStrip().size() == 6; });

    collectionBus.emitEvent(NodeRenamed{.nodeId = 12, .newName = "Create order"});
    collectionBus.emitEvent(NodeRequestTypeChanged{.nodeId = 12, .newMethod = "patch"});
    environmentBus.emitEvent(RenameEnvironment{30, "Production"});
    drainEvents();
    settle();
    // The rename of node 12 is expected on both tabs with that source, the history one included,
    // while the method change reaches the request tab alone.
    EXPECT_THAT(strip(), ElementsAre("Shop", "Orders", "Create order", "Create order", "Production", "Old call *"));
    EXPECT_EQ(tabs()[2].method, "PATCH");
    EXPECT_EQ(tabs()[3].method, "GET");  // a history item keeps its method
    waitUntil([&] { return storedStrip()[2] == "Create order"; });

    // Deleting the folder and its request closes their tabs, the history item of that id stays.
    collectionBus.emitEvent(NodesDeleted{.nodeIds = {11, 12}});
    environmentBus.emitEvent(DeleteEnvironment{30});
    historyBus.emitEvent(DeleteHistoryItemEvent{40});
    drainEvents();
    settle();
    // "Old call" was active and is gone, so the leftmost remaining tab takes over.
    EXPECT_THAT(strip(), ElementsAre("Shop *", "Create order"));
    EXPECT_EQ(tabs()[1].tabType, TabType::historyItem);
    EXPECT_TRUE(bloc->closedTabs().empty());  // none of them can be reopened
    collectionBus.emitEvent(NodeDeleted{.nodeId = 10});
    drainEvents();
    settle();
    EXPECT_THAT(strip(), ElementsAre("Create order *"));
}

TEST_F(TabsBlocTest, ClosingTheActiveTabActivatesTheLeftmostAndTheRowGoesInTheNextBatch) {
    openRequests({"A", "B", "C"});
    send(RemoveTabEvent{idOf("C")});
    EXPECT_THAT(strip(), ElementsAre("A *", "B"));
    EXPECT_EQ(bloc->activeTabId(), idOf("A"));
    // "C" was opened third, so its node is 100 + 2 = 102. The signal carries the source id, not
    // the tab id.
    EXPECT_EQ(closingSignals, (std::vector<std::int64_t>{102}));
    send(RemoveTabEvent{idOf("B")});  // not active: the active tab stays
    EXPECT_THAT(strip(), ElementsAre("A *"));
    // Two tabs are closed but all three rows are still there, because removals are collected and
    // written together.
    EXPECT_EQ(storedStrip().size(), 3u);
    // The fake clock has stood still since the first closing, so both removals fall due at 300 ms:
    // nothing at 299, both rows gone one millisecond later.
    clock.advance(299ms);
    EXPECT_EQ(storedStrip().size(), 3u);
    clock.advance(1ms);
    waitUntil([&] { return storedStrip().size() == 1; });
    EXPECT_THAT(storedStrip(), ElementsAre("A *"));

    send(RemoveTabEvent{idOf("A")});
    EXPECT_TRUE(probe.holds<LoadTabList>());
    EXPECT_TRUE(tabs().empty());
    EXPECT_FALSE(bloc->activeTabId());
    // An unknown id must not add to the closed tabs either, which stay at the three real closings.
    send(RemoveTabEvent{12345});  // unknown: nothing happens
    EXPECT_EQ(bloc->closedTabs().size(), 3u);
}

TEST_F(TabsBlocTest, ReopeningBringsBackTheTenNewestClosedTabsSkippingDeletedSources) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("T" + std::to_string(i));
    openRequests(names);
    for (const auto& name : names) send(RemoveTabEvent{idOf(name)});
    // Twelve closings overflow the limit of ten, so the two oldest, T0 and T1, can no longer be
    // reopened.
    ASSERT_EQ(bloc->closedTabs().size(), 10u);
    // A closed tab whose request was deleted meanwhile is skipped.
    db->database().execute("UPDATE nodes SET deleted_at = updated_at WHERE id = ?", {std::int64_t{100 + 10}});
    // T10 has node 110, which was just marked deleted in the table without any notice. The event
    // that meets it must go on to T9 at once: if it opened nothing, `reopenAll` would stop after
    // T11. Ten entries less one leave nine names.
    const auto reopened = reopenAll(12);
    EXPECT_THAT(reopened, ElementsAre("T11", "T9", "T8", "T7", "T6", "T5", "T4", "T3", "T2"));
    EXPECT_EQ(strip().back(), "T2 *");  // last reopened: placed after all others, active
    EXPECT_EQ(tabs().back().method, "GET");
}

TEST_F(TabsBlocTest, CloseAllAndCloseOthersKeepUnsavedTabsUnlessAskedTo) {
    openRequests({"A"});
    historyRow(40, "H");
    historyRow(41, "E");
    send(AddTabEvent{
        .workspaceId = 1, .tabName = "U", .tabType = TabType::orphanedRequest, .sourceId = 1, .isNewRequest = true});
    send(AddTabEvent{.workspaceId = 1, .tabName = "H", .tabType = TabType::historyItem, .sourceId = 40});
    send(AddTabEvent{.workspaceId = 1, .tabName = "E", .tabType = TabType::historyItem, .sourceId = 41});
    // A history tab holds unsaved work only once edited: E was, H shows its entry as stored.
    send(MarkHistoryTabEdited{41, true});
    // Starts at node 200 because "A" already uses node 100.
    openRequests({"B"}, 200);
    EXPECT_THAT(strip(), ElementsAre("A", "U", "H", "E", "B *"));

    // A is kept as the target, U and E because they hold unsaved work. H is untouched and B is
    // saved, so both close.
    send(CloseOtherTabsEvent{idOf("A")});
    EXPECT_THAT(strip(), ElementsAre("A *", "U", "E"));
    // Now A goes too, as it has nothing to lose, and the active mark moves to U, the leftmost tab
    // left.
    send(CloseAllTabsEvent{false});
    EXPECT_THAT(strip(), ElementsAre("U *", "E"));
    send(CloseAllTabsEvent{true});
    EXPECT_TRUE(tabs().empty());
    EXPECT_TRUE(bloc->closedTabs().empty());  // these do not go onto the stack
    // Runs out the 300 ms removal batch so that the rows can follow the list.
    clock.advance(300ms);
    waitUntil([&] { return storedStrip().empty(); });
    EXPECT_TRUE(storedStrip().empty());
}

TEST_F(TabsBlocTest, SavingAnUnsavedTabPlacesItsRequestAndClosesTheTab) {
    node(10, "collection", std::nullopt, std::nullopt, 1, "Shop");
    historyRow(40, "GET users");
    send(AddTabEvent{.workspaceId = 1,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 1,
                     .isNewRequest = true,
                     .requestJson = R"({"method":"POST"})"});
    send(AddTabEvent{.workspaceId = 1, .tabName = "GET users", .tabType = TabType::historyItem, .sourceId = 40});
    send(MarkHistoryTabEdited{40, true});  // an untouched history tab has nothing to save
    // Copies, because the ids are still needed after the saves have emptied the list.
    const TabModel unsaved = tabs()[0];
    const TabModel history = tabs()[1];

    std::vector<UnsavedTabSaveProposal> proposals;
    for (const auto& tab : {unsaved, history})
        send(PrepareUnsavedTabSaveEvent{tab.id, [&](const auto& p) { proposals.push_back(*p); }});
    ASSERT_EQ(proposals.size(), 2u);
    // "Untitled Request" is replaced by a name built from the method, and no JSON is proposed
    // since the content already sits in the tab's own node. The history tab has no node, so its
    // proposal carries the JSON along.
    EXPECT_EQ(proposals[0].requestName, "POST Request");
    EXPECT_FALSE(proposals[0].requestJson);
    EXPECT_EQ(proposals[1].requestName, "GET users");
    EXPECT_THAT(proposals[1].requestJson.value_or(""), ::testing::HasSubstr("api.example.com/users"));

    for (const auto& p : proposals)
        send(SaveOrphanedAndCloseTabEvent{p.tabId, p.sourceId, p.workspaceId, p.requestName, 10, p.requestJson});
    EXPECT_TRUE(tabs().empty());
    // The unsaved request is looked up by its old id: saving renames and moves the existing node
    // under collection 10. The history entry is saved as a new node, so it is found by parent and
    // name.
    const auto moved = db->nodes().selectFirst({.where = "id = ?", .params = {unsaved.sourceId}});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->name, "POST Request");
    EXPECT_EQ(moved->parentId, 10);
    EXPECT_EQ(db->nodes().count(
                  {.where = "parent_id = ? AND name = ?", .params = {std::int64_t{10}, std::string("GET users")}}),
              1);

    // Starts out filled, so an empty value afterwards proves that the callback really ran and
    // brought nothing.
    std::optional<UnsavedTabSaveProposal> none = UnsavedTabSaveProposal{};
    send(PrepareUnsavedTabSaveEvent{999, [&](const auto& p) { none = p; }});
    EXPECT_FALSE(none);  // not an open unsaved tab: the caller hears so
}

TEST_F(TabsBlocTest, DiscardingAnUnsavedRequestDeletesItsNodeAndReopeningBringsItBackAsItWas) {
    historyRow(40, "H");
    send(AddTabEvent{.workspaceId = 1,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 1,
                     .isNewRequest = true});
    send(AddTabEvent{.workspaceId = 1, .tabName = "H", .tabType = TabType::historyItem, .sourceId = 40});
    const auto source = tabs()[0].sourceId;
    // Taken before the discard, to compare the restored node with it as a whole and not just by
    // id.
    const auto held = collections->getNodeById(source);
    ASSERT_TRUE(held);
    send(DiscardUnsavedTabEvent{tabs()[0].id});
    EXPECT_THAT(strip(), ElementsAre("H *"));
    EXPECT_FALSE(collections->nodeExists(source));
    ASSERT_EQ(bloc->closedTabs().size(), 1u);
    // Reopened, it is back after the others with its node as it was.
    send(ReopenLastClosedTabEvent{});
    EXPECT_THAT(strip(), ElementsAre("H", "Untitled Request *"));
    EXPECT_EQ(tabs().back().sourceId, source);
    EXPECT_EQ(collections->getNodeById(source), held);
    EXPECT_TRUE(bloc->closedTabs().empty());
    // The reopened tab can be discarded again, and its node goes with it a second time.
    send(DiscardUnsavedTabEvent{tabs().back().id});
    EXPECT_FALSE(collections->nodeExists(source));

    // A save into the node that is gone fails: the tab stays and nothing is written.
    send(AddTabEvent{.workspaceId = 1,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 3,
                     .isNewRequest = true});
    const TabModel orphan = tabs().back();
    // Deleted through the repository directly, with the tab still open, so the save below meets a
    // missing node.
    collections->deleteNode(orphan.sourceId);
    // Counted after the deletion, so the comparison shows the effect of the failed save alone.
    const auto nodesBefore = db->nodes().count({});
    send(SaveOrphanedAndCloseTabEvent{orphan.id, orphan.sourceId, 1, "Saved", 0, std::nullopt});
    EXPECT_THAT(strip(), ElementsAre("H", "Untitled Request *"));
    EXPECT_EQ(db->nodes().count({}), nodesBefore);
    send(RemoveTabEvent{orphan.id, true});

    send(DiscardUnsavedTabEvent{idOf("H")});  // a history item keeps its entry
    EXPECT_EQ(db->responseHistory().count({}), 1);
    send(AddTabEvent{.workspaceId = 1,
                     .tabName = "Untitled Request",
                     .tabType = TabType::orphanedRequest,
                     .sourceId = 2,
                     .isNewRequest = true});
    const auto second = tabs().back().sourceId;
    // Closes the remaining tabs and deletes the nodes of unsaved requests in one go, unlike a
    // plain close, which leaves nodes alone.
    send(DiscardUnsavedAndCloseAllEvent{});
    EXPECT_TRUE(tabs().empty());
    EXPECT_FALSE(collections->nodeExists(second));
}

TEST_F(TabsBlocTest, ClosingTheHolderDropsPendingRemovals) {
    openRequests({"A", "B"});
    send(RemoveTabEvent{idOf("B")});
    // The removal of B is still waiting for its batch. One second is well past the 300 ms, yet
    // both rows must remain because the holder that would write them is gone.
    bloc.reset();
    clock.advance(1s);
    drainEvents();
    EXPECT_EQ(storedStrip().size(), 2u);
}

TEST_F(TabsBlocTest, MissingCollaboratorsAreRefusedAtConstruction) {
    // `makeBloc` reads the world's members at the time of the call, so the second holder is
    // offered a null repository and must throw instead of failing at first use.
    tabEntries.reset();
    EXPECT_THROW(makeBloc(), std::invalid_argument);
}

// The lookup goes by position in the text, not by nesting: "hmac" inside "auth" comes before the
// outer PUT and wins. A number such as 5 is passed over in favour of the next text value. Results
// are in upper case, and empty text, a missing key or an unterminated value all give GET.
TEST(MethodInRequestJsonTest, TheFirstMethodKeyWithATextValueWins) {
    struct Case {
        std::string json;
        std::string method;
    };
    for (const auto& c : std::vector<Case>{{R"({"url":"x","method":"post"})", "POST"},
                                           {R"({"method" :  "delete"})", "DELETE"},
                                           {R"({"auth":{"method":"hmac"},"method":"PUT"})", "HMAC"},
                                           {R"({"method":5,"x":{"method":"patch"}})", "PATCH"},
                                           {R"({"url":"x"})", "GET"},
                                           {"", "GET"},
                                           {R"({"method":"unterminated)", "GET"}}) {
        EXPECT_EQ(methodInRequestJson(c.json), c.method) << c.json;
    }
}

}  // namespace
}  // namespace tolvo::testing
