#pragma once

// A saved run configuration of one collection or folder: which requests in which order,
// sequential or parallel, pacing, whether it is the parent's default, and its last run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/tables/runner_presets_table.h"
#include "features/runner/data/models/runner_records.h"

namespace tolvo {

enum class PresetExecutionMode { sequential, parallel };

std::string_view presetExecutionModeName(PresetExecutionMode mode);
// Exactly "parallel" reads as parallel; anything else as sequential.
PresetExecutionMode presetExecutionModeFromDatabase(std::string_view text);

// A JSON array of integers; anything else (also one bad element) gives an empty list.
std::vector<std::int64_t> parseIdList(const std::string& text);
std::string idListText(const std::vector<std::int64_t>& ids);

struct RunnerPresetChanges {
    std::string name{};
    std::optional<std::string> description{};
    PresetExecutionMode executionMode = PresetExecutionMode::sequential;
    double delayBetweenRequests = 0.0;
    int parallelLimit = 5;
    std::vector<std::int64_t> selectedRequestIds{};
    std::vector<std::int64_t> requestOrder{};
    bool isDefault = false;
    db::DateTime updatedAt{};
};

struct RunnerPreset {
    std::int64_t id = 0;
    std::string name{};
    std::optional<std::string> description{};
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> folderId{};
    PresetExecutionMode executionMode = PresetExecutionMode::sequential;
    double delayBetweenRequests = 0.0;
    int parallelLimit = 5;
    std::vector<std::int64_t> selectedRequestIds{};
    std::vector<std::int64_t> requestOrder{};
    bool isDefault = false;
    double sortOrder = 0.0;
    std::optional<db::DateTime> lastRunAt{};
    int lastRunSuccessCount = 0;
    int lastRunFailureCount = 0;
    int lastRunTotalCount = 0;
    double lastRunAvgResponseTime = 0.0;
    db::DateTime createdAt{};
    db::DateTime updatedAt{};
    std::optional<db::DateTime> deletedAt{};

    bool operator==(const RunnerPreset&) const = default;

    static RunnerPreset fromDatabase(const db::RunnerPreset& row);
    RunnerPreset copyWith(RunnerPresetChanges changes) const;
    RunnerConfig toRunnerConfig() const;
    Json toJson() const;
    std::string toString() const;
};

}  // namespace tolvo
