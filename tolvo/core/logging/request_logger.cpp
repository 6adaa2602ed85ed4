/*
 * Records a network error through the scoped AppLogger, with the caller's detail as metadata next
 * to the error and a message that is the same for all calls.
 */
#include "core/logging/request_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

const RequestLogger& RequestLogger::shared() {
    static const RequestLogger logger;
    return logger;
}

void RequestLogger::logNetworkError(const std::string& detail, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["detail"] = detail;
    logger_.error("Network error", {.function = "logNetworkError", .error = error, .metadata = m});
}

}  // namespace tolvo
