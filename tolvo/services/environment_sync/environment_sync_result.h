#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"

namespace tolvo {

// The counts of one environment sync run.
struct EnvironmentSyncCounts {
    std::int64_t envAdded = 0;
    std::int64_t envUpdated = 0;
    std::int64_t envDeleted = 0;
    std::int64_t varAdded = 0;
    std::int64_t varUpdated = 0;
    std::int64_t varDeleted = 0;

    bool operator==(const EnvironmentSyncCounts&) const = default;
};

// The outcome of one environment sync run: finished (also when skipped) or
// failed, with what changed locally.
struct EnvironmentSyncResult {
    using Duration = std::chrono::microseconds;

    bool success = false;
    bool skipped = false;
    bool isOffline = false;
    std::int64_t envAdded = 0;
    std::int64_t envUpdated = 0;
    std::int64_t envDeleted = 0;
    std::int64_t varAdded = 0;
    std::int64_t varUpdated = 0;
    std::int64_t varDeleted = 0;
    std::optional<std::string> errorMessage;
    std::optional<std::string> skipReason;
    std::optional<Duration> duration;
    Clock::TimePoint timestamp{};
    // Variable changes the push kept back because their values could not be
    // encrypted (no workspace key yet); they stay pending for the next run.
    std::int64_t unsentForMissingKey = 0;

    static EnvironmentSyncResult succeeded(Duration duration, const EnvironmentSyncCounts& counts,
                                           const Clock& clock = Clock::system());
    static EnvironmentSyncResult failure(std::optional<Duration> duration, std::optional<std::string> errorMessage,
                                         bool isOffline = false, const Clock& clock = Clock::system());
    static EnvironmentSyncResult skippedWith(std::optional<std::string> reason, const Clock& clock = Clock::system());

    std::optional<std::int64_t> durationMs() const;
    bool hasChanges() const;
    std::string summary() const;
    // "EnvironmentSyncResult(success: true, ..., duration: 35ms)"
    std::string toString() const;

    // Every field but the duration.
    bool operator==(const EnvironmentSyncResult& other) const;
};

}  // namespace tolvo
