#pragma once

#include "data/table.h"

namespace tolvo::db {

// The variables of the environments.
struct EnvironmentVariable {
    std::int64_t id = 0;
    std::int64_t environmentId = 0;
    std::optional<std::string> variableKey;
    std::optional<std::string> type;
    std::optional<std::string> initialValue;
    std::optional<std::string> currentValue;
    std::optional<std::string> description;
    std::optional<bool> visible;
    std::int64_t orderIndex = 0;
    std::int64_t version = 0;
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> lastSyncedAt;
    std::optional<std::string> lastSyncedSnapshot;
    std::optional<DateTime> deletedAt;
    DateTime createdAt;
    DateTime updatedAt;

    bool operator==(const EnvironmentVariable&) const = default;
};

struct EnvironmentVariablesCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> environmentId;
    Value<std::optional<std::string>> variableKey;
    Value<std::optional<std::string>> type;
    Value<std::optional<std::string>> initialValue;
    Value<std::optional<std::string>> currentValue;
    Value<std::optional<std::string>> description;
    Value<std::optional<bool>> visible;
    Value<std::int64_t> orderIndex;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<std::string>> lastSyncedSnapshot;
    Value<std::optional<DateTime>> deletedAt;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static EnvironmentVariablesCompanion insert(std::int64_t environmentId, std::int64_t orderIndex) {
        EnvironmentVariablesCompanion c;
        c.environmentId = environmentId;
        c.orderIndex = orderIndex;
        return c;
    }

    bool operator==(const EnvironmentVariablesCompanion&) const = default;
};

struct EnvironmentVariablesTable
    : TableBase<EnvironmentVariablesTable, EnvironmentVariable, EnvironmentVariablesCompanion> {
    static constexpr std::string_view name = "environment_variables";
    static constexpr std::string_view rowName = "EnvironmentVariable";
    static constexpr std::string_view companionName = "EnvironmentVariablesCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &EnvironmentVariable::id, &EnvironmentVariablesCompanion::id),
            column("environment_id", "environmentId", &EnvironmentVariable::environmentId,
                   &EnvironmentVariablesCompanion::environmentId,
                   rawDefinition("REFERENCES environments(id) ON DELETE CASCADE NOT NULL")),
            column("variable_key", "variableKey", &EnvironmentVariable::variableKey,
                   &EnvironmentVariablesCompanion::variableKey),
            column("type", "type", &EnvironmentVariable::type, &EnvironmentVariablesCompanion::type),
            column("initial_value", "initialValue", &EnvironmentVariable::initialValue,
                   &EnvironmentVariablesCompanion::initialValue),
            column("current_value", "currentValue", &EnvironmentVariable::currentValue,
                   &EnvironmentVariablesCompanion::currentValue),
            column("description", "description", &EnvironmentVariable::description,
                   &EnvironmentVariablesCompanion::description),
            column("visible", "visible", &EnvironmentVariable::visible, &EnvironmentVariablesCompanion::visible),
            column("order_index", "orderIndex", &EnvironmentVariable::orderIndex,
                   &EnvironmentVariablesCompanion::orderIndex),
            column("version", "version", &EnvironmentVariable::version, &EnvironmentVariablesCompanion::version,
                   withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &EnvironmentVariable::syncStatus,
                   &EnvironmentVariablesCompanion::syncStatus, withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &EnvironmentVariable::pendingSyncOperation,
                   &EnvironmentVariablesCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("last_synced_at", "lastSyncedAt", &EnvironmentVariable::lastSyncedAt,
                   &EnvironmentVariablesCompanion::lastSyncedAt),
            column("last_synced_snapshot", "lastSyncedSnapshot", &EnvironmentVariable::lastSyncedSnapshot,
                   &EnvironmentVariablesCompanion::lastSyncedSnapshot),
            column("deleted_at", "deletedAt", &EnvironmentVariable::deletedAt,
                   &EnvironmentVariablesCompanion::deletedAt),
            column("created_at", "createdAt", &EnvironmentVariable::createdAt,
                   &EnvironmentVariablesCompanion::createdAt, clientDefaultNow()),
            column("updated_at", "updatedAt", &EnvironmentVariable::updatedAt,
                   &EnvironmentVariablesCompanion::updatedAt, clientDefaultNow()));
        return all;
    }
};

}  // namespace tolvo::db
