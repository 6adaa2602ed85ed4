/*
 * Checks how the workspace bloc selects, restores, updates and clears the current workspace, using
 * a real database and a sync that the tests finish by hand. Three records are compared: published
 * holds the bloc's states, own holds the progress it reports itself, and the fixture's states
 * holds the manager's progress. Which progress channel is used depends on whether the manager has
 * a deferred completion. Most tests use send(), which returns only once the bloc is idle and the
 * queued deliveries have run.
 */
#include "presentation/workspace/current_workspace_bloc.h"

#include <gtest/gtest.h>

#include "testing/event_loop_wait.h"
#include "tests/services_context/context_fixture.h"

namespace tolvo {
namespace {

using P = ContextSwitchingPhase;

// Leaves each first sync open until the test resolves its promise, so the state in between can be
// examined.
class FakeSyncStarter : public WorkspaceSyncStarter {
public:
    std::vector<std::int64_t> registered;
    std::vector<Promise<Result<InitialSyncOutcome>>> pending;

    void registerWorkspace(std::int64_t id) override { registered.push_back(id); }
    Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
        pending.emplace_back();
        return pending.back().future();
    }
};

struct CurrentWorkspaceBlocTest : ::testing::Test, testing::ContextFixture {
    std::shared_ptr<FakeSyncStarter> sync = std::make_shared<FakeSyncStarter>();
    std::shared_ptr<WorkspaceDatabase> db;
    std::unique_ptr<CurrentWorkspaceBloc> bloc;
    std::vector<CurrentWorkspaceState> published;
    std::vector<ContextSwitchingState> own;
    // Both subscriptions are declared after the vectors and the bloc, so they end first and no
    // callback can write to a destroyed vector.
    Subscription ownListening;
    Subscription listening;

    void SetUp() override {
        accounts->signIn(7);
        db = manager.getCurrentWorkspaceDb();
        bloc = std::make_unique<CurrentWorkspaceBloc>(CurrentWorkspaceBloc::Dependencies{
            .accounts = accounts, .manager = &manager, .sync = sync, .clock = &clock});
        // Listening starts before any event is sent, so no state change is missed.
        listening = bloc->listen([this](const CurrentWorkspaceState& s) { published.push_back(s); });
        ownListening = bloc->switchProgressStream().subscribe([this](const auto& s) { own.push_back(s); });
    }

    // With synced set, the workspace counts as already loaded and a selection skips the first
    // sync. Without it, the selection stops until the sync promise is resolved.
    void addWorkspace(std::int64_t id, const std::string& name, bool isDefault = false, bool synced = true) {
        auto w = db::WorkspacesCompanion::insert(name, testing::at(1700000000));
        w.id = id;
        w.isDefault = isDefault;
        db->workspaces().insert(w);
        if (synced) db->setInitialCollectionLoadCompleted(id);
    }
    // Waits for the bloc to become idle, so it does not suit an event that stays blocked on an
    // open sync.
    void send(CurrentWorkspaceEvent e) {
        bloc->add(std::move(e));
        settle();
    }
    void settle() {
        runEventLoopUntil([this] { return bloc->idle(); }, 10000);
        // An idle bloc may still have stream deliveries queued, and these fill published, own and
        // states.
        drainEvents();
    }
    std::optional<std::int64_t> loadedId() const {
        const auto* l = std::get_if<CurrentWorkspaceLoaded>(&bloc->state());
        return l ? std::optional<std::int64_t>(l->workspace.id) : std::nullopt;
    }
    static std::vector<P> phases(const std::vector<ContextSwitchingState>& states) {
        std::vector<P> out;
        for (const auto& s : states) out.push_back(s.phase);
        return out;
    }
};

TEST_F(CurrentWorkspaceBlocTest, ASyncedWorkspaceIsSelectedWithoutASync) {
    addWorkspace(5, "Team API");
    send(SelectWorkspace{5});

    ASSERT_EQ(published.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CurrentWorkspaceLoading>(published[0]));
    EXPECT_EQ(loadedId(), 5);
    const auto& w = std::get<CurrentWorkspaceLoaded>(bloc->state()).workspace;
    EXPECT_EQ(w.name, "Team API");
    EXPECT_EQ(w.conflictResolutionMode, "merge");
    EXPECT_EQ(w.memberCount, 0);
    // The last phase appears twice because the completed state also carries the finalizing phase.
    EXPECT_EQ(phases(own), (std::vector<P>{P::preparing, P::loadingConfiguration, P::savingCurrentState, P::finalizing,
                                           P::finalizing}));
    EXPECT_EQ(own[1].message, "Loading workspace data...");
    EXPECT_EQ(own.back(), ContextSwitchingState::completed());
    EXPECT_TRUE(sync->registered.empty());
    EXPECT_TRUE(states.empty());  // the manager's channel stays silent
    // The selection is stored as well: workspace 5 in the personal context of user 7, stamped with
    // the current time.
    EXPECT_EQ(accounts->row, (ActiveContextRecord{"personal", std::nullopt, 7, 5, accounts->nowMs}));
}

TEST_F(CurrentWorkspaceBlocTest, AFirstSelectionWaitsForTheFirstSyncEvenWhenItFails) {
    addWorkspace(5, "Team API", false, false);
    // Added directly, because send() would wait for an idle bloc while the sync is still open.
    bloc->add(SelectWorkspace{5});
    runEventLoopUntil([this] { return !sync->pending.empty(); }, 10000);
    drainEvents();
    EXPECT_FALSE(bloc->idle()) << "the selection waits for the first sync";
    EXPECT_TRUE(std::holds_alternative<CurrentWorkspaceLoading>(bloc->state()));
    EXPECT_EQ(sync->registered, (std::vector<std::int64_t>{5}));
    // Progress stops at loading the collections for as long as the sync is pending.
    EXPECT_EQ(phases(own),
              (std::vector<P>{P::preparing, P::loadingConfiguration, P::savingCurrentState, P::loadingCollections}));

    // An unsuccessful outcome still lets the selection finish, so a user who is offline is not
    // left in the loading state.
    sync->pending.front().resolve(Result<InitialSyncOutcome>(InitialSyncOutcome{false, "offline"}));
    settle();
    EXPECT_EQ(loadedId(), 5);
    EXPECT_EQ(own.back(), ContextSwitchingState::completed());
}

TEST_F(CurrentWorkspaceBlocTest, ADeferredContextSwitchIsCompletedByTheSelection) {
    addWorkspace(5, "Team API");
    // With a completion deferred, progress goes to the manager's channel and the bloc's own stays
    // empty. The selection then ends the switch and lifts the deferral.
    manager.setDeferCompletion(true);
    send(SelectWorkspace{5});
    EXPECT_FALSE(manager.deferCompletion());
    EXPECT_TRUE(own.empty());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), ContextSwitchingState::completed());
}

