/*
 * Runs the whole sync stack of two devices against one fake backend and compares their databases,
 * results and coordinator state. The devices share the fixture's token, network checker,
 * connectivity monitor and fake clock, while each has its own database, use case and coordinator.
 * A test writes local rows or server entities, syncs a device and reads back its nodes or status
 * row. The order of the sync calls decides which device sees whose change.
 */
#include <gtest/gtest.h>

#include "services/sync_coordinator/batch_sync_use_case.h"
#include "testing/event_loop_wait.h"
#include "tests/services_sync_batch/sync_batch_fixture.h"
#include "tests/services_sync_coordinator/coordinator_harness.h"

namespace tolvo::testing {
namespace {

using Status = SyncCoordinatorResultStatus;

// One device: its own SQLCipher workspace database and the whole sync stack
// over loopback HTTP to the shared fake backend.
struct Device {
    std::shared_ptr<WorkspaceDatabase> db;
    // Shared with the coordinator, so a test can also call the run directly and pass by the
    // coordinator's gates.
    std::shared_ptr<BatchSyncUseCase> run;
    std::unique_ptr<SyncCoordinator> coordinator;
};

struct SyncRunTest : SyncBatchTest {
    // The order of these members matters. The checker and the monitor are built from source, and
    // the coordinators in a and b hold plain pointers to both. Members are destroyed in reverse
    // order, so the devices go before what they point to.
    std::shared_ptr<testkit::SettableConnectivity> source = std::make_shared<testkit::SettableConnectivity>();
    NetworkChecker checker{source, [this]() -> std::optional<std::string> { return backend.baseUrl(); }};
    PollingConnectivityMonitor monitor{source, clock};
    std::unique_ptr<Device> a, b;

    void SetUp() override {
        SyncBatchTest::SetUp();
        auto other = f.open(WorkspaceType::personal, "device-b");
        // The second database needs its own workspace row; device a works on the database of the
        // base fixture.
        addWorkspace(*other, kWorkspace);
        a = makeDevice(db);
        b = makeDevice(other);
    }

    // The secret hash is a fixed string of 64 characters, and the user id is read from the fixture
    // when asked for, not when the hooks are made.
    BatchPullKeyHooks plainKeys() {
        BatchPullKeyHooks h;
        h.clientSecretHash = [] { return makeReadyFuture(Result<std::string>(std::string(64, 'c'))); };
        h.currentUserId = [this] { return std::optional<std::int64_t>(user.id); };
        return h;
    }

    // Pull, push and directives work on the same database through one getter, and pull and push
    // share one api. The runner preset hooks stay unset, so a test can put in its own before it
    // builds the use case.
    BatchSyncUseCaseParts partsFor(const std::shared_ptr<WorkspaceDatabase>& database) {
        const auto getter = fixedWorkspaceDatabase(database);
        auto api = makeApi(plainKeys());
        BatchSyncUseCaseParts parts;
        parts.api = api;
        parts.pull = std::make_shared<BatchPullUseCase>(
            api, std::make_shared<EntityBatchApplier>(getter, EntityBatchApplierOptions{.clock = &clock}),
            LocalSyncDataSource(getter));
        parts.push = std::make_shared<BatchPushUseCase>(api, getter);
        parts.directives = std::make_shared<PreflightDirectiveHandler>(getter, MonitoringHooks{});
        parts.clock = &clock;
        return parts;
    }

    std::unique_ptr<Device> makeDevice(std::shared_ptr<WorkspaceDatabase> database) {
        auto device = std::make_unique<Device>();
        device->db = database;
        device->run = std::make_shared<BatchSyncUseCase>(partsFor(database));
        SyncCoordinator::Options o;
        o.batchSync = device->run;
        // Reads the fixture's token at each request, so a test can change the user of a living
        // device by assigning token.
        o.getAccessToken = [this] { return makeReadyFuture(std::optional<std::string>(token)); };
        o.networkChecker = &checker;
        o.connectivity = &monitor;
        // The one fake clock gives both the time and the timers, so moving it also fires what is
        // due.
        o.clock = &clock;
        o.timers = &clock;
        device->coordinator = std::make_unique<SyncCoordinator>(std::move(o));
        device->coordinator->registerWorkspace(kWorkspace);
        return device;
    }

