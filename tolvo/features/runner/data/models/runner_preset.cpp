/*
 * Converts a preset between its database row, its in-memory form, the settings of a run and JSON.
 * Reading a row is lenient: an unknown mode text or an unreadable id list gives a default instead
 * of an error. Edits go through `copyWith`, which leaves the original preset as it was.
 */
#include "features/runner/data/models/runner_preset.h"

#include "common/json/bounded_json.h"

namespace tolvo {

namespace {

// Index 10 is the place right after a ten-character date of the form YYYY-MM-DD; a space there
// becomes the `T` of ISO 8601. The size test keeps a shorter text from being read past its end.
Json isoOrNull(const std::optional<db::DateTime>& time) {
    if (!time) return nullptr;
    std::string text = time->toString();
    if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
    return text;
}

template <class T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// The word `parallel` must stay the one that `presetExecutionModeFromDatabase` compares with, or a
// parallel preset stored under this name would read back as sequential.
std::string_view presetExecutionModeName(PresetExecutionMode mode) {
    return mode == PresetExecutionMode::parallel ? "parallel" : "sequential";
}

PresetExecutionMode presetExecutionModeFromDatabase(std::string_view text) {
    return text == "parallel" ? PresetExecutionMode::parallel : PresetExecutionMode::sequential;
}

// Keeps the order and any duplicates of the ids. A bad element also drops the ids read before it:
// `[1, 2.0]` gives an empty list, because 2.0 is not stored as an integer.
std::vector<std::int64_t> parseIdList(const std::string& text) {
    if (text.empty()) return {};
    const Json value = common::parseJson<Json>(text, false);
    if (value.is_discarded() || !value.is_array()) return {};
    std::vector<std::int64_t> out;
    for (const auto& item : value) {
        if (!item.is_number_integer()) return {};
        out.push_back(item.get<std::int64_t>());
    }
    return out;
}

// Starts from an explicit array so that no ids give `[]`; a default `Json` would give `null`.
// `parseIdList` reads the text back to the same list.
std::string idListText(const std::vector<std::int64_t>& ids) {
    Json list = Json::array();
    for (const auto id : ids) list.push_back(id);
    return list.dump();
}

// The designated initialisers must follow the order in which the struct declares its fields, so a
// new field has to go in at the matching place.
RunnerPreset RunnerPreset::fromDatabase(const db::RunnerPreset& row) {
    return RunnerPreset{.id = row.id,
                        .name = row.name,
                        .description = row.description,
                        .workspaceId = row.workspaceId,
                        .collectionId = row.collectionId,
                        .folderId = row.folderId,
                        .executionMode = presetExecutionModeFromDatabase(row.executionMode),
                        .delayBetweenRequests = row.delayBetweenRequests,
                        .parallelLimit = static_cast<int>(row.parallelLimit),
                        .selectedRequestIds = parseIdList(row.selectedRequestIdsData),
                        .requestOrder = parseIdList(row.requestOrderData),
                        .isDefault = row.isDefault,
                        .sortOrder = row.sortOrder,
                        .lastRunAt = row.lastRunAt,
                        .lastRunSuccessCount = static_cast<int>(row.lastRunSuccessCount),
                        .lastRunFailureCount = static_cast<int>(row.lastRunFailureCount),
                        .lastRunTotalCount = static_cast<int>(row.lastRunTotalCount),
                        .lastRunAvgResponseTime = row.lastRunAvgResponseTime,
                        .createdAt = row.createdAt,
                        .updatedAt = row.updatedAt,
                        .deletedAt = row.deletedAt};
}

// Overwrites all nine fields found in the changes, also those the caller left at their defaults.
// Changes that set just `name` would clear the description, empty both id lists and put
// `parallelLimit` back to 5, so fill them from the current preset first. Identity, parents, sort
// order, last-run figures, creation and deletion times carry over.
RunnerPreset RunnerPreset::copyWith(RunnerPresetChanges c) const {
    RunnerPreset next = *this;
    next.name = std::move(c.name);
    next.description = std::move(c.description);
    next.executionMode = c.executionMode;
    next.delayBetweenRequests = c.delayBetweenRequests;
    next.parallelLimit = c.parallelLimit;
    next.selectedRequestIds = std::move(c.selectedRequestIds);
    next.requestOrder = std::move(c.requestOrder);
    next.isDefault = c.isDefault;
    next.updatedAt = c.updatedAt;
    return next;
}

// The delay is passed on unconverted, so `delayBetweenRequests` is in seconds. The modes are
// matched by name, so the two enums need not share numeric values.
RunnerConfig RunnerPreset::toRunnerConfig() const {
    return RunnerConfig{
        .mode = executionMode == PresetExecutionMode::parallel ? RunnerMode::parallel : RunnerMode::sequential,
        .delaySeconds = delayBetweenRequests,
        .selectedRequestIds = selectedRequestIds};
}

// Unset optional values are written as null, so their keys are present in the object; the deletion
// time is the exception. Both id lists are built as arrays first, so an empty one comes out as
// `[]`.
Json RunnerPreset::toJson() const {
    Json selected = Json::array(), order = Json::array();
    for (const auto id : selectedRequestIds) selected.push_back(id);
    for (const auto id : requestOrder) order.push_back(id);
    Json out{{"id", id},
             {"name", name},
             {"description", orNull(description)},
             {"workspaceId", workspaceId},
             {"collectionId", orNull(collectionId)},
             {"folderId", orNull(folderId)},
             {"executionMode", presetExecutionModeName(executionMode)},
             {"delayBetweenRequests", delayBetweenRequests},
             {"parallelLimit", parallelLimit},
             {"selectedRequestIds", std::move(selected)},
             {"requestOrder", std::move(order)},
             {"isDefault", isDefault},
             {"sortOrder", sortOrder},
             {"lastRunAt", isoOrNull(lastRunAt)},
             {"lastRunSuccessCount", lastRunSuccessCount},
             {"lastRunFailureCount", lastRunFailureCount},
             {"lastRunTotalCount", lastRunTotalCount},
             {"lastRunAvgResponseTime", lastRunAvgResponseTime},
             {"createdAt", isoOrNull(createdAt)},
             {"updatedAt", isoOrNull(updatedAt)}};
    // The key exists just for a deleted preset, so a reader can test for its presence.
    if (deletedAt) out["deletedAt"] = isoOrNull(deletedAt);
    return out;
}

// The capitalised mode words are for display: `presetExecutionModeFromDatabase` would read
// `Parallel` as sequential. The requests appear as a count, not as ids.
std::string RunnerPreset::toString() const {
    return "RunnerPreset(id: " + std::to_string(id) + ", name: " + name +
           ", mode: " + (executionMode == PresetExecutionMode::parallel ? "Parallel" : "Sequential") +
           ", isDefault: " + (isDefault ? "true" : "false") +
           ", requests: " + std::to_string(selectedRequestIds.size()) + ")";
}

}  // namespace tolvo
