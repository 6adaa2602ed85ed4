/*
 * Records key handling, decryption and encryption health as structured events with snake_case
 * metadata keys. Arguments are copied into a metadata object, then sent with one call on the
 * scoped logger; the level follows from the method, except in key recovery, where the outcome
 * decides it. The methods only report: they fetch no key, decrypt nothing and check no totals, so
 * the figures are as good as what the caller passes.
 */
#include "core/logging/encryption_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

// One instance serves all callers for the rest of the program, created on first use with the
// default scope.
const EncryptionLogger& EncryptionLogger::shared() {
    static const EncryptionLogger logger;
    return logger;
}

void EncryptionLogger::logEncryptionAction(const std::string& action,
                                           const std::optional<LogMetadata>& metadata) const {
    LogMetadata m = LogMetadata::object();
    m["action"] = action;
    // The caller's entries join the action in one flat object, so they share its key space; pick
    // names other than "action" to avoid a clash.
    if (metadata) merge(m, *metadata);
    logger_.info("Encryption action", {.function = "logEncryptionAction", .metadata = m});
}

void EncryptionLogger::logOperationError(const std::string& operation, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    logger_.error("Encryption operation failed", {.function = "logOperationError", .error = error, .metadata = m});
}

void EncryptionLogger::logKeyFetchStarted(const std::string& keyType, std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    // Uses the same keys as logKeyFetchFailed and logKeyRecovery, which lets one query follow a
    // key type and workspace across the three events. Renaming a key in one place would break
    // that.
    m["key_type"] = keyType;
    m["workspace_id"] = workspaceId;
    logger_.info("Key fetch started", {.function = "logKeyFetchStarted", .metadata = m});
}

void EncryptionLogger::logKeyFetchFailed(const std::string& keyType, std::int64_t workspaceId,
                                         const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["key_type"] = keyType;
    m["workspace_id"] = workspaceId;
    logger_.error("Key fetch failed", {.function = "logKeyFetchFailed", .error = error, .metadata = m});
}

void EncryptionLogger::logKeyMissing(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    // The key type is fixed, so this event fits workspace keys only; other types have no parameter
    // to name them.
    m["key_type"] = "workspace";
    m["workspace_id"] = workspaceId;
    logger_.warning("Encryption key missing", {.function = "logKeyMissing", .metadata = m});
}

void EncryptionLogger::logDecryptionFailure(const LogError& error, const std::optional<std::string>& field) const {
    LogMetadata m = LogMetadata::object();
    // An absent field leaves the key out, while a present but empty string is still written.
    if (field) m["field"] = *field;
    logger_.error("Decryption failed", {.function = "logDecryptionFailure", .error = error, .metadata = m});
}

void EncryptionLogger::logScanResult(std::int64_t total, std::int64_t encrypted) const {
    LogMetadata m = LogMetadata::object();
    m["total"] = total;
    m["encrypted"] = encrypted;
    // A constant: the signature has no failure count, so a zero here is not a measured result.
    m["failed"] = 0;
    logger_.info("Encryption scan completed", {.function = "logScanResult", .metadata = m});
}

void EncryptionLogger::logReDecryptionResult(std::int64_t total, std::int64_t success, std::int64_t failed) const {
    LogMetadata m = LogMetadata::object();
    // The three counts are logged as given, with no check that they add up: 10, 7 and 2 go out
    // unchanged. The level stays info even when failed is above zero.
    m["total"] = total;
    m["success"] = success;
    m["failed"] = failed;
    logger_.info("Re-decryption completed", {.function = "logReDecryptionResult", .metadata = m});
}

void EncryptionLogger::logHealthTransition(const std::string& from) const {
    LogMetadata m = LogMetadata::object();
    m["from"] = from;
    // The target state is fixed, so this method can describe only a return to health; the caller
    // supplies just the state being left.
    m["to"] = "healthy";
    logger_.info("Encryption health state changed", {.function = "logHealthTransition", .metadata = m});
}

void EncryptionLogger::logKeyRecovery(const std::string& keyType, std::int64_t workspaceId, bool succeeded) const {
    LogMetadata m = LogMetadata::object();
    m["key_type"] = keyType;
    m["workspace_id"] = workspaceId;
    // Both branches send the same metadata and function name, so a failed recovery is told from a
    // successful one by level and message.
    if (succeeded) {
        logger_.info("Key recovery successful", {.function = "logKeyRecovery", .metadata = m});
    } else {
        logger_.error("Key recovery failed", {.function = "logKeyRecovery", .metadata = m});
    }
}

}  // namespace tolvo
