/*
 * Tests the sync bloc against a fake server, first its error texts and summaries and then whole
 * runs on one or two devices. Events go into a device's bloc, its coordinator does the run, and
 * the checks read the state, the recorded history of states and what the server holds. A workspace
 * must be set with SyncInitialized or WorkspaceChanged before a requested run can do anything.
 * Runs span several turns of the event loop, so the tests wait for a condition, while short events
 * just need the probe to settle.
 */
#include "presentation/bloc/sync/sync_bloc.h"

#include <gtest/gtest.h>

#include "testing/event_loop_wait.h"
#include "tests/presentation_bloc_sync/sync_stack.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

// Gives the variant index of a state type, so that recorded states can be compared by kind without
// looking at their fields. S must be default constructible.
template <class S>
std::size_t kind() {
    return SyncState(S{}).index();
}

TEST(SyncErrorsTest, CategoriesTextsAndSummaries) {
    // Several texts match more than one category, and the pairs fix which one wins: "Server
    // timeout" is a server error although it names a timeout, and "offline: 401" is offline
    // although it carries a status code.
    const std::vector<std::pair<std::string, SyncErrorType>> cases = {
        {"Server timeout", SyncErrorType::serverError},
        {"offline: 401", SyncErrorType::offline},
        {"No connection to host", SyncErrorType::offline},
        {"HTTP 401 Unauthorized", SyncErrorType::unauthorized},
        {"Viewers cannot push changes to the server", SyncErrorType::serverError},
        {"Sync context mismatch. Please logout and login again.", SyncErrorType::unknown},
        {"request timeout", SyncErrorType::timeout},
        {"Merge conflict", SyncErrorType::conflict},
    };
    for (const auto& [message, type] : cases) EXPECT_EQ(categorizeSyncError(message), type) << message;
    // An unknown error shows its own message; a known category replaces the message with a fixed
    // text, so "x" does not appear.
    EXPECT_EQ(syncErrorText(SyncErrorType::unknown, "Disk full"), "Disk full");
    EXPECT_EQ(syncErrorText(SyncErrorType::offline, "x"),
              "No internet connection. Changes will sync when you're back online.");

    SyncCompleted done;
    // Counts of zero are left out of the summary, and with both at zero a separate sentence takes
    // its place.
    EXPECT_EQ(done.summary(), "Already up to date");
    done.downloadedCount = 3;
    EXPECT_EQ(done.summary(), "3 downloaded");
    done.uploadedCount = 2;
    EXPECT_EQ(done.summary(), "3 downloaded, 2 uploaded");
}

using SyncBlocTest = TwoDevicesTest;

TEST_F(SyncBlocTest, AnInitializedWorkspaceCountsItsPendingChangesAndFollowsNewOnes) {
    // Written before the bloc knows the workspace, so the first count must come from the database.
    pending(1, "collection", std::nullopt);
    a->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    ASSERT_TRUE(a->probe->waitUntil([&] { return syncBase(a->bloc->state()).pendingChangesCount == 1; }));
    EXPECT_TRUE(a->probe->holds<SyncIdle>());
    EXPECT_EQ(syncBase(a->bloc->state()).workspaceId, kWorkspace);

    // No event is sent for this second change: the bloc has to notice the write by itself and
    // count again.
    pending(2, "folder", 1);
    EXPECT_TRUE(a->probe->waitUntil([&] { return syncBase(a->bloc->state()).pendingChangesCount == 2; }));
}

