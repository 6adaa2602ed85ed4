#pragma once

#include <chrono>
#include <string>

namespace tolvo::cli {

// A duration as a decimal number with its unit, the largest unit first:
// "0s", "15ms", "1.234s", "1m3.2s", "2h0m5s"; below one second the unit is
// ms, µs or ns ("12.5ms", "800ns"). Trailing zeros of the fraction are left out.
std::string durationText(std::chrono::nanoseconds duration);

// The duration rounded to the nearest multiple of `unit` (halves away from zero).
std::chrono::nanoseconds roundDuration(std::chrono::nanoseconds duration, std::chrono::nanoseconds unit);

}  // namespace tolvo::cli
