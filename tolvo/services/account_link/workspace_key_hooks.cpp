/*
 * Bundles the functions that workspace calls use to get the secret hash and the current user and
 * to handle workspace data.
 */
#include "services/account_link/workspace_key_hooks.h"

namespace tolvo {

WorkspaceKeyHooks workspaceKeyHooks(ClientSecretService& secrets,
                                    decltype(WorkspaceKeyHooks::currentUserId) currentUserId,
                                    decltype(WorkspaceKeyHooks::processWorkspaceData) processWorkspaceData) {
    WorkspaceKeyHooks hooks;
    // Keeps a reference, so `secrets` must outlive the hooks; each call blocks until the hash is
    // ready.
    hooks.clientSecretHash = [&secrets] { return secrets.getSecretHash().wait(); };
    hooks.currentUserId = std::move(currentUserId);
    hooks.processWorkspaceData = std::move(processWorkspaceData);
    return hooks;
}

}  // namespace tolvo
