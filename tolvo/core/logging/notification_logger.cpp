/*
 * Sends notification failures and warnings to the scoped AppLogger; the methods differ in where
 * the operation or function name ends up in the entry.
 */
#include "core/logging/notification_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

const NotificationLogger& NotificationLogger::shared() {
    static const NotificationLogger logger;
    return logger;
}

// The operation takes the place of the function name here, with no metadata.
void NotificationLogger::logFetchError(const std::string& operation, const LogError& error) const {
    logger_.error("Notification fetch failed", {.function = operation, .error = error, .metadata = std::nullopt});
}

// Here the function name is fixed and the operation goes into the metadata.
void NotificationLogger::logOperationError(const std::string& operation, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    logger_.error("Notification operation failed", {.function = "logOperationError", .error = error, .metadata = m});
}

void NotificationLogger::logWarning(const std::string& message, const std::string& function,
                                    const std::optional<LogError>& error) const {
    logger_.warning(message, {.function = function, .error = error, .metadata = std::nullopt});
}

}  // namespace tolvo
