/*
 * Declares what a workspace list page exchanges with its bloc: the events it sends, the states it
 * gets back, and the bloc that joins them. An event goes into the bloc as a WorkspaceListEvent and
 * is handled by the private on overload for its type. Apart from the initial and loading states,
 * every state carries the workspace rows, so a page can go on showing them while a create, a
 * delete or an error is reported. Reads belong to one context, an organization or the personal
 * one, and an answer counts while that context is still open.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/logging/app_logger.h"
#include "core/timer.h"
#include "model/workspace/workspace_records.h"
#include "presentation/bloc/bloc.h"
#include "presentation/workspace/current_organization_bloc.h"
#include "repository/history/response_history_repository.h"
#include "repository/workspace/workspace_repository.h"

namespace tolvo {

struct LoadWorkspaces {
    bool forceRefresh = false;
};
struct RefreshWorkspaces {};
struct CreateWorkspace {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::int64_t> orgId;
    std::string workspaceType = "non-shared";
};
struct DeleteWorkspace {
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> orgId;
};
struct ClearWorkspaceListError {};
struct ClearWorkspaceList {};
// The outcome of a background read, brought back as an event. success starts as false, so a
// completion built without setting it counts as failed.
struct BackgroundRefreshWorkspacesCompleted {
    std::vector<Workspace> workspaces;
    bool success = false;
    std::optional<std::string> error;
};
using WorkspaceListEvent =
    std::variant<LoadWorkspaces, RefreshWorkspaces, CreateWorkspace, DeleteWorkspace, ClearWorkspaceListError,
                 ClearWorkspaceList, BackgroundRefreshWorkspacesCompleted>;

struct WorkspaceListInitial {
    bool operator==(const WorkspaceListInitial&) const = default;
};
struct WorkspaceListLoading {
    bool operator==(const WorkspaceListLoading&) const = default;
};
// Equality covers every field, the sync time included: two states with the same rows but different
// lastSyncedAt values are not equal.
struct WorkspaceListLoaded {
    std::vector<Workspace> workspaces;
    bool isFromCache = false;
    std::optional<Clock::TimePoint> lastSyncedAt;
    bool isStale = false;
    std::string syncStatus = "idle";

    // The clock is a parameter, so the text can be worked out against a time other than the
    // system's.
    std::string lastUpdatedText(const Clock& clock = Clock::system()) const;
    // An exact, case-sensitive match: the default "idle" gives false, as would "Failed".
    bool hasFailed() const { return syncStatus == "failed"; }
    bool isEmpty() const { return workspaces.empty(); }
    bool operator==(const WorkspaceListLoaded&) const = default;
};
// Holds the same fields as WorkspaceListLoaded but is its own alternative in the state variant, so
// code that looks for loaded rows must test for both. isFromCache starts as true here and as false
// there.
struct WorkspaceListLoadedRefreshing {
    std::vector<Workspace> workspaces;
    bool isFromCache = true;
    std::optional<Clock::TimePoint> lastSyncedAt;
    bool isStale = false;
    std::string syncStatus = "idle";

    std::string lastUpdatedText(const Clock& clock = Clock::system()) const;
    bool isEmpty() const { return workspaces.empty(); }
    bool operator==(const WorkspaceListLoadedRefreshing&) const = default;
};
struct WorkspaceListError {
    std::string message;
    std::string errorType;
    std::vector<Workspace> workspaces;
    bool operator==(const WorkspaceListError&) const = default;
};
struct WorkspaceCreating {
    std::vector<Workspace> workspaces;
    bool operator==(const WorkspaceCreating&) const = default;
};
struct WorkspaceCreated {
    Workspace workspace;
    std::vector<Workspace> workspaces;
    bool operator==(const WorkspaceCreated&) const = default;
};
struct WorkspaceDeleting {
    std::int64_t workspaceId = 0;
    std::vector<Workspace> workspaces;
    bool operator==(const WorkspaceDeleting&) const = default;
};
struct WorkspaceDeleted {
    std::int64_t workspaceId = 0;
    std::vector<Workspace> workspaces;
    bool operator==(const WorkspaceDeleted&) const = default;
};
using WorkspaceListState =
    std::variant<WorkspaceListInitial, WorkspaceListLoading, WorkspaceListLoaded, WorkspaceListLoadedRefreshing,
                 WorkspaceListError, WorkspaceCreating, WorkspaceCreated, WorkspaceDeleting, WorkspaceDeleted>;

// The organization of a loaded organization state; none in every other state (personal context,
// loading, switching, error).
std::optional<std::int64_t> currentOrganizationIdOf(const CurrentOrganizationState& state);

struct WorkspaceListBlocDependencies {
    // The id of the open organization, none in the personal context; see currentOrganizationIdOf.
    std::function<std::optional<std::int64_t>()> currentOrganizationId;
    std::shared_ptr<WorkspaceRepository> repository;
    std::shared_ptr<ResponseHistoryRepository> history;
    // Plain pointers, so this bundle does not own the clock or the timer factory. Whoever fills it
    // in keeps both alive for as long as they are used.
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
};

// The workspaces of the current context (the open organization's, else the personal ones),
// offline first like the organization list; creates and deletes workspaces.
class WorkspaceListBloc : public Bloc<WorkspaceListBloc, WorkspaceListEvent, WorkspaceListState> {
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};

    explicit WorkspaceListBloc(WorkspaceListBlocDependencies deps, QObject* parent = nullptr);

private:
    // Bloc is the base that takes this class as its template argument. The friendship lets it
    // reach the private on overloads.
    friend Bloc;
    void on(const LoadWorkspaces& e);
    void on(const RefreshWorkspaces&);
    void on(const CreateWorkspace& e);
    void on(const DeleteWorkspace& e);
    void on(const ClearWorkspaceListError&);
    void on(const ClearWorkspaceList&);
    void on(const BackgroundRefreshWorkspacesCompleted& e);

    void performApiLoad();
    void schedulePoll(std::optional<std::int64_t> orgId);
    // Whether the answer of a read made for `orgId` still belongs to the open context: after a
    // switch, a late answer for the context left behind is dropped.
    bool stillCurrent(std::optional<std::int64_t> orgId) const;
    std::vector<Workspace> currentWorkspaces() const;
    std::optional<Clock::TimePoint> currentLastSyncedAt() const;

    // Members are initialized in the order of declaration, so deps_ must stay ahead of clock_ for
    // the reference to be bound from it.
    WorkspaceListBlocDependencies deps_;
    const Clock& clock_;
    AppLogger log_;
    // Owned here: resetting or replacing the pointer destroys the timer it held, and so does
    // destroying the bloc.
    std::unique_ptr<Timer> poll_;
    std::optional<std::int64_t> pollOrgId_;  // the context the pending poll reads for
};

}  // namespace tolvo