TEST_F(CurrentWorkspaceBlocTest, AMissingWorkspaceFailsAndClearsTheDeferral) {
    manager.setDeferCompletion(true);
    send(SelectWorkspace{99});
    EXPECT_TRUE(std::holds_alternative<CurrentWorkspaceError>(bloc->state()));
    EXPECT_EQ(std::get<CurrentWorkspaceError>(bloc->state()).message, "Workspace not found");
    // A failure must close the deferred switch as well, or the manager would go on waiting for a
    // completion.
    EXPECT_EQ(states.back(), ContextSwitchingState::failed("Workspace not found"));
    EXPECT_FALSE(manager.deferCompletion());
}

TEST_F(CurrentWorkspaceBlocTest, AContextChangeKeepsAValidSelectionOrPicksTheDefault) {
    addWorkspace(5, "Alpha");
    addWorkspace(6, "Zulu", true);
    send(OrganizationContextChanged{});
    EXPECT_EQ(loadedId(), 6);  // the default wins over the first by name

    manager.setDeferCompletion(true);
    // Workspace 6 is still valid and is kept, yet the deferred switch has to be completed all the
    // same.
    send(OrganizationContextChanged{});
    EXPECT_EQ(loadedId(), 6);
    EXPECT_FALSE(manager.deferCompletion());
    EXPECT_EQ(states.back(), ContextSwitchingState::completed());
}

TEST_F(CurrentWorkspaceBlocTest, AContextWithoutWorkspacesGoesToNoneAgainThroughLoading) {
    send(ClearCurrentWorkspace{});
    ASSERT_TRUE(std::holds_alternative<CurrentWorkspaceNone>(bloc->state()));
    // The bloc is already at none, so only what the context change publishes is counted from here.
    published.clear();

    manager.setDeferCompletion(true);
    send(OrganizationContextChanged{});
    // Start and end are the same state, but passing through loading makes the second none a real
    // change that listeners see.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<CurrentWorkspaceLoading>(published[0]));
    EXPECT_TRUE(std::holds_alternative<CurrentWorkspaceNone>(published[1]));
    EXPECT_EQ(states.back(), ContextSwitchingState::completed());
}

TEST_F(CurrentWorkspaceBlocTest, LoadingFollowsTheStoredSelection) {
    addWorkspace(5, "Team API");
    accounts->row = ActiveContextRecord{"personal", std::nullopt, 7, 5, 0};
    send(LoadCurrentWorkspace{});
    EXPECT_EQ(loadedId(), 5);

    accounts->row->activeWorkspaceId = 42;  // gone from the database
    send(LoadCurrentWorkspace{});
    EXPECT_TRUE(std::holds_alternative<CurrentWorkspaceNone>(bloc->state()));
    // An id with no matching row is also removed from the stored record, so the next load does not
    // look for it again.
    EXPECT_FALSE(accounts->row->activeWorkspaceId);
}

TEST_F(CurrentWorkspaceBlocTest, UpdatesDeletionsAndLocalMode) {
    addWorkspace(5, "Team API");
    send(SelectWorkspace{5});
    published.clear();

    // Only the description is set, so the update leaves the columns that the bloc compares as they
    // were.
    db::WorkspacesCompanion description;
    description.description = std::optional<std::string>("changed");
    db->workspaces().update(description, "id = 5");
    send(UpdateCurrentWorkspace{5});
    EXPECT_TRUE(published.empty());  // same id, name, updated time and role

    // Workspace 77 is not the current one, so its deletion changes nothing; deleting 5 clears the
    // selection.
    send(HandleWorkspaceDeleted{77, {}});
    EXPECT_TRUE(published.empty());
    send(HandleWorkspaceDeleted{5, {}});
    EXPECT_TRUE(std::holds_alternative<CurrentWorkspaceNone>(bloc->state()));

    manager.dispose();  // no database is needed for the built-in workspace
    send(SetLocalWorkspace{});
    const auto& w = std::get<CurrentWorkspaceLoaded>(bloc->state()).workspace;
    EXPECT_EQ(w.id, 1);
    EXPECT_EQ(w.name, "My Workspace");
    EXPECT_EQ(w.memberCount, 1);
}

// A missing database is reported with a prefix and a general text, unlike a missing row, which
// gives "Workspace not found".
TEST_F(CurrentWorkspaceBlocTest, NoOpenDatabaseGivesTheGeneralError) {
    manager.dispose();
    send(SelectWorkspace{5});
    EXPECT_EQ(std::get<CurrentWorkspaceError>(bloc->state()).message,
              "Failed to select workspace: An unexpected error occurred. Please try again.");
}

}  // namespace
}  // namespace tolvo