TEST_F(SyncBlocTest, ARequestedRunReportsOneCompletionWithWhatItSent) {
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    a->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    a->probe->settle();
    // States before this index belong to the set-up; the checks below look at what the run added.
    const auto first = a->probe->states().size();
    const auto asked = clock.now();
    a->bloc->add(SyncRequested{true, std::nullopt, true, false});
    // Seeing the completion is not enough: the bloc must also be idle, so that a second completion
    // would already be in the history when it is counted.
    ASSERT_TRUE(until([&] { return a->probe->holds<SyncCompleted>() && a->bloc->idle(); }));
    a->probe->settle();
    // The whole history is counted, because the current state alone could not reveal a repeated
    // completion.
    int completions = 0;
    for (std::size_t i = first; i < a->probe->states().size(); ++i)
        completions += a->probe->states()[i].index() == kind<SyncCompleted>() ? 1 : 0;
    EXPECT_EQ(a->probe->states()[first].index(), kind<SyncInProgress>());
    EXPECT_EQ(completions, 1);
    const auto* done = std::get_if<SyncCompleted>(&a->bloc->state());
    ASSERT_TRUE(done) << a->bloc->state().index();
    EXPECT_EQ(done->uploadedCount, 2);
    EXPECT_EQ(done->pendingChangesCount, 0);
    // The run ends at some turn of the fake clock that the wait moves on while the run is slow.
    ASSERT_TRUE(done->lastSyncTime.has_value());
    EXPECT_GE(*done->lastSyncTime, asked);
    EXPECT_LE(*done->lastSyncTime, clock.now());

    // A pending-count notice turns the completion into idle with the same time.
    pending(3, "request", 2);
    // The new request changes the pending count, and a completion does not outlast such a notice.
    ASSERT_TRUE(a->probe->waitUntil([&] { return a->probe->holds<SyncIdle>(); }));
    EXPECT_TRUE(syncBase(a->bloc->state()).lastSyncTime.has_value());
}

