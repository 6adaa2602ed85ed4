/*
 * Turns sync events into entries of one AppLogger. The methods for a run build a metadata object
 * keyed by workspace_id and give their own name as the function; the others use a group name
 * there, such as retryManager or circuitBreaker. No state is kept between calls, so the entries of
 * one run can be tied together only by the workspace id they carry.
 */
#include "core/logging/sync_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

// Built once, on the first call, even when several threads make it at the same time.
const SyncLogger& SyncLogger::shared() {
    static const SyncLogger logger;
    return logger;
}

void SyncLogger::logSyncStart(std::int64_t workspaceId, const std::string& syncType) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    m["sync_type"] = syncType;
    logger_.info("Sync started", {.function = "logSyncStart", .metadata = m});
}

// Progress and skips go out at debug, start and completion at info.
void SyncLogger::logSyncProgress(std::int64_t workspaceId, const std::string& phase, const std::string& detail) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    m["phase"] = phase;
    m["detail"] = detail;
    logger_.debug("Sync progress", {.function = "logSyncProgress", .metadata = m});
}

void SyncLogger::logSyncSkipped(std::int64_t workspaceId, const std::string& reason) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    m["reason"] = reason;
    logger_.debug("Sync skipped", {.function = "logSyncSkipped", .metadata = m});
}

void SyncLogger::logSyncComplete(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    m["pushed"] = 0;
    m["pulled"] = 0;
    m["duration_ms"] = 0;
    logger_.info("Sync completed", {.function = "logSyncComplete", .metadata = m});
}

void SyncLogger::logSyncFailure(std::int64_t workspaceId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.error("Sync failed", {.function = "logSyncFailure", .error = error, .metadata = m});
}

void SyncLogger::logAutoCommitDebug(const std::string& message, const LogMetadata& metadata) const {
    logger_.debug(message, {.function = "autoCommit", .metadata = metadata});
}

// The message is fixed, so what went wrong is carried by the error alone.
void SyncLogger::logAutoCommitError(const LogError& error) const {
    logger_.error("Error committing node change", {.function = "autoCommit", .error = error, .metadata = std::nullopt});
}

void SyncLogger::logBloc(const std::string& message, const std::optional<LogMetadata>& metadata) const {
    logger_.info(message, {.function = "syncBloc", .metadata = metadata});
}

void SyncLogger::logBlocWarning(const std::string& message, const std::optional<LogError>& error,
                                const std::optional<LogMetadata>& metadata) const {
    logger_.warning(message, {.function = "syncBloc", .error = error, .metadata = metadata});
}

void SyncLogger::logCircuitBreaker(const std::string& message) const {
    logger_.info(message, {.function = "circuitBreaker", .metadata = std::nullopt});
}

void SyncLogger::logCircuitBreakerDebug(const std::string& message, const std::optional<LogMetadata>& metadata) const {
    logger_.debug(message, {.function = "circuitBreaker", .metadata = metadata});
}

void SyncLogger::logCircuitBreakerWarning(const std::string& message, const std::optional<LogError>& error,
                                          const std::optional<LogMetadata>& metadata) const {
    logger_.warning(message, {.function = "circuitBreaker", .error = error, .metadata = metadata});
}

// Unlike the other methods that take an error, this one stores it as text in the metadata and
// leaves the .error field unset.
void SyncLogger::logRetryDebug(const std::string& message, const std::optional<LogError>& error,
                               const std::optional<LogMetadata>& metadata) const {
    LogMetadata m = LogMetadata::object();
    // Copied into a fresh object because the caller's is const; without metadata the entry holds
    // just the error key.
    if (metadata) merge(m, *metadata);
    // Set after the merge, so it wins over an "error" key of the caller, which keeps its place:
    // {"error":"x","attempt":2} with the error text "timeout" becomes
    // {"error":"timeout","attempt":2}. Without an error the value is the string "null", not a JSON
    // null.
    m["error"] = (error ? error->text : std::string("null"));
    logger_.debug(message, {.function = "retryManager", .metadata = m});
}

void SyncLogger::logRetryWarning(const LogMetadata& metadata) const {
    logger_.warning("All retries exhausted", {.function = "retryManager", .metadata = metadata});
}

}  // namespace tolvo
