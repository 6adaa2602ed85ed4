#include "repository/environments/environment_repository.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/repository_environments/environment_fixture.h"

namespace tolvo {
namespace {

struct EnvironmentRepositoryTest : testing::EnvironmentTest {};

std::vector<std::string> names(const std::vector<EnvironmentModel>& models) {
    std::vector<std::string> out;
    for (const auto& m : models) out.push_back(m.name);
    return out;
}

TEST_F(EnvironmentRepositoryTest, ListsShowLiveEnvironmentsWithTheSelectionMarked) {
    const auto dev = repo.insertEnvironment("Dev", 1);
    const auto prod = repo.insertEnvironment("Prod", 1);
    repo.insertEnvironment("Elsewhere", 2);
    const auto gone = offline.createEnvironmentOffline("Gone", 1).id;
    markSynced(gone);
    offline.deleteEnvironmentOffline(gone);  // soft-deleted: pending "delete"

    EXPECT_EQ(env(dev).syncStatus, "local");
    EXPECT_EQ(env(dev).pendingSyncOperation, "none");
    EXPECT_EQ(repo.fetchEnvironments(1),
              (std::vector<EnvironmentModel>{{dev, "Dev", false, false}, {prod, "Prod", false, false}}));

    repo.addNewSelectedEnvironment(1, dev);
    repo.addNewSelectedEnvironment(1, prod);  // replaces the selection
    EXPECT_EQ(repo.getSelectedEnv(1), prod);
    EXPECT_EQ(repo.fetchEnvironments(1),
              (std::vector<EnvironmentModel>{{dev, "Dev", false, false}, {prod, "Prod", true, false}}));
    EXPECT_EQ(db->selectedEnvironment().count(), 1);

    std::vector<std::vector<EnvironmentModel>> seen;
    std::mutex m;
    auto watching = repo.watchEnvironments(1, [&](const auto& list) {
        std::lock_guard lock(m);
        seen.push_back(list);
    });
    repo.updateEnvironmentName(dev, "Development");
    {
        std::lock_guard lock(m);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1],
                  (std::vector<EnvironmentModel>{{dev, "Development", false, false}, {prod, "Prod", false, false}}));
    }
    watching.cancel();

    // The hidden row is still found, renamed and hard-deleted by id.
    EXPECT_EQ(repo.updateEnvironmentName(gone, "Renamed"), 1);
    EXPECT_EQ(repo.deleteEnvironmentById(gone), 1);
    EXPECT_EQ(repo.deleteEnvironmentById(gone), 0);
    EXPECT_EQ(repo.updateEnvironmentName(12345, "x"), 0);
}

TEST_F(EnvironmentRepositoryTest, SearchMatchesTheTextLiterallyAndCachesPerQuery) {
    repo.insertEnvironment("abc", 1);
    repo.insertEnvironment("A_C staging", 1);
    repo.insertEnvironment("100% ready", 1);

    EXPECT_EQ(names(repo.searchEnvironments(1, "a_c")), (std::vector<std::string>{"A_C staging"}));
    EXPECT_EQ(names(repo.searchEnvironments(1, "%")), (std::vector<std::string>{"100% ready"}));
    EXPECT_EQ(names(repo.searchEnvironments(1, "")).size(), 3u);

    repo.insertEnvironment("a_c later", 1);
    EXPECT_EQ(names(repo.searchEnvironments(1, "a_c")), (std::vector<std::string>{"A_C staging"}));  // cached
    clock.advance(std::chrono::minutes(31));
    EXPECT_EQ(names(repo.searchEnvironments(1, "a_c")).size(), 2u);
}

TEST_F(EnvironmentRepositoryTest, OfflineFirstReadCarriesTheAgeOfTheLastSync) {
    repo.insertEnvironment("Dev", 1);
    auto never = repo.getEnvironmentsOfflineFirst(1);
    EXPECT_EQ(never.data.size(), 1u);
    EXPECT_FALSE(never.lastSyncedAt);
    EXPECT_TRUE(never.isStale);
    EXPECT_EQ(never.syncStatus, "idle");

    meta->record = SyncMetadataRecord{"environments", clock.now() - std::chrono::seconds(60), "syncing", std::nullopt};
    auto recent = repo.getEnvironmentsOfflineFirst(1);
    EXPECT_FALSE(recent.isStale);
    EXPECT_EQ(recent.syncStatus, "syncing");
    meta->record->lastSyncedAt = clock.now() - std::chrono::seconds(121);
    EXPECT_TRUE(repo.getEnvironmentsOfflineFirst(1).isStale);
}

