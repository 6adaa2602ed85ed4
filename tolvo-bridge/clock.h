#pragma once

#include <chrono>
#include <string>

namespace tolvo::bridge {

// Time as the waiting loops see it; tests substitute a clock whose sleeps return at once.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

class SystemClock : public Clock {
public:
    TimePoint now() override;
    void sleepFor(std::chrono::milliseconds duration) override;
};

// A whole number of seconds in the short form "30s" or "1m30s".
std::string formatSeconds(std::chrono::seconds duration);

}  // namespace tolvo::bridge
