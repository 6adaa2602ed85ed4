/*
 * Reads time from the steady clock, which changes to the wall clock do not move, and formats
 * durations for display.
 */
#include "clock.h"

#include <string>
#include <thread>

namespace tolvo::bridge {

Clock::TimePoint SystemClock::now() {
    return std::chrono::steady_clock::now();
}

void SystemClock::sleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::string formatSeconds(std::chrono::seconds duration) {
    const auto total = duration.count();
    if (total < 60) return std::to_string(total) + "s";
    // From a minute up, zero minutes and seconds are kept: 3605 gives 1, 0 and 5, so "1h0m5s".
    const auto hours = total / 3600;
    const auto minutes = (total % 3600) / 60;
    const auto seconds = total % 60;
    std::string out;
    if (hours > 0) out += std::to_string(hours) + "h";
    out += std::to_string(minutes) + "m" + std::to_string(seconds) + "s";
    return out;
}

}  // namespace tolvo::bridge
