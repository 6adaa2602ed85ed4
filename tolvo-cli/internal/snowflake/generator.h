#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace tolvo::cli::snowflake {

// 64-bit, time-ordered ids: milliseconds since 2024-01-01T00:00:00Z in bits
// 63..22, the node number in bits 21..12 and a per-millisecond sequence in
// bits 11..0. Ids of one generator strictly increase.
class Generator {
public:
    using Clock = std::function<std::int64_t()>;  // Unix time in milliseconds

    static constexpr std::int64_t kEpochMillis = 1704067200000;
    static constexpr std::int64_t kNodeId = 900;

    Generator();
    explicit Generator(Clock clock, std::int64_t nodeId = kNodeId);

    std::int64_t generate();

private:
    std::int64_t readClockNotBefore(std::int64_t earliest);

    Clock clock_;
    std::mutex lock_;
    std::int64_t nodeId_;
    std::int64_t lastTimestamp_ = -1;
    std::int64_t sequence_ = 0;
};

std::int64_t systemMillis();

// The next id of the process-wide generator (node 900).
std::int64_t Generate();

}  // namespace tolvo::cli::snowflake
