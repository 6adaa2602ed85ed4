#pragma once

#include "data/table.h"

namespace tolvo::db {

// The recurring runs of runner presets (local to the device).
struct RunnerSchedule {
    std::int64_t id = 0;
    std::int64_t presetId = 0;
    std::int64_t workspaceId = 0;
    std::string interval;
    bool isEnabled = false;
    DateTime nextRunAt;
    std::optional<DateTime> lastRunAt;
    std::optional<std::string> lastRunStatus;
    std::int64_t lastRunSuccessCount = 0;
    std::int64_t lastRunFailureCount = 0;
    std::int64_t lastRunTotalCount = 0;
    double lastRunDuration = 0.0;
    std::int64_t consecutiveFailureCount = 0;
    bool notifyOnCompletion = false;
    DateTime createdAt;
    DateTime updatedAt;

    bool operator==(const RunnerSchedule&) const = default;
};

struct RunnerSchedulesCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> presetId;
    Value<std::int64_t> workspaceId;
    Value<std::string> interval;
    Value<bool> isEnabled;
    Value<DateTime> nextRunAt;
    Value<std::optional<DateTime>> lastRunAt;
    Value<std::optional<std::string>> lastRunStatus;
    Value<std::int64_t> lastRunSuccessCount;
    Value<std::int64_t> lastRunFailureCount;
    Value<std::int64_t> lastRunTotalCount;
    Value<double> lastRunDuration;
    Value<std::int64_t> consecutiveFailureCount;
    Value<bool> notifyOnCompletion;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;

    bool operator==(const RunnerSchedulesCompanion&) const = default;
};

struct RunnerSchedulesTable : TableBase<RunnerSchedulesTable, RunnerSchedule, RunnerSchedulesCompanion> {
    static constexpr std::string_view name = "runner_schedules";
    static constexpr std::string_view rowName = "RunnerSchedule";
    static constexpr std::string_view companionName = "RunnerSchedulesCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &RunnerSchedule::id, &RunnerSchedulesCompanion::id),
            column("preset_id", "presetId", &RunnerSchedule::presetId, &RunnerSchedulesCompanion::presetId,
                   constrained("REFERENCES runner_presets (id) ON DELETE CASCADE")),
            column("workspace_id", "workspaceId", &RunnerSchedule::workspaceId, &RunnerSchedulesCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("interval", "interval", &RunnerSchedule::interval, &RunnerSchedulesCompanion::interval,
                   withDefault(textDefault("1h"))),
            column("is_enabled", "isEnabled", &RunnerSchedule::isEnabled, &RunnerSchedulesCompanion::isEnabled,
                   withDefault(boolDefault(true))),
            column("next_run_at", "nextRunAt", &RunnerSchedule::nextRunAt, &RunnerSchedulesCompanion::nextRunAt),
            column("last_run_at", "lastRunAt", &RunnerSchedule::lastRunAt, &RunnerSchedulesCompanion::lastRunAt),
            column("last_run_status", "lastRunStatus", &RunnerSchedule::lastRunStatus,
                   &RunnerSchedulesCompanion::lastRunStatus),
            column("last_run_success_count", "lastRunSuccessCount", &RunnerSchedule::lastRunSuccessCount,
                   &RunnerSchedulesCompanion::lastRunSuccessCount, withDefault(intDefault(0))),
            column("last_run_failure_count", "lastRunFailureCount", &RunnerSchedule::lastRunFailureCount,
                   &RunnerSchedulesCompanion::lastRunFailureCount, withDefault(intDefault(0))),
            column("last_run_total_count", "lastRunTotalCount", &RunnerSchedule::lastRunTotalCount,
                   &RunnerSchedulesCompanion::lastRunTotalCount, withDefault(intDefault(0))),
            column("last_run_duration", "lastRunDuration", &RunnerSchedule::lastRunDuration,
                   &RunnerSchedulesCompanion::lastRunDuration, withDefault(realDefault(0.0))),
            column("consecutive_failure_count", "consecutiveFailureCount", &RunnerSchedule::consecutiveFailureCount,
                   &RunnerSchedulesCompanion::consecutiveFailureCount, withDefault(intDefault(0))),
            column("notify_on_completion", "notifyOnCompletion", &RunnerSchedule::notifyOnCompletion,
                   &RunnerSchedulesCompanion::notifyOnCompletion, withDefault(boolDefault(true))),
            column("created_at", "createdAt", &RunnerSchedule::createdAt, &RunnerSchedulesCompanion::createdAt),
            column("updated_at", "updatedAt", &RunnerSchedule::updatedAt, &RunnerSchedulesCompanion::updatedAt));
        return all;
    }
};

}  // namespace tolvo::db
