#include "features/runner/data/models/runner_schedule.h"

#include <array>

namespace tolvo {

namespace {

struct IntervalRow {
    const char* code;
    const char* name;
    std::int64_t seconds;
};

constexpr std::array kIntervals{
    IntervalRow{"5m", "Every 5 minutes", 300},    IntervalRow{"15m", "Every 15 minutes", 900},
    IntervalRow{"30m", "Every 30 minutes", 1800}, IntervalRow{"1h", "Every hour", 3600},
    IntervalRow{"6h", "Every 6 hours", 21600},    IntervalRow{"12h", "Every 12 hours", 43200},
    IntervalRow{"daily", "Daily", 86400},
};

const IntervalRow* find(const std::string& code) {
    for (const auto& row : kIntervals)
        if (code == row.code) return &row;
    return nullptr;
}

std::string plural(std::int64_t n, const char* unit) {
    return "in " + std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

RunnerSchedule::TimePoint timeOf(const db::DateTime& t) {
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::system_clock::time_point(t.instant.time_since_epoch()));
}

}  // namespace

const std::vector<std::string>& SchedulerInterval::codes() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const auto& row : kIntervals) out.emplace_back(row.code);
        return out;
    }();
    return all;
}

std::string SchedulerInterval::displayName(const std::string& code) {
    if (const auto* row = find(code)) return row->name;
    return "Custom (" + code + ")";
}

std::optional<std::chrono::seconds> SchedulerInterval::duration(const std::string& code) {
    if (const auto* row = find(code)) return std::chrono::seconds(row->seconds);
    return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> SchedulerInterval::nextRunAfter(
    std::chrono::system_clock::time_point start, const std::string& code) {
    const auto d = duration(code);
    if (!d) return std::nullopt;
    return start + *d;
}

RunnerSchedule RunnerSchedule::fromDb(const db::RunnerSchedule& row) {
    return RunnerSchedule{
        .id = row.id,
        .presetId = row.presetId,
        .workspaceId = row.workspaceId,
        .interval = row.interval,
        .isEnabled = row.isEnabled,
        .nextRunAt = timeOf(row.nextRunAt),
        .lastRunAt = row.lastRunAt ? std::optional(timeOf(*row.lastRunAt)) : std::nullopt,
        .lastRunStatus = row.lastRunStatus,
        .lastRunSuccessCount = static_cast<int>(row.lastRunSuccessCount),
        .lastRunFailureCount = static_cast<int>(row.lastRunFailureCount),
        .lastRunTotalCount = static_cast<int>(row.lastRunTotalCount),
        .lastRunDuration = row.lastRunDuration,
        .consecutiveFailureCount = static_cast<int>(row.consecutiveFailureCount),
        .notifyOnCompletion = row.notifyOnCompletion,
        .createdAt = timeOf(row.createdAt),
        .updatedAt = timeOf(row.updatedAt),
    };
}

std::string RunnerSchedule::nextRunDescription(TimePoint now) const {
    if (isAutoDisabled()) return "Auto-disabled";
    if (!isEnabled) return "Disabled";
    const auto gap = std::chrono::duration_cast<std::chrono::seconds>(nextRunAt - now);
    if (gap < std::chrono::seconds(1)) return "Due now";
    const auto minutes = gap.count() / 60;
    if (minutes < 1) return "in less than a minute";
    if (minutes < 60) return plural(minutes, "minute");
    const auto hours = gap.count() / 3600;
    if (hours < 24) return plural(hours, "hour");
    return plural(gap.count() / 86400, "day");
}

RunnerSchedule RunnerSchedule::copyWith(RunnerScheduleChanges c, TimePoint now) const {
    RunnerSchedule next = *this;
    // A shorter interval brings the next run forward to one new interval from now; a longer one
    // leaves a run that is due sooner where it is.
    if (c.interval && *c.interval != interval)
        if (const auto sooner = SchedulerInterval::nextRunAfter(now, *c.interval); sooner && *sooner < nextRunAt)
            next.nextRunAt = *sooner;
    if (c.interval) next.interval = *c.interval;
    if (c.isEnabled) next.isEnabled = *c.isEnabled;
    if (c.notifyOnCompletion) next.notifyOnCompletion = *c.notifyOnCompletion;
    if (c.consecutiveFailureCount) next.consecutiveFailureCount = *c.consecutiveFailureCount;
    next.updatedAt = now;
    return next;
}

RunnerSchedule RunnerSchedule::recordingSuccess(int success, int failure, int total, double durationSeconds,
                                                TimePoint now) const {
    RunnerSchedule next = *this;
    next.lastRunAt = now;
    next.lastRunStatus = success == 0 && total > 0 ? "failed" : failure <= 0 ? "success" : "partial";
    next.lastRunSuccessCount = success;
    next.lastRunFailureCount = failure;
    next.lastRunTotalCount = total;
    next.lastRunDuration = durationSeconds;
    next.consecutiveFailureCount = 0;
    next.nextRunAt = SchedulerInterval::nextRunAfter(now, interval).value_or(now);
    next.updatedAt = now;
    return next;
}

RunnerSchedule RunnerSchedule::recordingFailure(TimePoint now) const {
    RunnerSchedule next = *this;
    next.consecutiveFailureCount = consecutiveFailureCount + 1;
    next.lastRunAt = now;
    next.lastRunStatus = "failed";
    if (next.consecutiveFailureCount >= kScheduleFailureLimit) next.isEnabled = false;
    next.nextRunAt = SchedulerInterval::nextRunAfter(now, interval).value_or(now);
    next.updatedAt = now;
    return next;
}

RunnerSchedule RunnerSchedule::recordingSuccessOf(TimePoint nextRun, TimePoint now) const {
    RunnerSchedule next = *this;
    next.nextRunAt = nextRun;
    next.updatedAt = now;
    return next;
}

RunnerSchedule RunnerSchedule::withOutcomeOf(const RunnerSchedule& outcome) const {
    RunnerSchedule next = *this;
    next.lastRunAt = outcome.lastRunAt;
    next.lastRunStatus = outcome.lastRunStatus;
    next.lastRunSuccessCount = outcome.lastRunSuccessCount;
    next.lastRunFailureCount = outcome.lastRunFailureCount;
    next.lastRunTotalCount = outcome.lastRunTotalCount;
    next.lastRunDuration = outcome.lastRunDuration;
    next.consecutiveFailureCount = outcome.consecutiveFailureCount;
    next.updatedAt = outcome.updatedAt;
    // The failure limit switches the schedule off whatever the user set meanwhile; otherwise the
    // user's switch stands.
    if (outcome.isAutoDisabled()) next.isEnabled = false;
    // An interval changed during the run counts from the run's end.
    next.nextRunAt = interval == outcome.interval
                         ? outcome.nextRunAt
                         : SchedulerInterval::nextRunAfter(*outcome.lastRunAt, interval).value_or(*outcome.lastRunAt);
    return next;
}

}  // namespace tolvo
