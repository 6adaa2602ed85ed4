#include "services/context/workspace_context_manager.h"

#include <gtest/gtest.h>

#include "tests/services_context/context_fixture.h"

namespace tolvo {
namespace {

using P = ContextSwitchingPhase;

struct WorkspaceContextManagerTest : ::testing::Test, testing::ContextFixture {};

template <class F>
std::string failureOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

TEST_F(WorkspaceContextManagerTest, WithoutARecordedContextTheUsersPersonalDatabaseOpens) {
    accounts->signIn(7);
    auto db = manager.getCurrentWorkspaceDb();
    EXPECT_EQ(db->type(), WorkspaceType::personal);
    EXPECT_EQ(manager.currentContextType(), "personal");
    EXPECT_EQ(holder.currentDbOrNull(), db);
    EXPECT_EQ(manager.currentWorkspaceDbSync(), db);
    EXPECT_EQ(manager.databaseGetter()(), db);
    EXPECT_FALSE(accounts->row);

    testing::addWorkspace(*db, 5);  // a real encrypted file of that user
    EXPECT_TRUE(std::filesystem::exists(files.file(WorkspaceType::personal, "7")));
    EXPECT_EQ(manager.getCurrentWorkspaceDb(), db);
}

// A sync step still on a worker when the application shuts down calls the getter after the
// manager is gone: it is told there is no workspace.
TEST(WorkspaceContextManagerLifetime, TheDatabaseGetterOutlivesItsManagerAndThenFindsNoWorkspace) {
    WorkspaceContextManager::DatabaseGetter getter;
    {
        testing::ContextFixture context;
        context.accounts->signIn(7);
        const auto opened = context.manager.getCurrentWorkspaceDb();
        getter = context.manager.databaseGetter();
        EXPECT_EQ(getter(), opened);
    }
    EXPECT_THROW(getter(), StateError);
}

TEST_F(WorkspaceContextManagerTest, ARowOfAnotherUserIsDeletedAndThePersonalDatabaseOpens) {
    accounts->signIn(7);
    accounts->row = ActiveContextRecord{"organization", 99, 8, 3, 0};
    auto db = manager.getCurrentWorkspaceDb();
    EXPECT_EQ(db->type(), WorkspaceType::personal);
    EXPECT_FALSE(accounts->row);
}

TEST_F(WorkspaceContextManagerTest, ARecordedOrganizationOpensThatOrganizationsDatabase) {
    accounts->signIn(7);
    accounts->row = ActiveContextRecord{"organization", 99, 7, std::nullopt, 0};
    auto db = manager.getCurrentWorkspaceDb();
    EXPECT_EQ(db->type(), WorkspaceType::organization);
    EXPECT_EQ(manager.currentContextType(), "organization");
    testing::addWorkspace(*db, 1);
    EXPECT_TRUE(std::filesystem::exists(files.file(WorkspaceType::organization, "99_user_7")));
}

TEST_F(WorkspaceContextManagerTest, MissingDatabasesFailWithTheirMessages) {
    EXPECT_EQ(failureOf([&] { manager.currentWorkspaceDbSync(); }),
              "No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
    EXPECT_EQ(failureOf([&] { manager.getCurrentWorkspaceDb(); }),
              "No authenticated user found. Cannot load workspace database.");
    accounts->failWith = "disk I/O error";
    EXPECT_EQ(failureOf([&] { manager.getCurrentWorkspaceDb(); }), "disk I/O error");
}

TEST_F(WorkspaceContextManagerTest, LocalModeAdoptsTheLocalDatabaseUntilReset) {
    accounts->signIn(7);
    auto personal = manager.getCurrentWorkspaceDb();
    auto local = localMode.initializeLocalMode();

    EXPECT_EQ(manager.initializeLocalMode(local), local);
    EXPECT_TRUE(manager.isLocalMode());
    EXPECT_EQ(holder.currentDbOrNull(), local);
    EXPECT_THROW(personal->workspaces().count(), std::exception);  // the previous one was closed
    EXPECT_FALSE(accounts->row);

    manager.resetWorkspaceDatabase();
    EXPECT_FALSE(manager.isLocalMode());
    EXPECT_FALSE(manager.currentContextType());
    EXPECT_EQ(localMode.cachedDatabase(), nullptr);
    EXPECT_EQ(holder.currentDbOrNull(), nullptr);
    EXPECT_TRUE(localMode.initializeLocalMode()->getWorkspace(1));  // the file opens again
}

TEST_F(WorkspaceContextManagerTest, EnteringLocalModeAgainKeepsTheLocalDatabaseOpen) {
    manager.initializeLocalMode(localMode.initializeLocalMode());
    auto again = localMode.initializeLocalMode();  // the cached connection, already current
    EXPECT_EQ(manager.initializeLocalMode(again), again);
    EXPECT_EQ(holder.currentDbOrNull(), again);
    EXPECT_NO_THROW(again->workspaces().count());
}

TEST_F(WorkspaceContextManagerTest, ASwitchPublishesEightPhasesWithPausesThenTheCompletion) {
    accounts->signIn(7);
    manager.getCurrentWorkspaceDb();
    auto future = manager.switchToOrganizationContext(99, 7);

    drainEvents();
    ASSERT_EQ(states.size(), 1u);  // preparing, then a pause
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(states.size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(states.size(), 2u);  // saving current state
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(states.size(), 6u);  // clearing, switching and loading need no pause, up to loading collections

    ASSERT_TRUE(finish(future));
    std::vector<ContextSwitchingState> expected;
    for (auto p : {P::preparing, P::savingCurrentState, P::clearingOldData, P::switchingDatabase,
                   P::loadingConfiguration, P::loadingCollections, P::loadingEnvironments, P::finalizing}) {
        expected.push_back(ContextSwitchingState::progressOf(p));
    }
    expected.push_back(ContextSwitchingState::completed());
    EXPECT_EQ(states, expected);

    EXPECT_EQ(manager.currentContextType(), "organization");
    EXPECT_EQ(accounts->row, (ActiveContextRecord{"organization", 99, 7, std::nullopt, accounts->nowMs}));

    states.clear();
    ASSERT_TRUE(finish(manager.switchToPersonalContext("7")));
    EXPECT_EQ(states.size(), 9u);
    EXPECT_EQ(manager.currentWorkspaceDbSync()->type(), WorkspaceType::personal);
    EXPECT_EQ(accounts->row, (ActiveContextRecord{"personal", std::nullopt, 7, std::nullopt, accounts->nowMs}));
}

TEST_F(WorkspaceContextManagerTest, ADeferredCompletionWaitsForTheWorkspaceStateHolder) {
    accounts->signIn(7);
    manager.setDeferCompletion(true);
    ASSERT_TRUE(finish(manager.switchToPersonalContext("7")));
    ASSERT_EQ(states.size(), 8u);
    EXPECT_EQ(states.back(), ContextSwitchingState::progressOf(P::finalizing));

    manager.emitDeferredProgress(ContextSwitchingState::progressOf(P::loadingCollections, "Syncing workspace..."));
    manager.completeContextSwitch();
    drainEvents();
    EXPECT_FALSE(manager.deferCompletion());
    ASSERT_EQ(states.size(), 10u);
    EXPECT_EQ(states[8].message, "Syncing workspace...");
    EXPECT_EQ(states[9], ContextSwitchingState::completed());
}

TEST_F(WorkspaceContextManagerTest, AFailedRowWriteEndsTheSwitchWithAnErrorAndNoDatabase) {
    accounts->signIn(7);
    manager.getCurrentWorkspaceDb();
    accounts->failWith = "database is locked";
    const auto result = finish(manager.switchToPersonalContext("7"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "database is locked");
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states.back(), ContextSwitchingState::failed("database is locked"));
    EXPECT_EQ(states.back().phase, P::preparing);
    EXPECT_FALSE(manager.currentContextType());
    EXPECT_EQ(holder.currentDbOrNull(), nullptr);
}

TEST_F(WorkspaceContextManagerTest, AfterDisposeTheProgressStreamWorksAgain) {
    accounts->signIn(7);
    manager.getCurrentWorkspaceDb();
    manager.dispose();
    EXPECT_FALSE(manager.currentContextType());

    std::vector<ContextSwitchingState> seen;
    auto again = manager.progressStream().subscribe([&](const auto& s) { seen.push_back(s); });
    manager.emitSwitchError();
    drainEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].error, "Organization is no longer accessible. You may have been removed.");
    EXPECT_TRUE(states.empty());  // the old channel is gone
}

TEST(ContextSwitchingStateTest, ProgressAndTextForm) {
    EXPECT_DOUBLE_EQ(ContextSwitchingState::progressOf(P::finalizing).progress(), 1.0);
    EXPECT_DOUBLE_EQ(ContextSwitchingState::progressOf(P::preparing).progress(), 0.125);
    EXPECT_EQ(ContextSwitchingState::completed().toString(),
              "ContextSwitchingState(phase: Finalizing, progress: 100%, isComplete: true, error: null)");
    EXPECT_EQ(ContextSwitchingState::failed("boom").toString(),
              "ContextSwitchingState(phase: Preparing, progress: 13%, isComplete: false, error: boom)");
    EXPECT_EQ(ContextSwitchingState::progressOf(P::switchingDatabase).description(), "Changing database context...");
    EXPECT_EQ(phaseLabel(P::savingCurrentState), "Saving Current State");
    EXPECT_EQ(phaseNumber(P::loadingEnvironments), 7);
}

}  // namespace
}  // namespace tolvo
