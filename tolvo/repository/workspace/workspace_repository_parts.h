/*
 * Bundles the services, hooks and clock that the repository works with and the cache reads and
 * writes built on them. The functions are const and the repository holds the bundle through a
 * shared pointer to const, so a background refresh can keep its own share and finish after the
 * repository is gone.
 */
#pragma once

// The collaborators of WorkspaceRepository and the steps its calls share.

#include "repository/workspace/workspace_repository.h"

namespace tolvo {

struct WorkspaceRepository::Parts {
    std::shared_ptr<WorkspaceApiService> api;
    std::shared_ptr<AuthDatabase> authDb;
    WorkspaceDatabaseAccess workspaceDb;
    std::shared_ptr<AuthTokenRepository> tokens;
    // Not owned, like sessionBus: both must outlive the last holder of these parts, and now()
    // dereferences the clock without a check.
    const Clock* clock = nullptr;
    std::function<bool()> hasConnection;
    std::function<void(std::function<void()>)> startInBackground;
    SessionExpirationEventBus* sessionBus = nullptr;

    db::DateTime now() const { return db::DateTime::fromTimePoint(clock->now()); }
    BackendOutcome<std::string> accessToken() const { return tokens->requireAccessToken(); }

    WorkspaceRepository::Workspaces cachedWorkspaces(std::optional<std::int64_t> orgId) const;
    void cacheWorkspaces(const WorkspaceRepository::Workspaces& answer, std::optional<std::int64_t> orgId) const;
    void cacheWorkspace(const Workspace& workspace) const;
    void cacheMembers(std::int64_t workspaceId, const WorkspaceRepository::Members& members) const;
    WorkspaceRepository::Members cachedMembers(std::int64_t workspaceId) const;
    bool hasNetworkConnection() const;
    void refreshWorkspacesInBackground(std::optional<std::int64_t> orgId) const;
};

// The scoped logger of the workspace repository.
const AppLogger& workspaceRepositoryLog();

}  // namespace tolvo
