/*
 * Forwards workspace list calls to the repository and converts the records for the context. The
 * backend call turns a failure outcome into an exception, while the stored list reports its
 * absence as an empty optional.
 */
#include "services/account_link/repository_workspace_list_source.h"

#include "services/account_link/account_workspace_conversion.h"
#include "services/account_link/backend_call_error.h"

namespace tolvo {

std::vector<AccountWorkspace> RepositoryWorkspaceListSource::listWorkspaces(std::optional<std::int64_t> orgId,
                                                                            bool forceRefresh) {
    return toAccountWorkspaces(valueOrThrow(repository_->listWorkspaces(orgId, forceRefresh)));
}

std::optional<std::vector<AccountWorkspace>> RepositoryWorkspaceListSource::listWorkspacesFromLocal(
    std::optional<std::int64_t> orgId) {
    auto stored = repository_->listWorkspacesFromLocal(orgId);
    // Checked before the dereference below; a stored but empty list still comes back as a list.
    if (!stored) return std::nullopt;
    return toAccountWorkspaces(*stored);
}

}  // namespace tolvo
