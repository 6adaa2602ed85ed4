#pragma once

// The state behind the runner tab of a collection or folder: its presets, kept current by a
// watch on the presets table (so presets saved, run or synced elsewhere show up), the list
// commands (duplicate, delete, toggle default) and the presets whose run is in progress.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "data/database.h"
#include "features/runner/data/repositories/runner_preset_repository.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

struct RunnerPresetsState {
    bool isLoading = false;
    std::optional<std::string> error{};
    std::vector<RunnerPreset> presets{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> folderId{};
    std::optional<std::int64_t> workspaceId{};
    std::optional<std::string> sourceName{};
    std::set<std::int64_t> runningPresetIds{};
    bool operator==(const RunnerPresetsState&) const = default;
};

struct LoadPresets {
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> folderId{};
    std::int64_t workspaceId = 0;
    std::string sourceName{};
    bool operator==(const LoadPresets&) const = default;
};
struct RefreshPresets {};
struct DuplicatePreset {
    std::int64_t presetId = 0;
};
struct DeletePreset {
    std::int64_t presetId = 0;
};
struct ToggleDefaultPreset {
    std::int64_t presetId = 0;
};
struct PresetRunStarted {
    std::int64_t presetId = 0;
};
struct PresetRunFinished {
    std::int64_t presetId = 0;
};
using RunnerPresetsEvent = std::variant<LoadPresets, RefreshPresets, DuplicatePreset, DeletePreset, ToggleDefaultPreset,
                                        PresetRunStarted, PresetRunFinished>;

class RunnerPresetsBloc : public Bloc<RunnerPresetsBloc, RunnerPresetsEvent, RunnerPresetsState> {
public:
    explicit RunnerPresetsBloc(std::shared_ptr<RunnerPresetRepository> repository, QObject* parent = nullptr);
    ~RunnerPresetsBloc() override;

private:
    friend Bloc;
    void on(const LoadPresets& e);
    void on(const RefreshPresets&);
    void on(const DuplicatePreset& e);
    void on(const DeletePreset& e);
    void on(const ToggleDefaultPreset& e);
    void on(const PresetRunStarted& e);
    void on(const PresetRunFinished& e);

    void reload();
    template <class Command>
    void command(Command command, bool showLoading, std::string failurePrefix);

    std::shared_ptr<RunnerPresetRepository> repository_;
    std::shared_ptr<db::WatchSubscription> watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
