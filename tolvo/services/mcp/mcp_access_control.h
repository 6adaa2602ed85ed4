#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/mcp/mcp_hooks.h"
#include "model/workspace/workspace_role.h"

namespace tolvo::mcp {

// Keeps members who may not edit the workspace away from the tools that change it.
class McpAccessControl : public McpToolGate {
public:
    using RoleGetter = std::function<std::optional<WorkspaceRole>()>;

    explicit McpAccessControl(RoleGetter role) : role_(std::move(role)) {}

    void enforce(const std::string& toolName) const override;
    bool canEditPermission() const;
    static bool isOpenToEveryRole(const std::string& toolName);

private:
    RoleGetter role_;
};

}  // namespace tolvo::mcp
