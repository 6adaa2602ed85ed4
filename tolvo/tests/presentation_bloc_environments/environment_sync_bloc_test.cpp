/*
 * Drives the environment sync bloc with events against a fake backend and compares both the states
 * it emits and the requests it causes. A test adds events, waits through the probe for a state, a
 * condition or quiet, and then reads the bloc; the backend's log of pulls shows whether a run was
 * made, skipped or dropped. The token has to be stored before the bloc is used, since a run
 * without one ends in an error before it pulls.
 */
#include "presentation/bloc/environments/environment_sync_bloc.h"

#include <gtest/gtest.h>

#include "core/credential_store.h"
#include "core/events/session_expiration_event_bus.h"
#include "repository/auth/auth_token_repository.h"
#include "testing/bloc_probe.h"
#include "tests/services_environment_sync/env_sync_fixture.h"

namespace tolvo {
namespace {

using testing::BlocProbe;

// The environment sync of workspace 7 against the fake backend, with a stored access token.
struct EnvironmentSyncBlocTest : testing::EnvSyncTest {
    InMemoryCredentialStore credentials;
    SessionExpirationEventBus sessionBus{clock};
    // The last argument takes a duration and returns at once, so a wait the repository makes
    // through it costs the test no time.
    std::shared_ptr<AuthTokenRepository> tokens =
        std::make_shared<AuthTokenRepository>(credentials, sessionBus, clock, [](std::chrono::milliseconds) {});
    std::unique_ptr<EnvironmentSyncBloc> bloc;
    std::unique_ptr<BlocProbe<EnvironmentSyncBloc>> probe;

