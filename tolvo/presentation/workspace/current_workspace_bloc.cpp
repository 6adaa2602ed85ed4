/*
 * Handles the events that pick, reload, check and drop the selected workspace, keeping its id in
 * the account store and its row in the emitted state. A handler reads or writes storage in a
 * worker lambda passed to work(), then emits the new state in the completion lambda. A selection
 * passes through progress phases and may wait for a first sync before it ends in finishSelection
 * or failSelection. The organization and deletion handlers choose a replacement and queue
 * SelectWorkspace for it, so an automatic choice takes the same path as a manual one. Progress
 * goes either to the context manager or to this bloc's own stream, depending on the manager's
 * deferral flag when the selection starts.
 */
#include "presentation/workspace/current_workspace_bloc.h"

#include <algorithm>
#include <stdexcept>

#include "core/required.h"
#include "data/database_error.h"

namespace tolvo {

namespace {

// Stands in for the exception text in error states; the detail itself goes to the log.
constexpr const char* kUnexpected = "An unexpected error occurred. Please try again.";

LogMetadata workspaceMetadata(std::int64_t id) {
    return LogMetadata{{"workspaceId", id}};
}

}  // namespace

// Once the index check has passed, both variants hold the same alternative, so the std::get calls
// on b cannot throw. Initial, Loading and None fall through to the final return, which makes None
// equal to None; the organization handler has to work around that.
bool sameWorkspaceState(const CurrentWorkspaceState& a, const CurrentWorkspaceState& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<CurrentWorkspaceLoaded>(&a)) {
        const auto& y = std::get<CurrentWorkspaceLoaded>(b);
        return x->workspace.id == y.workspace.id && x->workspace.name == y.workspace.name &&
               x->workspace.updatedAt == y.workspace.updatedAt && x->workspace.myRole == y.workspace.myRole;
    }
    if (const auto* x = std::get_if<CurrentWorkspaceError>(&a))
        return x->message == std::get<CurrentWorkspaceError>(b).message;
    return true;
}

namespace {

// Turns the pointer into a reference while the constructor initializes its members. It throws
// before the default for database_ is taken from the manager, so a null pointer is not
// dereferenced there.
WorkspaceContextManager& required(WorkspaceContextManager* manager) {
    if (manager == nullptr) throw std::invalid_argument("CurrentWorkspaceBloc needs the workspace context manager");
    return *manager;
}

// What a worker found for a workspace id.
struct Lookup {
    std::optional<AccountWorkspace> workspace;  // none: not in the database (the selection was cleared)
    // Has meaning only when workspace is set, because a lookup that finds no row returns before
    // asking.
    bool initiallySynced = false;
};

// A failed check counts as not synced. The cost is one more blocking sync, whereas a wrong true
// would show a workspace whose collections may not have been loaded.
bool isWorkspaceInitiallySynced(WorkspaceDatabase& database, std::int64_t workspaceId, const AppLogger& log) {
    try {
        return database.isInitialCollectionLoadCompleted(workspaceId);
    } catch (const std::exception& e) {
        log.warning("Error checking sync status", {.error = LogError(e)});
        return false;
    }
}

// Replaces just the workspace id and passes the context type and organization back as they were: a
// row for an organization with id 12 still names 12 afterwards. Without a row the context is
// written as personal with no organization. With no user it throws, and SelectWorkspace turns that
// into a failed selection.
void saveActiveWorkspaceId(AccountContextStore& accounts, std::int64_t workspaceId) {
    const auto user = accounts.getCurrentUser();
    if (!user) throw StateError("No user profile found - cannot save workspace selection");
    const auto row = accounts.getActiveContext();
    accounts.updateActiveContext(workspaceId, row ? row->contextType : WorkspaceContextManager::kPersonal, user->id,
                                 row ? row->orgId : std::nullopt);
}

}  // namespace

// The initializers read deps_ and manager_ after those members are set, so the declaration order
// in the class matters: deps_ first, then manager_, then database_.
CurrentWorkspaceBloc::CurrentWorkspaceBloc(Dependencies deps, QObject* parent)
    : Bloc(CurrentWorkspaceInitial{}, parent),
      deps_(std::move(deps)),
      manager_(required(deps_.manager)),
      database_(deps_.database ? deps_.database : manager_.databaseGetter()),
      clock_(required(deps_.clock, "CurrentWorkspaceBloc: clock")),
      log_(AppLogger::shared().scoped("data", "Workspace")) {
    if (!deps_.accounts) throw std::invalid_argument("CurrentWorkspaceBloc needs the account context store");
    handleOneAtATime();
}

