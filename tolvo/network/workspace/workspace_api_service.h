#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "model/api/api_fields.h"
#include "model/workspace/workspace_records.h"
#include "network/backend/app_dio_client.h"
#include "network/backend/backend_exceptions.h"

namespace tolvo {

// What the workspace calls need of the key handling: the digest of this
// installation's client secret, opening a workspace's wrapped key data, and the
// signed-in user. Each may throw; the service logs and goes on.
struct WorkspaceKeyHooks {
    std::function<std::string()> clientSecretHash;
    std::function<void(const std::string& accessToken, const std::string& keyData, std::int64_t userId,
                       std::int64_t workspaceId)>
        processWorkspaceData;
    std::function<std::optional<std::int64_t>()> currentUserId;  // required
};

// The backend's workspace endpoints. Keys delivered with list and create
// answers are opened before the call returns; hierarchy answers are shared
// process-wide for 15 seconds and one fetch per workspace is in flight at most.
class WorkspaceApiService {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Throws std::invalid_argument when `hooks` has no currentUserId.
    WorkspaceApiService(std::shared_ptr<AppDioClient> client, WorkspaceKeyHooks hooks);

    Future<BackendOutcome<ListWorkspacesResponse>> listWorkspaces(const std::string& token,
                                                                  std::optional<std::int64_t> orgId = std::nullopt);
    Future<BackendOutcome<CreateWorkspaceResponse>> createWorkspace(const std::string& token,
                                                                    const CreateWorkspaceRequest& request);
    Future<BackendOutcome<bool>> deleteWorkspace(const std::string& token, std::int64_t workspaceId);
    // One workspace; delivered key data is opened before the call returns.
    Future<BackendOutcome<GetWorkspaceResponse>> getWorkspace(const std::string& token, std::int64_t workspaceId);
    Future<BackendOutcome<UpdateWorkspaceResponse>> updateWorkspace(const std::string& token, std::int64_t workspaceId,
                                                                    const UpdateWorkspaceRequest& request);
    Future<BackendOutcome<GetWorkspaceMembersResponse>> getWorkspaceMembers(const std::string& token,
                                                                            std::int64_t workspaceId);
    Future<BackendOutcome<bool>> addWorkspaceMember(const std::string& token, std::int64_t workspaceId,
                                                    const AddWorkspaceMemberRequest& request);
    Future<BackendOutcome<bool>> removeWorkspaceMember(const std::string& token, std::int64_t workspaceId,
                                                       std::int64_t userId);
    Future<BackendOutcome<bool>> updateWorkspaceMemberRole(const std::string& token, std::int64_t workspaceId,
                                                           std::int64_t userId,
                                                           const UpdateWorkspaceMemberRoleRequest& request);
    // Never fails: none for any other status or any failure (logged).
    Future<std::optional<EncryptionStatusResponse>> getEncryptionStatus(const std::string& token,
                                                                        std::int64_t workspaceId);
    // The hierarchy answer's JSON object, whatever its status.
    Future<BackendOutcome<api::Json>> fetchHierarchyResponse(const std::string& token, std::int64_t workspaceId);
    // The hierarchy answer's "workspace_data", or none (failures are logged).
    Future<std::optional<std::string>> fetchWorkspaceData(const std::string& token, std::int64_t workspaceId);

    // Empties the shared hierarchy answers and pending fetches (sign-out).
    static void clearHierarchyCache();
    // The time source of the hierarchy cache; the steady clock when empty.
    static void setClock(Clock clock);

private:
    RequestOptions headersWithSecretHash(const std::string& token) const;
    std::optional<std::string> clientSecretHash() const;
    std::int64_t currentUserId() const;
    void processWorkspaceKeys(const std::string& token, const api::Json& body) const;
    void processWorkspaceData(const std::string& token, const api::Json& body, std::int64_t workspaceId) const;
    Future<BackendOutcome<api::Json>> fetchHierarchyInternal(const std::string& token, std::int64_t workspaceId);

    std::shared_ptr<AppDioClient> client_;
    WorkspaceKeyHooks hooks_;
};

}  // namespace tolvo
