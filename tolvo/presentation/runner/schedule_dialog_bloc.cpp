/*
 * Turns the dialog's events into new states and repository calls: a handler copies the current
 * state, alters the copy and hands it to emitState. Repository access goes through work(), whose
 * first function holds copies of what it needs, while the functions after it bring the result or
 * the exception back into the state. Save and delete share write(), which ends either with the
 * dialog closed or with an error and the dialog still open. Edits of the form stay in the state
 * until a save reads them.
 */
#include "presentation/runner/schedule_dialog_bloc.h"

#include <stdexcept>

#include "presentation/runner/runner_tray.h"
#include "services/runner/runner_scheduler.h"

namespace tolvo {

ScheduleDialogBloc::ScheduleDialogBloc(ScheduleDialogOptions options, QObject* parent)
    : Bloc(ScheduleDialogState{}, parent), options_(std::move(options)) {}

void ScheduleDialogBloc::on(const LoadScheduleDialog&) {
    work(
        [schedules = options_.schedules, presetId = options_.presetId] {
            const auto all = schedules->getForPreset(presetId);
            // The form edits the first row of the preset; an empty list becomes nullopt, which
            // later makes a save create a row instead of updating one.
            return all.empty() ? std::optional<RunnerSchedule>() : std::optional(all.front());
        },
        [this](std::optional<RunnerSchedule> schedule) {
            auto next = state();
            next.loading = false;
            if (schedule) {
                next.interval = schedule->interval;
                next.enabled = schedule->isEnabled;
                next.notify = schedule->notifyOnCompletion;
            }
            // Moved last, because the form fields above are read from it.
            next.schedule = std::move(schedule);
            emitState(std::move(next));
        },
        [this](std::exception_ptr failure) {
            auto next = state();
            next.loading = false;
            next.error = errorDetail(failure);
            emitState(std::move(next));
        });
}

void ScheduleDialogBloc::on(const ChooseScheduleInterval& e) {
    auto next = state();
    next.interval = e.interval;
    emitState(std::move(next));
}

void ScheduleDialogBloc::on(const SetScheduleEnabled& e) {
    auto next = state();
    next.enabled = e.value;
    emitState(std::move(next));
}

void ScheduleDialogBloc::on(const SetScheduleNotify& e) {
    auto next = state();
    next.notify = e.value;
    emitState(std::move(next));
}

void ScheduleDialogBloc::write(std::function<void(RunnerScheduleRepository&)> change) {
    // Drops a second write while one is under way, so a double press of Save creates one row, and
    // drops writes once the dialog is closing.
    if (state().busy || state().closed) return;
    auto next = state();
    next.busy = true;
    emitState(std::move(next));
    work([schedules = options_.schedules, change = std::move(change)] { change(*schedules); },
         [this] {
             auto done = state();
             done.busy = false;
             done.closed = true;
             emitState(std::move(done));
         },
         [this](std::exception_ptr failure) {
             auto done = state();
             done.busy = false;
             done.error = errorDetail(failure);
             emitState(std::move(done));
         });
}

void ScheduleDialogBloc::on(const SaveScheduleDialog&) {
    // Until the load ends it is not known whether a row exists, and saving then would create a
    // second schedule for a preset that has one.
    if (state().loading) return;
    const auto& s = state();
    if (!s.schedule) {
        write([presetId = options_.presetId, workspaceId = options_.workspaceId, interval = s.interval,
               enabled = s.enabled, notify = s.notify](RunnerScheduleRepository& r) {
            r.create(presetId, workspaceId, interval, enabled, notify);
        });
        return;
    }
    // The form goes over the row as it is stored now: a run that ended while the dialog was open
    // keeps its outcome.
    write([id = s.schedule->id, interval = s.interval, enabled = s.enabled, notify = s.notify,
           now = options_.clock->now()](RunnerScheduleRepository& r) {
        // A row deleted in the meantime ends as an error in the dialog through write(), rather
        // than being created again.
        const auto stored = r.getById(id);
        if (!stored) throw std::runtime_error("The schedule no longer exists.");
        RunnerScheduleChanges changes{.interval = interval, .isEnabled = enabled, .notifyOnCompletion = notify};
        // Switching a schedule on again forgets the failures that switched it off.
        if (enabled && (!stored->isEnabled || stored->isAutoDisabled())) changes.consecutiveFailureCount = 0;
        // A row stored as disabled and saved as enabled goes back with a count of 0; for one that
        // was enabled with 2 failures and not auto-disabled, the count is left out of the changes.
        r.update(stored->copyWith(changes, now));
    });
}

void ScheduleDialogBloc::on(const DeleteScheduleDialog&) {
    if (!state().schedule) return;
    write([id = state().schedule->id](RunnerScheduleRepository& r) { r.remove(id); });
}

void ScheduleDialogBloc::on(const RunScheduleDialogNow&) {
    // Runs the stored schedule by its id, so edits not yet saved have no part in the run, and a
    // preset without a stored row has nothing to run.
    if (!state().schedule || state().closed) return;
    auto next = state();
    next.closed = true;
    const auto id = state().schedule->id;
    emitState(std::move(next));
    options_.manager->triggerNow(id);
}

void ScheduleDialogBloc::on(const SendScheduleTestNotification&) {
    try {
        // Thrown into the handler's own catch, so a missing notifier and a failing show() are
        // reported in the same form.
        if (!options_.notifier) throw std::runtime_error("Desktop notifications are not available.");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(options_.clock->now().time_since_epoch());
        // The time in the id keeps tests sent at different milliseconds apart.
        options_.notifier->show(QStringLiteral("runner-schedule-test-") + QString::number(ms.count()),
                                QStringLiteral("Test notification"),
                                QStringLiteral("If you can see this, scheduled-run toasts will appear here."));
    } catch (const std::exception& e) {
        auto next = state();
#ifdef Q_OS_WIN
        const char* where = "\n\nCheck Windows Settings → System → Notifications.";
#else
        const char* where = "\n\nCheck your desktop's notification settings.";
#endif
        next.error = std::string("Could not send test notification: ") + e.what() + where;
        emitState(std::move(next));
    }
}

}  // namespace tolvo
