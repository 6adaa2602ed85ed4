/*
 * Tests two blocs by sending them events and checking the states they reach: one follows the
 * health of a workspace's encryption keys, the other offers to import local data. Key notices
 * travel over an event bus while user actions are added to the bloc directly, and in both cases
 * the probe has to settle before the state is read. Each fixture owns the databases, clock and
 * services that its bloc reaches through callbacks or pointers, so these are declared ahead of the
 * bloc and outlive it. Time passes through the fake clock, which lets a three-second notice and a
 * one-week delay be checked without waiting.
 */
#include <gtest/gtest.h>

#include "core/preferences_store.h"
#include "presentation/bloc/local_data/local_data_import_bloc.h"
#include "presentation/bloc/sync/encryption_health_bloc.h"
#include "testing/bloc_probe.h"
#include "testing/fake_clock.h"
#include "tests/data/workspace_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// A key service that is configured or not and answers fetches as told.
struct FakeKeys {
    // The callbacks read these fields when they are called, so a test can change them after the
    // bloc was built and the next event sees the new value.
    bool configured = true;
    bool fetchSucceeds = true;
    std::int64_t decrypted = 4;
    std::vector<std::string> calls;

    // The callbacks capture this, so the object must stay at its address for as long as the bloc
    // may call them.
    EncryptionKeyOperations operations() {
        return {.isConfigured = [this] { return configured; },
                .prefetchKeys =
                    [this](const std::vector<std::int64_t>&) {
                        calls.push_back("prefetch");
                        return 1;
                    },
                .resetCooldown = [this](std::int64_t) { calls.push_back("reset"); },
                .fetchAllKeyVersions =
                    [this](std::int64_t) {
                        // Prefetch, reset and fetch leave their names in calls, in order; the
                        // configured check and the decryption leave no trace there.
                        calls.push_back("fetch");
                        return fetchSucceeds;
                    },
                .reDecrypt = [this](std::shared_ptr<WorkspaceDatabase>, std::int64_t) { return decrypted; }};
    }
};

struct EncryptionHealthTest : ::testing::Test {
    WorkspaceFixture files;
    std::shared_ptr<WorkspaceDatabase> db = files.open();
    FakeClock clock;
    FakeKeys keys;
    EncryptionEventBus& bus = EncryptionEventBus::instance();
    EncryptionHealthBloc bloc{
        {.database = [this] { return db; }, .keys = keys.operations(), .bus = &bus, .timers = &clock}};
    BlocProbe<EncryptionHealthBloc> probe{bloc};

    // This body runs before the members are destroyed, so work still queued finds the database,
    // keys and clock alive.
    ~EncryptionHealthTest() override { probe.settle(); }
    // The bus delivers on the loop, after which the holder may start work of its own.
    void notice(EncryptionEvent e) {
        bus.emitEvent(std::move(e));
        drainEvents();
        probe.settle();
    }
};

TEST_F(EncryptionHealthTest, AMissingKeyIsReportedAndNoticesOfOtherWorkspacesAreIgnored) {
    bloc.add(EncryptionHealthInitialized{7});
    probe.settle();
    EXPECT_EQ(std::get<EncryptionHealthy>(bloc.state()).workspaceId, 7);

    // The first number is the workspace and the second the key version: {8, 2} leaves workspace 7
    // healthy, {7, 3} degrades it and puts version 3 in the message.
    notice(EncryptionKeyMissing{8, 2});
    EXPECT_TRUE(probe.holds<EncryptionHealthy>());
    notice(EncryptionKeyMissing{7, 3});
    EXPECT_EQ(std::get<EncryptionDegraded>(bloc.state()),
              (EncryptionDegraded{EncryptionHealthStatus::keyMissing, 7, "Encryption key version 3 is missing"}));

    keys.configured = false;  // signed out: a failed fetch changes nothing
    notice(EncryptionKeyFetchFailed{7, "offline"});
    EXPECT_EQ(std::get<EncryptionDegraded>(bloc.state()).status, EncryptionHealthStatus::keyMissing);
    keys.configured = true;
    // The same notice now takes effect although the state was already degraded, so a later problem
    // replaces the message of an earlier one.
    notice(EncryptionKeyFetchFailed{7, "offline"});
    EXPECT_EQ(std::get<EncryptionDegraded>(bloc.state()).message, "Failed to fetch encryption keys");
}

