/*
 * Runs one preset save at a time: it checks the name, hands a trimmed copy to the store, emits the
 * outcome and, after a success, starts a timer that takes the saved mark away. A save asked for
 * while another runs is dropped. Because warnings and failures are counted, two equal ones in a
 * row still give states that differ.
 */
#include "presentation/runner/preset_save_bloc.h"

namespace tolvo {

PresetSaveBloc::PresetSaveBloc(StoreRunnerPreset store, TimerFactory& timers,
                               std::function<void(const RunnerPreset&)> onSaved, QObject* parent)
    : Bloc(PresetSaveState{}, parent), store_(std::move(store)), timers_(timers), onSaved_(std::move(onSaved)) {}

void PresetSaveBloc::on(const SaveRunnerPreset& e) {
    if (state().saving) return;
    auto next = state();
    if (e.preset.name.trimmed().isEmpty() || !store_) {
        ++next.warnings;
        emitState(std::move(next));
        return;
    }
    next.saving = true;
    emitState(std::move(next));
    auto preset = e.preset;
    preset.name = preset.name.trimmed();
    preset.description = preset.description.trimmed();
    work([store = store_, preset] { return store(preset); },
         [this](RunnerPreset stored) {
             if (onSaved_) onSaved_(stored);
             auto done = state();
             done.saving = false;
             done.saved = true;
             emitState(std::move(done));
             const int generation = ++generation_;
             // A second save within the time starts it again.
             mark_ = timers_.startSingleShot(kSavedMark, [this, generation] { add(SavedMarkElapsed{generation}); });
         },
         [this](std::exception_ptr failure) {
             auto done = state();
             done.saving = false;
             done.saved = false;  // a mark left from an earlier save would read as this one's
             ++done.failures;
             done.failure = errorDetail(failure);
             emitState(std::move(done));
         });
}

void PresetSaveBloc::on(const SavedMarkElapsed& e) {
    // A timer event from before a newer save carries a lower number: 1 arriving when the
    // generation is 2 is ignored, and the newer mark stays.
    if (e.generation != generation_) return;
    auto next = state();
    next.saved = false;
    emitState(std::move(next));
}

}  // namespace tolvo