    void SetUp() override {
        EnvSyncTest::SetUp();
        encryptionRequired = false;
        ASSERT_TRUE(tokens->saveTokens(AuthTokenModel::fromApiResponse(fx.token, "refresh", 3600, fx.user.id, clock)));
        // The fixture keeps ownership of repo, hence the deleter that does nothing; the default
        // one would delete the fixture's object once the bloc let go of it.
        bloc = std::make_unique<EnvironmentSyncBloc>(EnvironmentSyncBlocDependencies{
            .sync = std::shared_ptr<EnvironmentSyncRepository>(&repo, [](auto*) {}), .tokens = tokens});
        probe = std::make_unique<BlocProbe<EnvironmentSyncBloc>>(*bloc);
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave a response held, so it is released
        // before the bloc that waits for it is destroyed.
        fx.backend.releaseHeld();
        probe.reset();
        bloc.reset();
    }
    std::size_t pulls() { return fx.backend.requestsTo("GET", pullPath).size(); }
};

TEST_F(EnvironmentSyncBlocTest, ARunReportsItsCountsAndARecentRunIsSkippedUntilTheWorkspaceIsAnnouncedAgain) {
    fx.server.addEnvironment(ws, 100, "Dev");
    fx.server.addVariable(100, 1000, "host", "localhost");
    bloc->add(SyncEnvironmentsEvent{ws, false});
    ASSERT_NE(probe->waitFor<EnvironmentSyncedState>(), nullptr);
    const auto synced = std::get<EnvironmentSyncedState>(bloc->state());
    EXPECT_EQ(synced.workspaceId, ws);
    EXPECT_EQ(synced.environmentsAdded, 1);
    EXPECT_EQ(synced.variablesAdded, 1);
    EXPECT_FALSE(synced.skipped);
    EXPECT_TRUE(synced.hasChanges());
    EXPECT_TRUE(std::holds_alternative<EnvironmentSyncingState>(probe->states().front()));
    EXPECT_EQ(bloc->currentWorkspaceId(), ws);

    // Within five minutes an unforced run is skipped and changes nothing.
    bloc->syncCurrentWorkspace();
    // The bloc is already in a synced state from the first run, so the condition also asks for
    // skipped; waiting for the type alone would end at once.
    ASSERT_TRUE(probe->waitUntil([&] {
        const auto* s = std::get_if<EnvironmentSyncedState>(&bloc->state());
        return s && s->skipped;
    }));
    const auto skipped = std::get<EnvironmentSyncedState>(bloc->state());
    EXPECT_EQ(skipped.message, "Sync not needed - cache still valid");
    EXPECT_FALSE(skipped.hasChanges());
    const auto pullsBefore = pulls();

    // The clock has not moved since the first run, so it is this announcement, for the same id,
    // that ends the skipping.
    bloc->add(UpdateActiveWorkspaceEvent{ws});
    bloc->syncCurrentWorkspace();
    ASSERT_TRUE(probe->waitUntil([&] {
        const auto* s = std::get_if<EnvironmentSyncedState>(&bloc->state());
        return s && !s->skipped;
    }));
    EXPECT_EQ(pulls(), pullsBefore + 1);
    EXPECT_FALSE(bloc->isSyncing());
}

TEST_F(EnvironmentSyncBlocTest, ASecondRequestWhileOneRunsIsDroppedNotQueued) {
    fx.backend.holdNext("GET", pullPath);
    bloc->add(SyncEnvironmentsEvent{ws, true});
    // Once the held request has arrived, the first run is surely under way when the two further
    // events are added.
    ASSERT_TRUE(probe->waitUntil([&] { return fx.backend.requestsTo("GET", pullPath).size() == 1; }));
    bloc->add(SyncEnvironmentsEvent{ws, true});
    bloc->add(SyncEnvironmentsEvent{ws, true});
    fx.backend.releaseHeld();
    ASSERT_TRUE(probe->waitUntil([&] { return !bloc->isSyncing(); }));
    // A queued run would start only after the first one ended; settling gives it time to show up
    // as a second pull.
    ASSERT_TRUE(probe->settle());
    EXPECT_EQ(pulls(), 1u);
}

TEST_F(EnvironmentSyncBlocTest, AWorkspaceOutsideTheOpenDatabaseIsNeverSynchronised) {
    bloc->syncCurrentWorkspace();  // no workspace announced yet: id 0
    // Even a forced request is refused here, and without any state, not even an error.
    bloc->add(SyncEnvironmentsEvent{12345, true});
    ASSERT_TRUE(probe->settle());
    EXPECT_TRUE(probe->states().empty());
    EXPECT_EQ(pulls(), 0u);
    EXPECT_FALSE(bloc->isSyncing());
}

TEST_F(EnvironmentSyncBlocTest, FailuresBecomeErrorStatesAndNeverBlockTheNextRun) {
    ASSERT_TRUE(tokens->clearTokens());
    bloc->add(SyncEnvironmentsEvent{ws, true});
    const auto* noToken = probe->waitFor<EnvironmentSyncErrorState>();
    ASSERT_NE(noToken, nullptr);
    // Kept as a copy so the wait below can tell the second error from this one, which stays the
    // bloc's state until the next run emits.
    const std::string authMessage = noToken->message;
    EXPECT_EQ(authMessage, "Authentication failed. Please log in again.");
    EXPECT_FALSE(noToken->isOffline);
    EXPECT_EQ(pulls(), 0u);

    ASSERT_TRUE(tokens->saveTokens(AuthTokenModel::fromApiResponse(fx.token, "refresh", 3600, fx.user.id, clock)));
    fx.backend.respondWith("GET", pullPath, 500, {{"error", "boom"}});
    bloc->add(SyncEnvironmentsEvent{ws, true});
    ASSERT_TRUE(probe->waitUntil([&] {
        const auto* e = std::get_if<EnvironmentSyncErrorState>(&bloc->state());
        return e && e->message != authMessage;
    }));
    const auto failed = std::get<EnvironmentSyncErrorState>(bloc->state());
    EXPECT_TRUE(failed.message.starts_with("Sync failed")) << failed.message;
    EXPECT_FALSE(failed.isOffline);

    bloc->add(SyncEnvironmentsEvent{ws, true});
    ASSERT_NE(probe->waitFor<EnvironmentSyncedState>(), nullptr);
}

}  // namespace
}  // namespace tolvo
