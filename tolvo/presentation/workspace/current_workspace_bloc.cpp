#include "presentation/workspace/current_workspace_bloc.h"

#include "core/event_loop.h"

namespace tolvo {

namespace {

constexpr const char* kUnexpected = "An unexpected error occurred. Please try again.";

LogMetadata workspaceMetadata(std::int64_t id) {
    return LogMetadata{{"workspaceId", id}};
}

}  // namespace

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

CurrentWorkspaceBloc::CurrentWorkspaceBloc(Dependencies deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      manager_(deps_.manager != nullptr ? *deps_.manager : WorkspaceContextManager::instance()),
      database_(deps_.database ? deps_.database : manager_.databaseGetter()),
      clock_(deps_.clock != nullptr ? *deps_.clock : Clock::system()),
      log_(AppLogger::shared().scoped("data", "Workspace")) {}

CurrentWorkspaceBloc::~CurrentWorkspaceBloc() = default;

void CurrentWorkspaceBloc::add(CurrentWorkspaceEvent event) {
    postToEventLoop([this, event = std::move(event)] { handle(event); }, this);
}

void CurrentWorkspaceBloc::handle(const CurrentWorkspaceEvent& event) {
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, LoadCurrentWorkspace>)
                onLoad();
            else if constexpr (std::is_same_v<E, SelectWorkspace>)
                onSelect(e.workspaceId);
            else if constexpr (std::is_same_v<E, UpdateCurrentWorkspace>)
                onUpdate(e.workspaceId);
            else if constexpr (std::is_same_v<E, ClearCurrentWorkspace>)
                onClear();
            else if constexpr (std::is_same_v<E, OrganizationContextChanged>)
                onOrganizationContextChanged();
            else if constexpr (std::is_same_v<E, HandleWorkspaceDeleted>)
                onWorkspaceDeleted(e);
            else
                onSetLocal();
        },
        event);
}

void CurrentWorkspaceBloc::emitState(CurrentWorkspaceState next) {
    if (sameWorkspaceState(state_, next)) return;
    state_ = std::move(next);
    emit stateChanged(state_);
}

// ---- load ----

void CurrentWorkspaceBloc::onLoad() {
    emitState(CurrentWorkspaceLoading{});
    try {
        const auto row = deps_.accounts->getActiveContext();
        if (!row || !row->activeWorkspaceId) {
            log_.debug("No active workspace found in context");
            emitState(CurrentWorkspaceNone{});
            return;
        }
        const auto id = *row->activeWorkspaceId;
        log_.debug("Loading workspace", {.metadata = workspaceMetadata(id)});
        const auto stored = database_()->getWorkspace(id);
        if (!stored) {
            log_.warning("Workspace not found in cache", {.metadata = workspaceMetadata(id)});
            clearActiveWorkspaceId();
            emitState(CurrentWorkspaceNone{});
            return;
        }
        auto workspace = AccountWorkspace::fromStoredRow(*stored);
        log_.info("Loaded workspace: " + workspace.name);
        emitState(CurrentWorkspaceLoaded{std::move(workspace)});
    } catch (const std::exception& e) {
        log_.error("Error loading workspace", {.error = LogError(e)});
        emitState(CurrentWorkspaceError{std::string("Failed to load workspace: ") + kUnexpected});
    }
}

// ---- selection ----

void CurrentWorkspaceBloc::publishProgress(ProgressTarget target, const ContextSwitchingState& state) {
    if (target.deferred) {
        manager_.emitDeferredProgress(state);
    } else {
        progress_.publish(state);
    }
}

void CurrentWorkspaceBloc::publishError(ProgressTarget target, const std::string& message) {
    publishProgress(target, ContextSwitchingState::failed(message));
    if (target.deferred) manager_.setDeferCompletion(false);
}

void CurrentWorkspaceBloc::onSelect(std::int64_t workspaceId) {
    using P = ContextSwitchingPhase;
    emitState(CurrentWorkspaceLoading{});
    const ProgressTarget target{manager_.deferCompletion()};
    log_.info("Selecting workspace", {.metadata = workspaceMetadata(workspaceId)});
    try {
        publishProgress(target, ContextSwitchingState::progressOf(P::preparing, "Preparing workspace switch..."));
        publishProgress(target,
                        ContextSwitchingState::progressOf(P::loadingConfiguration, "Loading workspace data..."));
        auto database = database_();
        const auto stored = database->getWorkspace(workspaceId);
        if (!stored) {
            log_.warning("Workspace not found", {.metadata = workspaceMetadata(workspaceId)});
            publishError(target, "Workspace not found");
            emitState(CurrentWorkspaceError{"Workspace not found"});
            return;
        }
        publishProgress(target,
                        ContextSwitchingState::progressOf(P::savingCurrentState, "Saving workspace selection..."));
        saveActiveWorkspaceId(workspaceId);
        auto workspace = AccountWorkspace::fromStoredRow(*stored);
        log_.info("Selected workspace: " + workspace.name);

        if (isWorkspaceInitiallySynced(*database, workspaceId)) {
            log_.debug("Subsequent access - showing cached data (sync is manual)");
            finishSelection(workspace, target);
            return;
        }
        log_.info("First-time access - blocking for initial sync");
        publishProgress(
            target, ContextSwitchingState::progressOf(P::loadingCollections, "Loading collections for first time..."));
        deps_.sync->registerWorkspace(workspaceId);
        deps_.sync->performInitialSync(workspaceId)
            .then(this, [this, workspace, target](const Result<InitialSyncOutcome>& result) {
                if (!result) {
                    log_.error("Error selecting workspace", {.error = LogError(result.error())});
                    failSelection(std::string("Failed to select workspace: ") + kUnexpected, target);
                    return;
                }
                if (!result->success) log_.warning("Initial sync failed: " + result->message);
                finishSelection(workspace, target);
            });
    } catch (const std::exception& e) {
        log_.error("Error selecting workspace", {.error = LogError(e)});
        failSelection(std::string("Failed to select workspace: ") + kUnexpected, target);
    }
}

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

