/*
 * Builds simulated devices on top of SyncBatchTest, so a test can drive the sync state holder
 * while its requests reach the fixture's backend. SyncDevice gives its database to a pull, a push
 * and a directive handler, puts these behind a coordinator, and hands that to a bloc watched by a
 * probe. TwoDevicesTest shares the clock, token and connectivity between two such devices but
 * gives each its own database. Its loop helper alternates running events with moving the clock,
 * because timers there depend on that clock.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/preferences_store.h"
#include "presentation/bloc/sync/sync_bloc.h"
#include "services/sync_apply/entity_batch_applier.h"
#include "services/sync_coordinator/batch_pull_use_case.h"
#include "services/sync_coordinator/batch_sync_use_case.h"
#include "testing/bloc_probe.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_account_context_store.h"
#include "tests/services_sync_batch/sync_batch_fixture.h"
#include "tests/services_sync_coordinator/coordinator_harness.h"

namespace tolvo::testing {

// An environment coordinator that was never given its dependencies: runs nothing.
inline EnvironmentSyncCoordinator::Options noEnvironmentSync(const Clock& clock, EntityRefreshEventBus& refresh) {
    // The clock and the refresh bus go in by address, so both must outlive the coordinator built
    // from these options.
    EnvironmentSyncCoordinator::Options options;
    options.isLocalMode = [] { return false; };
    options.clock = &clock;
    options.refresh = &refresh;
    return options;
}

// One device of a signed-in user: its own SQLCipher workspace database, the real sync stack over
// loopback HTTP to the shared fake backend, its coordinator and its sync state holder.
struct SyncDevice {
    // Keeps references and pointers into the fixture, the checker and the monitor, so a device
    // must be destroyed before them.
    SyncDevice(SyncBatchTest& t, std::shared_ptr<WorkspaceDatabase> database, NetworkChecker& checker,
               PollingConnectivityMonitor& monitor)
        : db(std::move(database)),
          localMode(t.f.options(), t.clock),
          contexts(WorkspaceContextManager::Options{.accounts = std::make_shared<testkit::FakeAccountContextStore>(),
                                                    .holder = &holder,
                                                    .localMode = &localMode,
                                                    .timers = &t.clock}),
          environments(noEnvironmentSync(t.clock, refresh)) {
        // Holds its own copy of the shared pointer, so any copy of the getter keeps this database
        // alive.
        const auto getter = [d = db] { return d; };
        BatchPullKeyHooks h;
        h.clientSecretHash = [] { return makeReadyFuture(Result<std::string>(std::string(64, 'c'))); };
        h.currentUserId = [&t] { return std::optional<std::int64_t>(t.user.id); };
        auto api = t.makeApi(h);
        BatchSyncUseCaseParts parts;
        parts.api = api;
        parts.pull = std::make_shared<BatchPullUseCase>(
            api, std::make_shared<EntityBatchApplier>(getter, EntityBatchApplierOptions{.clock = &t.clock}),
            LocalSyncDataSource(getter));
        parts.push = std::make_shared<BatchPushUseCase>(api, getter);
        parts.directives = std::make_shared<PreflightDirectiveHandler>(getter, MonitoringHooks{});
        parts.clock = &t.clock;
        SyncCoordinator::Options o;
        // The parts are moved away here, so each field has to be set above this line.
        o.batchSync = std::make_shared<BatchSyncUseCase>(std::move(parts));
        o.getAccessToken = [&t] { return makeReadyFuture(std::optional<std::string>(t.token)); };
        o.networkChecker = &checker;
        o.connectivity = &monitor;
        o.clock = &t.clock;
        o.timers = &t.clock;
        coordinator = std::make_unique<SyncCoordinator>(std::move(o));
        dataSource = std::make_shared<LocalSyncDataSource>(getter);
        // Apart from the data source, the bloc gets raw pointers, so it must be destroyed before
        // the members they point to.
        bloc = std::make_unique<SyncBloc>(SyncBlocDependencies{.dataSource = dataSource,
                                                               .coordinator = coordinator.get(),
                                                               .contexts = &contexts,
                                                               .environments = &environments,
                                                               .preferences = &preferences,
                                                               .clock = &t.clock});
        probe = std::make_unique<BlocProbe<SyncBloc>>(*bloc);
    }
    // The probe is settled while the bloc still exists, then released before the bloc it watches.
    ~SyncDevice() {
        probe->settle();
        probe.reset();
        bloc.reset();
    }

    // One "id type name syncStatus" string per node of workspace 1, in id order, so two devices
    // compare as plain vectors. A differing status alone makes them unequal.
    std::vector<std::string> tree() const {
        std::vector<std::string> out;
        for (const auto& n : db->nodes().select({.where = "work_space_id = 1", .orderBy = "id"}))
            out.push_back(std::to_string(n.id) + " " + n.type + " " + n.name + " " + n.syncStatus);
        return out;
    }

    // Members are initialised in this order: holder and localMode must precede contexts, and
    // refresh must precede environments, which take their addresses.
    std::shared_ptr<WorkspaceDatabase> db;
    std::unique_ptr<SyncCoordinator> coordinator;
    std::shared_ptr<LocalSyncDataSource> dataSource;
    DatabaseManager holder{[] { return std::shared_ptr<AccountDatabase>(); }, DatabaseLog::shared()};
    LocalModeService localMode;
    WorkspaceContextManager contexts;
    EntityRefreshEventBus refresh;
    EnvironmentSyncCoordinator environments;
    InMemoryPreferencesStore preferences;
    std::unique_ptr<SyncBloc> bloc;
    std::unique_ptr<BlocProbe<SyncBloc>> probe;
};

// Two devices of one user on one fake backend.
struct TwoDevicesTest : SyncBatchTest {
    std::shared_ptr<testkit::SettableConnectivity> source = std::make_shared<testkit::SettableConnectivity>();
    // The address is asked for at check time, because this member is built before SetUp has run.
    NetworkChecker checker{source, [this]() -> std::optional<std::string> { return backend.baseUrl(); }};
    PollingConnectivityMonitor monitor{source, clock};
    std::unique_ptr<SyncDevice> a, b;

    void SetUp() override {
        SyncBatchTest::SetUp();
        auto other = f.open(WorkspaceType::personal, "device-b");
        addWorkspace(*other, kWorkspace);
        a = std::make_unique<SyncDevice>(*this, db, checker, monitor);
        b = std::make_unique<SyncDevice>(*this, other, checker, monitor);
    }
    void TearDown() override {
        // Both devices go while the clock, checker and monitor they point to are still alive.
        a.reset();
        b.reset();
    }

    // Runs the loop until `done`, moving the fake clock on for retries and pauses.
    bool until(const std::function<bool()>& done) {
        // At most 200 rounds of 500 ms, so up to 100 seconds of fake time. The clock stays put
        // when plain events are enough.
        for (int i = 0; i < 200 && !done(); ++i) {
            runEventLoopUntil(done, 50);
            if (!done()) clock.advance(std::chrono::milliseconds(500));
        }
        return done();
    }
};

}  // namespace tolvo::testing
