#pragma once

#include <optional>

#include "model/workspace/workspace_role.h"
#include "presentation/workspace/current_workspace_bloc.h"

namespace tolvo {

// What the user may do in the current workspace, read from its role.
class PermissionHelper {
public:
    PermissionHelper() = delete;

    // The role of a loaded workspace (a role text the application does not know reads as viewer);
    // none when no workspace is loaded.
    static std::optional<WorkspaceRole> getCurrentRole(const CurrentWorkspaceState& state);
    // Owners, managers and editors create collections, folders and environments and save
    // requests into collections.
    static bool canCreate(const CurrentWorkspaceState& state);
};

}  // namespace tolvo
