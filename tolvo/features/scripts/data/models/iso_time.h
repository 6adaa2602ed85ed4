#pragma once

#include <chrono>
#include <string>

namespace tolvo {

// "2026-01-01T10:00:00.123" in local time: milliseconds, and three more digits when the
// microseconds are not all zero.
std::string isoLocalTimestamp(std::chrono::system_clock::time_point time);
// The same in UTC with a trailing "Z".
std::string isoUtcTimestamp(std::chrono::system_clock::time_point time);

}  // namespace tolvo
