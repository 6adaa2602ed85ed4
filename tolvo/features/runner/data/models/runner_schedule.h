#pragma once

// A recurring run of a runner preset, local to this device, with the interval codes and the
// record's changes after a run. Five failed runs in a row switch a schedule off.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/tables/runner_schedules_table.h"

namespace tolvo {

inline constexpr int kScheduleFailureLimit = 5;

namespace SchedulerInterval {
// The codes offered to the user, in order.
const std::vector<std::string>& codes();
// "Every hour", or "Custom (<code>)".
std::string displayName(const std::string& code);
std::optional<std::chrono::seconds> duration(const std::string& code);
std::optional<std::chrono::system_clock::time_point> nextRunAfter(std::chrono::system_clock::time_point start,
                                                                  const std::string& code);
}  // namespace SchedulerInterval

struct RunnerScheduleChanges {
    std::optional<std::string> interval{};
    std::optional<bool> isEnabled{};
    std::optional<bool> notifyOnCompletion{};
    std::optional<int> consecutiveFailureCount{};
};

struct RunnerSchedule {
    using TimePoint = std::chrono::system_clock::time_point;

    std::int64_t id = 0;
    std::int64_t presetId = 0;
    std::int64_t workspaceId = 0;
    std::string interval = "1h";
    bool isEnabled = true;
    TimePoint nextRunAt{};
    std::optional<TimePoint> lastRunAt{};
    std::optional<std::string> lastRunStatus{};
    int lastRunSuccessCount = 0;
    int lastRunFailureCount = 0;
    int lastRunTotalCount = 0;
    double lastRunDuration = 0.0;  // seconds
    int consecutiveFailureCount = 0;
    bool notifyOnCompletion = true;
    TimePoint createdAt{};
    TimePoint updatedAt{};

    bool operator==(const RunnerSchedule&) const = default;

    static RunnerSchedule fromDb(const db::RunnerSchedule& row);
    bool isAutoDisabled() const { return consecutiveFailureCount >= kScheduleFailureLimit; }
    bool isActive() const { return isEnabled && !isAutoDisabled(); }
    std::string intervalDisplayName() const { return SchedulerInterval::displayName(interval); }
    std::string nextRunDescription(TimePoint now) const;

    RunnerSchedule copyWith(RunnerScheduleChanges changes, TimePoint now) const;
    RunnerSchedule recordingSuccess(int success, int failure, int total, double durationSeconds, TimePoint now) const;
    RunnerSchedule recordingFailure(TimePoint now) const;
    RunnerSchedule recordingSuccessOf(TimePoint nextRunAt, TimePoint now) const;
    // The outcome fields of `outcome` laid over this record: what a run writes back onto a
    // schedule the user may have edited while it ran.
    RunnerSchedule withOutcomeOf(const RunnerSchedule& outcome) const;
};

}  // namespace tolvo
