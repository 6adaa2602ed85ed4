/*
 * Declares the events, the states and the two state holders for managing a workspace and its
 * members. Events and states are plain structs gathered in variants; each event has its own
 * private handler, and states compare field by field. The details holder keeps its data in the
 * states themselves, so what one state carries decides what the next can show. The member holder
 * keeps only its pause timers besides its collaborators, and passes a batch along from step to
 * step.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/timer.h"
#include "model/workspace/workspace_records.h"
#include "presentation/bloc/bloc.h"
#include "repository/workspace/workspace_repository.h"

namespace tolvo {

struct LoadWorkspaceDetails {
    std::int64_t workspaceId = 0;
};
// Works only while the current state holds a workspace; otherwise the answer is a validation
// error. The values go to the repository as they are, empty optionals included.
struct UpdateWorkspaceSettings {
    std::int64_t workspaceId = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> themeColor;
};
// Ignored outside the error state. An error that carries both workspace and members goes back to
// loaded, any other to initial.
struct ClearWorkspaceDetailsError {};
using WorkspaceDetailsEvent = std::variant<LoadWorkspaceDetails, UpdateWorkspaceSettings, ClearWorkspaceDetailsError>;

struct WorkspaceDetailsInitial {
    bool operator==(const WorkspaceDetailsInitial&) const = default;
};
// The optionals hold what was known before the load and are empty on a first one. They can be
// filled while isRefresh is false, namely when a load follows an error that kept its data.
struct WorkspaceDetailsLoading {
    bool isRefresh = false;
    std::optional<Workspace> workspace;
    std::optional<std::vector<WorkspaceMember>> members;
    bool operator==(const WorkspaceDetailsLoading&) const = default;
};
struct WorkspaceDetailsLoaded {
    Workspace workspace;
    std::vector<WorkspaceMember> members;
    bool operator==(const WorkspaceDetailsLoaded&) const = default;
};
// Shows the values from before the save, not the requested ones. An empty member list can also
// mean that the members were not known.
struct WorkspaceUpdating {
    Workspace workspace;
    std::vector<WorkspaceMember> members;
    bool operator==(const WorkspaceUpdating&) const = default;
};
// A passing state, followed at once by WorkspaceDetailsLoaded from the same callback. Its
// workspace is the update call's answer, while the loaded state carries the one read afterwards.
struct WorkspaceUpdated {
    Workspace workspace;
    std::vector<WorkspaceMember> members;
    bool operator==(const WorkspaceUpdated&) const = default;
};
// Keeps the data known before the failed step, so the dialog can go on showing it and clearing the
// error can restore it.
struct WorkspaceDetailsError {
    std::string message;
    // "validation" when a save finds no workspace in the state; otherwise the kind derived from
    // the caught failure.
    std::string errorType;
    std::optional<Workspace> workspace;
    std::optional<std::vector<WorkspaceMember>> members;
    bool operator==(const WorkspaceDetailsError&) const = default;
};
using WorkspaceDetailsState = std::variant<WorkspaceDetailsInitial, WorkspaceDetailsLoading, WorkspaceDetailsLoaded,
                                           WorkspaceUpdating, WorkspaceUpdated, WorkspaceDetailsError>;

// One workspace with its members for the manage-workspaces dialog; saves name, description and
// theme colour. Made by the dialog and closed with it.
class WorkspaceDetailsBloc : public Bloc<WorkspaceDetailsBloc, WorkspaceDetailsEvent, WorkspaceDetailsState> {
public:
    explicit WorkspaceDetailsBloc(std::shared_ptr<WorkspaceRepository> repository, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadWorkspaceDetails& e);
    void on(const UpdateWorkspaceSettings& e);
    void on(const ClearWorkspaceDetailsError&);

    std::pair<std::optional<Workspace>, std::optional<std::vector<WorkspaceMember>>> currentData() const;

    // Tasks copy this pointer, so the repository stays alive for a running task whatever becomes
    // of the holder.
    std::shared_ptr<WorkspaceRepository> repository_;
};

// Only userId and role reach the repository; userName serves the progress display and the list of
// failures.
struct MemberToAdd {
    std::int64_t userId = 0;
    std::string userName;
    std::string role;
};
struct AddWorkspaceMember {
    std::int64_t workspaceId = 0;
    std::int64_t userId = 0;
    std::string role;
};
// Members are added in list order. Duplicates are not filtered out: each entry makes its own call
// and counts on its own.
struct AddMultipleWorkspaceMembers {
    std::int64_t workspaceId = 0;
    std::vector<MemberToAdd> members;
};
struct UpdateWorkspaceMemberRole {
    std::int64_t workspaceId = 0;
    std::int64_t userId = 0;
    std::string role;
};
struct RemoveWorkspaceMember {
    std::int64_t workspaceId = 0;
    std::int64_t userId = 0;
};
struct ClearWorkspaceMemberError {};
struct ResetWorkspaceMemberManagement {};
using WorkspaceMemberEvent =
    std::variant<AddWorkspaceMember, AddMultipleWorkspaceMembers, UpdateWorkspaceMemberRole, RemoveWorkspaceMember,
                 ClearWorkspaceMemberError, ResetWorkspaceMemberManagement>;

struct WorkspaceMemberInitial {
    bool operator==(const WorkspaceMemberInitial&) const = default;
};
struct WorkspaceMemberAdding {
    std::int64_t workspaceId = 0, userId = 0;
    std::string role;
    bool operator==(const WorkspaceMemberAdding&) const = default;
};
// Repeats the values of the request, not an answer of the repository; the states for a changed
// role and a removed member do the same.
struct WorkspaceMemberAdded {
    std::int64_t workspaceId = 0, userId = 0;
    std::string role;
    bool operator==(const WorkspaceMemberAdded&) const = default;
};
// completed counts successful adds, not the position in the list: with five members and the first
// one failing, the third is shown with completed 1. currentMember is empty only in the opening
// state, before the first add.
struct WorkspaceMembersAdding {
    std::int64_t workspaceId = 0;
    int total = 0;
    int completed = 0;
    std::optional<std::string> currentMember;
    bool operator==(const WorkspaceMembersAdding&) const = default;
};
// Ends a batch even when every add failed. successCount and the size of failedMembers together
// give the number of entries requested.
struct WorkspaceMembersAdded {
    std::int64_t workspaceId = 0;
    int successCount = 0;
    std::vector<std::string> failedMembers;
    bool operator==(const WorkspaceMembersAdded&) const = default;
};
struct WorkspaceMemberRoleUpdating {
    std::int64_t workspaceId = 0, userId = 0;
    std::string role;
    bool operator==(const WorkspaceMemberRoleUpdating&) const = default;
};
struct WorkspaceMemberRoleUpdated {
    std::int64_t workspaceId = 0, userId = 0;
    std::string role;
    bool operator==(const WorkspaceMemberRoleUpdated&) const = default;
};
struct WorkspaceMemberRemoving {
    std::int64_t workspaceId = 0, userId = 0;
    bool operator==(const WorkspaceMemberRemoving&) const = default;
};
struct WorkspaceMemberRemoved {
    std::int64_t workspaceId = 0, userId = 0;
    bool operator==(const WorkspaceMemberRemoved&) const = default;
};
// Comes from a single add, a role change or a removal. A batch does not end in it but lists its
// failures in WorkspaceMembersAdded.
struct WorkspaceMemberError {
    std::string message;
    std::string errorType;
    bool operator==(const WorkspaceMemberError&) const = default;
};
using WorkspaceMemberState =
    std::variant<WorkspaceMemberInitial, WorkspaceMemberAdding, WorkspaceMemberAdded, WorkspaceMembersAdding,
                 WorkspaceMembersAdded, WorkspaceMemberRoleUpdating, WorkspaceMemberRoleUpdated,
                 WorkspaceMemberRemoving, WorkspaceMemberRemoved, WorkspaceMemberError>;

// Adds one or several members (one after another, with progress), changes a member's role and
// removes a member of a shared workspace.
class WorkspaceMemberBloc : public Bloc<WorkspaceMemberBloc, WorkspaceMemberEvent, WorkspaceMemberState> {
public:
    // How long after a success the return to the initial state is emitted, which gives listeners
    // time to show the result.
    static constexpr std::chrono::milliseconds kSettlePause{500};

    // The timer factory is kept by reference and must outlive this holder.
    WorkspaceMemberBloc(std::shared_ptr<WorkspaceRepository> repository, TimerFactory& timers,
                        QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const AddWorkspaceMember& e);
    void on(const AddMultipleWorkspaceMembers& e);
    void on(const UpdateWorkspaceMemberRole& e);
    void on(const RemoveWorkspaceMember& e);
    void on(const ClearWorkspaceMemberError&);
    void on(const ResetWorkspaceMemberManagement&);

    // Defined in the source file, so it can be instantiated only there. Call takes a
    // WorkspaceRepository& and returns a result that can carry a failure.
    template <class Call>
    void run(WorkspaceMemberState progress, Call call, WorkspaceMemberState done, const char* prefix);
    // Everything is passed by value, so each step owns the batch, its counters and the failures so
    // far, and the holder needs no fields for them.
    void addNext(AddMultipleWorkspaceMembers e, std::size_t index, int succeeded, std::vector<std::string> failed);
    void settleAfterPause();

    std::shared_ptr<WorkspaceRepository> repository_;
    TimerFactory& timers_;
    // Owns the running pauses, several at once if need be. Ended ones stay until the next pause
    // starts.
    std::vector<std::unique_ptr<Timer>> pauses_;
};

}  // namespace tolvo
