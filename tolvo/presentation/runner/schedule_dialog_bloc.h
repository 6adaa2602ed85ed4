#pragma once

// The state behind the schedule dialog of one preset: the preset's (first) schedule as loaded
// when the dialog opened, the form (frequency, enabled, notify), and the dialog's writes. Nothing
// is written before Save; a failed write keeps the dialog open with its error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/clock.h"
#include "features/runner/data/repositories/runner_schedule_repository.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

class RunnerSchedulerManager;
class DesktopNotifier;

struct ScheduleDialogState {
    bool loading = true;
    std::optional<RunnerSchedule> schedule{};
    std::string interval = "1h";
    bool enabled = true;
    bool notify = true;
    bool busy = false;
    std::optional<std::string> error{};
    // Set once the dialog is to close (after a save, a delete or run-now).
    bool closed = false;
    bool operator==(const ScheduleDialogState&) const = default;
};

struct LoadScheduleDialog {};
struct ChooseScheduleInterval {
    std::string interval{};
};
struct SetScheduleEnabled {
    bool value = true;
};
struct SetScheduleNotify {
    bool value = true;
};
struct SaveScheduleDialog {};
struct DeleteScheduleDialog {};
struct RunScheduleDialogNow {};
struct SendScheduleTestNotification {};
using ScheduleDialogEvent =
    std::variant<LoadScheduleDialog, ChooseScheduleInterval, SetScheduleEnabled, SetScheduleNotify, SaveScheduleDialog,
                 DeleteScheduleDialog, RunScheduleDialogNow, SendScheduleTestNotification>;

struct ScheduleDialogOptions {
    std::shared_ptr<RunnerScheduleRepository> schedules;  // required
    RunnerSchedulerManager* manager = nullptr;            // required: run-now
    DesktopNotifier* notifier = nullptr;                  // none: the test toast fails
    const Clock* clock = nullptr;                         // required
    std::int64_t presetId = 0;
    std::int64_t workspaceId = 0;
};

class ScheduleDialogBloc : public Bloc<ScheduleDialogBloc, ScheduleDialogEvent, ScheduleDialogState> {
public:
    explicit ScheduleDialogBloc(ScheduleDialogOptions options, QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const LoadScheduleDialog&);
    void on(const ChooseScheduleInterval& e);
    void on(const SetScheduleEnabled& e);
    void on(const SetScheduleNotify& e);
    void on(const SaveScheduleDialog&);
    void on(const DeleteScheduleDialog&);
    void on(const RunScheduleDialogNow&);
    void on(const SendScheduleTestNotification&);

    void write(std::function<void(RunnerScheduleRepository&)> change);

    ScheduleDialogOptions options_;
};

}  // namespace tolvo
