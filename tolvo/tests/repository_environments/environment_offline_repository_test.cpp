#include "repository/environments/environment_offline_repository.h"

#include <gtest/gtest.h>

#include "core/events/event_buses.h"
#include "tests/repository_environments/environment_fixture.h"

namespace tolvo {
namespace {

struct EnvironmentOfflineTest : testing::EnvironmentTest {};

TEST_F(EnvironmentOfflineTest, NewEnvironmentsArePendingCreateUntilPushed) {
    const auto e = offline.createEnvironmentOffline("Dev", 1);
    EXPECT_EQ(e.name, "Dev");
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.syncStatus, "pending_push");
    EXPECT_EQ(e.pendingSyncOperation, "create");
    EXPECT_FALSE(e.lastSyncedAt);

    offline.updateEnvironmentOffline(e.id, "Development");
    EXPECT_EQ(env(e.id).name, "Development");
    EXPECT_EQ(env(e.id).pendingSyncOperation, "create");

    markSynced(e.id);
    offline.updateEnvironmentOffline(e.id, "Dev again");
    EXPECT_EQ(env(e.id).syncStatus, "pending_push");
    EXPECT_EQ(env(e.id).pendingSyncOperation, "update");

    offline.updateEnvironmentOffline(424242, "nobody");  // no row: nothing happens, no failure
}

TEST_F(EnvironmentOfflineTest, ANeverSyncedEnvironmentIsRemovedWithEverythingThatNamesIt) {
    const auto e = offline.createEnvironmentOffline("Dev", 1).id;
    offline.createVariableOffline(e, {.variableKey = "host"});
    repo.addNewSelectedEnvironment(1, e);
    repo.setActiveEnvironmentForWorkspace(1, e);

    offline.deleteEnvironmentOffline(e);
    EXPECT_FALSE(db->getEnvironmentRaw(e));
    EXPECT_EQ(db->environmentVariables().count(), 0);
    EXPECT_EQ(db->selectedEnvironment().count(), 0);
    EXPECT_FALSE(repo.getActiveEnvironmentId(1));
}

TEST_F(EnvironmentOfflineTest, ASyncedEnvironmentIsHiddenAndMarkedForDelete) {
    const auto e = offline.createEnvironmentOffline("Dev", 1).id;
    const auto v = offline.createVariableOffline(e, {.variableKey = "host"}).id;
    markSynced(e);
    markVariableSynced(v);

    offline.deleteEnvironmentOffline(e);
    const auto row = env(e);
    EXPECT_TRUE(row.deletedAt);
    EXPECT_EQ(row.syncStatus, "pending_push");
    EXPECT_EQ(row.pendingSyncOperation, "delete");
    EXPECT_TRUE(repo.fetchEnvironments(1).empty());
    EXPECT_EQ(var(v).syncStatus, "synced");  // the variables keep their own marks
}

TEST_F(EnvironmentOfflineTest, AVariableForAMissingEnvironmentClosesItsTabAndFails) {
    std::vector<EnvironmentEvent> events;
    auto listening = EnvironmentEventBus::instance().listen([&](const auto& e) { events.push_back(e); });
    try {
        offline.createVariableOffline(777, {.variableKey = "x"});
        FAIL();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(),
                     "This environment no longer exists. The tab has been closed — please pick another environment.");
    }
    drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<DeleteEnvironment>(events[0]).environmentId, 777);
    EXPECT_EQ(db->environmentVariables().count(), 0);

    const auto e = offline.createEnvironmentOffline("Dev", 1).id;
    markSynced(e);
    offline.deleteEnvironmentOffline(e);
    const auto v = offline.createVariableOffline(e, {.initialValue = "h", .variableKey = "host", .type = "default"});
    EXPECT_EQ(v.orderIndex, 0);
    EXPECT_EQ(v.pendingSyncOperation, "create");
    EXPECT_EQ(v.initialValue, "h");
    EXPECT_FALSE(v.currentValue);
}

TEST_F(EnvironmentOfflineTest, VariableEditsMarkTheirEnvironmentWithoutChangingItsOperation) {
    const auto e = repo.insertEnvironment("Dev", 1);  // "local" / "none"
    const auto before = env(e).updatedAt;
    const auto v = offline.createVariableOffline(e, {.variableKey = "host", .visible = true});
    EXPECT_EQ(env(e).syncStatus, "pending_push");
    EXPECT_EQ(env(e).pendingSyncOperation, "none");

    clock.advance(std::chrono::seconds(5));
    markVariableSynced(v.id);
    offline.updateVariableOffline(v.id, {.visible = std::nullopt, .currentValue = "mine"});
    const auto row = var(v.id);
    EXPECT_FALSE(row.visible);  // stored as given: null counts as visible
    EXPECT_EQ(row.currentValue, "mine");
    EXPECT_EQ(row.variableKey, "host");
    EXPECT_EQ(row.pendingSyncOperation, "update");
    EXPECT_GT(env(e).updatedAt.secondsSinceEpoch(), before.secondsSinceEpoch());
    EXPECT_EQ(env(e).pendingSyncOperation, "none");
}

TEST_F(EnvironmentOfflineTest, DeletingTheMiddleVariableLeavesAGap) {
    const auto e = offline.createEnvironmentOffline("Dev", 1).id;
    const auto a = offline.createVariableOffline(e, {.variableKey = "a", .orderIndex = 0}).id;
    const auto b = offline.createVariableOffline(e, {.variableKey = "b", .orderIndex = 1}).id;
    const auto c = offline.createVariableOffline(e, {.variableKey = "c", .orderIndex = 2}).id;
    offline.deleteVariableOffline(b);  // never synced: removed
    EXPECT_EQ(orders(e), (std::vector<std::int64_t>{0, 2}));

    markVariableSynced(c);
    offline.deleteVariableOffline(c);  // synced: hidden, marked
    EXPECT_EQ(var(c).pendingSyncOperation, "delete");
    EXPECT_TRUE(var(c).deletedAt);
    ASSERT_EQ(repo.getVariablesForEnvironment(e).size(), 1u);
    EXPECT_EQ(repo.getVariablesForEnvironment(e).front().id, a);
}

}  // namespace
}  // namespace tolvo
