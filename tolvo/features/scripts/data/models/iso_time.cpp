#include "features/scripts/data/models/iso_time.h"

#include <ctime>
#include <cstdio>

namespace tolvo {
namespace {

std::string format(std::chrono::system_clock::time_point time, bool utc) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    std::int64_t seconds = micros / 1000000;
    std::int64_t fraction = micros % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (utc) {
        gmtime_r(&t, &tm);
    } else {
        localtime_r(&t, &tm);
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(fraction / 1000));
    std::string out = buffer;
    if (fraction % 1000 != 0) {
        std::snprintf(buffer, sizeof buffer, "%03d", static_cast<int>(fraction % 1000));
        out += buffer;
    }
    if (utc) out += "Z";
    return out;
}

}  // namespace

std::string isoLocalTimestamp(std::chrono::system_clock::time_point time) { return format(time, false); }
std::string isoUtcTimestamp(std::chrono::system_clock::time_point time) { return format(time, true); }

}  // namespace tolvo
