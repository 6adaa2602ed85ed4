#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/clock.h"
#include "core/encryption/encryption_manager.h"
#include "core/future.h"
#include "core/logging/encryption_logger.h"
#include "services/sync_keys/transport_key_exception.h"

namespace tolvo {

class WorkspaceKeyService;

// The opened key bundle: versions by their name in the bundle, in bundle order.
struct WorkspaceKeysPayload {
    std::vector<std::pair<std::string, std::string>> keys;  // version name, Base64 key
    std::int64_t currentVersion = 1;
};

// Opens the key bundles ("workspace_data") the backend delivers for a workspace.
// The bundle is sealed with a transport key that only this user on this
// installation can derive (access token, client-secret digest, user and
// workspace); transport keys stay in memory for an hour and are never stored.
// Calls block (the client secret, the database); call them off the UI thread
// or from code that may wait.
class TransportKeyService {
public:
    static constexpr std::size_t keyLength = 32;
    // Part of the derivation input; the backend uses the same text.
    static constexpr std::string_view derivationInfoPrefix = "tolvo-ws-transport-key-1:";

    // The client-secret digest, which may need the UI loop to become known.
    using SecretHashSource = std::function<Future<std::string>()>;

    // `keyService` receives the opened versions for storage and lists them back.
    TransportKeyService(SecretHashSource secretHash, EncryptionManager& manager, WorkspaceKeyService& keyService,
                        Clock& clock = Clock::system(), EncryptionLogger logger = EncryptionLogger());
    static TransportKeyService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(TransportKeyService* object);

    // Opens the bundle and installs its keys. Throws only TransportKeyException. Without the
    // digest it waits for the source's answer (the UI loop must run meanwhile).
    bool processWorkspaceData(const std::string& accessToken, const std::string& workspaceData, std::int64_t userId,
                              std::int64_t workspaceId);
    bool processWorkspaceData(const std::string& accessToken, const std::string& workspaceData, std::int64_t userId,
                              std::int64_t workspaceId, const std::string& clientSecretHash);
    // The digest the bundles are sealed for; ready at once once known.
    Future<std::string> clientSecretHash() const { return secretHash_(); }
    Bytes deriveTransportKey(const std::string& accessToken, const std::string& clientSecretHash, std::int64_t userId,
                             std::int64_t workspaceId);
    void clearCache();

    // Building blocks of the derivation (RFC 2104 and RFC 5869 over SHA-256).
    static Bytes hmacSha256(const Bytes& key, const Bytes& data);
    static Bytes hkdfSha256(const Bytes& inputKey, const Bytes& salt, const Bytes& info, std::size_t length);
    // Standard or URL-safe Base64, with or without padding; none when neither decodes.
    static std::optional<Bytes> decodeDeliveredBase64(const std::string& text);

private:
    struct CachedKey {
        Bytes key;
        Clock::TimePoint derivedAt;
    };

    Bytes decrypt(const Bytes& sealed, const Bytes& transportKey) const;
    WorkspaceKeysPayload parseKeysPayload(const std::string& plain) const;
    void storeWorkspaceKeys(const WorkspaceKeysPayload& payload, std::int64_t workspaceId);
    void announceDelivery(std::int64_t workspaceId);

    SecretHashSource secretHash_;
    EncryptionManager& manager_;
    WorkspaceKeyService& keyService_;
    Clock& clock_;
    EncryptionLogger logger_;
    std::mutex mutex_;
    std::map<std::string, CachedKey> cache_;
};

}  // namespace tolvo
