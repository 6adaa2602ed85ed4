/*
 * Keeps runner schedules as rows of the runner_schedules table and turns those rows back into
 * RunnerSchedule values. A call first asks the database getter for the open workspace, then builds
 * a companion row or a where clause with bound parameters. Reads pass their rows through
 * RunnerSchedule::fromDb, and times to be written pass through stored(). The clock and id
 * generator from the options are used when a schedule is created; update writes the times its
 * caller supplies.
 */
#include "features/runner/data/repositories/runner_schedule_repository.h"

#include <stdexcept>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"

namespace tolvo {

namespace {

// Built on the first call and shared by later ones; initialisation of a function-local static is
// thread-safe, which matters as calls come from workers.
const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("schedule", "Runner");
    return logger;
}

db::DateTime stored(Clock::TimePoint t) {
    return db::DateTime::fromTimePoint(t);
}

std::vector<RunnerSchedule> records(const std::vector<db::RunnerSchedule>& rows) {
    std::vector<RunnerSchedule> out;
    for (const auto& row : rows) out.push_back(RunnerSchedule::fromDb(row));
    return out;
}

}  // namespace

// Fails at once without a database getter, and falls back to the system clock so that
// options_.clock is non-null, which clock() relies on when it dereferences it. A missing newId is
// accepted here and rejected in create, so a repository without one can still read, update and
// remove.
RunnerScheduleRepository::RunnerScheduleRepository(RunnerScheduleRepositoryOptions options)
    : options_(std::move(options)) {
    if (!options_.database) throw std::invalid_argument("RunnerScheduleRepository needs a database getter");
    if (!options_.clock) options_.clock = &Clock::system();
}

// The getter is asked again on each call instead of keeping its pointer, so a change of workspace
// is followed. The returned shared_ptr keeps the database alive for the caller's statement.
std::shared_ptr<WorkspaceDatabase> RunnerScheduleRepository::db() const {
    auto db = options_.database();
    if (!db) throw std::runtime_error("No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
    return db;
}

RunnerSchedule RunnerScheduleRepository::create(std::int64_t presetId, std::int64_t workspaceId,
                                                const std::string& interval, bool isEnabled, bool notifyOnCompletion) {
    if (!options_.newId) throw std::runtime_error("No id generator");
    const std::int64_t id = options_.newId();
    // Read once, so that createdAt, updatedAt and the base of nextRunAt are the same instant.
    const auto now = options_.clock->now();
    db::RunnerSchedulesCompanion c;
    c.id = id;
    c.presetId = presetId;
    c.workspaceId = workspaceId;
    c.interval = interval;
    c.isEnabled = isEnabled;
    // An interval that yields no next time makes the schedule due right away: nextRunAt becomes
    // now, which the inclusive test in getDue accepts if the row is enabled.
    c.nextRunAt = stored(SchedulerInterval::nextRunAfter(now, interval).value_or(now));
    c.notifyOnCompletion = notifyOnCompletion;
    c.createdAt = stored(now);
    c.updatedAt = stored(now);
    db()->runnerSchedules().insert(c);
    // Returns the row as the database holds it, and doubles as the check that the insert took
    // effect.
    auto back = getById(id);
    if (!back) throw std::runtime_error("Failed to insert runner schedule " + std::to_string(id));
    log().info(
        "Created schedule " + std::to_string(id) + " (preset " + std::to_string(presetId) + ", " + interval + ")",
        {.function = "create"});
    return *back;
}

// Overwrites the settings and run results of the row with s.id. The preset, workspace and creation
// time are not put in the companion. updatedAt is taken from `s`, not from the clock, so the
// caller must advance it.
void RunnerScheduleRepository::update(const RunnerSchedule& s) {
    db::RunnerSchedulesCompanion c;
    c.interval = s.interval;
    c.isEnabled = s.isEnabled;
    c.nextRunAt = stored(s.nextRunAt);
    c.lastRunAt = s.lastRunAt ? std::optional(stored(*s.lastRunAt)) : std::nullopt;
    c.lastRunStatus = s.lastRunStatus;
    c.lastRunSuccessCount = s.lastRunSuccessCount;
    c.lastRunFailureCount = s.lastRunFailureCount;
    c.lastRunTotalCount = s.lastRunTotalCount;
    c.lastRunDuration = s.lastRunDuration;
    c.consecutiveFailureCount = s.consecutiveFailureCount;
    c.notifyOnCompletion = s.notifyOnCompletion;
    c.updatedAt = stored(s.updatedAt);
    db()->runnerSchedules().update(c, "id = ?", {db::SqlValue(s.id)});
}

void RunnerScheduleRepository::remove(std::int64_t id) {
    db()->runnerSchedules().remove("id = ?", {db::SqlValue(id)});
}

std::optional<RunnerSchedule> RunnerScheduleRepository::getById(std::int64_t id) const {
    const auto row = db()->runnerSchedules().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
    return row ? std::optional(RunnerSchedule::fromDb(*row)) : std::nullopt;
}

// Both limits matter at equality: a row due exactly at `now` is returned, while one whose failure
// count has reached kScheduleFailureLimit is not. The time is bound as seconds since the epoch,
// and id settles the order of rows due in the same second.
std::vector<RunnerSchedule> RunnerScheduleRepository::getDue(Clock::TimePoint now) const {
    return records(db()->runnerSchedules().select(
        {.where = "is_enabled = 1 AND next_run_at <= ? AND consecutive_failure_count < ?",
         .params = {db::SqlValue(stored(now).secondsSinceEpoch()),
                    db::SqlValue(static_cast<std::int64_t>(kScheduleFailureLimit))},
         .orderBy = "next_run_at, id"}));
}

std::vector<RunnerSchedule> RunnerScheduleRepository::getForWorkspace(std::int64_t workspaceId) const {
    return records(db()->runnerSchedules().select(
        {.where = "workspace_id = ?", .params = {db::SqlValue(workspaceId)}, .orderBy = "created_at, id"}));
}

std::vector<RunnerSchedule> RunnerScheduleRepository::getForPreset(std::int64_t presetId) const {
    return records(db()->runnerSchedules().select(
        {.where = "preset_id = ?", .params = {db::SqlValue(presetId)}, .orderBy = "created_at, id"}));
}

db::WatchSubscription RunnerScheduleRepository::watchScheduleTable(std::function<void()> onChange) const {
    // The query reads nothing from the table; naming runner_schedules in the third argument is
    // what ties the watch to it. The result is dropped, so onChange must fetch what it needs
    // itself.
    return db()->database().watch("SELECT 1", {}, {"runner_schedules"},
                                  [onChange = std::move(onChange)](const db::ResultSet&) { onChange(); });
}

}  // namespace tolvo
