#pragma once

#include <chrono>
#include <cstdint>

namespace tolvo {

// The wall clock, injectable so that rules about elapsed time are tested
// without waiting (see FakeClock).
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    }

    // The process-wide real clock.
    static Clock& system();
};

class SystemClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace tolvo
