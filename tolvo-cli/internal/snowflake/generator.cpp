#include "internal/snowflake/generator.h"

#include <chrono>

namespace tolvo::cli::snowflake {

std::int64_t systemMillis() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 1'000'000;
}

Generator::Generator() : Generator(systemMillis) {}

Generator::Generator(Clock clock, std::int64_t nodeId) : clock_(std::move(clock)), nodeId_(nodeId) {}

std::int64_t Generator::readClockNotBefore(std::int64_t earliest) {
    // The clock may go backwards: wait until it reaches the last issued
    // millisecond again rather than hand out an id smaller than the last.
    std::int64_t now = clock_();
    while (now < earliest) now = clock_();
    return now;
}

std::int64_t Generator::generate() {
    std::lock_guard guard(lock_);
    std::int64_t now = readClockNotBefore(lastTimestamp_);
    if (now == lastTimestamp_) {
        sequence_ = (sequence_ + 1) & 4095;
        if (sequence_ == 0) now = readClockNotBefore(lastTimestamp_ + 1);
    } else {
        sequence_ = 0;
    }
    lastTimestamp_ = now;
    return ((now - kEpochMillis) << 22) | (nodeId_ << 12) | sequence_;
}

std::int64_t Generate() {
    static Generator process;
    return process.generate();
}

}  // namespace tolvo::cli::snowflake
