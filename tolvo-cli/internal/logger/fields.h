#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvo::cli::logger {

// 0 error, 1 warning, 2 info, 3 debug. A level passes a threshold when it is
// less than or equal to it; the threshold -1 lets nothing through.
using Level = int;
inline constexpr Level kError = 0;
inline constexpr Level kWarn = 1;
inline constexpr Level kInfo = 2;
inline constexpr Level kDebug = 3;

std::string_view levelString(Level level);  // five characters: "ERROR", "WARN ", ...
std::string_view levelColor(Level level);   // empty for an unknown level
std::string_view levelLabel(Level level);   // "error", "warn", "info", "debug", "unknown"

struct Field {
    std::string key;
    std::variant<std::string, std::int64_t, bool> value;

    // The value's default text form: texts unquoted, numbers in decimal, booleans as true/false.
    std::string text() const;
};

using Fields = std::vector<Field>;

Field String(std::string key, std::string value);
Field Int(std::string key, std::int64_t value);
Field Bool(std::string key, bool value);
// "%.2fms" of the duration in milliseconds, truncated to whole microseconds first.
Field Duration(std::string key, std::chrono::nanoseconds value);
Field Err(std::string errorText);

// Milliseconds with two decimals and the unit, e.g. "12.35ms".
std::string millisText(std::chrono::nanoseconds value);

}  // namespace tolvo::cli::logger
