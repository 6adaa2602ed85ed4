#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "network/backend/app_dio_client.h"
#include "network/backend/backend_exceptions.h"
#include "network/workspace/workspace_api_service.h"
#include "services/environment_sync/environment_sync_records.h"

namespace tolvo {

// The client of the backend's environment batch push and pull. Both calls
// block until the answer is read: call them off the UI thread. Transport and
// status failures come back as backend errors; a payload that is no JSON
// object or holds a member of the wrong type throws api::ApiRecordError.
class EnvironmentApiService {
public:
    // The digest and the signed-in user hooks are required (std::invalid_argument otherwise);
    // without processWorkspaceData, delivered keys are logged and skipped.
    EnvironmentApiService(std::shared_ptr<AppDioClient> client, WorkspaceKeyHooks hooks);

    // The caller keeps each request at 200 changes or fewer.
    BackendOutcome<EnvironmentBatchSyncResponse> batchSync(const std::string& accessToken, std::int64_t workspaceId,
                                                           const EnvironmentBatchSyncRequest& request);
    // `since` (milliseconds) is sent only when greater than 0.
    BackendOutcome<EnvironmentBatchPullResponse> batchPull(const std::string& accessToken, std::int64_t workspaceId,
                                                           std::optional<std::int64_t> since = std::nullopt);

private:
    std::optional<std::string> clientSecretHash() const;
    void processWorkspaceData(const std::string& accessToken, const api::Json& payload, std::int64_t workspaceId) const;
    BackendOutcome<api::Json> sendForPayload(BackendRequest request, const std::string& fallback);

    std::shared_ptr<AppDioClient> client_;
    WorkspaceKeyHooks hooks_;
};

}  // namespace tolvo
