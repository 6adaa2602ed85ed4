#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

using TimePoint = std::chrono::system_clock::time_point;

// An ISO-8601 date, or date and time ("T" or a space between them) with
// optional fractional seconds and an optional "Z" or ±hh:mm offset. Without an
// offset the text is local time. Absent when the text does not parse.
std::optional<TimePoint> parseIsoTimestamp(std::string_view text);

// The point in time of a local wall-clock date and time.
TimePoint localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Calendar fields of a point in local time.
struct LocalDateTime {
    int year;
    int month;  // 1..12
    int day;
    int hour;
    int minute;
};
LocalDateTime toLocal(TimePoint time);
// Local midnight of the day `time` falls on.
TimePoint localMidnight(TimePoint time);

// "Jan" .. "Dec".
std::string_view englishMonthAbbreviation(int month);

// Milliseconds since 1970-01-01T00:00:00Z (floor of the microseconds / 1000).
std::int64_t toEpochMilliseconds(TimePoint time);
TimePoint fromEpochMilliseconds(std::int64_t milliseconds);

}  // namespace tolvo
