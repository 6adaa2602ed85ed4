#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/events/session_expiration_event_bus.h"
#include "data/auth_database.h"
#include "model/organization/cached_result.h"
#include "model/workspace/workspace_records.h"
#include "network/backend/backend_exceptions.h"
#include "network/workspace/workspace_api_service.h"
#include "repository/auth/auth_token_repository.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

struct WorkspaceRepositoryOptions {
    const Clock* clock = nullptr;                                    // required
    std::function<bool()> hasConnection{};                           // required
    std::function<void(std::function<void()>)> startInBackground{};  // default: the shared thread pool
    SessionExpirationEventBus* sessionBus = nullptr;                 // required
};

// The workspaces of the personal context or of an organization, one workspace's
// details and the members of shared workspaces: asked of the backend first and
// kept in the workspace database that is open at the time, which serves them
// when the backend cannot be reached.
//
// Calls block until the backend and the database have answered: make them off
// the UI thread (on it, the event loop keeps running while they wait). Backend
// failures come back as values; database failures, the missing workspace
// database among them, are thrown.
class WorkspaceRepository {
public:
    using Options = WorkspaceRepositoryOptions;
    using Workspaces = std::vector<Workspace>;
    using Members = std::vector<WorkspaceMember>;

    static constexpr const char* kSyncEntity = "workspaces";

    WorkspaceRepository(std::shared_ptr<WorkspaceApiService> api, std::shared_ptr<AuthDatabase> authDb,
                        WorkspaceDatabaseGetter workspaceDb, std::shared_ptr<AuthTokenRepository> tokens,
                        Options options = {});

    // ---- lists (orgId none: the personal context) ----
    BackendOutcome<Workspaces> listWorkspaces(std::optional<std::int64_t> orgId, bool forceRefresh = false);
    // The cached list with its freshness; a stale list starts a background refresh when allowed and online.
    CachedResult<Workspaces> getWorkspacesOfflineFirst(std::optional<std::int64_t> orgId,
                                                       bool allowBackgroundRefresh = true);
    // Never fails: none when nothing is cached or the database cannot be read.
    std::optional<Workspaces> listWorkspacesFromLocal(std::optional<std::int64_t> orgId);
    BackendOutcome<Workspace> createWorkspace(const std::string& name, const std::optional<std::string>& description,
                                              std::optional<std::int64_t> ownerOrgId, const std::string& workspaceType);
    BackendOutcome<void> deleteWorkspace(std::int64_t workspaceId);

    // ---- one workspace and its members ----
    BackendOutcome<Workspace> getWorkspace(std::int64_t workspaceId);
    BackendOutcome<Workspace> updateWorkspace(std::int64_t workspaceId, const std::optional<std::string>& name,
                                              const std::optional<std::string>& description,
                                              const std::optional<std::string>& themeColor);
    BackendOutcome<Members> getMembers(std::int64_t workspaceId);
    BackendOutcome<void> addMember(std::int64_t workspaceId, std::int64_t userId, const std::string& role);
    BackendOutcome<void> removeMember(std::int64_t workspaceId, std::int64_t userId);
    BackendOutcome<void> updateMemberRole(std::int64_t workspaceId, std::int64_t userId, const std::string& role);

    // What the calls share with the background refresh, which may outlive the repository.
    struct Parts;

private:
    // The access token for changing the members of a shared workspace; `refusal` for any other.
    BackendOutcome<std::string> tokenForMemberChange(std::int64_t workspaceId, const char* refusal);

    std::shared_ptr<const Parts> parts_;
};

}  // namespace tolvo