CurrentWorkspaceBloc::~CurrentWorkspaceBloc() = default;

// ---- load ----

void CurrentWorkspaceBloc::on(const LoadCurrentWorkspace&) {
    emitState(CurrentWorkspaceLoading{});
    // The worker captures copies of the store pointer, the getter and the logger instead of this,
    // so it touches no bloc member from another thread. The completion lambdas do use this.
    work(
        [accounts = deps_.accounts, database = database_, log = log_]() -> std::optional<AccountWorkspace> {
            const auto row = accounts->getActiveContext();
            if (!row || !row->activeWorkspaceId) {
                log.debug("No active workspace found in context");
                return std::nullopt;
            }
            const auto id = *row->activeWorkspaceId;
            log.debug("Loading workspace", {.metadata = workspaceMetadata(id)});
            const auto stored = database()->getWorkspace(id);
            if (!stored) {
                log.warning("Workspace not found in cache", {.metadata = workspaceMetadata(id)});
                // The stored id points at a row that is gone. Clearing it lets the next load stop
                // at the missing id instead of searching for the same row again.
                accounts->clearActiveWorkspaceId();
                return std::nullopt;
            }
            return AccountWorkspace::fromStoredRow(*stored);
        },
        [this](std::optional<AccountWorkspace> workspace) {
            if (!workspace) return emitState(CurrentWorkspaceNone{});
            log_.info("Loaded workspace: " + workspace->name);
            emitState(CurrentWorkspaceLoaded{std::move(*workspace)});
        },
        [this](std::exception_ptr failure) {
            log_.error("Error loading workspace", {.error = LogError(errorDetail(failure))});
            emitState(CurrentWorkspaceError{std::string("Failed to load workspace: ") + kUnexpected});
        });
}

// ---- selection ----

void CurrentWorkspaceBloc::publishProgress(ProgressTarget target, const ContextSwitchingState& state) {
    if (target.deferred) {
        manager_.emitDeferredProgress(state);
    } else {
        progress_.publish(state);
    }
}

// After a deferred failure the manager's flag is lowered too, because no completeContextSwitch
// call will follow. Left raised, it would make the next selection report to the manager as part of
// a switch that has already failed.
void CurrentWorkspaceBloc::publishError(ProgressTarget target, const std::string& message) {
    publishProgress(target, ContextSwitchingState::failed(message));
    if (target.deferred) manager_.setDeferCompletion(false);
}

// Runs in up to three stages: a worker finds the row and stores the id, the completion reports
// progress, and a workspace not yet synced on this device waits for its first sync. The stages end
// in finishSelection, failSelection or the not-found branch, and each of these settles both the
// progress and the state.
void CurrentWorkspaceBloc::on(const SelectWorkspace& e) {
    using P = ContextSwitchingPhase;
    const auto workspaceId = e.workspaceId;
    emitState(CurrentWorkspaceLoading{});
    // Reads the flag once, at the start. The later lambdas capture this value.
    const ProgressTarget target{manager_.deferCompletion()};
    log_.info("Selecting workspace", {.metadata = workspaceMetadata(workspaceId)});
    publishProgress(target, ContextSwitchingState::progressOf(P::preparing, "Preparing workspace switch..."));
    publishProgress(target, ContextSwitchingState::progressOf(P::loadingConfiguration, "Loading workspace data..."));
    work(
        [accounts = deps_.accounts, database = database_, log = log_, workspaceId] {
            Lookup found;
            // One handle serves both queries, so the row and its sync flag come from the same
            // database even if the getter would return another one by then.
            auto db = database();
            const auto stored = db->getWorkspace(workspaceId);
            // Leaves before the save, so an unknown id does not replace the stored selection.
            if (!stored) return found;
            saveActiveWorkspaceId(*accounts, workspaceId);
            found.workspace = AccountWorkspace::fromStoredRow(*stored);
            found.initiallySynced = isWorkspaceInitiallySynced(*db, workspaceId, log);
            return found;
        },
        [this, workspaceId, target](Lookup found) {
            if (!found.workspace) {
                log_.warning("Workspace not found", {.metadata = workspaceMetadata(workspaceId)});
                publishError(target, "Workspace not found");
                emitState(CurrentWorkspaceError{"Workspace not found"});
                return;
            }
            const auto& workspace = *found.workspace;
            publishProgress(target,
                            ContextSwitchingState::progressOf(P::savingCurrentState, "Saving workspace selection..."));
            log_.info("Selected workspace: " + workspace.name);
            if (found.initiallySynced) {
                log_.debug("Subsequent access - showing cached data (sync is manual)");
                return finishSelection(workspace, target);
            }
            log_.info("First-time access - blocking for initial sync");
            publishProgress(target, ContextSwitchingState::progressOf(P::loadingCollections,
                                                                      "Loading collections for first time..."));
            deps_.sync->registerWorkspace(workspaceId);
            // The lambda takes its own copy of the workspace, since found is gone by the time the
            // sync answers.
            follow(deps_.sync->performInitialSync(workspaceId),
                   [this, workspace, target](const Result<InitialSyncOutcome>& result) {
                       if (!result) {
                           log_.error("Error selecting workspace", {.error = LogError(result.error())});
                           return failSelection(std::string("Failed to select workspace: ") + kUnexpected, target);
                       }
                       // A sync that ran but reports no success still completes the selection with
                       // what the device has. An error in the Result itself, handled above, fails
                       // it.
                       if (!result->success) log_.warning("Initial sync failed: " + result->message);
                       finishSelection(workspace, target);
                   });
        },
        [this, target](std::exception_ptr failure) {
            log_.error("Error selecting workspace", {.error = LogError(errorDetail(failure))});
            failSelection(std::string("Failed to select workspace: ") + kUnexpected, target);
        });
}

