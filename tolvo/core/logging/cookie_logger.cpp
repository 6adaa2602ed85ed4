/*
 * Turns cookie events into structured log records: an event method picks a fixed message and
 * level, gathers its arguments into a metadata object where it has any to add, and makes one call
 * on the scoped logger. The methods keep no state between calls, so they depend on no call order.
 * Failures of whole operations and of state holder handlers go out as errors, while matching,
 * parsing, validation, statistics and cache problems are warnings.
 */
#include "core/logging/cookie_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

// The function-local static is built on the first call, and C++ guarantees that concurrent first
// calls construct it once. Building it lazily also means AppLogger::shared() is not needed during
// static initialization unless someone calls this then.
const CookieLogger& CookieLogger::shared() {
    static const CookieLogger logger;
    return logger;
}

void CookieLogger::logFetch(std::optional<std::int64_t> workspaceId, std::optional<std::int64_t> count) const {
    LogMetadata m = LogMetadata::object();
    // Tests whether a value is present, not whether it is nonzero: workspaceId 0 with no count
    // gives {"workspaceId": 0}, and an absent count leaves its key out.
    if (workspaceId) m["workspaceId"] = *workspaceId;
    if (count) m["count"] = *count;
    // The function name is a literal that differs from this method's name, so renaming either one
    // does not update the other. Designated initializers must follow the declaration order of the
    // fields, hence function, error, metadata throughout.
    logger_.info("Cookie fetch", {.function = "fetchCookies", .metadata = m});
}

void CookieLogger::logEnabledStatusChanged(std::int64_t cookieId, bool enabled) const {
    LogMetadata m = LogMetadata::object();
    m["cookieId"] = cookieId;
    m["enabled"] = enabled;
    logger_.info("Cookie enabled status changed", {.function = "logEnabledStatusChanged", .metadata = m});
}

void CookieLogger::logOperationError(const std::string& operation, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    logger_.error("Cookie operation failed", {.function = "logOperationError", .error = error, .metadata = m});
}

void CookieLogger::logBlocEvent(const std::string& event, const LogMetadata& metadata) const {
    // The event name goes into the function field, and the message stays the same for all events,
    // so filter on function to tell them apart.
    logger_.debug("BLoC event", {.function = event, .metadata = metadata});
}

void CookieLogger::logBlocError(const std::string& handler, const LogError& error,
                                const std::optional<std::string>& stackTrace) const {
    LogMetadata m = LogMetadata::object();
    if (stackTrace) m["stackTrace"] = *stackTrace;
    logger_.error("BLoC operation failed", {.function = handler, .error = error, .metadata = m});
}

void CookieLogger::logMatchingError(const std::string& operation, const LogError& error) const {
    // With no metadata to carry the operation, it is recorded as the function name;
    // logOperationError puts it under a metadata key instead.
    logger_.warning("Cookie matching error", {.function = operation, .error = error, .metadata = std::nullopt});
}

void CookieLogger::logParseError(const std::string& detail, const std::optional<LogError>& error) const {
    LogMetadata m = LogMetadata::object();
    m["detail"] = detail;
    // The error is passed on as an optional, so a parse problem found without an exception can be
    // logged with the detail alone.
    logger_.warning("Cookie parse error", {.function = "logParseError", .error = error, .metadata = m});
}

void CookieLogger::logValidationError(const LogError& error) const {
    logger_.warning("Cookie validation error",
                    {.function = "validateCookie", .error = error, .metadata = std::nullopt});
}

void CookieLogger::logStatisticsError(const LogError& error) const {
    logger_.warning("Cookie statistics error", {.function = "getQuickStats", .error = error, .metadata = std::nullopt});
}

void CookieLogger::logCacheError(const LogError& error) const {
    logger_.warning("Cookie cache error", {.function = "performCleanup", .error = error, .metadata = std::nullopt});
}

void CookieLogger::logImportCompleted(std::int64_t count, const std::string& source) const {
    LogMetadata m = LogMetadata::object();
    m["count"] = count;
    m["source"] = source;
    logger_.info("Cookie import completed", {.function = "logImportCompleted", .metadata = m});
}

void CookieLogger::logMaintenanceStarted(const std::string& task) const {
    LogMetadata m = LogMetadata::object();
    m["task"] = task;
    logger_.debug("Cookie maintenance started", {.function = "logMaintenanceStarted", .metadata = m});
}

void CookieLogger::logMaintenanceCompleted(const std::string& task, const std::optional<LogMetadata>& results) const {
    LogMetadata m = LogMetadata::object();
    m["task"] = task;
    // Task is set before the merge, so how a "task" key inside results is treated depends on
    // merge.
    if (results) merge(m, *results);
    logger_.info("Cookie maintenance completed", {.function = "logMaintenanceCompleted", .metadata = m});
}

void CookieLogger::logExpiredRemoved(std::int64_t count) const {
    LogMetadata m = LogMetadata::object();
    m["count"] = count;
    logger_.info("Expired cookies removed", {.function = "logExpiredRemoved", .metadata = m});
}

void CookieLogger::logHealthCheck(const LogMetadata& metadata) const {
    LogMetadata m = LogMetadata::object();
    // This status describes the health check, not the record, which is still logged at info level.
    m["status"] = "warning";
    merge(m, metadata);
    logger_.info("Cookie health check", {.function = "logHealthCheck", .metadata = m});
}

}  // namespace tolvo
