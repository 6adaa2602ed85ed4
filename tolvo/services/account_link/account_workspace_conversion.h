#pragma once

// The workspace context's own workspace record from the backend's, for the
// adapters that give the context state holders this repository's lists.

#include <vector>

#include "model/workspace/workspace_records.h"
#include "services/context/account_workspace.h"

namespace tolvo {

AccountWorkspace toAccountWorkspace(const Workspace& workspace);
std::vector<AccountWorkspace> toAccountWorkspaces(const std::vector<Workspace>& workspaces);

}  // namespace tolvo