// Closes the progress before emitting Loaded. In the deferred case the manager is asked to
// complete the switch it was holding open; otherwise completed() is published on the bloc's own
// stream.
void CurrentWorkspaceBloc::finishSelection(const AccountWorkspace& workspace, ProgressTarget target) {
    publishProgress(
        target, ContextSwitchingState::progressOf(ContextSwitchingPhase::finalizing, "Finalizing workspace switch..."));
    if (target.deferred) {
        manager_.completeContextSwitch();
    } else {
        progress_.publish(ContextSwitchingState::completed());
    }
    emitState(CurrentWorkspaceLoaded{workspace});
}

// Reports the failure to the progress listener first, then as the state, with the same text in
// both.
void CurrentWorkspaceBloc::failSelection(const std::string& message, ProgressTarget target) {
    publishError(target, message);
    emitState(CurrentWorkspaceError{message});
}

// ---- the other events ----

void CurrentWorkspaceBloc::on(const UpdateCurrentWorkspace& e) {
    work(
        [accounts = deps_.accounts, database = database_, id = e.workspaceId]() -> std::optional<AccountWorkspace> {
            const auto stored = database()->getWorkspace(id);
            if (!stored) {
                accounts->clearActiveWorkspaceId();
                return std::nullopt;
            }
            return AccountWorkspace::fromStoredRow(*stored);
        },
        [this](std::optional<AccountWorkspace> workspace) {
            if (!workspace) return emitState(CurrentWorkspaceNone{});
            emitState(CurrentWorkspaceLoaded{std::move(*workspace)});
        },
        [this](std::exception_ptr failure) {
            log_.warning("Error updating workspace", {.error = LogError(errorDetail(failure))});
        });
}

// Both outcomes end in None: the selection disappears from view even when the store could not be
// updated.
void CurrentWorkspaceBloc::on(const ClearCurrentWorkspace&) {
    work([accounts = deps_.accounts] { accounts->clearActiveWorkspaceId(); },
         [this] {
             emitState(CurrentWorkspaceNone{});
             log_.info("Cleared current workspace");
         },
         [this](std::exception_ptr failure) {
             log_.warning("Error clearing workspace", {.error = LogError(errorDetail(failure))});
             emitState(CurrentWorkspaceNone{});
         });
}

