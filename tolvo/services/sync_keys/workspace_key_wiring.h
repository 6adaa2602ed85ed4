#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <functional>

#include "common/json/ordered_json.h"
#include "core/error.h"
#include "core/future.h"
#include "network/workspace/workspace_api_service.h"
#include "services/context/post_auth_initialization_service.h"
#include "services/sync_keys/e2e_response_transformer.h"
#include "services/sync_keys/transport_key_service.h"
#include "services/sync_keys/workspace_key_service.h"

namespace tolvo {

// The post-sign-in initialisation's view of the key service.
class WorkspaceKeySetupAdapter : public WorkspaceKeySetup {
public:
    WorkspaceKeySetupAdapter(std::shared_ptr<WorkspaceApiService> api, std::shared_ptr<SessionTokenSource> tokens,
                             WorkspaceKeyService& keys);

    void initialize(const std::string& accessToken, std::optional<std::int64_t> userId,
                    WorkspaceKeyStorage storage) override;
    int prefetchKeys(const std::vector<std::int64_t>& workspaceIds) override;

private:
    std::shared_ptr<WorkspaceApiService> api_;
    std::shared_ptr<SessionTokenSource> tokens_;
    WorkspaceKeyService& keys_;
};

// The batch pull's key steps as futures: both run on a background worker, so
// the UI loop keeps running while keys load. Opening failures come back as
// errors of code "transport_key".
std::function<Future<Result<void>>(const std::string& accessToken, const std::string& workspaceData,
                                   std::int64_t userId, std::int64_t workspaceId)>
asyncWorkspaceDataProcessor(TransportKeyService& transport);
std::function<Future<tolvo::common::OrderedJson>(tolvo::common::OrderedJson payload, std::int64_t workspaceId)>
asyncBatchPullDecryptor(E2EResponseTransformer transformer);

// The sync coordinator's key check before a run: false when key versions the
// backend knows are still missing (the run goes on degraded).
std::function<Future<Result<bool>>(std::int64_t workspaceId)> asyncKeyReadinessCheck(WorkspaceKeyService& keys);

// Sign-out: every key and transport key leaves memory.
void clearWorkspaceKeys(WorkspaceKeyService& keys, TransportKeyService& transport);

}  // namespace tolvo
