#pragma once

// The saving of a runner dialog's configuration as a preset: one save at a time, a short-lived
// "Saved" mark after each success, and counted warnings and failures the dialog turns into
// notices. The store itself is the host's (it blocks and runs on a worker).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/timer.h"
#include "features/runner/data/models/runner_preset.h"
#include "features/runner/data/models/runner_records.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

// What a dialog opened on a saved preset starts from, and what a save stores.
struct RunnerDialogPreset {
    std::int64_t id = 0;
    QString name{};
    QString description{};
    RunnerConfig config{};
    std::vector<std::int64_t> requestOrder{};
    int parallelLimit = 5;
    bool isDefault = false;
    bool operator==(const RunnerDialogPreset&) const = default;
};

// Stores the choices (creates or updates) and returns the stored preset; throws on failure.
// Called on a worker.
using StoreRunnerPreset = std::function<RunnerPreset(const RunnerDialogPreset&)>;

struct PresetSaveState {
    bool saving = false;
    bool saved = false;  // the "Saved" mark
    int warnings = 0;    // saves refused for a blank name
    int failures = 0;
    std::string failure{};  // the text of the last failure
    bool operator==(const PresetSaveState&) const = default;
};

struct SaveRunnerPreset {
    RunnerDialogPreset preset{};
};
struct SavedMarkElapsed {
    int generation = 0;
};
using PresetSaveEvent = std::variant<SaveRunnerPreset, SavedMarkElapsed>;

class PresetSaveBloc : public Bloc<PresetSaveBloc, PresetSaveEvent, PresetSaveState> {
public:
    static constexpr std::chrono::milliseconds kSavedMark{1500};

    PresetSaveBloc(StoreRunnerPreset store, TimerFactory& timers, std::function<void(const RunnerPreset&)> onSaved = {},
                   QObject* parent = nullptr);

private:
    friend Bloc;
    void on(const SaveRunnerPreset& e);
    void on(const SavedMarkElapsed& e);

    StoreRunnerPreset store_;
    TimerFactory& timers_;
    std::function<void(const RunnerPreset&)> onSaved_;
    std::unique_ptr<Timer> mark_;
    int generation_ = 0;
};

}  // namespace tolvo
