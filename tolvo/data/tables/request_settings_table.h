#pragma once

#include "data/table.h"

namespace tolvo::db {

// Request settings of the whole database, of a collection or of a request.
struct RequestSetting {
    std::int64_t id = 0;
    std::optional<std::int64_t> requestId;
    std::optional<std::int64_t> collectionId;
    std::string inheritanceMode;
    std::string settingsJson;
    std::int64_t version = 0;
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> lastSyncedAt;
    std::optional<std::string> lastSyncedSnapshot;
    std::optional<DateTime> deletedAt;
    DateTime createdAt;
    DateTime updatedAt;

    bool operator==(const RequestSetting&) const = default;
};

struct RequestSettingsCompanion {
    Value<std::int64_t> id;
    Value<std::optional<std::int64_t>> requestId;
    Value<std::optional<std::int64_t>> collectionId;
    Value<std::string> inheritanceMode;
    Value<std::string> settingsJson;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<std::string>> lastSyncedSnapshot;
    Value<std::optional<DateTime>> deletedAt;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;

    bool operator==(const RequestSettingsCompanion&) const = default;
};

struct RequestSettingsTable : TableBase<RequestSettingsTable, RequestSetting, RequestSettingsCompanion> {
    static constexpr std::string_view name = "request_settings";
    static constexpr std::string_view rowName = "RequestSetting";
    static constexpr std::string_view companionName = "RequestSettingsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {{"request_id"}, {"collection_id"}}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &RequestSetting::id, &RequestSettingsCompanion::id),
            column("request_id", "requestId", &RequestSetting::requestId, &RequestSettingsCompanion::requestId,
                   constrained("REFERENCES nodes (id) ON DELETE CASCADE")),
            column("collection_id", "collectionId", &RequestSetting::collectionId,
                   &RequestSettingsCompanion::collectionId, constrained("REFERENCES nodes (id) ON DELETE CASCADE")),
            column("inheritance_mode", "inheritanceMode", &RequestSetting::inheritanceMode,
                   &RequestSettingsCompanion::inheritanceMode, withDefault(textDefault("system"))),
            column("settings_json", "settingsJson", &RequestSetting::settingsJson,
                   &RequestSettingsCompanion::settingsJson),
            column("version", "version", &RequestSetting::version, &RequestSettingsCompanion::version,
                   withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &RequestSetting::syncStatus, &RequestSettingsCompanion::syncStatus,
                   withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &RequestSetting::pendingSyncOperation,
                   &RequestSettingsCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("last_synced_at", "lastSyncedAt", &RequestSetting::lastSyncedAt,
                   &RequestSettingsCompanion::lastSyncedAt),
            column("last_synced_snapshot", "lastSyncedSnapshot", &RequestSetting::lastSyncedSnapshot,
                   &RequestSettingsCompanion::lastSyncedSnapshot),
            column("deleted_at", "deletedAt", &RequestSetting::deletedAt, &RequestSettingsCompanion::deletedAt),
            column("created_at", "createdAt", &RequestSetting::createdAt, &RequestSettingsCompanion::createdAt),
            column("updated_at", "updatedAt", &RequestSetting::updatedAt, &RequestSettingsCompanion::updatedAt));
        return all;
    }
};

}  // namespace tolvo::db
