#pragma once

#include "core/encryption/client_secret_service.h"
#include "network/workspace/workspace_api_service.h"

namespace tolvo {

// The workspace calls' key hooks over this installation's client secret: the
// "X-Client-Secret-Hash" header comes from `secrets`; `currentUserId` and
// `processWorkspaceData` are left as given (the signed-in user, the delivered-key
// handling of the sync keys).
WorkspaceKeyHooks workspaceKeyHooks(ClientSecretService& secrets,
                                    decltype(WorkspaceKeyHooks::currentUserId) currentUserId,
                                    decltype(WorkspaceKeyHooks::processWorkspaceData) processWorkspaceData = {});

}  // namespace tolvo
