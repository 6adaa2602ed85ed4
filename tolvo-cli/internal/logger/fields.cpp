/*
 * Turns log levels and typed fields into the pieces of text a log line is built from. The level
 * functions accept any integer and fall back to a neutral text, so a value such as -1 is harmless.
 * The field makers fix a value's type at creation, and Field::text later turns it into text.
 */
#include "internal/logger/fields.h"

#include <cstdio>

namespace tolvo::cli::logger {

std::string_view levelString(Level level) {
    switch (level) {
        case kError:
            return "ERROR";
        case kWarn:
            return "WARN ";
        case kInfo:
            return "INFO ";
        case kDebug:
            return "DEBUG";
        default:
            return "UNKN ";
    }
}

// The colour stays on in a terminal until it is reset; Logger::buildLine does that after the level
// tag.
std::string_view levelColor(Level level) {
    switch (level) {
        case kError:
            return "\033[31m";
        case kWarn:
            return "\033[33m";
        case kInfo:
            return "\033[32m";
        case kDebug:
            return "\033[36m";
        default:
            return "";
    }
}

std::string_view levelLabel(Level level) {
    switch (level) {
        case kError:
            return "error";
        case kWarn:
            return "warn";
        case kInfo:
            return "info";
        case kDebug:
            return "debug";
        default:
            return "unknown";
    }
}

std::string Field::text() const {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    // Only the boolean is left after the two tests above, so this get cannot throw.
    return std::get<bool>(value) ? "true" : "false";
}

Field String(std::string key, std::string value) {
    return {std::move(key), std::move(value)};
}
Field Int(std::string key, std::int64_t value) {
    return {std::move(key), value};
}
Field Bool(std::string key, bool value) {
    return {std::move(key), value};
}
// Stored as finished text, not as a number, so a sink receives "12.35ms" rather than a count.
Field Duration(std::string key, std::chrono::nanoseconds value) {
    return {std::move(key), millisText(value)};
}
Field Err(std::string errorText) {
    return {"error", std::move(errorText)};
}

// The cast drops the part below a microsecond before rounding: 12,349,999 ns become 12,349 µs,
// then 12.349, printed as "12.35ms".
std::string millisText(std::chrono::nanoseconds value) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(value).count();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2fms", static_cast<double>(micros) / 1000.0);
    return buf;
}

}  // namespace tolvo::cli::logger
