#include "features/scripts/data/models/iso_time.h"

#include "data/sql_value.h"

namespace tolvo {
namespace {

// The row time text with "T" between date and time.
std::string iso(std::chrono::system_clock::time_point time, bool utc) {
    db::DateTime t = db::DateTime::fromTimePoint(time);
    t.utc = utc;
    std::string text = t.toString();
    text[10] = 'T';
    return text;
}

}  // namespace

std::string isoLocalTimestamp(std::chrono::system_clock::time_point time) {
    return iso(time, false);
}
std::string isoUtcTimestamp(std::chrono::system_clock::time_point time) {
    return iso(time, true);
}

}  // namespace tolvo
