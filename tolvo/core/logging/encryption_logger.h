#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Events of keys and encryption health: client secret, workspace and transport keys, field decryption, scans, database
// file encryption. Category "encryption", component "EncryptionHealth". Each method logs one event with a fixed
// message; none writes a secret.
class EncryptionLogger {
public:
    explicit EncryptionLogger(AppLogger logger = AppLogger::shared().scoped("encryption", "EncryptionHealth"))
        : logger_(std::move(logger)) {}

    static const EncryptionLogger& shared();

    void logEncryptionAction(const std::string& action,
                             const std::optional<LogMetadata>& metadata = std::nullopt) const;
    void logOperationError(const std::string& operation, const LogError& error) const;
    void logKeyFetchStarted(const std::string& keyType, std::int64_t workspaceId) const;
    void logKeyFetchFailed(const std::string& keyType, std::int64_t workspaceId, const LogError& error) const;
    void logKeyMissing(std::int64_t workspaceId) const;
    void logDecryptionFailure(const LogError& error, const std::optional<std::string>& field = std::nullopt) const;
    void logScanResult(std::int64_t total, std::int64_t encrypted) const;
    void logReDecryptionResult(std::int64_t total, std::int64_t success, std::int64_t failed) const;
    void logHealthTransition(const std::string& from) const;
    // Info "Key recovery successful" when `succeeded`, else error "Key recovery failed"; no error object.
    void logKeyRecovery(const std::string& keyType, std::int64_t workspaceId, bool succeeded) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
