#pragma once

// Schedules of runner presets in the local workspace database (never synced).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/database.h"
#include "features/runner/data/models/runner_schedule.h"

namespace tolvo {

class WorkspaceDatabase;

struct RunnerScheduleRepositoryOptions {
    std::function<std::shared_ptr<WorkspaceDatabase>()> database;
    std::function<std::int64_t()> newId;
    const Clock* clock = nullptr;
};

// Every call blocks on the database (call it from a worker).
class RunnerScheduleRepository {
public:
    explicit RunnerScheduleRepository(RunnerScheduleRepositoryOptions options);

    RunnerSchedule create(std::int64_t presetId, std::int64_t workspaceId, const std::string& interval,
                          bool isEnabled = true, bool notifyOnCompletion = true);
    void update(const RunnerSchedule& schedule);
    void remove(std::int64_t id);
    std::optional<RunnerSchedule> getById(std::int64_t id) const;
    // Enabled, due at or before `now`, under the failure limit; earliest first.
    std::vector<RunnerSchedule> getDue(Clock::TimePoint now) const;
    std::vector<RunnerSchedule> getForWorkspace(std::int64_t workspaceId) const;
    std::vector<RunnerSchedule> getForPreset(std::int64_t presetId) const;
    // `onChange` runs on the database's worker after every write to the schedules table, and once now.
    db::WatchSubscription watchScheduleTable(std::function<void()> onChange) const;

    const Clock& clock() const { return *options_.clock; }

private:
    std::shared_ptr<WorkspaceDatabase> db() const;
    RunnerScheduleRepositoryOptions options_;
};

}  // namespace tolvo
