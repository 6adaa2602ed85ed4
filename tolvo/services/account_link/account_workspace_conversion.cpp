/*
 * Copies backend workspace records into the context's record type, keeping their order and
 * dropping none.
 */
#include "services/account_link/account_workspace_conversion.h"

namespace tolvo {

// Fields are filled by position, so this order must match the declaration of AccountWorkspace;
// swapping createdAt and updatedAt, for instance, would still compile.
AccountWorkspace toAccountWorkspace(const Workspace& w) {
    return {w.id,
            w.name,
            w.description,
            w.orgId,
            w.userId,
            w.ownerOrgName,
            w.workspaceType,
            w.myRole,
            w.themeColor,
            w.memberCount,
            w.conflictResolutionMode,
            w.createdAt,
            w.updatedAt,
            w.encryptionStatus,
            w.syncMode};
}

std::vector<AccountWorkspace> toAccountWorkspaces(const std::vector<Workspace>& workspaces) {
    std::vector<AccountWorkspace> list;
    list.reserve(workspaces.size());
    for (const auto& w : workspaces) list.push_back(toAccountWorkspace(w));
    return list;
}

}  // namespace tolvo
