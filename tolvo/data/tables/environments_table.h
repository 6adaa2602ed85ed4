#pragma once

#include "data/table.h"
#include "data/tables/value_checks.h"

namespace tolvo::db {

// The environments of a workspace with their sync bookkeeping.
struct Environment {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::int64_t workspaceId = 0;
    std::int64_t version = 0;
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> lastSyncedAt;
    std::optional<std::string> lastSyncedSnapshot;
    std::optional<DateTime> deletedAt;
    DateTime createdAt;
    DateTime updatedAt;

    bool operator==(const Environment&) const = default;
};

struct EnvironmentsCompanion {
    Value<std::int64_t> id;
    Value<std::string> name;
    Value<std::optional<std::string>> description;
    Value<std::int64_t> workspaceId;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<std::string>> lastSyncedSnapshot;
    Value<std::optional<DateTime>> deletedAt;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static EnvironmentsCompanion insert(std::string name, std::int64_t workspaceId) {
        EnvironmentsCompanion c;
        c.name = std::move(name);
        c.workspaceId = workspaceId;
        return c;
    }

    bool operator==(const EnvironmentsCompanion&) const = default;
};

struct EnvironmentsTable : TableBase<EnvironmentsTable, Environment, EnvironmentsCompanion> {
    static constexpr std::string_view name = "environments";
    static constexpr std::string_view rowName = "Environment";
    static constexpr std::string_view companionName = "EnvironmentsCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &Environment::id, &EnvironmentsCompanion::id),
            column("name", "name", &Environment::name, &EnvironmentsCompanion::name, checked(&checkEnvironmentName)),
            column("description", "description", &Environment::description, &EnvironmentsCompanion::description),
            column("workspace_id", "workspaceId", &Environment::workspaceId, &EnvironmentsCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("version", "version", &Environment::version, &EnvironmentsCompanion::version,
                   withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &Environment::syncStatus, &EnvironmentsCompanion::syncStatus,
                   withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &Environment::pendingSyncOperation,
                   &EnvironmentsCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("last_synced_at", "lastSyncedAt", &Environment::lastSyncedAt, &EnvironmentsCompanion::lastSyncedAt),
            column("last_synced_snapshot", "lastSyncedSnapshot", &Environment::lastSyncedSnapshot,
                   &EnvironmentsCompanion::lastSyncedSnapshot),
            column("deleted_at", "deletedAt", &Environment::deletedAt, &EnvironmentsCompanion::deletedAt),
            column("created_at", "createdAt", &Environment::createdAt, &EnvironmentsCompanion::createdAt,
                   clientDefaultNow()),
            column("updated_at", "updatedAt", &Environment::updatedAt, &EnvironmentsCompanion::updatedAt,
                   clientDefaultNow()));
        return all;
    }
};

}  // namespace tolvo::db
