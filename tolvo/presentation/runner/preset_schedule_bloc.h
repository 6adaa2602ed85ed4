#pragma once

#include <deque>

// The state behind one preset's schedule line: the preset's (first) schedule, followed through a
// watch on the schedules table, and the line's writes (create, switch on/off, interval, notify)
// and run-now. Without a configured scheduler the preset shows as unscheduled.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "data/database.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

class RunnerSchedulerManager;

struct PresetScheduleState {
    bool loaded = false;
    bool busy = false;
    std::optional<RunnerSchedule> schedule{};
    std::optional<std::string> error{};
    bool operator==(const PresetScheduleState&) const = default;
};

struct BindPresetSchedule {
    std::int64_t presetId = 0;
    std::int64_t workspaceId = 0;
};
struct CreatePresetSchedule {};
struct TogglePresetScheduleEnabled {};
struct ChangePresetScheduleInterval {
    std::string interval{};
};
struct TogglePresetScheduleNotify {};
struct RunPresetScheduleNow {};
struct PresetScheduleChanged {
    std::optional<RunnerSchedule> schedule{};
};
using PresetScheduleEvent =
    std::variant<BindPresetSchedule, CreatePresetSchedule, TogglePresetScheduleEnabled, ChangePresetScheduleInterval,
                 TogglePresetScheduleNotify, RunPresetScheduleNow, PresetScheduleChanged>;

class PresetScheduleBloc : public Bloc<PresetScheduleBloc, PresetScheduleEvent, PresetScheduleState> {
public:
    PresetScheduleBloc(RunnerSchedulerManager& manager, const Clock& clock, QObject* parent = nullptr);
    ~PresetScheduleBloc() override;

private:
    friend Bloc;
    void on(const BindPresetSchedule& e);
    void on(const CreatePresetSchedule&);
    void on(const TogglePresetScheduleEnabled&);
    void on(const ChangePresetScheduleInterval& e);
    void on(const TogglePresetScheduleNotify&);
    void on(const RunPresetScheduleNow&);
    void on(const PresetScheduleChanged& e);

    void write(std::function<void(RunnerScheduleRepository&)> change);
    void writeNext();
    // Applies `edit` to the schedule as it is stored when the write runs, so an edit made while
    // another is being written builds on that one instead of on the row shown when it was asked.
    void editStored(std::function<RunnerSchedule(const RunnerSchedule&, Clock::TimePoint)> edit);
    void refresh();

    RunnerSchedulerManager& manager_;
    const Clock& clock_;
    std::shared_ptr<RunnerScheduleRepository> repository_;
    std::int64_t presetId_ = 0;
    std::int64_t workspaceId_ = 0;
    std::shared_ptr<db::WatchSubscription> watch_;
    // Writes asked for while one runs; they follow it in order.
    std::deque<std::function<void(RunnerScheduleRepository&)>> queued_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
