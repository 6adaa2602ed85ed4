/*
 * Runs the workspace list for whichever organization context is open, going from a cached copy to
 * a polled refresh or a backend load. The context's id is asked for at the start of a load and
 * compared again when the list arrives, so a list read for a context left since is not shown.
 * Creation and deletion each run as one job ending in a reload, whose callback emits the outcome
 * and then the plain list. The shown records are copied at the start and handed to the error state
 * if the request fails.
 */
#include "presentation/bloc/account_lists/workspace_list_bloc.h"

#include "presentation/bloc/account_lists/cached_list.h"
#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

namespace {

// Fields whose change makes a background refresh replace the shown list; a different order alone
// does not count.
bool sameShownWorkspace(const Workspace& a, const Workspace& b) {
    return a.name == b.name && a.memberCount == b.memberCount && a.myRole == b.myRole &&
           a.workspaceType == b.workspaceType;
}

}  // namespace

// Gives no id for states other than CurrentOrganizationLoaded.
std::optional<std::int64_t> currentOrganizationIdOf(const CurrentOrganizationState& state) {
    if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&state)) return loaded->organization.id;
    return std::nullopt;
}

std::string WorkspaceListLoaded::lastUpdatedText(const Clock& clock) const {
    return tolvo::lastUpdatedText(lastSyncedAt, clock.now());
}

std::string WorkspaceListLoadedRefreshing::lastUpdatedText(const Clock& clock) const {
    return tolvo::lastUpdatedText(lastSyncedAt, clock.now());
}

WorkspaceListBloc::WorkspaceListBloc(WorkspaceListBlocDependencies deps, QObject* parent)
    : Bloc(WorkspaceListInitial{}, parent),
      deps_(std::move(deps)),
      clock_(*deps_.clock),
      log_(AppLogger::shared().scoped("data", "Workspace")) {}

// Returns a copy, which stays valid after the next state replaces the current one. The initial,
// loading, created and deleted states give an empty vector.
std::vector<Workspace> WorkspaceListBloc::currentWorkspaces() const {
    return std::visit(
        [](const auto& s) -> std::vector<Workspace> {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, WorkspaceListError> || std::is_same_v<S, WorkspaceDeleting> ||
                          std::is_same_v<S, WorkspaceCreating> || std::is_same_v<S, WorkspaceListLoadedRefreshing> ||
                          std::is_same_v<S, WorkspaceListLoaded>)
                return s.workspaces;
            else
                return {};
        },
        state());
}

// Null outside the two loaded states, so a reload after an error carries no sync time.
std::optional<Clock::TimePoint> WorkspaceListBloc::currentLastSyncedAt() const {
    if (const auto* s = std::get_if<WorkspaceListLoaded>(&state())) return s->lastSyncedAt;
    if (const auto* s = std::get_if<WorkspaceListLoadedRefreshing>(&state())) return s->lastSyncedAt;
    return std::nullopt;
}

void WorkspaceListBloc::on(const LoadWorkspaces& e) {
    if (e.forceRefresh) return performApiLoad();
    // Fixed before the job starts, so that the request, the check on its answer and the poll refer
    // to the same context.
    const auto orgId = deps_.currentOrganizationId();
    work([repository = deps_.repository, orgId] { return repository->getWorkspacesOfflineFirst(orgId, true); },
         [this, orgId](CachedResult<std::vector<Workspace>> cached) {
             if (!stillCurrent(orgId)) return;
             if (cached.data.empty()) return performApiLoad();
             // A stale copy goes on to the poll even when its status is "idle"; a current copy
             // does so only while syncing.
             if (!cached.isStale && cached.syncStatus != "syncing")
                 return emitState(
                     WorkspaceListLoaded{cached.data, false, cached.lastSyncedAt, false, cached.syncStatus});
             emitState(WorkspaceListLoadedRefreshing{cached.data, true, cached.lastSyncedAt, cached.isStale,
                                                     cached.syncStatus});
             schedulePoll(orgId);
         },
         [this](std::exception_ptr failure) {
             const auto f = accountFailureOf(failure, "Failed to load workspaces: ");
             emitState(WorkspaceListError{f.message, f.errorType, currentWorkspaces()});
         });
}

