#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// Levels in rank order: debug 0, info 1, warn 2, error 3.
enum class LogLevel { debug, info, warn, error };

inline int logLevelRank(LogLevel level) {
    return static_cast<int>(level);
}

// "debug", "info", "warn", "error".
std::string_view logLevelName(LogLevel level);
std::optional<LogLevel> logLevelFromName(std::string_view name);

}  // namespace tolvo