// Has three outcomes for the new database: no rows gives None, a loaded workspace that is still
// present is kept, and anything else queues a new selection. A deferred switch must be ended on
// each path. The first two do it here, while the third leaves the flag raised for SelectWorkspace
// to read.
void CurrentWorkspaceBloc::on(const OrganizationContextChanged&) {
    log_.debug("Organization context changed - validating workspace");
    work(
        [accounts = deps_.accounts, database = database_] {
            auto rows = database()->getAllWorkspaces();
            // An empty database cannot contain the stored workspace, so the id is dropped in the
            // same worker step.
            if (rows.empty()) accounts->clearActiveWorkspaceId();
            return rows;
        },
        [this](std::vector<db::Workspace> rows) {
            if (rows.empty()) {
                log_.debug("No workspaces in new context");
                if (manager_.deferCompletion()) manager_.completeContextSwitch();
                // None compares equal to None under sameState, so emitting it again would not
                // count as a change. The Loading in between makes the second None a new state for
                // listeners.
                if (std::holds_alternative<CurrentWorkspaceNone>(state())) {
                    log_.debug("Already CurrentWorkspaceNone - forcing transition via Loading state");
                    emitState(CurrentWorkspaceLoading{});
                }
                emitState(CurrentWorkspaceNone{});
                return;
            }
            if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state())) {
                // Copied out because loaded points into the current state, which the emit below
                // replaces.
                const auto id = loaded->workspace.id;
                const auto same = std::find_if(rows.begin(), rows.end(), [id](const auto& r) { return r.id == id; });
                if (same != rows.end()) {
                    log_.debug("Current workspace is valid in new context - keeping selection");
                    if (manager_.deferCompletion()) manager_.completeContextSwitch();
                    // Built from the row just read rather than from the old state, so a changed
                    // name or role shows up.
                    emitState(CurrentWorkspaceLoaded{AccountWorkspace::fromStoredRow(*same)});
                    return;
                }
                log_.debug("Current workspace not found in new context - will auto-select");
            }
            const auto preferred = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isDefault; });
            // The first row marked as default wins, else the first row. With ids 4 and 7 where 7
            // is the default, 7 is chosen; with no default, 4 is.
            const auto& chosen = preferred != rows.end() ? *preferred : rows.front();
            log_.info("Auto-selecting first workspace: " + chosen.name);
            add(SelectWorkspace{chosen.id});
            log_.info("Workspace auto-selected after org switch: " + chosen.name);
        },
        [this](std::exception_ptr failure) {
            log_.error("Error handling org context change", {.error = LogError(errorDetail(failure))});
            const auto message = std::string("Failed to load workspace after context change: ") + kUnexpected;
            // This handler has no ProgressTarget, so it asks the manager directly. Without a
            // deferred switch the failure appears just as the error state.
            if (manager_.deferCompletion()) {
                manager_.emitDeferredProgress(ContextSwitchingState::failed(message));
                manager_.setDeferCompletion(false);
            }
            emitState(CurrentWorkspaceError{message});
        });
}

// Acts only if the deleted workspace is the loaded one: deleting 7 while 5 is loaded changes
// nothing, and neither does a deletion that arrives in a state other than Loaded. The first of the
// remaining workspaces takes over through SelectWorkspace, which also stores its id.
void CurrentWorkspaceBloc::on(const HandleWorkspaceDeleted& event) {
    log_.info("Handling workspace deletion",
              {.metadata = LogMetadata{{"deletedWorkspaceId", event.deletedWorkspaceId}}});
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state());
    if (loaded == nullptr || loaded->workspace.id != event.deletedWorkspaceId) {
        log_.debug("Deleted workspace was not current - no action needed");
        return;
    }
    log_.debug("Deleted workspace was current - handling switch");
    if (!event.remainingWorkspaces.empty()) {
        log_.info("Auto-switching to: " + event.remainingWorkspaces.front().name);
        add(SelectWorkspace{event.remainingWorkspaces.front().id});
        return;
    }
    log_.info("No remaining workspaces - emitting CurrentWorkspaceNone");
    // Shared by success and failure, because the deleted workspace must leave the state even if
    // clearing its stored id fails.
    const auto none = [this] { emitState(CurrentWorkspaceNone{}); };
    work([accounts = deps_.accounts] { accounts->clearActiveWorkspaceId(); }, none,
         [this, none](std::exception_ptr failure) {
             log_.warning("Error clearing workspace", {.error = LogError(errorDetail(failure))});
             none();
         });
}

// Needs no worker: the workspace is made in memory, and neither the database nor the stored
// selection is touched. The clock gives milliseconds, which are divided down to seconds for the
// timestamp.
void CurrentWorkspaceBloc::on(const SetLocalWorkspace&) {
    auto workspace = AccountWorkspace::localWorkspace(isoLocalTime(clock_.nowMs() / 1000));
    log_.info("Set local workspace: My Workspace");
    emitState(CurrentWorkspaceLoaded{std::move(workspace)});
}

}  // namespace tolvo
