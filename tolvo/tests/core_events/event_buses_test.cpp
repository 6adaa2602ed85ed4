/*
 * Checks that the event buses queue what is emitted and hand it to their listeners once the event
 * loop runs. Tests therefore subscribe, emit, call drainEvents and only then look at what the
 * listeners collected. Apart from one bus built locally and installed for a single test, they use
 * the process-wide instances, which outlive each test, while the listeners write to the test's own
 * locals.
 */
#include "core/events/event_buses.h"

#include <gtest/gtest.h>

#include "core/event_loop.h"

namespace tolvo {
namespace {

TEST(CollectionEventBusTest, DeliversAfterEmitToCurrentListenersOnly) {
    auto& bus = CollectionEventBus::instance();
    // The loop has not run when the listeners below subscribe. Were recipients chosen at delivery,
    // this event would still turn up at the head of all.
    bus.emitEvent(NodeDeleted{1});  // nobody listens: dropped
    std::vector<std::string> all;
    std::vector<std::string> renames;
    auto allSub = bus.listen([&](const CollectionEvent& e) { all.push_back(toString(e)); });
    // A typed listener gets the one event type it names, already unwrapped, so NodeCreated does
    // not reach it.
    auto renameSub = bus.listenTo<NodeRenamed>([&](const NodeRenamed& e) { renames.push_back(e.newName); });
    auto secondRenameSub = bus.listenTo<NodeRenamed>([&](const NodeRenamed& e) { renames.push_back(e.newName + "'"); });
    bus.emitEvent(NodeCreated{5, std::nullopt, "collection"});
    bus.emitEvent(NodeRenamed{5, "Users"});
    bus.emitEvent(NodeRenamed{6, "Orders"});
    // emitEvent returns before any listener has run, so an emitter cannot count on their effects
    // yet.
    EXPECT_TRUE(all.empty());
    drainEvents();
    EXPECT_EQ(all, (std::vector<std::string>{"NodeCreated(nodeId: 5, parentId: null, type: collection)",
                                             "NodeRenamed(nodeId: 5, newName: Users)",
                                             "NodeRenamed(nodeId: 6, newName: Orders)"}));
    // Each event goes to its listeners in the order they subscribed before the next event is
    // delivered, hence Users, Users' and not Users, Orders.
    EXPECT_EQ(renames, (std::vector<std::string>{"Users", "Users'", "Orders", "Orders'"}));
}

TEST(CollectionEventBusTest, TheInstalledBusIsTheProcessWideOneUntilTakenBack) {
    CollectionEventBus built;  // as the composition root builds it
    std::vector<std::string> seen;
    auto sub = built.listen([&](const CollectionEvent& e) { seen.push_back(toString(e)); });
    CollectionEventBus::install(&built);
    EXPECT_EQ(&CollectionEventBus::instance(), &built);
    CollectionEventBus::instance().emitEvent(NodeDeleted{3});
    drainEvents();
    EXPECT_EQ(seen, (std::vector<std::string>{"NodeDeleted(nodeId: 3)"}));

    // The bus is a local of this test. Left installed, instance() would go on handing out its
    // address to later tests after it was destroyed.
    CollectionEventBus::install(nullptr);
    EXPECT_NE(&CollectionEventBus::instance(), &built);
}

TEST(CollectionEventBusTest, TextForms) {
    // The text has its own order: workspaceId is the third value here but comes last in the
    // output.
    EXPECT_EQ(toString(CookieUpdated{"api.example", "sid", 3, "enabled"}),
              "CookieUpdated(domain: api.example, cookieName: sid, action: enabled, workspaceId: 3)");
    EXPECT_EQ(toString(RequestCreated{7, 2, "List users"}),
              "RequestCreated(nodeId: 7, parentId: 2, requestName: List users)");
    EXPECT_EQ(toString(NodeRequestTypeChanged{7, "POST", {}}), "NodeRequestTypeChanged(nodeId: 7, newMethod: POST)");
    EXPECT_EQ(toString(NodeAuthChanged{2, "folder"}), "NodeAuthChanged(nodeId: 2, nodeType: folder)");
}

TEST(CollectionEventBusTest, AThrowingListenerDoesNotStopTheOthers) {
    auto& bus = CollectionEventBus::instance();
    int reached = 0;
    // Subscribed first, so it throws before the good listener has had its turn. The exception must
    // not leave drainEvents either, or the test would end there.
    auto bad = bus.listen([](const CollectionEvent&) { throw std::runtime_error("listener bug"); });
    auto good = bus.listen([&](const CollectionEvent&) { ++reached; });
    bus.emitEvent(NodeVariablesChanged{1});
    drainEvents();
    EXPECT_EQ(reached, 1);
}

TEST(OtherEventBusesTest, EnvironmentHistoryAndEntityRefresh) {
    std::vector<std::int64_t> closed;
    std::vector<EntityTypeEnum> refreshed;
    auto env = EnvironmentEventBus::instance().listen([&](const EnvironmentEvent& e) {
        // RenameEnvironment carries the same id 4, so without this check closed would hold it
        // twice.
        if (auto* d = std::get_if<DeleteEnvironment>(&e)) closed.push_back(d->environmentId);
    });
    auto history = HistoryEventBus::instance().listen(
        [&](const HistoryEvent& e) { closed.push_back(std::get<DeleteHistoryItemEvent>(e).historyItemId); });
    auto orgs = EntityRefreshEventBus::instance().listen([&](const EntityTypeEnum& t) { refreshed.push_back(t); });
    EnvironmentEventBus::instance().emitEvent(RenameEnvironment{4, "prod"});
    EnvironmentEventBus::instance().emitEvent(DeleteEnvironment{4});
    HistoryEventBus::instance().emitEvent(DeleteHistoryItemEvent{9});
    EntityRefreshEventBus::instance().notifyOrganizationsRefreshed();
    drainEvents();
    // Two separate buses fill this list, and their events arrive in the order they were emitted.
    EXPECT_EQ(closed, (std::vector<std::int64_t>{4, 9}));
    EXPECT_EQ(refreshed, std::vector<EntityTypeEnum>{EntityTypeEnum::organizations});
}

}  // namespace
}  // namespace tolvo
