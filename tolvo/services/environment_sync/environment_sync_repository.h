#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/encryption/e2e_request_transformer.h"
#include "core/encryption/encryption_manager.h"
#include "core/events/event_buses.h"
#include "core/future.h"
#include "repository/common/workspace_database_getter.h"
#include "repository/environments/environment_repository.h"
#include "services/environment_sync/environment_api_service.h"
#include "services/environment_sync/environment_sync_exception.h"
#include "services/environment_sync/environment_sync_result.h"

namespace tolvo {

// What the environment sync needs of the workspace key handling. Empty hooks
// fall back to the keys loaded in the EncryptionManager.
struct EnvironmentKeyHooks {
    // The key service's readiness answer for a workspace: "ready",
    // "fetched_missing_keys", "encryption_not_enabled" or another text.
    std::function<std::string(std::int64_t workspaceId)> ensureAllKeysAvailable;
    // Loads the workspace's current key if it can; may throw.
    std::function<void(std::int64_t workspaceId)> ensureKeyAvailable;
    // Opens an "ENC:" value, answering one of the placeholder texts when it cannot.
    std::function<std::string(const std::string& value, std::int64_t workspaceId)> decryptWithKeyRotationRetry;
    // Whether the workspace uses end-to-end encryption (true when empty): a
    // variable value of such a workspace never leaves unencrypted. A secret's
    // value never does, in any workspace.
    std::function<bool(std::int64_t workspaceId)> encryptionRequired;
};

struct EnvironmentSyncRepositoryOptions {
    EncryptionManager* encryption = nullptr;  // required
    EnvironmentKeyHooks keys{};
    const Clock* clock = nullptr;           // required
    EnvironmentEventBus* events = nullptr;  // required
};

// One synchronisation of a workspace's environments and variables with the
// backend: pull since the workspace's cursor, apply deletions and pulled rows
// (opening encrypted values), push what is pending, move the cursor on.
// Calls block on the database and the network: run them off the UI thread
// (`syncEnvironmentsAsync` does). Runs of one workspace are not serialised
// here; callers keep their own in-progress guard.
class EnvironmentSyncRepository {
public:
    using Options = EnvironmentSyncRepositoryOptions;
    static constexpr std::chrono::seconds kThrottle{300};
    static constexpr std::size_t kMaxChangesPerRequest = 200;

    EnvironmentSyncRepository(WorkspaceDatabaseGetter database, std::shared_ptr<EnvironmentApiService> api,
                              std::shared_ptr<EnvironmentRepository> environments, Options options);

    // A failed session comes back as the AuthException error; every other
    // failure is a failure result.
    BackendOutcome<EnvironmentSyncResult> syncEnvironments(const std::string& accessToken, bool force,
                                                           std::int64_t workspaceId);
    Future<BackendOutcome<EnvironmentSyncResult>> syncEnvironmentsAsync(std::string accessToken, bool force,
                                                                        std::int64_t workspaceId);

    // Sends the pending changes in requests of at most 200 and settles their
    // rows from the answers. A request failure is the error; database
    // failures throw. Variable changes whose values cannot be encrypted are
    // not sent and are listed under `unsent`.
    BackendOutcome<EnvironmentBatchSyncResponse> pushPendingChanges(const std::string& accessToken,
                                                                    std::int64_t workspaceId);

    bool isSyncNeeded(std::int64_t workspaceId) const;
    void clearSyncCache(std::int64_t workspaceId);
    // False also when no workspace database is open.
    bool workspaceExists(std::int64_t workspaceId);
    // Writes only the machine's own current value; nothing about it syncs.
    void updateCurrentValueLocally(const std::string& currentValue, std::int64_t variableId);

    static EnvironmentSyncException convertException(const BackendException& error, const std::string& operation);
    static EnvironmentSyncException convertException(const std::exception& error, const std::string& operation);

private:
    struct PulledCounts;
    struct CollectedChange;

    void reportKeyReadiness(std::int64_t workspaceId);
    std::int64_t readCursor(WorkspaceDatabase& database, std::int64_t workspaceId);
    void applyPull(WorkspaceDatabase& database, const EnvironmentBatchPullResponse& pulled, std::int64_t workspaceId,
                   bool initial, PulledCounts& counts);
    void dropUnlistedAfterInitialLoad(WorkspaceDatabase& database, const EnvironmentBatchPullResponse& pulled,
                                      std::int64_t workspaceId, PulledCounts& counts);
    void smartDelete(std::int64_t environmentId, const std::string& reason, PulledCounts& counts);
    void applyPulledEnvironment(WorkspaceDatabase& database, const BatchPullEnvironment& pulled,
                                std::int64_t workspaceId, PulledCounts& counts);
    bool upsertEnvironment(WorkspaceDatabase& database, const ServerEnvironment& server, std::int64_t workspaceId);
    std::pair<std::int64_t, std::int64_t> syncVariables(WorkspaceDatabase& database, std::int64_t environmentId,
                                                        std::vector<ServerEnvironmentVariable> variables,
                                                        std::int64_t workspaceId);
    std::string openPulledValue(const std::string& value, std::int64_t workspaceId);
    void pushAfterPull(const std::string& accessToken, WorkspaceDatabase& database, std::int64_t workspaceId,
                       std::int64_t pulledTimestamp, PulledCounts& counts);

    // push
    std::vector<CollectedChange> collectChanges(WorkspaceDatabase& database, std::int64_t workspaceId,
                                                std::vector<EnvironmentUnsentChange>& unsent);
    std::optional<CollectedChange> variableChange(const db::EnvironmentVariable& row, std::int64_t workspaceId,
                                                  std::vector<EnvironmentUnsentChange>& unsent);
    Result<std::string> encryptVariableValue(const std::string& value, std::int64_t workspaceId, bool secret);
    void applyResult(WorkspaceDatabase& database, const EnvironmentBatchSyncResult& result,
                     const std::vector<CollectedChange>& changes);
    void settleApplied(WorkspaceDatabase& database, const EnvironmentBatchSyncResult& result,
                       const CollectedChange& change);
    void keepEditedRowPending(WorkspaceDatabase& database, const std::string& entity, std::int64_t id);
    void settleRejected(WorkspaceDatabase& database, const EnvironmentBatchSyncResult& result,
                        const CollectedChange& change);

    db::DateTime now() const { return db::DateTime::fromTimePoint(clock_.now()); }

    WorkspaceDatabaseAccess database_;
    std::shared_ptr<EnvironmentApiService> api_;
    std::shared_ptr<EnvironmentRepository> environments_;
    EncryptionManager& encryption_;
    EnvironmentKeyHooks keys_;
    const Clock& clock_;
    EnvironmentEventBus& events_;
    E2EFieldCryptoImpl crypto_;
    E2ERequestTransformer transformer_;
    E2ERequestTransformer secretTransformer_;  // encryption always required
    mutable std::mutex lastSyncMutex_;
    std::map<std::int64_t, Clock::TimePoint> lastSync_;
};

}  // namespace tolvo
