/*
 * Defines the workspaces table, the parent that the tab, member, active-environment and
 * sync-status tables reference with ON DELETE CASCADE, so deleting a row here takes their rows
 * along. A read yields a Workspace, a write carries a WorkspacesCompanion, and columns() pairs the
 * two and holds the defaults. WorkspacesCompanion::insert starts a new row with the name and
 * creation time, for which the table has no default.
 */
#pragma once

#include "data/table.h"

namespace tolvo::db {

// The local copy of each workspace record (and the local default workspace, id 1).
struct Workspace {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    bool isDefault = false;
    std::string workspaceType;
    std::optional<std::int64_t> orgId;
    std::optional<std::int64_t> ownerId;
    std::string role;
    std::optional<std::string> themeColor;
    // Nullable and yet with a column default: left absent on insert it becomes "automatic_lww",
    // while an explicit null is stored as NULL. Readers have to handle both.
    std::optional<std::string> conflictResolutionMode;
    std::string syncMode;
    // A fresh struct says 0, but a row inserted without a version starts at 1, so do not take
    // Workspace{} for the contents of a new row.
    std::int64_t version = 0;
    // Becomes "local" when an insert leaves it out. The markedSynced template sets syncStatus,
    // pendingSyncOperation and lastSyncedAt by name, so renaming one of them in the companion
    // stops it from compiling for this table.
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> lastSyncedAt;
    std::optional<std::string> lastSyncedSnapshot;
    std::optional<std::string> committedSnapshot;
    // A row can carry a deletion time and still exist. Removing the row itself is a separate step,
    // and that is the one that sets off the cascades.
    std::optional<DateTime> deletedAt;
    DateTime createdAt;
    DateTime updatedAt;
    std::int64_t memberCount = 0;

    bool operator==(const Workspace&) const = default;
};

// For an update, begin with an empty companion and set just what changes; one made by insert()
// would also overwrite the stored name and creation time.
struct WorkspacesCompanion {
    Value<std::int64_t> id;
    Value<std::string> name;
    Value<std::optional<std::string>> description;
    Value<bool> isDefault;
    Value<std::string> workspaceType;
    Value<std::optional<std::int64_t>> orgId;
    Value<std::optional<std::int64_t>> ownerId;
    Value<std::string> role;
    Value<std::optional<std::string>> themeColor;
    Value<std::optional<std::string>> conflictResolutionMode;
    Value<std::string> syncMode;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<std::string>> lastSyncedSnapshot;
    Value<std::optional<std::string>> committedSnapshot;
    Value<std::optional<DateTime>> deletedAt;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;
    Value<std::int64_t> memberCount;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static WorkspacesCompanion insert(std::string name, DateTime createdAt) {
        // With the name "Demo" and a time, the stored row gets workspace_type "non-shared", role
        // "owner", sync_mode "cloud", version 1 and member_count 0, while org_id and owner_id are
        // null.
        WorkspacesCompanion c;
        c.name = std::move(name);
        c.createdAt = std::move(createdAt);
        return c;
    }

    bool operator==(const WorkspacesCompanion&) const = default;
};

struct WorkspacesTable : TableBase<WorkspacesTable, Workspace, WorkspacesCompanion> {
    static constexpr std::string_view name = "workspaces";
    static constexpr std::string_view rowName = "Workspace";
    static constexpr std::string_view companionName = "WorkspacesCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        // created_at has no default, which is why insert() asks for it, while updated_at relies on
        // clientDefaultNow(). Changing a default affects later inserts and not the values already
        // stored.
        static const auto all = std::make_tuple(
            column("id", "id", &Workspace::id, &WorkspacesCompanion::id),
            column("name", "name", &Workspace::name, &WorkspacesCompanion::name),
            column("description", "description", &Workspace::description, &WorkspacesCompanion::description),
            column("is_default", "isDefault", &Workspace::isDefault, &WorkspacesCompanion::isDefault,
                   withDefault(boolDefault(false))),
            column("workspace_type", "workspaceType", &Workspace::workspaceType, &WorkspacesCompanion::workspaceType,
                   withDefault(textDefault("non-shared"))),
            column("org_id", "orgId", &Workspace::orgId, &WorkspacesCompanion::orgId),
            column("owner_id", "ownerId", &Workspace::ownerId, &WorkspacesCompanion::ownerId),
            column("role", "role", &Workspace::role, &WorkspacesCompanion::role, withDefault(textDefault("owner"))),
            column("theme_color", "themeColor", &Workspace::themeColor, &WorkspacesCompanion::themeColor),
            column("conflict_resolution_mode", "conflictResolutionMode", &Workspace::conflictResolutionMode,
                   &WorkspacesCompanion::conflictResolutionMode, withDefault(textDefault("automatic_lww"))),
            column("sync_mode", "syncMode", &Workspace::syncMode, &WorkspacesCompanion::syncMode,
                   withDefault(textDefault("cloud"))),
            column("version", "version", &Workspace::version, &WorkspacesCompanion::version,
                   withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &Workspace::syncStatus, &WorkspacesCompanion::syncStatus,
                   withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &Workspace::pendingSyncOperation,
                   &WorkspacesCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("last_synced_at", "lastSyncedAt", &Workspace::lastSyncedAt, &WorkspacesCompanion::lastSyncedAt),
            column("last_synced_snapshot", "lastSyncedSnapshot", &Workspace::lastSyncedSnapshot,
                   &WorkspacesCompanion::lastSyncedSnapshot),
            column("committed_snapshot", "committedSnapshot", &Workspace::committedSnapshot,
                   &WorkspacesCompanion::committedSnapshot),
            column("deleted_at", "deletedAt", &Workspace::deletedAt, &WorkspacesCompanion::deletedAt),
            column("created_at", "createdAt", &Workspace::createdAt, &WorkspacesCompanion::createdAt),
            column("updated_at", "updatedAt", &Workspace::updatedAt, &WorkspacesCompanion::updatedAt,
                   clientDefaultNow()),
            column("member_count", "memberCount", &Workspace::memberCount, &WorkspacesCompanion::memberCount,
                   withDefault(intDefault(0))));
        return all;
    }
};

}  // namespace tolvo::db
