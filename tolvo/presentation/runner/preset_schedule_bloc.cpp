/*
 * Follows the schedule of one preset and changes it through the repository. Binding comes first,
 * since it supplies the ids and the repository, and it sets up a watch. Each notice of the watch
 * leads to a refresh, which reads the rows and puts the first into the state by way of an event.
 * Edits take the other direction through a queue that runs one write at a time; they set only the
 * busy flag and the error, and the changed row comes in through the watch.
 */
#include "presentation/runner/preset_schedule_bloc.h"

#include "core/event_loop.h"
#include "services/runner/runner_scheduler.h"

namespace tolvo {

PresetScheduleBloc::PresetScheduleBloc(RunnerSchedulerManager& manager, const Clock& clock, QObject* parent)
    : Bloc(PresetScheduleState{}, parent), manager_(manager), clock_(clock) {}

PresetScheduleBloc::~PresetScheduleBloc() {
    *alive_ = false;
    // The flag is lowered before this: a refresh already posted to the event loop then finds it
    // false or gone and leaves the object alone.
    if (watch_) watch_->cancel();
}

void PresetScheduleBloc::on(const BindPresetSchedule& e) {
    presetId_ = e.presetId;
    workspaceId_ = e.workspaceId;
    if (watch_) watch_->cancel();
    watch_.reset();
    repository_ = manager_.scheduleRepository();
    // Without a repository the state counts as loaded with no schedule, and refresh and write
    // return at once.
    if (!repository_) return emitState(PresetScheduleState{.loaded = true});
    std::weak_ptr<bool> alive = alive_;
    work(
        [repository = repository_, alive, this] {
            return std::make_shared<db::WatchSubscription>(repository->watchScheduleTable([alive, this] {
                postToEventLoop([alive, this] {
                    if (auto a = alive.lock(); a && *a) refresh();
                });
            }));
        },
        [this](std::shared_ptr<db::WatchSubscription> watch) { watch_ = std::move(watch); },
        [this](std::exception_ptr failure) {
            emitState(PresetScheduleState{.loaded = true, .error = errorDetail(failure)});
        });
}

void PresetScheduleBloc::refresh() {
    if (!repository_) return;
    work(
        [repository = repository_, presetId = presetId_] {
            const auto all = repository->getForPreset(presetId);
            return all.empty() ? std::optional<RunnerSchedule>() : std::optional(all.front());
        },
        [this](std::optional<RunnerSchedule> schedule) { add(PresetScheduleChanged{std::move(schedule)}); },
        [this](std::exception_ptr failure) {
            auto next = state();
            next.error = errorDetail(failure);
            emitState(std::move(next));
        });
}

void PresetScheduleBloc::on(const PresetScheduleChanged& e) {
    auto next = state();
    next.loaded = true;
    // An empty value clears the schedule. The error is left as it was; a write that succeeds
    // clears it.
    next.schedule = e.schedule;
    emitState(std::move(next));
}

void PresetScheduleBloc::write(std::function<void(RunnerScheduleRepository&)> change) {
    if (!repository_) return;
    queued_.push_back(std::move(change));
    if (!state().busy) writeNext();
}

void PresetScheduleBloc::writeNext() {
    auto next = state();
    next.busy = true;
    emitState(std::move(next));
    auto change = std::move(queued_.front());
    queued_.pop_front();
    // With A running and B and C queued, the end of A emits busy as true and starts B; busy turns
    // false after C. A failed write does not hold up those behind it.
    const auto finish = [this](std::optional<std::string> error) {
        auto done = state();
        done.error = std::move(error);
        done.busy = !queued_.empty();
        emitState(std::move(done));
        if (!queued_.empty()) writeNext();
    };
    work([repository = repository_, change = std::move(change)] { change(*repository); },
         [finish] { finish(std::nullopt); }, [finish](std::exception_ptr failure) { finish(errorDetail(failure)); });
}

void PresetScheduleBloc::editStored(std::function<RunnerSchedule(const RunnerSchedule&, Clock::TimePoint)> edit) {
    if (!state().schedule) return;
    // The id and the time are fixed when the edit is asked for, but the row is read when its turn
    // comes; one that is gone by then is skipped.
    write([id = state().schedule->id, edit = std::move(edit), now = clock_.now()](RunnerScheduleRepository& r) {
        if (const auto stored = r.getById(id)) r.update(edit(*stored, now));
    });
}

void PresetScheduleBloc::on(const CreatePresetSchedule&) {
    if (state().schedule) return;
    write([presetId = presetId_, workspaceId = workspaceId_](RunnerScheduleRepository& r) {
        // A second click queued behind the first finds the schedule it made.
        if (r.getForPreset(presetId).empty()) r.create(presetId, workspaceId, "1h");
    });
}

void PresetScheduleBloc::on(const TogglePresetScheduleEnabled&) {
    editStored([](const RunnerSchedule& s, Clock::TimePoint now) {
        // Switching on again also forgets the failures that switched it off.
        const bool enable = !s.isEnabled || s.isAutoDisabled();
        // Only a schedule that is enabled and not auto-disabled is switched off here.
        return enable ? s.copyWith({.isEnabled = true, .consecutiveFailureCount = 0}, now)
                      : s.copyWith({.isEnabled = false}, now);
    });
}

void PresetScheduleBloc::on(const ChangePresetScheduleInterval& e) {
    editStored([interval = e.interval](const RunnerSchedule& s, Clock::TimePoint now) {
        return s.copyWith({.interval = interval}, now);
    });
}

void PresetScheduleBloc::on(const TogglePresetScheduleNotify&) {
    editStored([](const RunnerSchedule& s, Clock::TimePoint now) {
        return s.copyWith({.notifyOnCompletion = !s.notifyOnCompletion}, now);
    });
}

void PresetScheduleBloc::on(const RunPresetScheduleNow&) {
    // Goes straight to the manager, so it does not wait for queued writes.
    if (state().schedule) manager_.triggerNow(state().schedule->id);
}

}  // namespace tolvo
