/*
 * Turns the workspace state into a role, then decides creation rights by excluding only the viewer
 * role.
 */
#include "presentation/utils/permission_helper.h"

namespace tolvo {

std::optional<WorkspaceRole> PermissionHelper::getCurrentRole(const CurrentWorkspaceState& state) {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&state);
    if (!loaded) return std::nullopt;
    const auto& role = loaded->workspace.myRole;
    return workspaceRoleFromString(role ? std::optional<std::string_view>(*role) : std::nullopt);
}

bool PermissionHelper::canCreate(const CurrentWorkspaceState& state) {
    const auto role = getCurrentRole(state);
    // No loaded workspace means no role, so the answer is false.
    return role && *role != WorkspaceRole::viewer;
}

}  // namespace tolvo
