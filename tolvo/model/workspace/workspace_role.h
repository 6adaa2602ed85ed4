#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo {

// A user's role in a workspace, highest first.
enum class WorkspaceRole { owner, manager, editor, viewer };

std::string workspaceRoleName(WorkspaceRole role);
// The role whose name equals `text` exactly; viewer for any other text or none.
WorkspaceRole workspaceRoleFromString(std::optional<std::string_view> text);

struct WorkspaceRolePermissions {
    // Roles the actor may give a new member.
    static std::vector<WorkspaceRole> getAddableRoles(WorkspaceRole actor);
    // Roles the actor may set for an existing member holding `target`.
    static std::vector<WorkspaceRole> getAssignableRoles(WorkspaceRole actor, WorkspaceRole target);
};

}  // namespace tolvo
