/*
 * Passes log calls on to the current log destination, filling in default names and folding an
 * error into the metadata. All four levels end in `send`, the one place that drops messages and
 * swallows what the sink throws.
 */
#include "core/logging/app_logger.h"

namespace tolvo {

const AppLogger& AppLogger::shared() {
    static const AppLogger logger;
    return logger;
}

void AppLogger::debug(const std::string& message, LogArgs args) const {
    send(LogLevel::debug, message, args.function, std::move(args.metadata));
}

void AppLogger::info(const std::string& message, LogArgs args) const {
    send(LogLevel::info, message, args.function, std::move(args.metadata));
}

void AppLogger::warning(const std::string& message, LogProblemArgs args) const {
    send(LogLevel::warn, message, args.function, withError(args));
}

void AppLogger::error(const std::string& message, LogProblemArgs args) const {
    send(LogLevel::error, message, args.function, withError(args));
}

// Metadata `{"operation": "save"}` with an Error of code "io" and message "full" gives
// `{"operation": "save", "error": "io: full"}`. Metadata that is not an object is left out, and an
// empty result becomes nullopt.
std::optional<LogMetadata> AppLogger::withError(const LogProblemArgs& args) {
    LogMetadata map = LogMetadata::object();
    if (args.metadata && args.metadata->is_object()) map = *args.metadata;
    if (args.error) map["error"] = args.error->text;  // an existing key keeps its place
    if (map.empty()) return std::nullopt;
    return map;
}

void AppLogger::send(LogLevel level, const std::string& message, const std::optional<std::string>& function,
                     std::optional<LogMetadata> metadata) const {
    try {
        // Asked for on each call, so a logger made before the sink exists works once it is ready.
        // Messages dropped until then are not kept for later.
        auto sink = currentLogDestination();
        if (!sink || !sink->isReady()) return;
        sink->log(category_.value_or("general"), component_.value_or("App"), function.value_or("unknown"), level,
                  message, std::move(metadata));
    } catch (...) {
        // Logging never fails for its caller.
    }
}

}  // namespace tolvo
