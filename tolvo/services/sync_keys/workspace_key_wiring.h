#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/context/post_auth_initialization_service.h"
#include "services/sync_keys/transport_key_service.h"
#include "services/sync_keys/workspace_key_service.h"
#include "services/workspace/workspace_api_service.h"

namespace tolvo {

// The key handling the workspace endpoints call: the client-secret digest for
// their requests and the opening of delivered key bundles.
WorkspaceKeyHooks workspaceKeyHooks(TransportKeyService& transport = TransportKeyService::instance(),
                                    TransportKeyService::SecretHashSource secretHash = {});

// The post-sign-in initialisation's view of the key service.
class WorkspaceKeySetupAdapter : public WorkspaceKeySetup {
public:
    WorkspaceKeySetupAdapter(std::shared_ptr<WorkspaceApiService> api, std::shared_ptr<SessionTokenSource> tokens,
                             WorkspaceKeyService& keys = WorkspaceKeyService::instance());

    void initialize(const std::string& accessToken, std::optional<std::int64_t> userId,
                    WorkspaceKeyStorage storage) override;
    int prefetchKeys(const std::vector<std::int64_t>& workspaceIds) override;

private:
    std::shared_ptr<WorkspaceApiService> api_;
    std::shared_ptr<SessionTokenSource> tokens_;
    WorkspaceKeyService& keys_;
};

// Sign-out: every key and transport key leaves memory.
void clearWorkspaceKeys(WorkspaceKeyService& keys = WorkspaceKeyService::instance(),
                        TransportKeyService& transport = TransportKeyService::instance());

}  // namespace tolvo