TEST_F(EncryptionHealthTest, ArrivingKeysRecoverTheStoredValuesAndTheNoticeHidesAfterThreeSeconds) {
    bloc.add(EncryptionHealthInitialized{7});
    notice(EncryptionKeyFetchStarted{7});
    EXPECT_TRUE(probe.holds<EncryptionRecovering>());
    notice(EncryptionKeyFetchSucceeded{7, {2, 1}});
    // The count of 4 comes from FakeKeys::decrypted, the number of values reDecrypt reports, and
    // not from the two key versions in the notice.
    EXPECT_EQ(std::get<EncryptionRecovered>(bloc.state()), (EncryptionRecovered{7, 4}));
    // The two steps bracket the limit: at 2999 ms the notice still shows, at 3000 ms it gives way
    // to the healthy state.
    clock.advance(2999ms);
    probe.settle();
    EXPECT_TRUE(probe.holds<EncryptionRecovered>());
    clock.advance(1ms);
    probe.settle();
    EXPECT_EQ(std::get<EncryptionHealthy>(bloc.state()).workspaceId, 7);

    // A degraded state within the three seconds after a recovery is not hidden by them.
    notice(EncryptionKeyFetchSucceeded{7, {2}});
    ASSERT_TRUE(probe.holds<EncryptionRecovered>());
    clock.advance(1s);
    notice(EncryptionKeyMissing{7, 5});
    // This ends six seconds after the recovery, well past the point where its timer would have
    // fired.
    clock.advance(5s);
    probe.settle();
    EXPECT_TRUE(probe.holds<EncryptionDegraded>());
}

TEST_F(EncryptionHealthTest, RetryAndTheReturnToTheForeground) {
    bloc.add(EncryptionHealthRetryRequested{});  // no workspace yet: nothing
    probe.settle();
    EXPECT_TRUE(probe.states().empty());

    bloc.add(EncryptionHealthInitialized{7});
    notice(EncryptionKeyMissing{7, 1});
    keys.fetchSucceeds = false;
    bloc.add(EncryptionHealthRetryRequested{});
    probe.settle();
    // The order counts: the cooldown is reset before the fetch.
    EXPECT_EQ(keys.calls, (std::vector<std::string>{"reset", "fetch"}));
    EXPECT_EQ(std::get<EncryptionDegraded>(bloc.state()).message, "Failed to fetch encryption keys. Try again later.");

    keys.fetchSucceeds = true;
    bloc.add(EncryptionHealthAppForegrounded{});  // degraded and configured: retries
    probe.settle();
    EXPECT_EQ(std::get<EncryptionRecovered>(bloc.state()).recoveredCount, 4);
    bloc.add(EncryptionHealthAppForegrounded{});  // not degraded: nothing
    probe.settle();
    // Two retries with two calls each make 4, so the last return to the foreground added none.
    EXPECT_EQ(keys.calls.size(), 4u);

    // The clock was not advanced after the recovery, so it is the retry without configured keys
    // that leads to the healthy state here, not the three-second timer.
    keys.configured = false;
    bloc.add(EncryptionHealthRetryRequested{});
    probe.settle();
    EXPECT_TRUE(probe.holds<EncryptionHealthy>());
}

struct LocalDataImportTest : ::testing::Test {
    WorkspaceFixture files;
    FakeClock clock;
    LocalModeService localMode{files.options(), clock};
    InMemoryPreferencesStore store;
    LocalModePreferences preferences{store, clock};
    // The factory yields no account database; the constructor below hands the holder its workspace
    // database directly.
    DatabaseManager holder{[] { return std::shared_ptr<AccountDatabase>(); }, DatabaseLog::shared()};
    std::shared_ptr<WorkspaceDatabase> target = files.open(WorkspaceType::personal, "42");
    LocalDataImportBloc bloc{{.localMode = &localMode,
                              .preferences = &preferences,
                              .databases = &holder,
                              .localDatabase = files.options(),
                              .importer = std::make_shared<LocalDataImportService>(clock)}};
    BlocProbe<LocalDataImportBloc> probe{bloc};

