#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/text/utf8.h"

namespace tolvo::db {

using Bytes = std::vector<std::uint8_t>;

// One value as SQLite stores it: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

inline bool isNull(const SqlValue& v) {
    return std::holds_alternative<std::nullptr_t>(v);
}

// A point in time with the local-or-UTC flag the rows carry. The database keeps whole seconds
// since the Unix epoch and hands them back as local times.
struct DateTime {
    std::chrono::sys_time<std::chrono::microseconds> instant{};
    bool utc = false;

    static DateTime now();
    static DateTime fromTimePoint(std::chrono::system_clock::time_point time);
    static DateTime fromSeconds(std::int64_t seconds);
    static DateTime fromMilliseconds(std::int64_t milliseconds, bool utc = false);

    // Whole seconds, the fraction dropped toward zero: the stored form.
    std::int64_t secondsSinceEpoch() const;
    // Whole milliseconds, floored: the JSON form of a row.
    std::int64_t millisecondsSinceEpoch() const;
    // "2025-03-01 09:15:00.000", microseconds appended when not zero, "Z" for UTC.
    std::string toString() const;

    bool operator==(const DateTime&) const = default;
};

// Text form of a real in its shortest decimal form, always with a fractional part ("0.0").
std::string realText(double value);

// Number of UTF-16 code units of a UTF-8 text.
using common::utf16Length;

// A row of a result set, readable by column name.
struct ResultSet {
    std::vector<std::string> columns;
    std::vector<std::vector<SqlValue>> rows;

    // Position of a column, or -1 when the result has no such column.
    int indexOf(std::string_view name) const;
    bool empty() const { return rows.empty(); }
};

}  // namespace tolvo::db
