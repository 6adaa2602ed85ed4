#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/encryption/encryption_manager.h"
#include "core/future.h"
#include "core/logging/encryption_logger.h"
#include "network/workspace/workspace_api_service.h"
#include "services/context/post_auth_initialization_service.h"

namespace tolvo {

class TransportKeyService;

// "KeyFetchException(<workspace id>): <message>"
class KeyFetchException : public std::runtime_error {
public:
    KeyFetchException(std::int64_t workspaceId, const std::string& message)
        : std::runtime_error("KeyFetchException(" + std::to_string(workspaceId) + "): " + message),
          workspaceId_(workspaceId) {}
    std::int64_t workspaceId() const { return workspaceId_; }

private:
    std::int64_t workspaceId_;
};

enum class EncryptionReadinessResult { ready, encryptionNotEnabled, fetchedMissingKeys, degraded };
std::string toString(EncryptionReadinessResult result);

// What the service works with; set after sign-in, replaced by the next `initialize`.
struct WorkspaceKeyWiring {
    std::optional<std::string> accessToken;
    std::shared_ptr<WorkspaceApiService> apiService;
    std::shared_ptr<SessionTokenSource> tokens;  // for the lazy re-initialisation
    WorkspaceKeyStorage storage;                 // the workspace database
    std::optional<std::int64_t> userId;
};

// Makes sure a workspace's keys are in memory when something is encrypted or
// decrypted: loads stored keys, fetches the workspace's key bundle from the
// backend (one request per workspace at a time, with a cooldown that grows
// with failures), stores delivered versions and compares them with the
// backend's encryption status. Calls block (database, network); call them off
// the UI thread or from code that may wait. Safe from several threads.
class WorkspaceKeyService {
public:
    explicit WorkspaceKeyService(EncryptionManager& manager, Clock& clock = Clock::system(),
                                 EncryptionLogger logger = EncryptionLogger());
    static WorkspaceKeyService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(WorkspaceKeyService* object);

    // The bundles fetched by `fetchAllKeyVersions` are opened here. The two services need each
    // other, so the composition root hands this one over after building both; a fetch before
    // that fails.
    void setTransportKeyService(TransportKeyService* transport);

    void initialize(WorkspaceKeyWiring wiring);

    // Local only. Throws KeyFetchException when no key is stored.
    Bytes fetchKey(std::int64_t workspaceId);
    void ensureKeyAvailable(std::int64_t workspaceId);
    // True when a bundle was fetched and opened; never throws.
    bool fetchAllKeyVersions(std::int64_t workspaceId);
    void refreshKeyIfStale(std::int64_t workspaceId);
    std::string decryptWithRotationFallback(const std::string& value, std::int64_t workspaceId);
    std::optional<Bytes> loadKeyVersion(std::int64_t workspaceId, std::int64_t version);
    std::vector<std::int64_t> getAvailableVersions(std::int64_t workspaceId);
    void storeKeyVersions(std::int64_t workspaceId, const std::vector<std::pair<std::int64_t, Bytes>>& keysByVersion,
                          std::int64_t currentVersion);
    EncryptionReadinessResult ensureAllKeysAvailable(std::int64_t workspaceId);
    // The number of the given workspaces that have a key afterwards.
    int prefetchKeys(const std::vector<std::int64_t>& workspaceIds);
    void resetCooldown(std::int64_t workspaceId);
    std::optional<std::int64_t> getKeyVersion(std::int64_t workspaceId) const;
    void clearAllKeys();
    // It has its API service, an access token and a user id: keys can be fetched.
    bool isConfigured() const;

    // Least time between two backend fetches of a workspace after `failures` failures.
    static std::chrono::seconds cooldownFor(int failures);

private:
    bool fetchAllKeyVersionsInternal(std::int64_t workspaceId);
    bool ensureWired(std::int64_t workspaceId);
    void attemptLazyReInitialization();
    std::optional<std::chrono::seconds> remainingCooldown(std::int64_t workspaceId);
    bool loadSingleKeyFromDb(std::int64_t workspaceId);
    std::optional<Bytes> loadStoredKey(std::int64_t workspaceId);
    std::int64_t storedCurrentVersion(std::int64_t workspaceId);
    std::vector<std::int64_t> missingVersions(const EncryptionStatusResponse& status, std::int64_t workspaceId);
    void countFailure(std::int64_t workspaceId);
    WorkspaceKeyWiring wiring() const;
    TransportKeyService& transport();

    EncryptionManager& manager_;
    Clock& clock_;
    EncryptionLogger logger_;
    TransportKeyService* transport_ = nullptr;
    mutable std::mutex mutex_;
    WorkspaceKeyWiring wiring_;
    std::map<std::int64_t, std::int64_t> currentVersions_;
    std::map<std::int64_t, Clock::TimePoint> lastFetchAttempts_;
    std::map<std::int64_t, int> failureCounts_;
    std::map<std::int64_t, Future<bool>> fetchesInFlight_;
};

}  // namespace tolvo
