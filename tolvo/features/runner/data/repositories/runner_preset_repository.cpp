#include "features/runner/data/repositories/runner_preset_repository.h"

#include <stdexcept>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"

namespace tolvo {

namespace {

const AppLogger& log() {
    static const AppLogger logger = AppLogger().scoped("data", "Runner");
    return logger;
}

constexpr const char* kAlive = "deleted_at IS NULL";

std::vector<RunnerPreset> records(const std::vector<db::RunnerPreset>& rows) {
    std::vector<RunnerPreset> out;
    for (const auto& row : rows) out.push_back(RunnerPreset::fromDatabase(row));
    return out;
}

// Clears the default flag of a parent's presets, soft-deleted ones included; it marks nothing
// for sync, since the flag of the preset that takes over travels with that preset.
void clearDefaultFlag(WorkspaceDatabase& db, std::optional<std::int64_t> collectionId,
                      std::optional<std::int64_t> folderId, std::optional<std::int64_t> except) {
    const char* column = collectionId ? "collection_id" : folderId ? "folder_id" : nullptr;
    if (!column) return;
    db::RunnerPresetsCompanion c;
    c.isDefault = false;
    std::string where = std::string(column) + " = ? AND is_default = 1";
    std::vector<db::SqlValue> params{db::SqlValue(collectionId ? *collectionId : *folderId)};
    if (except) {
        where += " AND id <> ?";
        params.emplace_back(*except);
    }
    db.runnerPresets().update(c, where, params);
}

double nextSortOrder(WorkspaceDatabase& db, std::optional<std::int64_t> collectionId,
                     std::optional<std::int64_t> folderId) {
    const char* column = collectionId ? "collection_id" : folderId ? "folder_id" : nullptr;
    if (!column) return 0;
    const auto top = db.runnerPresets().selectFirst({.where = std::string(column) + " = ?",
                                                     .params = {db::SqlValue(collectionId ? *collectionId : *folderId)},
                                                     .orderBy = "sort_order DESC",
                                                     .limit = 1});
    return top ? top->sortOrder + 1 : 1;
}

std::string operationAfterEdit(const std::optional<db::RunnerPreset>& stored) {
    return stored && stored->pendingSyncOperation == "create" ? "create" : "update";
}

}  // namespace

RunnerPresetRepository::RunnerPresetRepository(RunnerPresetRepositoryOptions options) : options_(std::move(options)) {
    if (!options_.database) throw std::invalid_argument("RunnerPresetRepository needs a database getter");
    if (!options_.clock) options_.clock = &Clock::system();
}

std::shared_ptr<WorkspaceDatabase> RunnerPresetRepository::db() const {
    auto db = options_.database();
    if (!db) throw std::runtime_error("No workspace is currently loaded. Reopen a workspace in Tolvo and retry.");
    return db;
}

db::DateTime RunnerPresetRepository::now() const {
    return db::DateTime::fromTimePoint(options_.clock->now());
}

std::optional<RunnerPreset> RunnerPresetRepository::getPresetById(std::int64_t id) const {
    const auto row =
        db()->runnerPresets().selectFirst({.where = std::string("id = ? AND ") + kAlive, .params = {db::SqlValue(id)}});
    return row ? std::optional(RunnerPreset::fromDatabase(*row)) : std::nullopt;
}

std::vector<RunnerPreset> RunnerPresetRepository::getPresetsForWorkspace(std::int64_t workspaceId) const {
    return records(db()->runnerPresets().select({.where = std::string("workspace_id = ? AND ") + kAlive,
                                                 .params = {db::SqlValue(workspaceId)},
                                                 .orderBy = "sort_order"}));
}

std::vector<RunnerPreset> RunnerPresetRepository::getPresetsForCollection(std::int64_t collectionId) const {
    return records(db()->runnerPresets().select({.where = std::string("collection_id = ? AND ") + kAlive,
                                                 .params = {db::SqlValue(collectionId)},
                                                 .orderBy = "sort_order"}));
}

std::vector<RunnerPreset> RunnerPresetRepository::getPresetsForFolder(std::int64_t folderId) const {
    return records(db()->runnerPresets().select({.where = std::string("folder_id = ? AND ") + kAlive,
                                                 .params = {db::SqlValue(folderId)},
                                                 .orderBy = "sort_order"}));
}

std::vector<RunnerPreset> RunnerPresetRepository::getPresetsForNode(std::optional<std::int64_t> collectionId,
                                                                    std::optional<std::int64_t> folderId) const {
    if (collectionId) return getPresetsForCollection(*collectionId);
    if (folderId) return getPresetsForFolder(*folderId);
    return {};
}

std::optional<RunnerPreset> RunnerPresetRepository::getDefaultPresetForNode(
    std::optional<std::int64_t> collectionId, std::optional<std::int64_t> folderId) const {
    const char* column = collectionId ? "collection_id" : folderId ? "folder_id" : nullptr;
    if (!column) return std::nullopt;
    const auto rows =
        db()->runnerPresets().select({.where = std::string(column) + " = ? AND is_default = 1 AND " + kAlive,
                                      .params = {db::SqlValue(collectionId ? *collectionId : *folderId)}});
    if (rows.size() > 1) throw std::runtime_error("More than one default preset");
    return rows.empty() ? std::nullopt : std::optional(RunnerPreset::fromDatabase(rows.front()));
}

db::WatchSubscription RunnerPresetRepository::watchPresetTable(std::function<void()> onChange) const {
    return db()->database().watch("SELECT 1", {}, {"runner_presets"},
                                  [onChange = std::move(onChange)](const db::ResultSet&) { onChange(); });
}

RunnerPreset RunnerPresetRepository::createPreset(const NewRunnerPreset& p) {
    const auto at = now();
    if (!options_.newId) throw std::runtime_error("No id generator");
    const std::int64_t id = options_.newId();
    auto database = db();
    // One transaction: two concurrent default creations can never both stay default.
    database->transaction([&] {
        if (p.isDefault) clearDefaultFlag(*database, p.collectionId, p.folderId, std::nullopt);
        auto c = db::RunnerPresetsCompanion::insert(p.name, p.workspaceId, at, at);
        c.id = id;
        c.description = p.description;
        c.collectionId = p.collectionId;
        c.folderId = p.folderId;
        c.executionMode = std::string(presetExecutionModeName(p.executionMode));
        c.delayBetweenRequests = p.delayBetweenRequests;
        c.parallelLimit = p.parallelLimit;
        c.selectedRequestIdsData = idListText(p.selectedRequestIds);
        c.requestOrderData = idListText(p.requestOrder);
        c.isDefault = p.isDefault;
        c.sortOrder = nextSortOrder(*database, p.collectionId, p.folderId);
        c.syncStatus = std::string("pending_push");
        c.pendingSyncOperation = std::string("create");
        database->runnerPresets().insert(c);
    });
    auto stored = getPresetById(id);
    if (!stored) throw std::runtime_error("Failed to create preset");
    log().info("runner_preset.created",
               {.function = "createPreset",
                .metadata = LogMetadata{{"event", "entity_created"},
                                        {"entity_type", "runner_preset"},
                                        {"preset_id", id},
                                        {"workspace_id", p.workspaceId},
                                        {"collection_id", p.collectionId ? Json(*p.collectionId) : Json(nullptr)},
                                        {"folder_id", p.folderId ? Json(*p.folderId) : Json(nullptr)},
                                        {"execution_mode", presetExecutionModeName(p.executionMode)},
                                        {"is_default", p.isDefault},
                                        {"request_count", p.selectedRequestIds.size()}}});
    return *stored;
}

std::optional<RunnerPreset> RunnerPresetRepository::updatePreset(const RunnerPreset& p) {
    const auto at = now();
    auto database = db();
    database->transaction([&] {
        if (p.isDefault) clearDefaultFlag(*database, p.collectionId, p.folderId, p.id);
        const auto stored = database->runnerPresets().selectFirst({.where = "id = ?", .params = {db::SqlValue(p.id)}});
        if (!stored) return;
        db::RunnerPresetsCompanion c;
        c.name = p.name;
        c.description = p.description;
        c.executionMode = std::string(presetExecutionModeName(p.executionMode));
        c.delayBetweenRequests = p.delayBetweenRequests;
        c.parallelLimit = p.parallelLimit;
        c.selectedRequestIdsData = idListText(p.selectedRequestIds);
        c.requestOrderData = idListText(p.requestOrder);
        c.isDefault = p.isDefault;
        c.sortOrder = p.sortOrder;
        c.updatedAt = at;
        c.syncStatus = std::string("pending_push");
        c.pendingSyncOperation = operationAfterEdit(stored);
        database->runnerPresets().update(c, "id = ?", {db::SqlValue(p.id)});
    });
    log().info("Updated runner preset: " + p.name + " (ID: " + std::to_string(p.id) + ")",
               {.function = "updatePreset"});
    return getPresetById(p.id);
}

RunnerPreset RunnerPresetRepository::duplicatePreset(std::int64_t id) {
    const auto source = getPresetById(id);
    if (!source) throw std::runtime_error("Preset not found: " + std::to_string(id));
    return createPreset({.workspaceId = source->workspaceId,
                         .name = source->name + " (Copy)",
                         .description = source->description,
                         .collectionId = source->collectionId,
                         .folderId = source->folderId,
                         .executionMode = source->executionMode,
                         .delayBetweenRequests = source->delayBetweenRequests,
                         .parallelLimit = source->parallelLimit,
                         .selectedRequestIds = source->selectedRequestIds,
                         .requestOrder = source->requestOrder,
                         .isDefault = false});
}

void RunnerPresetRepository::deletePreset(std::int64_t id) {
    auto database = db();
    const auto stored = database->runnerPresets().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
    if (!stored) return;
    if (stored->pendingSyncOperation == "create") {
        database->runnerPresets().remove("id = ?", {db::SqlValue(id)});
        log().info("Hard-deleted unsynced preset: " + std::to_string(id), {.function = "deletePreset"});
        return;
    }
    const auto at = now();
    db::RunnerPresetsCompanion c;
    c.deletedAt = std::optional(at);
    c.updatedAt = at;
    c.syncStatus = std::string("pending_push");
    c.pendingSyncOperation = std::string("delete");
    database->runnerPresets().update(c, "id = ?", {db::SqlValue(id)});
    log().info("Soft-deleted runner preset: " + std::to_string(id), {.function = "deletePreset"});
}

void RunnerPresetRepository::setDefaultPreset(std::int64_t id, bool isDefault) {
    const auto preset = getPresetById(id);
    if (!preset) return;
    const auto at = now();
    auto database = db();
    database->transaction([&] {
        if (isDefault) clearDefaultFlag(*database, preset->collectionId, preset->folderId, id);
        const auto stored = database->runnerPresets().selectFirst({.where = "id = ?", .params = {db::SqlValue(id)}});
        db::RunnerPresetsCompanion c;
        c.isDefault = isDefault;
        c.updatedAt = at;
        c.syncStatus = std::string("pending_push");
        c.pendingSyncOperation = operationAfterEdit(stored);
        database->runnerPresets().update(c, "id = ?", {db::SqlValue(id)});
    });
    log().info("Set preset " + std::to_string(id) + " as default: " + (isDefault ? "true" : "false"),
               {.function = "setDefaultPreset"});
}

void RunnerPresetRepository::toggleDefaultPreset(std::int64_t id) {
    if (const auto preset = getPresetById(id)) setDefaultPreset(id, !preset->isDefault);
}

void RunnerPresetRepository::updateRunStatistics(std::int64_t id, int passed, int failed, int executed,
                                                 double averageMs) {
    const auto at = now();
    db::RunnerPresetsCompanion c;
    c.lastRunAt = std::optional(at);
    c.lastRunSuccessCount = passed;
    c.lastRunFailureCount = failed;
    c.lastRunTotalCount = executed;
    c.lastRunAvgResponseTime = averageMs;
    c.updatedAt = at;
    db()->runnerPresets().update(c, "id = ?", {db::SqlValue(id)});
    log().info("Updated run statistics for preset " + std::to_string(id) + ": " + std::to_string(passed) + "/" +
                   std::to_string(executed) + " passed",
               {.function = "updateRunStatistics"});
}

}  // namespace tolvo