    // Forced, because runs in quick succession would otherwise be debounced. settle may move the
    // fake clock on while it waits, so a time to be compared later must be read right after the
    // call.
    SyncCoordinatorResult sync(Device& d) { return settle(d.coordinator->syncNow(kWorkspace, {.force = true}), clock); }

    void edit(Device& d, std::int64_t id, const std::string& name) { rename(*d.db, id, name); }

    // One text per node, ordered by id so that the lists of two devices can be compared directly.
    // The sync status is part of it, so an edit not yet pushed makes them differ. The filter names
    // workspace 1 literally and finds nothing for another kWorkspace.
    static std::vector<std::string> tree(Device& d) {
        std::vector<std::string> out;
        for (const auto& n : d.db->nodes().select({.where = "work_space_id = 1", .orderBy = "id"}))
            out.push_back(std::to_string(n.id) + " " + n.type + " " + n.name + " " + n.syncStatus);
        return out;
    }

    // Dereferences the answer, so the workspace must already have a status row.
    db::WorkspaceSyncStatusData status(Device& d) { return *d.db->getSyncStatus(kWorkspace); }
};

TEST_F(SyncRunTest, TwoDevicesConvergeThroughTheirCoordinators) {
    // A collection, a folder in it and a request in the folder: three linked rows that go up in
    // one run.
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    pending(3, "request", 2, "create", kWorkspace, nlohmann::json{{"url", "https://api.example/login"}}.dump());
    const auto first = sync(*a);
    ASSERT_EQ(first.status, Status::success) << first.message.value_or("");
    EXPECT_EQ(first.result->pushedChanges, 3);

    const auto initial = settle(b->coordinator->performInitialSync(kWorkspace), clock);
    ASSERT_EQ(initial.status, Status::success);
    EXPECT_EQ(initial.result->pulledChanges, 3);
    EXPECT_TRUE(status(*b).initialCollectionLoadCompleted);
    EXPECT_EQ(tree(*b), tree(*a));

    // The edits touch different nodes and do not compete. B uploads the new name of 3 first; A
    // then gets it and uploads the new name of 2, which B sees only after one more run.
    edit(*b, 3, "Login");
    edit(*a, 2, "Auth");
    ASSERT_EQ(sync(*b).status, Status::success);
    const auto second = sync(*a);  // pulls B's edit, then pushes its own
    ASSERT_EQ(second.status, Status::success);
    // B's next run may move the fake clock on while it waits.
    const auto aCompleted = clock.now();
    EXPECT_EQ(second.result->pushedChanges, 1);
    ASSERT_EQ(sync(*b).status, Status::success);
    EXPECT_EQ(tree(*a), tree(*b));
    EXPECT_EQ(tree(*a), (std::vector<std::string>{"1 collection collection 1 synced", "2 folder Auth synced",
                                                  "3 request Login synced"}));
    EXPECT_EQ(a->coordinator->stateOf(kWorkspace).lastSyncCompleted, aCompleted);
}

// What a device pushed comes back in its next pull: that is nothing downloaded. A change made
// elsewhere is, and so is a deletion made elsewhere.
TEST_F(SyncRunTest, ADevicesOwnUploadIsNotCountedAsDownloadedByItsNextRun) {
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    pending(3, "request", 2, "create", kWorkspace, nlohmann::json{{"url", "https://api.example/login"}}.dump());
    const auto pushed = sync(*a);
    ASSERT_EQ(pushed.status, Status::success) << pushed.message.value_or("");
    EXPECT_EQ(pushed.result->pushedChanges, 3);
    // The second run has nothing new on either side, so both counts must be 0 although three rows
    // were pushed just before.
    const auto echo = sync(*a);
    ASSERT_EQ(echo.status, Status::success) << echo.message.value_or("");
    EXPECT_EQ(echo.result->pulledChanges, 0);
    EXPECT_EQ(echo.result->pushedChanges, 0);

    ASSERT_EQ(settle(b->coordinator->performInitialSync(kWorkspace), clock).status, Status::success);
    edit(*b, 3, "Login");
    ASSERT_EQ(sync(*b).status, Status::success);
    const auto fromB = sync(*a);
    ASSERT_EQ(fromB.status, Status::success);
    EXPECT_EQ(fromB.result->pulledChanges, 1);
    EXPECT_EQ(tree(*a), tree(*b));
}

// The application shuts down while a run waits on one of its steps: the run ends cancelled and
// no later step starts on the use case that is gone.
TEST_F(SyncRunTest, ARunWhoseUseCaseIsGoneEndsCancelledWithoutItsNextStep) {
    // Stays unresolved until the test decides, which holds the run at a known step while the use
    // case is destroyed.
    Promise<Result<void>> presetsPulled;
    bool presetsAsked = false, presetsPushed = false;
    auto parts = partsFor(db);
    parts.pullRunnerPresets = [&](const std::string&, bool, std::int64_t) {
        presetsAsked = true;
        return presetsPulled.future();
    };
    parts.pushRunnerPresets = [&](const std::string&, std::int64_t) {
        presetsPushed = true;
        return makeReadyFuture(Result<void>{});
    };
    auto useCase = std::make_unique<BatchSyncUseCase>(std::move(parts));
    const auto run = useCase->call(token, false, {}, kWorkspace);
    // The run must have reached the held step first; destroying the use case earlier would test a
    // run that never waited there.
    ASSERT_TRUE(runEventLoopUntil([&] { return presetsAsked; }, 60000));

    // Destroy first, resolve second: the awaited step succeeds with its owner already gone, so a
    // run that went on would set presetsPushed.
    useCase.reset();
    presetsPulled.resolve(Result<void>{});
    drainEvents();
    EXPECT_FALSE(presetsPushed);
    EXPECT_TRUE(run.isCancelled());
}

TEST_F(SyncRunTest, AWriteElsewhereBetweenPullAndPushIsPulledByTheNextRun) {
    pending(1, "collection", std::nullopt);
    // Progress is reported between the pull and the push, which lets the callback write to the
    // server at just that point. The pull is over by then, so node 50 must still be missing after
    // this run.
    const auto onProgress = [this](const BatchSyncProgress& p) {
        if (p.phase == "pushing" && p.message == "Pushing changes...") {
            server.putEntity(kWorkspace, "collection", {{"id", 50}, {"name", "From elsewhere"}});
        }
    };
    const auto run = settle(a->run->call(token, false, onProgress, kWorkspace), clock);
    ASSERT_TRUE(run.has_value()) << run.error().message;
    EXPECT_EQ(run->pushResult->acceptedCount, 1);
    EXPECT_FALSE(db->getNodeIncludingDeleted(50).has_value());

    // Had the first run stored a cursor later than the write of 50, this pull would pass over it
    // and the device would miss it.
    ASSERT_EQ(sync(*a).status, Status::success);
    ASSERT_TRUE(db->getNodeIncludingDeleted(50).has_value());
    EXPECT_EQ(db->getNodeIncludingDeleted(50)->name, "From elsewhere");
}

TEST_F(SyncRunTest, ThePullCursorAndInitialLoadFlagFollowWhatWasPulled) {
    ASSERT_EQ(sync(*a).status, Status::success);
    // The cursor holds the server's time, not the device's. It is set even by a pull that brought
    // nothing.
    EXPECT_EQ(status(*a).lastBatchPullTimestamp, server.serverTime());
    EXPECT_FALSE(status(*a).initialCollectionLoadCompleted) << "a first pull that brought nothing";
    EXPECT_TRUE(status(*a).lastPullAt.has_value());

    const auto written = server.putEntity(kWorkspace, "collection", {{"id", 10}, {"name", "API"}});
    const auto incremental = sync(*a);
    ASSERT_EQ(incremental.status, Status::success);
    EXPECT_EQ(incremental.result->pulledChanges, 1);
    // The cursor now equals the time the server gave the written entity. An incremental pull
    // leaves the initial-load flag unset, even though it brought a collection.
    EXPECT_EQ(status(*a).lastBatchPullTimestamp, written);
    EXPECT_FALSE(status(*a).initialCollectionLoadCompleted);

    // The preflight asks for a full pull: everything comes again, and this one counts as the
    // initial load; what comes again as this device holds it is nothing downloaded.
    server.setConfig(kWorkspace, {{"force_full_sync", true}});
    const auto full = sync(*a);
    ASSERT_EQ(full.status, Status::success);
    EXPECT_EQ(full.result->pulledChanges, 0);
    EXPECT_TRUE(status(*a).initialCollectionLoadCompleted);
}

TEST_F(SyncRunTest, AccessAndRoleDecideWhatARunDoes) {
    // A viewer pulls and keeps its own edits marked for a later push.
    server.addMember(kWorkspace, user.id, "viewer");
    server.putEntity(kWorkspace, "collection", {{"id", 10}, {"name", "API"}});
    pending(1, "collection", std::nullopt);
    // The coordinator learns the role here, apart from the membership on the server, and it is
    // what makes the run pull only.
    a->coordinator->setUserRole("viewer");
    const auto viewed = sync(*a);
    ASSERT_EQ(viewed.status, Status::success) << viewed.message.value_or("");
    EXPECT_EQ(viewed.result->pulledChanges, 1);
    EXPECT_EQ(viewed.result->pushedChanges, 0);
    EXPECT_EQ(db->getNodeIncludingDeleted(1)->syncStatus, "pending_push");
    EXPECT_TRUE(server.pushedChanges().empty());

    // Someone who is no member is refused before the pull.
    const auto stranger = backend.addUser("eve@example.com", "pw-123456", "Eve");
    // The next request picks up this token, so the same device now acts for the stranger without
    // being rebuilt.
    token = backend.issueTokens(stranger.id).accessToken;
    const auto refused = sync(*a);
    EXPECT_EQ(refused.status, Status::failed);
    EXPECT_EQ(refused.message, "You don't have permission to access this workspace.");
    EXPECT_EQ(a->coordinator->stateOf(kWorkspace).lastError, "You don't have permission to access this workspace.");
}

TEST_F(SyncRunTest, RejectedChangesStayPendingAndAreReported) {
    // Refuses by id, so that a single push has one accepted and one rejected change.
    server.setRejectRule([](std::int64_t, const nlohmann::json& change) -> std::optional<std::string> {
        if (change.at("id") == 2) return "not today";
        return std::nullopt;
    });
    pending(1, "collection", std::nullopt);
    pending(2, "collection", std::nullopt);
    const auto answer = sync(*a);
    ASSERT_EQ(answer.status, Status::success);
    EXPECT_EQ(answer.result->pushedChanges, 1);
    EXPECT_EQ(answer.result->rejectedChanges, 1);
    // The rejected row stays marked for a push, and the run is still a success: the rejection
    // shows in the count and in the notice left in lastError.
    EXPECT_EQ(db->getNodeIncludingDeleted(2)->syncStatus, "pending_push");
    EXPECT_EQ(a->coordinator->stateOf(kWorkspace).lastError,
              "Push completed with 1 rejection(s) \u2014 rejected items remain pending_push (accepted: 1)");
}

}  // namespace
}  // namespace tolvo::testing