void CurrentWorkspaceBloc::failSelection(const std::string& message, ProgressTarget target) {
    publishError(target, message);
    emitState(CurrentWorkspaceError{message});
}

bool CurrentWorkspaceBloc::isWorkspaceInitiallySynced(WorkspaceDatabase& database, std::int64_t workspaceId) {
    try {
        return database.isInitialCollectionLoadCompleted(workspaceId);
    } catch (const std::exception& e) {
        log_.warning("Error checking sync status", {.error = LogError(e)});
        return false;
    }
}

void CurrentWorkspaceBloc::saveActiveWorkspaceId(std::int64_t workspaceId) {
    const auto user = deps_.accounts->getCurrentUser();
    if (!user) throw StateError("No user profile found - cannot save workspace selection");
    const auto row = deps_.accounts->getActiveContext();
    deps_.accounts->updateActiveContext(workspaceId, row ? row->contextType : WorkspaceContextManager::kPersonal,
                                        user->id, row ? row->orgId : std::nullopt);
}

void CurrentWorkspaceBloc::clearActiveWorkspaceId() {
    deps_.accounts->clearActiveWorkspaceId();
}

// ---- the other events ----

void CurrentWorkspaceBloc::onUpdate(std::int64_t workspaceId) {
    try {
        const auto stored = database_()->getWorkspace(workspaceId);
        if (!stored) {
            clearActiveWorkspaceId();
            emitState(CurrentWorkspaceNone{});
            return;
        }
        emitState(CurrentWorkspaceLoaded{AccountWorkspace::fromStoredRow(*stored)});
    } catch (const std::exception& e) {
        log_.warning("Error updating workspace", {.error = LogError(e)});
    }
}

void CurrentWorkspaceBloc::onClear() {
    try {
        clearActiveWorkspaceId();
        emitState(CurrentWorkspaceNone{});
        log_.info("Cleared current workspace");
    } catch (const std::exception& e) {
        log_.warning("Error clearing workspace", {.error = LogError(e)});
        emitState(CurrentWorkspaceNone{});
    }
}

void CurrentWorkspaceBloc::onOrganizationContextChanged() {
    log_.debug("Organization context changed - validating workspace");
    try {
        const auto rows = database_()->getAllWorkspaces();
        if (rows.empty()) {
            log_.debug("No workspaces in new context");
            clearActiveWorkspaceId();
            if (manager_.deferCompletion()) manager_.completeContextSwitch();
            if (std::holds_alternative<CurrentWorkspaceNone>(state_)) {
                log_.debug("Already CurrentWorkspaceNone - forcing transition via Loading state");
                emitState(CurrentWorkspaceLoading{});
            }
            emitState(CurrentWorkspaceNone{});
            return;
        }
        if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state_)) {
            const auto id = loaded->workspace.id;
            const auto same = std::find_if(rows.begin(), rows.end(), [id](const auto& r) { return r.id == id; });
            if (same != rows.end()) {
                log_.debug("Current workspace is valid in new context - keeping selection");
                if (manager_.deferCompletion()) manager_.completeContextSwitch();
                emitState(CurrentWorkspaceLoaded{AccountWorkspace::fromStoredRow(*same)});
                return;
            }
            log_.debug("Current workspace not found in new context - will auto-select");
        }
        const auto preferred = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.isDefault; });
        const auto& chosen = preferred != rows.end() ? *preferred : rows.front();
        log_.info("Auto-selecting first workspace: " + chosen.name);
        add(SelectWorkspace{chosen.id});
        log_.info("Workspace auto-selected after org switch: " + chosen.name);
    } catch (const std::exception& e) {
        log_.error("Error handling org context change", {.error = LogError(e)});
        const auto message = std::string("Failed to load workspace after context change: ") + kUnexpected;
        if (manager_.deferCompletion()) {
            manager_.emitDeferredProgress(ContextSwitchingState::failed(message));
            manager_.setDeferCompletion(false);
        }
        emitState(CurrentWorkspaceError{message});
    }
}

void CurrentWorkspaceBloc::onWorkspaceDeleted(const HandleWorkspaceDeleted& event) {
    log_.info("Handling workspace deletion",
              {.metadata = LogMetadata{{"deletedWorkspaceId", event.deletedWorkspaceId}}});
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state_);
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
    try {
        clearActiveWorkspaceId();
    } catch (const std::exception& e) {
        log_.warning("Error clearing workspace", {.error = LogError(e)});
    }
    emitState(CurrentWorkspaceNone{});
}

void CurrentWorkspaceBloc::onSetLocal() {
    auto workspace = AccountWorkspace::localWorkspace(isoLocalTime(clock_.nowMs() / 1000));
    log_.info("Set local workspace: My Workspace");
    emitState(CurrentWorkspaceLoaded{std::move(workspace)});
}

}  // namespace tolvo
