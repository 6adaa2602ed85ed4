#include "services/sync_keys/workspace_key_wiring.h"
#include "common/json/ordered_json.h"

namespace tolvo {

WorkspaceKeySetupAdapter::WorkspaceKeySetupAdapter(std::shared_ptr<WorkspaceApiService> api,
                                                   std::shared_ptr<SessionTokenSource> tokens,
                                                   WorkspaceKeyService& keys)
    : api_(std::move(api)), tokens_(std::move(tokens)), keys_(keys) {}

void WorkspaceKeySetupAdapter::initialize(const std::string& accessToken, std::optional<std::int64_t> userId,
                                          WorkspaceKeyStorage storage) {
    keys_.initialize({accessToken, api_, tokens_, std::move(storage), userId});
}

int WorkspaceKeySetupAdapter::prefetchKeys(const std::vector<std::int64_t>& workspaceIds) {
    return keys_.prefetchKeys(workspaceIds);
}

std::function<Future<Result<void>>(const std::string&, const std::string&, std::int64_t, std::int64_t)>
asyncWorkspaceDataProcessor(TransportKeyService& transport) {
    // The digest is asked for first, on the loop its credential store needs; the worker gets it
    // as a value and never waits on that loop.
    return
        [&transport](const std::string& token, const std::string& data, std::int64_t userId, std::int64_t workspaceId) {
            return transport.clientSecretHash().then(
                [&transport, token, data, userId, workspaceId](const std::string& hash) {
                    return runInBackground([&transport, token, data, userId, workspaceId, hash]() -> Result<void> {
                        try {
                            transport.processWorkspaceData(token, data, userId, workspaceId, hash);
                            return {};
                        } catch (const std::exception& e) {
                            return fail("transport_key", e.what());
                        }
                    });
                });
        };
}

std::function<Future<tolvo::common::OrderedJson>(tolvo::common::OrderedJson, std::int64_t)> asyncBatchPullDecryptor(
    E2EResponseTransformer transformer) {
    return [transformer](tolvo::common::OrderedJson payload, std::int64_t workspaceId) {
        return runInBackground([transformer, payload = std::move(payload), workspaceId]() mutable {
            transformer.decryptBatchPull(payload, workspaceId);
            return payload;
        });
    };
}

std::function<Future<Result<bool>>(std::int64_t)> asyncKeyReadinessCheck(WorkspaceKeyService& keys) {
    return [&keys](std::int64_t workspaceId) {
        return runInBackground([&keys, workspaceId]() -> Result<bool> {
            return keys.ensureAllKeysAvailable(workspaceId) != EncryptionReadinessResult::degraded;
        });
    };
}

void clearWorkspaceKeys(WorkspaceKeyService& keys, TransportKeyService& transport) {
    keys.clearAllKeys();
    transport.clearCache();
}

}  // namespace tolvo
