/*
 * Turns events about one workspace and its members into states, calling the repository inside work
 * and emitting the outcome from the callbacks. Loading and saving carry the last known workspace
 * and members through their progress and error states, so a failure can be cleared back to loaded
 * data. Single member changes share one path from progress to done or error, while adding several
 * members chains one call to the next and reports failures by name at the end. A successful member
 * change or a finished batch returns to the initial state after a short pause.
 */
#include "presentation/bloc/workspace_details/workspace_details_bloc.h"

#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

WorkspaceDetailsBloc::WorkspaceDetailsBloc(std::shared_ptr<WorkspaceRepository> repository, QObject* parent)
    : Bloc(WorkspaceDetailsInitial{}, parent), repository_(std::move(repository)) {}

// Copies what the current state carries, so a handler can still use it after its next emitState
// has replaced that state. The initial and the just-updated state take the else branch and give
// two empty optionals.
std::pair<std::optional<Workspace>, std::optional<std::vector<WorkspaceMember>>> WorkspaceDetailsBloc::currentData()
    const {
    return std::visit(
        [](const auto& s) -> std::pair<std::optional<Workspace>, std::optional<std::vector<WorkspaceMember>>> {
            using S = std::decay_t<decltype(s)>;
            // Loaded and updating hold plain values, loading and error hold optionals; the braced
            // return turns both kinds into the same optional pair.
            if constexpr (std::is_same_v<S, WorkspaceDetailsLoaded> || std::is_same_v<S, WorkspaceUpdating> ||
                          std::is_same_v<S, WorkspaceDetailsLoading> || std::is_same_v<S, WorkspaceDetailsError>)
                return {s.workspace, s.members};
            else
                return {std::nullopt, std::nullopt};
        },
        state());
}

void WorkspaceDetailsBloc::on(const LoadWorkspaceDetails& e) {
    // Read before the emit below replaces the state. Only a load that starts from loaded data is a
    // refresh; a retry from an error is not, though it still carries the data that error held.
    const bool isRefresh = std::holds_alternative<WorkspaceDetailsLoaded>(state());
    const auto [workspace, members] = currentData();
    emitState(WorkspaceDetailsLoading{isRefresh, workspace, members});
    work(
        [repository = repository_, id = e.workspaceId] {
            // Both reads belong to one task, so a failure of either shows neither result.
            auto w = valueOrThrow(repository->getWorkspace(id));
            auto list = valueOrThrow(repository->getMembers(id));
            return std::pair{std::move(w), std::move(list)};
        },
        [this](std::pair<Workspace, std::vector<WorkspaceMember>> loaded) {
            emitState(WorkspaceDetailsLoaded{std::move(loaded.first), std::move(loaded.second)});
        },
        [this, workspace, members](std::exception_ptr f) {
            // On a first load both optionals are empty here, and clearing the error then leads to
            // the initial state.
            const auto failure = accountFailureOf(f, "Failed to load workspace details: ");
            emitState(WorkspaceDetailsError{failure.message, failure.errorType, workspace, members});
        });
}

void WorkspaceDetailsBloc::on(const UpdateWorkspaceSettings& e) {
    const auto [workspace, members] = currentData();
    // Saving needs a workspace in the current state; without one the repository is not called at
    // all.
    if (!workspace)
        return emitState(
            WorkspaceDetailsError{"No workspace data available", "validation", std::nullopt, std::nullopt});
    // This state has no optional members, so unknown ones become an empty list. The failure
    // callback still captures the original optional, which keeps "not known" apart from "no
    // members".
    emitState(WorkspaceUpdating{*workspace, members.value_or(std::vector<WorkspaceMember>{})});
    struct Saved {
        Workspace answered;
        Workspace reread;
        std::vector<WorkspaceMember> members;
    };
    work(
        [repository = repository_, e] {
            // The order matters: the reads must come after the update to return what it stored. An
            // error state does not prove that nothing was saved, because a read can fail after the
            // update has succeeded.
            auto answered =
                valueOrThrow(repository->updateWorkspace(e.workspaceId, e.name, e.description, e.themeColor));
            auto reread = valueOrThrow(repository->getWorkspace(e.workspaceId));
            auto list = valueOrThrow(repository->getMembers(e.workspaceId));
            return Saved{std::move(answered), std::move(reread), std::move(list)};
        },
        [this](Saved saved) {
            // Two states in a row: the first signals that the save worked, the second is the one
            // that stays. The members are copied here because the next statement moves them away.
            emitState(WorkspaceUpdated{saved.answered, saved.members});
            emitState(WorkspaceDetailsLoaded{std::move(saved.reread), std::move(saved.members)});
        },
        [this, workspace, members](std::exception_ptr f) {
            const auto failure = accountFailureOf(f, "Failed to update workspace: ");
            emitState(WorkspaceDetailsError{failure.message, failure.errorType, workspace, members});
        });
}

void WorkspaceDetailsBloc::on(const ClearWorkspaceDetailsError&) {
    const auto* error = std::get_if<WorkspaceDetailsError>(&state());
    if (!error) return;
    // Both parts are needed to rebuild a loaded state. The pointer leads into the current state,
    // so the values are copied into the new state before emitState can replace the old one.
    if (error->workspace && error->members)
        return emitState(WorkspaceDetailsLoaded{*error->workspace, *error->members});
    emitState(WorkspaceDetailsInitial{});
}

