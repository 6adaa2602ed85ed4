#include "data/sql_value.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace tolvo::db {

using namespace std::chrono;

DateTime DateTime::now() {
    return DateTime{time_point_cast<microseconds>(system_clock::now()), false};
}

DateTime DateTime::fromTimePoint(system_clock::time_point time) {
    return DateTime{time_point_cast<microseconds>(time), false};
}

DateTime DateTime::fromSeconds(std::int64_t seconds) {
    return DateTime{sys_time<microseconds>(duration_cast<microseconds>(std::chrono::seconds(seconds))), false};
}

DateTime DateTime::fromMilliseconds(std::int64_t milliseconds, bool utc) {
    return DateTime{sys_time<microseconds>(duration_cast<microseconds>(std::chrono::milliseconds(milliseconds))), utc};
}

std::int64_t DateTime::secondsSinceEpoch() const {
    return duration_cast<seconds>(instant.time_since_epoch()).count();
}

std::int64_t DateTime::millisecondsSinceEpoch() const {
    return floor<milliseconds>(instant.time_since_epoch()).count();
}

std::string DateTime::toString() const {
    const auto secs = floor<seconds>(instant);
    const auto micros = (instant - secs).count();
    const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
    std::tm parts{};
    if (utc) {
        gmtime_r(&t, &parts);
    } else {
        localtime_r(&t, &parts);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(micros / 1000));
    std::string text = buffer;
    if (micros % 1000 != 0) {
        std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(micros % 1000));
        text += buffer;
    }
    if (utc) text += 'Z';
    return text;
}

std::string realText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

int ResultSet::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tolvo::db
