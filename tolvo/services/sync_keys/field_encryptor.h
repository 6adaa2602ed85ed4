#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/encryption/encryption_manager.h"
#include "core/logging/encryption_logger.h"
#include "services/sync_keys/workspace_key_service.h"

namespace tolvo {

// Opens and seals single field values, obtaining missing keys, falling back to
// older key versions and refreshing keys on the way. Blocks while keys load.
class FieldEncryptor {
public:
    static constexpr const char* keyNotAvailablePlaceholder = "[Encrypted - key not available]";
    static constexpr const char* keyRotatedPlaceholder = "[Decryption failed - key may have rotated]";
    static constexpr const char* unableToDecryptPlaceholder = "[Encrypted - Unable to decrypt]";

    FieldEncryptor(WorkspaceKeyService& keys, EncryptionManager& manager, EncryptionLogger logger = EncryptionLogger());
    static FieldEncryptor& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(FieldEncryptor* object);

    static bool isDecryptionPlaceholder(const std::string& value);

    // The plaintext, or one of the placeholders; never throws.
    std::string decryptWithKeyRotationRetry(const std::string& value, std::int64_t workspaceId,
                                            const std::optional<std::string>& field = std::nullopt);
    // A pulled value: plain values come back unchanged, and so does an encrypted
    // value that cannot be opened (never a placeholder), to be opened later.
    std::string decryptOrKeep(const std::string& value, std::int64_t workspaceId);
    // Empty and already encrypted values unchanged; throws KeyNotAvailableException.
    std::string encryptField(const std::string& value, std::int64_t workspaceId) const;

private:
    bool obtainKey(std::int64_t workspaceId);
    std::optional<std::string> retryAfterRefresh(const std::string& value, std::int64_t workspaceId);
    std::string keyNotAvailable(std::int64_t workspaceId);

    WorkspaceKeyService& keys_;
    EncryptionManager& manager_;
    EncryptionLogger logger_;
};

}  // namespace tolvo