TEST_F(EnvironmentRepositoryTest, VariablesAreNumberedAfterTheLastAndRenumberedAfterADelete) {
    const auto e = repo.insertEnvironment("Dev", 1);
    const auto a = addVariable(e, "a");
    const auto b = addVariable(e, "b");
    const auto c = addVariable(e, "c");
    const auto d = addVariable(e, "d");
    EXPECT_EQ(orders(e), (std::vector<std::int64_t>{1, 2, 3, 4}));  // the caller's 99 is ignored
    EXPECT_EQ(var(a).syncStatus, "local");

    repo.deleteVariableAndUpdateOrder(b, e);
    EXPECT_EQ(orders(e), (std::vector<std::int64_t>{0, 1, 2}));

    repo.updateVariablesOrder({d, a, c});
    EXPECT_EQ(var(d).orderIndex, 0);
    EXPECT_EQ(var(a).orderIndex, 1);
    EXPECT_EQ(var(c).orderIndex, 2);
    for (auto id : {a, c, d}) {
        EXPECT_EQ(var(id).syncStatus, "pending_push");
        EXPECT_EQ(var(id).pendingSyncOperation, "update");
    }
}

TEST_F(EnvironmentRepositoryTest, ReorderingLeavesRowsPendingDeleteAlone) {
    const auto e = offline.createEnvironmentOffline("Dev", 1).id;
    const auto a = offline.createVariableOffline(e, {.variableKey = "a", .orderIndex = 5}).id;
    const auto b = offline.createVariableOffline(e, {.variableKey = "b", .orderIndex = 6}).id;
    markVariableSynced(b);
    offline.deleteVariableOffline(b);
    repo.updateVariablesOrder({b, a});
    EXPECT_EQ(var(b).orderIndex, 6);
    EXPECT_EQ(var(b).pendingSyncOperation, "delete");
    EXPECT_EQ(var(a).orderIndex, 1);
}

TEST_F(EnvironmentRepositoryTest, VariableListsComeFromTheSharedCacheUntilAWriteDropsThem) {
    const auto e = repo.insertEnvironment("Dev", 1);
    const auto a = addVariable(e, "a");
    EXPECT_EQ(repo.getVariablesForEnvironment(e).front().variableKey, "a");
    EXPECT_EQ(repo.getVariablesForEnvironment(e).front().type, "");  // null texts read as empty

    db::EnvironmentVariablesCompanion direct;
    direct.variableKey = std::optional<std::string>("changed behind the cache");
    db->environmentVariables().update(direct, "id = ?", {a});
    EnvironmentRepository other{[this] { return db; },
                                {.variableCache = &variableCache, .clock = &clock, .timers = &clock}};
    EXPECT_EQ(other.getVariablesForEnvironment(e).front().variableKey, "a");

    other.updateEnvironmentVariable(a, std::string("k"));
    EXPECT_EQ(repo.getVariablesForEnvironment(e).front().variableKey, "k");
}

TEST_F(EnvironmentRepositoryTest, UpdatingAVariableResolvesItsVisibleFlag) {
    const auto e = repo.insertEnvironment("Dev", 1);
    const auto a = addVariable(e, "a");  // visible null
    EXPECT_EQ(repo.updateEnvironmentVariable(a, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false), 1);
    EXPECT_EQ(var(a).visible, true);  // a null flag becomes true, whatever was asked
    repo.updateEnvironmentVariable(a, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    EXPECT_EQ(var(a).visible, false);
    repo.updateEnvironmentVariable(a, std::nullopt, std::string("secret"));
    EXPECT_EQ(var(a).visible, false);  // the stored flag stays when none is given
    EXPECT_EQ(var(a).type, "secret");
    EXPECT_EQ(var(a).syncStatus, "local");
    EXPECT_EQ(repo.updateEnvironmentVariable(987654), 0);
}

TEST_F(EnvironmentRepositoryTest, DeletingTheActiveEnvironmentClearsIt) {
    const auto dev = repo.insertEnvironment("Dev", 1);
    const auto prod = repo.insertEnvironment("Prod", 1);
    addVariable(dev, "a");
    repo.setActiveEnvironmentForWorkspace(1, prod);
    EXPECT_EQ(repo.deleteEnvironmentById(dev), 1);
    EXPECT_EQ(repo.getActiveEnvironmentId(1), prod);
    EXPECT_EQ(db->environmentVariables().count(), 0);

    EXPECT_EQ(repo.deleteEnvironmentById(prod), 1);
    EXPECT_FALSE(repo.getActiveEnvironmentId(1));

    const auto qa = repo.insertEnvironment("QA", 1);
    repo.setActiveEnvironmentForWorkspace(1, qa);
    repo.setActiveEnvironmentForWorkspace(1, std::nullopt);
    EXPECT_FALSE(repo.getActiveEnvironmentId(1));
}

TEST(EnvironmentRepositoryWithoutWorkspace, FailsWithTheGettersMessage) {
    FakeClock clock;
    EnvironmentRepository::VariableCache cache{clock, clock};
    EnvironmentRepository repo{[] { return std::shared_ptr<WorkspaceDatabase>(); },
                               {.variableCache = &cache, .clock = &clock, .timers = &clock}};
    try {
        repo.fetchEnvironments(1);
        FAIL();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
    }
    repo.clearCacheForWorkspace(1);  // needs no database
}

}  // namespace
}  // namespace tolvo