// A change that could not be sent is no "Sync Complete": the completion says what stayed behind
// and why.
TEST_F(SyncBlocTest, AChangeHeldBackOrRefusedIsToldWithTheCompletion) {
    // The workspace uses end-to-end encryption and this device has no key: the request with a
    // header value is held back; the server refuses the folder; the collection goes through.
    server.setEncryption(kWorkspace, true, 1);
    // A returned text is the reason for refusal; nullopt lets the change through.
    server.setRejectRule([](std::int64_t, const nlohmann::json& change) -> std::optional<std::string> {
        if (change.value("entity_type", "") == "folder") return "Folder refused";
        return std::nullopt;
    });
    pending(1, "collection", std::nullopt);
    pending(2, "folder", 1);
    pending(
        3, "request", 1, "create", kWorkspace,
        R"({"url":"https://shop.example","method":"GET","headers":[{"key":"X-Key","value":"s3cret","active":true}]})");
    a->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    a->probe->settle();
    a->bloc->add(SyncRequested{true, std::nullopt, true, false});
    ASSERT_TRUE(until([&] { return a->probe->holds<SyncCompleted>() && a->bloc->idle(); }));
    const auto* done = std::get_if<SyncCompleted>(&a->bloc->state());
    ASSERT_TRUE(done);
    // Of the three changes one was sent, one held back and one refused.
    EXPECT_EQ(done->uploadedCount, 1);
    EXPECT_EQ(done->heldBackCount, 1);
    EXPECT_EQ(done->refusedCount, 1);
    EXPECT_TRUE(done->leftChangesBehind());
    EXPECT_EQ(done->leftBehindText(),
              "1 change was not sent: this workspace's encryption key is not available on this device yet. "
              "1 change was refused by the server. They stay pending.");
    EXPECT_FALSE(server.entity(kWorkspace, 3).has_value()) << "the header value left the machine in the clear";
    // The held-back request and the refused folder are both still pending: 3 - 1 = 2.
    EXPECT_EQ(syncBase(a->bloc->state()).pendingChangesCount, 2);

    // The last two numbers are the refused and the held-back changes, in that order. They also
    // decide the wording: a total of one gives "It stays pending", a larger one "They stay
    // pending", and zero for both gives no text even if data was transferred.
    const std::vector<std::pair<SyncCompleted, std::string>> texts{
        {SyncCompleted{{}, 0, 0, {}, 0, 2},
         "2 changes were not sent: this workspace's encryption key is not "
         "available on this device yet. They stay pending."},
        {SyncCompleted{{}, 0, 0, {}, 1, 0}, "1 change was refused by the server. It stays pending."},
        {SyncCompleted{{}, 3, 1, {}, 0, 0}, ""},
    };
    for (const auto& [state, text] : texts) EXPECT_EQ(state.leftBehindText(), text);
}

TEST_F(SyncBlocTest, RefusalsOfThisHolderAreNotRetryable) {
    a->bloc->add(SyncRequested{true, std::nullopt, true, false});  // no workspace yet: nothing
    a->probe->settle();
    EXPECT_TRUE(a->probe->states().empty());

    a->bloc->add(SyncInitialized{99, WorkspaceRole::editor});  // not in this database
    a->probe->settle();
    // Taken after the workspace was set, so that the single state added by the refusal can be
    // counted exactly.
    const auto first = a->probe->states().size();
    a->bloc->add(SyncRequested{true, std::nullopt, true, false});
    a->probe->settle();
    ASSERT_EQ(a->probe->states().size(), first + 1);  // no SyncInProgress before it
    const auto stale = std::get<SyncError>(a->bloc->state());
    EXPECT_EQ(stale.message, "Sync context mismatch. Please logout and login again.");
    // A repeat would meet the same mismatch, so the state does not offer one.
    EXPECT_FALSE(stale.isRetryable);

    // The event carries the workspace left, the one entered and the role there; it also takes the
    // bloc out of the mismatch.
    a->bloc->add(WorkspaceChanged{99, kWorkspace, WorkspaceRole::viewer});
    a->probe->settle();  // the change answers with the idle state once it has counted
    // Workspace and database now fit, so the viewer role is what stops this push.
    a->bloc->add(PushOnlyRequested{});
    a->probe->settle();
    const auto viewer = std::get<SyncError>(a->bloc->state());
    EXPECT_EQ(viewer.message, "Viewers cannot push changes to the server");
    EXPECT_EQ(viewer.errorType, SyncErrorType::serverError);
    a->bloc->add(ClearSyncError{});
    a->probe->settle();
    EXPECT_TRUE(a->probe->holds<SyncIdle>());
}

TEST_F(SyncBlocTest, PeriodicSyncFromThePreferenceAndReset) {
    // An interval of 0 turns the periodic sync off, so no next time is planned.
    a->preferences.setInt(SyncBloc::kIntervalKey, 0);
    a->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    a->probe->settle();
    EXPECT_FALSE(a->coordinator->nextPeriodicSyncAt());

    a->preferences.setInt(SyncBloc::kIntervalKey, 240);
    // Old and new workspace are the same here; the event still makes the bloc read the preference
    // again.
    a->bloc->add(WorkspaceChanged{kWorkspace, kWorkspace, WorkspaceRole::editor});
    a->probe->settle();
    ASSERT_TRUE(a->coordinator->nextPeriodicSyncAt());
    // The preference is in seconds. The difference can be compared exactly because the fake clock
    // does not run on between planning and checking.
    EXPECT_EQ(*a->coordinator->nextPeriodicSyncAt() - clock.now(), 240s);

    a->bloc->add(StartPeriodicSync{10s});  // never below 30 seconds
    a->probe->settle();
    EXPECT_EQ(*a->coordinator->nextPeriodicSyncAt() - clock.now(), 30s);

    a->bloc->add(SyncReset{});
    a->probe->settle();
    // A reset goes back to the very first state and also undoes the work in the coordinator: both
    // the planned run and the registration are gone.
    EXPECT_TRUE(a->probe->holds<SyncInitial>());
    EXPECT_FALSE(a->coordinator->nextPeriodicSyncAt());
    EXPECT_TRUE(a->coordinator->registeredWorkspaces().empty());
}

TEST_F(SyncBlocTest, LosingTheConnectionShowsOfflineAndTheQueuedChangesGoOutOnReconnecting) {
    pending(1, "collection", std::nullopt);
    a->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    // The count must be known before the connection drops, as the offline state is expected to
    // show it as the queued number.
    ASSERT_TRUE(a->probe->waitUntil([&] { return syncBase(a->bloc->state()).pendingChangesCount == 1; }));
    source->set({ConnectivityKind::none});
    ASSERT_TRUE(until([&] { return a->probe->holds<SyncOffline>(); }));
    EXPECT_EQ(std::get<SyncOffline>(a->bloc->state()).queuedChangesCount, 1);
    EXPECT_TRUE(syncBase(a->bloc->state()).isOffline);
    // Going offline must not have sent anything yet; otherwise the delivery after reconnecting
    // would prove nothing.
    EXPECT_TRUE(server.pushedChanges().empty());

    // No sync is requested from here on, so the return of the connection alone has to send the
    // change.
    source->set({ConnectivityKind::wifi});
    ASSERT_TRUE(until([&] { return server.entity(kWorkspace, 1).has_value(); })) << "the queued change was not sent";
    // The server has the change before the bloc has shown the end of the run, hence a second wait
    // for the state to catch up.
    EXPECT_TRUE(until([&] {
        const auto& shown = syncBase(a->bloc->state());
        return shown.pendingChangesCount == 0 && !shown.isOffline && !a->probe->holds<SyncInProgress>();
    }));
}

// "Sync Now" pressed while another run is under way (the first pull after signing in) is not
// dropped: it runs once that run has ended and sends what was changed meanwhile; the end of the
// run under way is not shown as its own.
TEST_F(SyncBlocTest, ASyncAskedForWhileARunIsUnderWayRunsAfterItAndSendsWhatChangedMeanwhile) {
    a->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    a->probe->settle();
    // The hold has to be in place before the pull starts, or the answer could arrive before the
    // test has made its change.
    backend.holdNext("GET", "/api/v1/workspaces/" + std::to_string(kWorkspace) + "/sync/batch-pull");
    auto firstPull = a->coordinator->performInitialSync(kWorkspace);
    // Waits until the pull has reached the backend, so that the run is truly under way when the
    // change is written.
    ASSERT_TRUE(runEventLoopUntil(
        [&] {
            return !backend.requestsTo("GET", "/api/v1/workspaces/" + std::to_string(kWorkspace) + "/sync/batch-pull")
                        .empty();
        },
        10000));
    // Made after the pull began, so the run asked for next has something of its own to send.
    pending(1, "collection", std::nullopt);
    const auto before = a->probe->states().size();
    a->bloc->add(SyncRequested{true, std::nullopt, true, false});
    a->probe->settle();
    // Released after the request was handled, which forces the two runs to overlap.
    backend.releaseHeld();
    ASSERT_TRUE(until([&] { return server.entity(kWorkspace, 1).has_value(); }))
        << "the change made while the first pull was under way was not sent";
    ASSERT_TRUE(until([&] { return a->probe->holds<SyncCompleted>() && a->bloc->idle(); }));
    a->probe->settle();
    // Collects the upload count of each completion shown since the request. The expected list {1}
    // has one entry; had the end of the first pull been shown as well, there would be another.
    std::vector<std::int64_t> uploaded;
    for (std::size_t i = before; i < a->probe->states().size(); ++i)
        if (const auto* done = std::get_if<SyncCompleted>(&a->probe->states()[i]))
            uploaded.push_back(done->uploadedCount);
    EXPECT_EQ(uploaded, std::vector<std::int64_t>{1});
    EXPECT_EQ(syncBase(a->bloc->state()).pendingChangesCount, 0);
    EXPECT_TRUE(firstPull.isReady());
}

TEST_F(SyncBlocTest, TwoDevicesConvergeThroughTheirRequestedRuns) {
    pending(1, "collection", std::nullopt);
    pending(2, "request", 1);
    for (auto* d : {a.get(), b.get()}) d->bloc->add(SyncInitialized{kWorkspace, WorkspaceRole::editor});
    // Runs one sync on a device and waits for its end. It searches the states added since the
    // request and not just the current one, since a later notice can turn the completion into idle
    // before the wait looks.
    const auto syncOnce = [&](SyncDevice& d) {
        const auto before = d.probe->states().size();
        d.bloc->add(SyncRequested{true, std::nullopt, true, false});
        return until([&] {
            if (!d.bloc->idle()) return false;
            for (std::size_t i = before; i < d.probe->states().size(); ++i)
                if (d.probe->states()[i].index() == kind<SyncCompleted>()) return true;
            return false;
        });
    };
    // The order matters: a has to upload its two nodes before b can fetch them.
    ASSERT_TRUE(syncOnce(*a));
    ASSERT_TRUE(syncOnce(*b));
    EXPECT_EQ(b->tree(), a->tree());

    // Each device renames a different node, so the two changes can be merged without a conflict.
    SyncBatchTest::rename(*b->db, 2, "Login");
    SyncBatchTest::rename(*a->db, 1, "API");
    ASSERT_TRUE(syncOnce(*b));
    ASSERT_TRUE(syncOnce(*a));
    // The third run is needed because b synced before a had sent its rename: first b sends
    // "Login", then a fetches that and sends "API", and now b fetches "API".
    ASSERT_TRUE(syncOnce(*b));
    EXPECT_EQ(a->tree(), b->tree());
    // Equal trees alone could mean that both devices lost a rename, so the names themselves are
    // checked too.
    EXPECT_EQ(a->tree(), (std::vector<std::string>{"1 collection API synced", "2 request Login synced"}));
}

}  // namespace
}  // namespace tolvo::testing
