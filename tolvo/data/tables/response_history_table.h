#pragma once

#include "data/table.h"

namespace tolvo::db {

// One row per recorded execution of a request, with the path of its response file.
struct ResponseHistoryData {
    std::int64_t id = 0;
    std::string requestName;
    std::string requestMethod;
    std::string requestUrl;
    std::string requestData;
    std::optional<std::int64_t> collectionNodeId;
    std::optional<std::int64_t> workspaceId;
    std::optional<std::string> breadcrumbPath;
    std::optional<std::int64_t> environmentId;
    std::string responseFilePath;
    std::optional<std::int64_t> statusCode;
    std::optional<std::string> statusMessage;
    std::optional<std::int64_t> durationMs;
    std::optional<double> sizeKb;
    DateTime timestamp;
    std::int64_t version = 0;
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> lastSyncedAt;
    std::optional<std::string> lastSyncedSnapshot;
    std::optional<std::string> committedSnapshot;
    std::optional<DateTime> deletedAt;

    bool operator==(const ResponseHistoryData&) const = default;
};

struct ResponseHistoryCompanion {
    Value<std::int64_t> id;
    Value<std::string> requestName;
    Value<std::string> requestMethod;
    Value<std::string> requestUrl;
    Value<std::string> requestData;
    Value<std::optional<std::int64_t>> collectionNodeId;
    Value<std::optional<std::int64_t>> workspaceId;
    Value<std::optional<std::string>> breadcrumbPath;
    Value<std::optional<std::int64_t>> environmentId;
    Value<std::string> responseFilePath;
    Value<std::optional<std::int64_t>> statusCode;
    Value<std::optional<std::string>> statusMessage;
    Value<std::optional<std::int64_t>> durationMs;
    Value<std::optional<double>> sizeKb;
    Value<DateTime> timestamp;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<std::string>> lastSyncedSnapshot;
    Value<std::optional<std::string>> committedSnapshot;
    Value<std::optional<DateTime>> deletedAt;

    bool operator==(const ResponseHistoryCompanion&) const = default;
};

struct ResponseHistoryTable : TableBase<ResponseHistoryTable, ResponseHistoryData, ResponseHistoryCompanion> {
    static constexpr std::string_view name = "response_history";
    static constexpr std::string_view rowName = "ResponseHistoryData";
    static constexpr std::string_view companionName = "ResponseHistoryCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &ResponseHistoryData::id, &ResponseHistoryCompanion::id),
            column("request_name", "requestName", &ResponseHistoryData::requestName,
                   &ResponseHistoryCompanion::requestName),
            column("request_method", "requestMethod", &ResponseHistoryData::requestMethod,
                   &ResponseHistoryCompanion::requestMethod),
            column("request_url", "requestUrl", &ResponseHistoryData::requestUrl,
                   &ResponseHistoryCompanion::requestUrl),
            column("request_data", "requestData", &ResponseHistoryData::requestData,
                   &ResponseHistoryCompanion::requestData),
            column("collection_node_id", "collectionNodeId", &ResponseHistoryData::collectionNodeId,
                   &ResponseHistoryCompanion::collectionNodeId,
                   constrained("REFERENCES nodes (id) ON DELETE SET NULL")),
            column("workspace_id", "workspaceId", &ResponseHistoryData::workspaceId,
                   &ResponseHistoryCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE SET NULL")),
            column("breadcrumb_path", "breadcrumbPath", &ResponseHistoryData::breadcrumbPath,
                   &ResponseHistoryCompanion::breadcrumbPath),
            column("environment_id", "environmentId", &ResponseHistoryData::environmentId,
                   &ResponseHistoryCompanion::environmentId,
                   constrained("REFERENCES environments (id) ON DELETE SET NULL")),
            column("response_file_path", "responseFilePath", &ResponseHistoryData::responseFilePath,
                   &ResponseHistoryCompanion::responseFilePath),
            column("status_code", "statusCode", &ResponseHistoryData::statusCode,
                   &ResponseHistoryCompanion::statusCode),
            column("status_message", "statusMessage", &ResponseHistoryData::statusMessage,
                   &ResponseHistoryCompanion::statusMessage),
            column("duration_ms", "durationMs", &ResponseHistoryData::durationMs,
                   &ResponseHistoryCompanion::durationMs),
            column("size_kb", "sizeKb", &ResponseHistoryData::sizeKb, &ResponseHistoryCompanion::sizeKb),
            column("timestamp", "timestamp", &ResponseHistoryData::timestamp, &ResponseHistoryCompanion::timestamp),
            column("version", "version", &ResponseHistoryData::version, &ResponseHistoryCompanion::version,
                   withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &ResponseHistoryData::syncStatus, &ResponseHistoryCompanion::syncStatus,
                   withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &ResponseHistoryData::pendingSyncOperation,
                   &ResponseHistoryCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("last_synced_at", "lastSyncedAt", &ResponseHistoryData::lastSyncedAt,
                   &ResponseHistoryCompanion::lastSyncedAt),
            column("last_synced_snapshot", "lastSyncedSnapshot", &ResponseHistoryData::lastSyncedSnapshot,
                   &ResponseHistoryCompanion::lastSyncedSnapshot),
            column("committed_snapshot", "committedSnapshot", &ResponseHistoryData::committedSnapshot,
                   &ResponseHistoryCompanion::committedSnapshot),
            column("deleted_at", "deletedAt", &ResponseHistoryData::deletedAt, &ResponseHistoryCompanion::deletedAt));
        return all;
    }
};

}  // namespace tolvo::db
