#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model/json_read.h"

namespace tolvo {

enum class ConsoleLevel { log, info, warn, error, debug };
// Where a console line came from; `unknown` until the hierarchy run tags it.
enum class ConsoleSource { collectionPre, collectionPost, folderPre, folderPost, requestPre, requestPost, unknown };

std::string_view consoleLevelName(ConsoleLevel level);   // "log"
std::string_view consoleLevelLabel(ConsoleLevel level);  // "LOG"
std::string_view consoleSourceName(ConsoleSource source);
std::string_view consoleSourceTag(ConsoleSource source);  // "COL-PRE"; empty for unknown
// "info", "warn", "error" and "debug" in any case; anything else is log.
ConsoleLevel parseConsoleLevel(std::string_view text);

// One line a script wrote to its console.
struct ConsoleEntry {
    ConsoleLevel level = ConsoleLevel::log;
    std::string message{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
    ConsoleSource source = ConsoleSource::unknown;

    ConsoleEntry() = default;
    ConsoleEntry(ConsoleLevel l, std::string m, ConsoleSource s = ConsoleSource::unknown,
                 std::chrono::system_clock::time_point t = std::chrono::system_clock::now())
        : level(l), message(std::move(m)), timestamp(t), source(s) {}

    static ConsoleEntry warn(std::string message) { return ConsoleEntry(ConsoleLevel::warn, std::move(message)); }

    bool operator==(const ConsoleEntry&) const = default;

    // A copy carrying `s` when this entry has no source yet; itself otherwise.
    ConsoleEntry withSource(ConsoleSource s) const;
    Json toJson() const;
    // "[COL-PRE] [LOG] message", or "[LOG] message" without a source.
    std::string toString() const;
};

}  // namespace tolvo
