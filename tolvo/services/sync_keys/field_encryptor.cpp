/*
 * Opens and seals single values with workspace keys, trying several sources before it gives up on
 * one. Decryption first makes sure that a key is there, then tries to open the value, then
 * refreshes the key and tries again. Final failure comes out as a placeholder text together with a
 * key-missing event; decryptOrKeep swaps that placeholder for the original value. The key service
 * and the manager are held by reference and must outlive this object.
 */
#include "services/sync_keys/field_encryptor.h"

#include "core/encryption/encryption_errors.h"
#include "core/encryption/encryption_events.h"
#include "core/installed_instance.h"

namespace tolvo {

FieldEncryptor::FieldEncryptor(WorkspaceKeyService& keys, EncryptionManager& manager, EncryptionLogger logger)
    : keys_(keys), manager_(manager), logger_(std::move(logger)) {}

FieldEncryptor& FieldEncryptor::shared() {
    // Looked up on each call, so an installed object takes over even after the default below was
    // created. Callers that kept a reference to the default go on using it.
    if (auto* installed = InstalledInstance<FieldEncryptor>::installed()) return *installed;
    static FieldEncryptor encryptor(WorkspaceKeyService::instance(), EncryptionManager::instance());
    return encryptor;
}

void FieldEncryptor::install(FieldEncryptor* object) {
    InstalledInstance<FieldEncryptor>::install(object);
}

bool FieldEncryptor::isDecryptionPlaceholder(const std::string& value) {
    // Compares the whole text, so a longer value that merely contains a placeholder does not
    // count.
    return value == keyNotAvailablePlaceholder || value == keyRotatedPlaceholder || value == unableToDecryptPlaceholder;
}

std::string FieldEncryptor::keyNotAvailable(std::int64_t workspaceId) {
    EncryptionEventBus::instance().emitEvent(EncryptionKeyMissing{workspaceId, -1});
    return keyNotAvailablePlaceholder;
}

// A stored key, else the backend's bundle; false when neither brought one.
bool FieldEncryptor::obtainKey(std::int64_t workspaceId) {
    logger_.logKeyMissing(workspaceId);
    try {
        // Returning without an exception counts as success; an answer from fetchKey is not looked
        // at.
        keys_.fetchKey(workspaceId);
        return true;
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("workspace", workspaceId, LogError(e));
    }
    // The first failure is only logged, so that the second source still gets its turn.
    try {
        return keys_.fetchAllKeyVersions(workspaceId);
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("workspace_api_fallback", workspaceId, LogError(e));
        return false;
    }
}

std::optional<std::string> FieldEncryptor::retryAfterRefresh(const std::string& value, std::int64_t workspaceId) {
    try {
        // Marked before the call below, whose refresh depends on the key being stale.
        manager_.markKeyNeedsRefresh(workspaceId);
        keys_.refreshKeyIfStale(workspaceId);
        return keys_.decryptWithRotationFallback(value, workspaceId);
    } catch (const std::exception&) {
        logger_.logKeyRecovery("workspace_refresh_retry", workspaceId, false);
    }
    // Reached when either the refresh or the decryption above threw, so the value gets one more
    // try with freshly fetched key versions.
    try {
        if (keys_.fetchAllKeyVersions(workspaceId)) return keys_.decryptWithRotationFallback(value, workspaceId);
    } catch (const std::exception& e) {
        logger_.logKeyFetchFailed("workspace_data_fallback", workspaceId, LogError(e));
    }
    return std::nullopt;
}

std::string FieldEncryptor::decryptWithKeyRotationRetry(const std::string& value, std::int64_t workspaceId,
                                                        const std::optional<std::string>& field) {
    // The fetches in obtainKey run only when the manager has no key for the workspace.
    if (!manager_.hasKey(workspaceId) && !obtainKey(workspaceId)) return keyNotAvailable(workspaceId);
    // The kind of failure decides what follows: a missing key ends the attempt with its own
    // placeholder, while failed authentication and other errors are logged and go on to the
    // refresh below.
    try {
        return keys_.decryptWithRotationFallback(value, workspaceId);
    } catch (const KeyNotAvailableException&) {
        logger_.logKeyMissing(workspaceId);
        return keyNotAvailable(workspaceId);
    } catch (const AuthenticationFailedException&) {
        logger_.logDecryptionFailure(LogError("All key versions failed"), field);
    } catch (const std::exception& e) {
        logger_.logDecryptionFailure(LogError(e), field);
    }
    if (auto plain = retryAfterRefresh(value, workspaceId)) return *plain;
    // The event is the same as for a missing key, but the placeholder differs, so the caller can
    // tell the two cases apart.
    EncryptionEventBus::instance().emitEvent(EncryptionKeyMissing{workspaceId, -1});
    return keyRotatedPlaceholder;
}

std::string FieldEncryptor::decryptOrKeep(const std::string& value, std::int64_t workspaceId) {
    if (value.empty() || !value.starts_with("ENC:")) return value;
    try {
        auto plain = decryptWithKeyRotationRetry(value, workspaceId);
        // Storing a placeholder would overwrite the encrypted text, and nothing would be left to
        // open later.
        return isDecryptionPlaceholder(plain) ? value : plain;
    } catch (const std::exception&) {
        return value;
    }
}

std::string FieldEncryptor::encryptField(const std::string& value, std::int64_t workspaceId) const {
    // The prefix test keeps an encrypted value that comes through again from getting a second
    // layer.
    if (value.empty() || value.starts_with("ENC:")) return value;
    return manager_.encrypt(value, workspaceId);
}

}  // namespace tolvo
