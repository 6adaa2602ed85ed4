/*
 * Folds the workspace and organization states, plus an environment id from a pluggable source,
 * into one value for the screens. State notices and a newly set source all run the same rebuild.
 * It starts from an empty value, so an id whose state is no longer loaded drops out instead of
 * lingering.
 */
#include "presentation/workspace/workspace_context_provider.h"

#include "presentation/workspace/current_organization_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

WorkspaceContextProvider::WorkspaceContextProvider(CurrentWorkspaceBloc& workspaces,
                                                   CurrentOrganizationBloc& organizations, QObject* parent)
    : QObject(parent), workspaces_(workspaces), organizations_(organizations) {
    workspaceStates_ = workspaces_.listen([this](const auto&) { refresh(); });
    organizationStates_ = organizations_.listen([this](const auto&) { refresh(); });
    refresh();
}

void WorkspaceContextProvider::setActiveEnvironmentSource(std::function<std::optional<std::int64_t>()> source) {
    activeEnvironment_ = std::move(source);
    refresh();
}

void WorkspaceContextProvider::refresh() {
    WorkspaceContext next;
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspaces_.state())) {
        next.workspaceId = loaded->workspace.id;
        next.workspaceName = loaded->workspace.name;
    }
    if (activeEnvironment_) next.activeEnvironmentId = activeEnvironment_();
    if (const auto* org = std::get_if<CurrentOrganizationLoaded>(&organizations_.state()))
        next.organizationId = org->organization.id;
    next.userId = userIdOf(organizations_.state());
    if (next == context_) return;
    // Stored before the signal, so a slot that calls context() already reads the new values.
    context_ = std::move(next);
    emit changed();
}

}  // namespace tolvo
