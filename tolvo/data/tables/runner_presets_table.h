#pragma once

#include "data/table.h"

namespace tolvo::db {

// The saved run configurations of the collection runner.
struct RunnerPreset {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::int64_t workspaceId = 0;
    std::optional<std::int64_t> collectionId;
    std::optional<std::int64_t> folderId;
    std::string executionMode;
    double delayBetweenRequests = 0.0;
    std::int64_t parallelLimit = 0;
    std::string selectedRequestIdsData;
    std::string requestOrderData;
    bool isDefault = false;
    double sortOrder = 0.0;
    std::optional<DateTime> lastRunAt;
    std::int64_t lastRunSuccessCount = 0;
    std::int64_t lastRunFailureCount = 0;
    std::int64_t lastRunTotalCount = 0;
    double lastRunAvgResponseTime = 0.0;
    DateTime createdAt;
    DateTime updatedAt;
    std::int64_t version = 0;
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> deletedAt;
    std::optional<DateTime> lastSyncedAt;

    bool operator==(const RunnerPreset&) const = default;
};

struct RunnerPresetsCompanion {
    Value<std::int64_t> id;
    Value<std::string> name;
    Value<std::optional<std::string>> description;
    Value<std::int64_t> workspaceId;
    Value<std::optional<std::int64_t>> collectionId;
    Value<std::optional<std::int64_t>> folderId;
    Value<std::string> executionMode;
    Value<double> delayBetweenRequests;
    Value<std::int64_t> parallelLimit;
    Value<std::string> selectedRequestIdsData;
    Value<std::string> requestOrderData;
    Value<bool> isDefault;
    Value<double> sortOrder;
    Value<std::optional<DateTime>> lastRunAt;
    Value<std::int64_t> lastRunSuccessCount;
    Value<std::int64_t> lastRunFailureCount;
    Value<std::int64_t> lastRunTotalCount;
    Value<double> lastRunAvgResponseTime;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> deletedAt;
    Value<std::optional<DateTime>> lastSyncedAt;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static RunnerPresetsCompanion insert(std::string name, std::int64_t workspaceId, DateTime createdAt,
                                         DateTime updatedAt) {
        RunnerPresetsCompanion c;
        c.name = std::move(name);
        c.workspaceId = workspaceId;
        c.createdAt = std::move(createdAt);
        c.updatedAt = std::move(updatedAt);
        return c;
    }

    bool operator==(const RunnerPresetsCompanion&) const = default;
};

struct RunnerPresetsTable : TableBase<RunnerPresetsTable, RunnerPreset, RunnerPresetsCompanion> {
    static constexpr std::string_view name = "runner_presets";
    static constexpr std::string_view rowName = "RunnerPreset";
    static constexpr std::string_view companionName = "RunnerPresetsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &RunnerPreset::id, &RunnerPresetsCompanion::id),
            column("name", "name", &RunnerPreset::name, &RunnerPresetsCompanion::name),
            column("description", "description", &RunnerPreset::description, &RunnerPresetsCompanion::description),
            column("workspace_id", "workspaceId", &RunnerPreset::workspaceId, &RunnerPresetsCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("collection_id", "collectionId", &RunnerPreset::collectionId, &RunnerPresetsCompanion::collectionId,
                   constrained("REFERENCES nodes (id) ON DELETE SET NULL")),
            column("folder_id", "folderId", &RunnerPreset::folderId, &RunnerPresetsCompanion::folderId,
                   constrained("REFERENCES nodes (id) ON DELETE SET NULL")),
            column("execution_mode", "executionMode", &RunnerPreset::executionMode,
                   &RunnerPresetsCompanion::executionMode, withDefault(textDefault("sequential"))),
            column("delay_between_requests", "delayBetweenRequests", &RunnerPreset::delayBetweenRequests,
                   &RunnerPresetsCompanion::delayBetweenRequests, withDefault(realDefault(0.0))),
            column("parallel_limit", "parallelLimit", &RunnerPreset::parallelLimit,
                   &RunnerPresetsCompanion::parallelLimit, withDefault(intDefault(5))),
            column("selected_request_ids_data", "selectedRequestIdsData", &RunnerPreset::selectedRequestIdsData,
                   &RunnerPresetsCompanion::selectedRequestIdsData, withDefault(textDefault("[]"))),
            column("request_order_data", "requestOrderData", &RunnerPreset::requestOrderData,
                   &RunnerPresetsCompanion::requestOrderData, withDefault(textDefault("[]"))),
            column("is_default", "isDefault", &RunnerPreset::isDefault, &RunnerPresetsCompanion::isDefault,
                   withDefault(boolDefault(false))),
            column("sort_order", "sortOrder", &RunnerPreset::sortOrder, &RunnerPresetsCompanion::sortOrder,
                   withDefault(realDefault(0.0))),
            column("last_run_at", "lastRunAt", &RunnerPreset::lastRunAt, &RunnerPresetsCompanion::lastRunAt),
            column("last_run_success_count", "lastRunSuccessCount", &RunnerPreset::lastRunSuccessCount,
                   &RunnerPresetsCompanion::lastRunSuccessCount, withDefault(intDefault(0))),
            column("last_run_failure_count", "lastRunFailureCount", &RunnerPreset::lastRunFailureCount,
                   &RunnerPresetsCompanion::lastRunFailureCount, withDefault(intDefault(0))),
            column("last_run_total_count", "lastRunTotalCount", &RunnerPreset::lastRunTotalCount,
                   &RunnerPresetsCompanion::lastRunTotalCount, withDefault(intDefault(0))),
            column("last_run_avg_response_time", "lastRunAvgResponseTime", &RunnerPreset::lastRunAvgResponseTime,
                   &RunnerPresetsCompanion::lastRunAvgResponseTime, withDefault(realDefault(0.0))),
            column("created_at", "createdAt", &RunnerPreset::createdAt, &RunnerPresetsCompanion::createdAt),
            column("updated_at", "updatedAt", &RunnerPreset::updatedAt, &RunnerPresetsCompanion::updatedAt),
            column("version", "version", &RunnerPreset::version, &RunnerPresetsCompanion::version,
                   withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &RunnerPreset::syncStatus, &RunnerPresetsCompanion::syncStatus,
                   withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &RunnerPreset::pendingSyncOperation,
                   &RunnerPresetsCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("deleted_at", "deletedAt", &RunnerPreset::deletedAt, &RunnerPresetsCompanion::deletedAt),
            column("last_synced_at", "lastSyncedAt", &RunnerPreset::lastSyncedAt,
                   &RunnerPresetsCompanion::lastSyncedAt));
        return all;
    }
};

}  // namespace tolvo::db
