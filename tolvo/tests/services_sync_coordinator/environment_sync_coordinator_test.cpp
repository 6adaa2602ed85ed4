/*
 * Takes the environment sync coordinator through loading, refused runs, failed runs and
 * overlapping runs. signInAndLoad() stores tokens and hands over the databases and repositories;
 * before it, a sync answers false and the pending count is 0. Outcomes are read from the returned
 * future, the "environments" record in the account database and a counter of refresh events. The
 * key check hook can stop a run halfway, and the fake clock decides when an unforced run may start
 * again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "services/sync_coordinator/environment_sync_coordinator.h"
#include "tests/services_environment_sync/env_sync_fixture.h"

namespace tolvo::testing {
namespace {

// The coordinator over a real account database, the real environment sync
// and the fake backend's environment routes.
struct EnvironmentSyncCoordinatorTest : EnvSyncTest {
    std::shared_ptr<AuthDatabase> accounts = std::make_shared<AuthDatabase>(AuthDatabaseOptions{
        .directory = [this] { return f.dir.path(); }, .keys = &f.keys, .log = &f.log, .clock = &clock});
    InMemoryCredentialStore store;
    SessionExpirationEventBus sessionBus{clock};
    std::shared_ptr<AuthTokenRepository> tokens = std::make_shared<AuthTokenRepository>(store, sessionBus, clock);
    // The deleter does nothing because the fixture owns repo as a member; a normal shared_ptr
    // would delete it a second time.
    std::shared_ptr<EnvironmentSyncRepository> repository{&repo, [](EnvironmentSyncRepository*) {}};
    EntityRefreshEventBus refresh;
    int refreshed = 0;
    Subscription refreshListener = refresh.listen([this](const EntityTypeEnum&) { ++refreshed; });
    bool localMode = false;
    // Runs inside each key check, so a test can swap in code that acts in the middle of a run.
    std::function<void()> duringKeyCheck = [] {};
    // Declared last, so the members its options point to are built before it and destroyed after
    // it.
    EnvironmentSyncCoordinator coordinator{options()};

    EnvironmentSyncCoordinator::Options options() {
        EnvironmentSyncCoordinator::Options o;
        o.isLocalMode = [this] { return localMode; };
        o.ensureAllKeysAvailable = [this](std::int64_t) {
            duringKeyCheck();
            return std::string("ready");
        };
        o.clock = &clock;
        o.refresh = &refresh;
        return o;
    }

    void signInAndLoad() {
        ASSERT_TRUE(tokens->updateTokens(fx.token, 3600, "refresh-token").has_value());
        coordinator.initializeNetworkListener(fx.api, accounts, getter, repository, tokens, ws);
    }

    // Reads the record afresh on a database worker at each call; an empty answer means no run has
    // been recorded.
    std::optional<db::auth::SyncMetadataRecord> status() {
        return runInBackground([this] { return accounts->getSyncMetadata("environments"); }).wait();
    }
};

TEST_F(EnvironmentSyncCoordinatorTest, SyncsTheLoadedWorkspaceAndRecordsIt) {
    fx.server.addEnvironment(ws, 501, "Staging", "");
    signInAndLoad();
    EXPECT_TRUE(coordinator.syncNow().wait());
    EXPECT_TRUE(env(501).has_value());
    ASSERT_TRUE(status().has_value());
    EXPECT_EQ(status()->syncStatus, "idle");
    EXPECT_TRUE(status()->lastSyncedAt.has_value());
    // The refresh event arrives through the event loop, so the counter is read only after draining
    // it.
    drainEvents();
    EXPECT_EQ(refreshed, 1);

    offline.createEnvironmentOffline("Local only", ws);
    EXPECT_GE(coordinator.getPendingEnvironmentCount().wait(), 1);
    coordinator.dispose();
    // The offline environment is still unsent, but a disposed coordinator no longer counts it.
    EXPECT_EQ(coordinator.getPendingEnvironmentCount().wait(), 0);
    EXPECT_FALSE(coordinator.syncNow().wait());
}

TEST_F(EnvironmentSyncCoordinatorTest, RefusesQuietlyOrRecordsTheFailure) {
    EXPECT_FALSE(coordinator.syncNow().wait()) << "nothing loaded yet";
    EXPECT_EQ(coordinator.getPendingEnvironmentCount().wait(), 0);

    signInAndLoad();
    localMode = true;
    EXPECT_FALSE(coordinator.syncNow().wait());
    EXPECT_FALSE(status().has_value()) << "local mode leaves the account database alone";

    localMode = false;
    // Unlike local mode, a missing token leaves a trace: the run answers false and its reason is
    // stored.
    ASSERT_TRUE(tokens->clearTokens().has_value());
    EXPECT_FALSE(coordinator.syncNow().wait());
    ASSERT_TRUE(status().has_value());
    EXPECT_EQ(status()->syncStatus, "failed");
    EXPECT_EQ(status()->errorMessage, "Not authenticated");

    // A run whose environment sync itself fails (the backend is down) still ends, and is recorded as done.
    ASSERT_TRUE(tokens->updateTokens(fx.token, 3600, "refresh-token").has_value());
    fx.backend.respondWith("GET", pullPath, 503, {{"success", false}}, 10);
    EXPECT_TRUE(coordinator.syncNow().wait());
    // The record said "failed" after the step without tokens, so "idle" shows that this run
    // replaced it.
    EXPECT_EQ(status()->syncStatus, "idle");
}

TEST_F(EnvironmentSyncCoordinatorTest, OneRunPerWorkspaceAndUnforcedRunsAreSpaced) {
    signInAndLoad();
    std::promise<void> entered, proceed;
    auto gate = proceed.get_future().share();
    std::atomic<bool> first{true};
    // Only the first run stops at the gate; setting the promise again in a later run would throw.
    // The hook has to run on a worker, because the test thread blocks in the wait for entered and
    // runs no event loop there.
    duringKeyCheck = [&] {
        if (first.exchange(false)) {
            entered.set_value();
            gate.wait();
        }
    };
    auto running = coordinator.syncNow();
    entered.get_future().wait();
    // The first run is still held, so this one must be refused at once; if it queued behind the
    // first, the test would hang, as the gate opens only afterwards.
    EXPECT_FALSE(coordinator.syncNow().wait());
    proceed.set_value();
    EXPECT_TRUE(running.wait());
    EXPECT_TRUE(coordinator.syncNow().wait());

    // syncNow() was accepted right after a finished run, but this unforced call is refused until
    // the clock has moved on by five seconds.
    EXPECT_FALSE(coordinator.syncEnvironments(accounts, repository, tokens, ws).wait());
    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(coordinator.syncEnvironments(accounts, repository, tokens, ws).wait());
    // 3723 seconds are 3600 + 120 + 3, hence 1:02:03, and the remaining 42 microseconds are padded
    // to six digits.
    EXPECT_EQ(EnvironmentSyncCoordinator::elapsedText(std::chrono::microseconds(3723000042)), "1:02:03.000042");
}

}  // namespace
}  // namespace tolvo::testing
