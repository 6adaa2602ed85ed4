#pragma once

// The one place where the runner reads and writes runner presets. Every write leaves the marks
// that cloud sync reads; at most one preset per collection or folder is the default, and
// setting one clears the others in the same transaction.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/database.h"
#include "features/runner/data/models/runner_preset.h"

namespace tolvo {

class WorkspaceDatabase;

struct NewRunnerPreset {
    std::int64_t workspaceId = 0;
    std::string name{};
    std::optional<std::string> description{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> folderId{};
    PresetExecutionMode executionMode = PresetExecutionMode::sequential;
    double delayBetweenRequests = 0.0;
    int parallelLimit = 5;
    std::vector<std::int64_t> selectedRequestIds{};
    std::vector<std::int64_t> requestOrder{};
    bool isDefault = false;
};

struct RunnerPresetRepositoryOptions {
    // Asked for every statement; throws when no workspace is open.
    std::function<std::shared_ptr<WorkspaceDatabase>()> database;
    std::function<std::int64_t()> newId;
    const Clock* clock = nullptr;
};

// Every call blocks on the database (call it from a worker).
class RunnerPresetRepository {
public:
    explicit RunnerPresetRepository(RunnerPresetRepositoryOptions options);

    std::optional<RunnerPreset> getPresetById(std::int64_t id) const;
    std::vector<RunnerPreset> getPresetsForWorkspace(std::int64_t workspaceId) const;
    std::vector<RunnerPreset> getPresetsForCollection(std::int64_t collectionId) const;
    std::vector<RunnerPreset> getPresetsForFolder(std::int64_t folderId) const;
    std::vector<RunnerPreset> getPresetsForNode(std::optional<std::int64_t> collectionId,
                                                std::optional<std::int64_t> folderId) const;
    // Throws when the parent has more than one default (sync can bring that in).
    std::optional<RunnerPreset> getDefaultPresetForNode(std::optional<std::int64_t> collectionId,
                                                        std::optional<std::int64_t> folderId) const;
    // `onChange` runs on the database's worker after every write to the presets table, and once now.
    db::WatchSubscription watchPresetTable(std::function<void()> onChange) const;

    RunnerPreset createPreset(const NewRunnerPreset& preset);
    std::optional<RunnerPreset> updatePreset(const RunnerPreset& preset);
    RunnerPreset duplicatePreset(std::int64_t id);
    void deletePreset(std::int64_t id);
    void setDefaultPreset(std::int64_t id, bool isDefault);
    void toggleDefaultPreset(std::int64_t id);
    void updateRunStatistics(std::int64_t id, int passed, int failed, int executed, double averageMs);

private:
    std::shared_ptr<WorkspaceDatabase> db() const;
    db::DateTime now() const;

    RunnerPresetRepositoryOptions options_;
};

}  // namespace tolvo
