#include "services/account_link/workspace_key_hooks.h"

namespace tolvo {

WorkspaceKeyHooks workspaceKeyHooks(ClientSecretService& secrets,
                                    decltype(WorkspaceKeyHooks::processWorkspaceData) processWorkspaceData) {
    WorkspaceKeyHooks hooks;
    hooks.clientSecretHash = [&secrets] { return secrets.getSecretHash().wait(); };
    hooks.processWorkspaceData = std::move(processWorkspaceData);
    return hooks;
}

}  // namespace tolvo
