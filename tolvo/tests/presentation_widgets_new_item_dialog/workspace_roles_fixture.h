/*
 * Gives dialog tests a ready account and a live workspace holder, so they can check behaviour per
 * role. Construction runs in a fixed order: sign in, take the database, fill it, then build the
 * holder on top. After that a test calls select() and reads the holder's state or the database
 * directly.
 */
#pragma once

#include <memory>

#include "core/event_loop.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "testing/event_loop_wait.h"
#include "tests/services_context/context_fixture.h"

namespace tolvo::testing {

// The real current-workspace holder over a signed-in user's workspace database holding one
// workspace per role: 1 owned, 2 edited, 3 viewed.
struct WorkspaceRoles : ContextFixture {
    // The sync result is already resolved as a success, so no selection can hang on it.
    struct NoSync : WorkspaceSyncStarter {
        void registerWorkspace(std::int64_t) override {}
        Future<Result<InitialSyncOutcome>> performInitialSync(std::int64_t) override {
            return makeReadyFuture(Result<InitialSyncOutcome>(InitialSyncOutcome{true, ""}));
        }
    };
    static constexpr std::int64_t kOwned = 1, kEdited = 2, kViewed = 3;

    std::shared_ptr<WorkspaceDatabase> db;
    std::unique_ptr<CurrentWorkspaceBloc> workspace;

    WorkspaceRoles() {
        accounts->signIn(7);
        db = manager.getCurrentWorkspaceDb();
        for (auto [id, name, role] : {std::tuple<std::int64_t, const char*, const char*>{kOwned, "Alpha", "owner"},
                                      {kEdited, "Beta", "editor"},
                                      {kViewed, "Gamma", "viewer"}}) {
            addWorkspace(*db, id, name);
            // The role is written separately because addWorkspace is given only an id and a name.
            db->database().execute("UPDATE workspaces SET role = ? WHERE id = ?", {std::string(role), id});
            db->setInitialCollectionLoadCompleted(id);
        }
        workspace = std::make_unique<CurrentWorkspaceBloc>(CurrentWorkspaceBloc::Dependencies{
            .accounts = accounts, .manager = &manager, .sync = std::make_shared<NoSync>(), .clock = &clock});
    }
    ~WorkspaceRoles() {
        // The holder goes first, then the queued events run while the database and the base
        // fixture still exist.
        workspace.reset();
        drainEvents();
    }

    // Selects a workspace and waits until it is the loaded one.
    bool select(std::int64_t id) {
        workspace->add(SelectWorkspace{id});
        // The id is compared too, since an earlier selection may still be loaded when the wait
        // starts.
        return runEventLoopUntil(
            [&] {
                const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace->state());
                return loaded != nullptr && loaded->workspace.id == id;
            },
            10000);
    }
};

}  // namespace tolvo::testing
