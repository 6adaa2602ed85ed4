#pragma once

#include <memory>

#include "repository/workspace/workspace_repository.h"
#include "services/context/account_sources.h"

namespace tolvo {

// The context state holders' view of the workspace repository. Backend failures are thrown as
// BackendCallError; the stored list answers none when nothing is stored or on failure.
class RepositoryWorkspaceListSource : public WorkspaceListSource {
public:
    explicit RepositoryWorkspaceListSource(std::shared_ptr<WorkspaceRepository> repository)
        : repository_(std::move(repository)) {}

    std::vector<AccountWorkspace> listWorkspaces(std::optional<std::int64_t> orgId, bool forceRefresh) override;
    std::optional<std::vector<AccountWorkspace>> listWorkspacesFromLocal(std::optional<std::int64_t> orgId) override;

private:
    std::shared_ptr<WorkspaceRepository> repository_;
};

}  // namespace tolvo