void WorkspaceListBloc::on(const RefreshWorkspaces&) {
    performApiLoad();
}

void WorkspaceListBloc::performApiLoad() {
    // Copied before the loading state, which holds no records, replaces the current one.
    auto shown = currentWorkspaces();
    if (!shown.empty())
        emitState(WorkspaceListLoadedRefreshing{shown, true, currentLastSyncedAt(), true, "syncing"});
    else
        emitState(WorkspaceListLoading{});
    const auto orgId = deps_.currentOrganizationId();
    work([repository = deps_.repository, orgId] { return valueOrThrow(repository->listWorkspaces(orgId, true)); },
         [this, orgId](std::vector<Workspace> fresh) {
             if (!stillCurrent(orgId)) return;
             emitState(WorkspaceListLoaded{std::move(fresh), false, clock_.now(), false, "idle"});
         },
         [this, shown](std::exception_ptr failure) {
             const auto f = accountFailureOf(failure, "Failed to load workspaces: ");
             emitState(WorkspaceListError{f.message, f.errorType, shown});
         });
}

// Compares optionals, so two empty ids match and a context without an organization counts as
// unchanged. A list requested for 5 is dropped if the open organization is now 7 or none.
bool WorkspaceListBloc::stillCurrent(std::optional<std::int64_t> orgId) const {
    return deps_.currentOrganizationId() == orgId;
}

void WorkspaceListBloc::schedulePoll(std::optional<std::int64_t> orgId) {
    // A poll pending for another context gives way to this one.
    if (poll_ && poll_->isActive() && pollOrgId_ == orgId) return;
    // With a poll waiting for 5, another call for 5 has returned above, while a call for 7 gets
    // here and replaces the timer.
    pollOrgId_ = orgId;
    poll_ = deps_.timers->startSingleShot(kPollInterval, [this, orgId] {
        // Checked before the read to spare a useless one, and again after it, since the context
        // can change meanwhile.
        if (!stillCurrent(orgId)) return;
        work([repository = deps_.repository, orgId] { return repository->getWorkspacesOfflineFirst(orgId, false); },
             [this, orgId](CachedResult<std::vector<Workspace>> cached) {
                 // Read for a context left since: its list is not this one's.
                 if (!stillCurrent(orgId)) return;
                 if (cached.syncStatus == "syncing") return schedulePoll(orgId);
                 const bool failed = cached.syncStatus == "failed";
                 // Passed on as an event, so the merge uses the records on screen when it is
                 // handled.
                 add(BackgroundRefreshWorkspacesCompleted{
                     cached.data, !failed,
                     failed ? std::optional<std::string>("Background refresh failed") : std::nullopt});
             },
             [this](std::exception_ptr failure) {
                 log_.warning("Error polling for background refresh", {.function = "_waitForBackgroundRefreshAndUpdate",
                                                                       .error = LogError(errorDetail(failure))});
             });
    });
}

void WorkspaceListBloc::on(const BackgroundRefreshWorkspacesCompleted& e) {
    const auto shown = currentWorkspaces();
    if (!e.success) {
        // The list stays with its old sync time, marked stale and "failed"; with no records shown
        // nothing is emitted.
        if (!shown.empty()) emitState(WorkspaceListLoaded{shown, true, currentLastSyncedAt(), true, "failed"});
        return;
    }
    auto next = e.workspaces;
    if (!shown.empty()) {
        // Shown ids 8, 5 and fresh ids 5, 8, 9 merge to 8, 5, 9. Had the fresh list held the same
        // 5 and 8, the shown records would be kept.
        auto merged = mergePreservingOrder(shown, e.workspaces);
        if (hasDataChanged(shown, merged, sameShownWorkspace)) {
            log_.debug("Background refresh: changes detected, updating list",
                       {.function = "_onBackgroundRefreshCompleted"});
            next = std::move(merged);
        } else {
            log_.debug("Background refresh: no changes, keeping current order",
                       {.function = "_onBackgroundRefreshCompleted"});
            next = shown;
        }
    }
    // A refresh that changed nothing still counts as a sync and renews the time.
    emitState(WorkspaceListLoaded{std::move(next), false, clock_.now(), false, "idle"});
}