// ---- members ----

WorkspaceMemberBloc::WorkspaceMemberBloc(std::shared_ptr<WorkspaceRepository> repository, TimerFactory& timers,
                                         QObject* parent)
    : Bloc(WorkspaceMemberInitial{}, parent), repository_(std::move(repository)), timers_(timers) {}

// Ended timers are swept out here and not in their own callback, so no timer is destroyed while it
// is firing. The new timer is kept in pauses_ because it has to outlive this call.
void WorkspaceMemberBloc::settleAfterPause() {
    std::erase_if(pauses_, [](const auto& t) { return !t->isActive(); });
    pauses_.push_back(timers_.startSingleShot(kSettlePause, [this] { emitState(WorkspaceMemberInitial{}); }));
}

// The call runs inside the task on a shared copy of the repository, and its result is only checked
// for failure, not used. The prefix is captured as a bare pointer, so it must outlive the task;
// the callers pass string literals.
template <class Call>
void WorkspaceMemberBloc::run(WorkspaceMemberState progress, Call call, WorkspaceMemberState done, const char* prefix) {
    emitState(std::move(progress));
    work([repository = repository_, call] { valueOrThrow(call(*repository)); },
         [this, done] {
             emitState(done);
             // Only success starts the pause. The failure path starts none, so it does not itself
             // clear its message.
             settleAfterPause();
         },
         [this, prefix](std::exception_ptr f) {
             const auto failure = accountFailureOf(f, prefix);
             emitState(WorkspaceMemberError{failure.message, failure.errorType});
         });
}

void WorkspaceMemberBloc::on(const AddWorkspaceMember& e) {
    run(
        WorkspaceMemberAdding{e.workspaceId, e.userId, e.role},
        [e](WorkspaceRepository& r) { return r.addMember(e.workspaceId, e.userId, e.role); },
        WorkspaceMemberAdded{e.workspaceId, e.userId, e.role}, "Failed to add workspace member: ");
}

void WorkspaceMemberBloc::on(const AddMultipleWorkspaceMembers& e) {
    // Announces the total before a first name is known. An empty list goes straight on to the
    // result with 0 successes and no failures.
    emitState(WorkspaceMembersAdding{e.workspaceId, static_cast<int>(e.members.size()), 0, std::nullopt});
    addNext(e, 0, 0, {});
}

// Strictly one after another: each add waits for the one before; a failure never stops the run.
void WorkspaceMemberBloc::addNext(AddMultipleWorkspaceMembers e, std::size_t index, int succeeded,
                                  std::vector<std::string> failed) {
    // Reached once each entry has been tried. With three members and the second failing, the steps
    // carry succeeded 1, 1, 2, and the result holds 2 and that one name.
    if (index == e.members.size()) {
        emitState(WorkspaceMembersAdded{e.workspaceId, succeeded, std::move(failed)});
        return settleAfterPause();
    }
    const auto& member = e.members[index];
    emitState(WorkspaceMembersAdding{e.workspaceId, static_cast<int>(e.members.size()), succeeded, member.userName});
    // The task copies the id and the member, so it does not depend on this frame. A refused add
    // becomes false instead of an exception, as the batch reports only who failed and not why.
    work([repository = repository_, workspaceId = e.workspaceId,
          member] { return repository->addMember(workspaceId, member.userId, member.role).has_value(); },
         [this, e, index, succeeded, failed](bool added) mutable {
             // The name must be read before e is moved into the next step.
             if (!added) failed.push_back(e.members[index].userName);
             addNext(std::move(e), index + 1, succeeded + (added ? 1 : 0), std::move(failed));
         },
         [this, e, index, succeeded, failed](std::exception_ptr) mutable {
             // An exception counts like a refused add: the name is noted and the chain goes on.
             failed.push_back(e.members[index].userName);
             addNext(std::move(e), index + 1, succeeded, std::move(failed));
         });
}

void WorkspaceMemberBloc::on(const UpdateWorkspaceMemberRole& e) {
    run(
        WorkspaceMemberRoleUpdating{e.workspaceId, e.userId, e.role},
        [e](WorkspaceRepository& r) { return r.updateMemberRole(e.workspaceId, e.userId, e.role); },
        WorkspaceMemberRoleUpdated{e.workspaceId, e.userId, e.role}, "Failed to update workspace member role: ");
}

void WorkspaceMemberBloc::on(const RemoveWorkspaceMember& e) {
    run(
        WorkspaceMemberRemoving{e.workspaceId, e.userId},
        [e](WorkspaceRepository& r) { return r.removeMember(e.workspaceId, e.userId); },
        WorkspaceMemberRemoved{e.workspaceId, e.userId}, "Failed to remove workspace member: ");
}

// Unlike its counterpart for the details, this does not check for an error first; it resets from
// whichever state is current.
void WorkspaceMemberBloc::on(const ClearWorkspaceMemberError&) {
    emitState(WorkspaceMemberInitial{});
}

void WorkspaceMemberBloc::on(const ResetWorkspaceMemberManagement&) {
    emitState(WorkspaceMemberInitial{});
}

}  // namespace tolvo