    LocalDataImportTest() {
        holder.setCurrentDb(target);
        addWorkspace(*target, 500, "Team");
        addWorkspace(*target, 501, "Mine");
        // The default workspace is 501, while the import test names 500, which shows that the
        // requested workspace decides.
        target->database().execute("UPDATE workspaces SET is_default = 1 WHERE id = 501");
    }
    ~LocalDataImportTest() override { probe.settle(); }

    void makeLocalData() {
        auto local = localMode.initializeLocalMode();
        // A single collection goes in, hence the counts of 1 in the tests that use this.
        local->nodes().insert(nodeRow(9001, LocalModeService::kLocalWorkspaceId, "collection"));
    }
    void check() {
        bloc.add(CheckLocalData{});
        probe.settle();
    }
};

TEST_F(LocalDataImportTest, AnOfferNeedsLocalDataAndAWorkspaceToWriteTo) {
    check();  // no local database at all
    EXPECT_TRUE(probe.holds<LocalDataDismissed>());

    makeLocalData();
    // The update has no condition, so neither workspace is writable any more.
    target->database().execute("UPDATE workspaces SET role = 'viewer'");
    check();
    EXPECT_TRUE(probe.holds<LocalDataDismissed>());
    EXPECT_FALSE(preferences.hasSkippedLocalImport());  // it comes back once a writable workspace exists

    target->database().execute("UPDATE workspaces SET role = 'owner'");
    check();
    const auto* offer = std::get_if<LocalDataAvailable>(&bloc.state());
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->summary.collectionCount, 1);
    EXPECT_EQ(offer->workspaces.size(), 2u);
    const auto states = probe.states().size();
    check();  // the same offer again is not emitted twice
    EXPECT_EQ(probe.states().size(), states);
}

TEST_F(LocalDataImportTest, ImportingMovesTheDataAndTheOfferDoesNotReturn) {
    makeLocalData();
    check();
    ASSERT_TRUE(probe.holds<LocalDataAvailable>());
    bloc.add(ImportAllData{500});
    probe.settle();
    const auto* done = std::get_if<LocalDataImported>(&bloc.state());
    ASSERT_TRUE(done) << bloc.state().index();
    EXPECT_EQ(done->result.collectionCount, 1);
    // The one local collection now sits under workspace 500, and the local database is still there
    // but holds no nodes.
    EXPECT_EQ(target->nodes().count({.where = "work_space_id = 500"}), 1);
    EXPECT_EQ(localMode.cachedDatabase()->nodes().count(), 0);
    EXPECT_TRUE(preferences.hasSkippedLocalImport());
    check();
    EXPECT_TRUE(probe.holds<LocalDataDismissed>());
}

TEST_F(LocalDataImportTest, AFailedImportSaysWhyAndOffersAgain) {
    makeLocalData();
    check();
    bloc.add(ImportAllData{777});  // no such workspace in the target
    probe.settle();
    const auto* error = std::get_if<LocalDataImportError>(&bloc.state());
    ASSERT_TRUE(error);
    // Just the prefix is compared, since the rest is the text of the underlying failure.
    EXPECT_TRUE(error->message.starts_with("Import failed: ")) << error->message;
    // A failed import must not set the flag that a successful one sets, or the check below would
    // dismiss the offer.
    EXPECT_FALSE(preferences.hasSkippedLocalImport());
    check();
    EXPECT_TRUE(probe.holds<LocalDataAvailable>());
}

TEST_F(LocalDataImportTest, PuttingOffForAWeekAndDecliningForGood) {
    makeLocalData();
    bloc.add(DeferImport{});
    probe.settle();
    EXPECT_TRUE(preferences.isImportDeferred());
    check();
    EXPECT_TRUE(probe.holds<LocalDataDismissed>());
    // One second past the full week, so the result does not hang on how the exact limit is
    // treated.
    clock.advance(std::chrono::hours(24 * 7) + 1s);
    check();
    EXPECT_TRUE(probe.holds<LocalDataAvailable>());

    bloc.add(DismissImport{});
    probe.settle();
    EXPECT_TRUE(preferences.hasSkippedLocalImport());
    // Declining goes further than putting off: the local database itself is removed.
    EXPECT_FALSE(localMode.isLocalDatabaseExists());
}

}  // namespace
}  // namespace tolvo::testing