void WorkspaceListBloc::on(const CreateWorkspace& e) {
    const auto shown = currentWorkspaces();
    emitState(WorkspaceCreating{shown});
    work(
        [repository = deps_.repository, currentOrg = deps_.currentOrganizationId, e] {
            auto created = valueOrThrow(repository->createWorkspace(e.name, e.description, e.orgId, e.workspaceType));
            // The reload follows the open context, whichever organization owns the new workspace.
            auto list = valueOrThrow(repository->listWorkspaces(currentOrg(), true));
            return std::pair{std::move(created), std::move(list)};
        },
        [this](std::pair<Workspace, std::vector<Workspace>> done) {
            // The two states follow each other without a pause; the list is copied into the first
            // and moved into the second.
            emitState(WorkspaceCreated{done.first, done.second});
            emitState(WorkspaceListLoaded{std::move(done.second), false, clock_.now(), false, "idle"});
        },
        [this, shown](std::exception_ptr failure) {
            const auto f = accountFailureOf(failure, "Failed to create workspace: ");
            emitState(WorkspaceListError{f.message, f.errorType, shown});
        });
}

void WorkspaceListBloc::on(const DeleteWorkspace& e) {
    const auto shown = currentWorkspaces();
    emitState(WorkspaceDeleting{e.workspaceId, shown});
    work(
        [repository = deps_.repository, history = deps_.history, log = log_, e] {
            // The response history goes only once the backend has deleted the workspace: a refused
            // deletion keeps the workspace whole. Its rows are read first, because removing the
            // workspace row clears their workspace id.
            std::vector<std::int64_t> historyIds;
            // A failed read is logged and does not hold up the deletion; history not collected
            // here is then left alone.
            try {
                for (const auto& row : history->getAllResponses(e.workspaceId)) historyIds.push_back(row.id);
            } catch (const std::exception& x) {
                log.warning("Failed to read the response history",
                            {.function = "_onDeleteWorkspace", .error = LogError(x)});
            }
            valueOrThrow(repository->deleteWorkspace(e.workspaceId));
            for (const auto id : historyIds) {
                // Caught per item: with ids 4, 5 and 6, a failure on 5 still lets 6 be deleted.
                try {
                    history->deleteHistoryItem(id);
                } catch (const std::exception& x) {
                    log.warning("Failed to cleanup response history files",
                                {.function = "_onDeleteWorkspace", .error = LogError(x)});
                }
            }
            return valueOrThrow(repository->listWorkspaces(e.orgId, true));
        },
        [this, id = e.workspaceId](std::vector<Workspace> list) {
            emitState(WorkspaceDeleted{id, list});
            emitState(WorkspaceListLoaded{std::move(list), false, clock_.now(), false, "idle"});
        },
        [this, shown](std::exception_ptr failure) {
            const auto f = accountFailureOf(failure, "Failed to delete workspace: ");
            emitState(WorkspaceListError{f.message, f.errorType, shown});
        });
}

void WorkspaceListBloc::on(const ClearWorkspaceListError&) {
    const auto* error = std::get_if<WorkspaceListError>(&state());
    // Acts only on an error state, so a late event cannot overwrite a list loaded since. The
    // restored list is marked stale and has no sync time.
    if (!error) return;
    emitState(WorkspaceListLoaded{error->workspaces, true, std::nullopt, true, "idle"});
}

void WorkspaceListBloc::on(const ClearWorkspaceList&) {
    emitState(WorkspaceListInitial{});
}

}  // namespace tolvo
