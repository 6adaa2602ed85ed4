/*
 * Maps the workspace_members table to a row struct for reads and a companion for writes, joined
 * column by column in columns(). The name and email of a member are stored in the row itself, so
 * listing members needs no join with a user table. Rows disappear with their workspace through ON
 * DELETE CASCADE.
 */
#pragma once

#include "data/table.h"

namespace tolvo::db {

// The cached member list of shared workspaces.
struct WorkspaceMember {
    std::int64_t id = 0;
    std::int64_t workspaceId = 0;
    std::int64_t userId = 0;
    std::string role;
    std::string userName;
    std::string userEmail;
    // Null when no adding user is recorded. Like userId it is a plain number without a foreign
    // key, so it may name a user who has no row here.
    std::optional<std::int64_t> addedByUserId;
    DateTime joinedAt;
    DateTime createdAt;
    DateTime updatedAt;

    bool operator==(const WorkspaceMember&) const = default;
};

// No column of this table declares a default, not even updated_at, so a writer has to supply the
// role, the user details and all three times itself.
struct WorkspaceMembersCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> workspaceId;
    Value<std::int64_t> userId;
    Value<std::string> role;
    Value<std::string> userName;
    Value<std::string> userEmail;
    Value<std::optional<std::int64_t>> addedByUserId;
    Value<DateTime> joinedAt;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;

    bool operator==(const WorkspaceMembersCompanion&) const = default;
};

struct WorkspaceMembersTable : TableBase<WorkspaceMembersTable, WorkspaceMember, WorkspaceMembersCompanion> {
    static constexpr std::string_view name = "workspace_members";
    static constexpr std::string_view rowName = "WorkspaceMember";
    static constexpr std::string_view companionName = "WorkspaceMembersCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    // A user appears at most once per workspace but may belong to several: (1, 7) and (2, 7) can
    // stand side by side, while a second (1, 7) is refused.
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {{"workspace_id", "user_id"}}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &WorkspaceMember::id, &WorkspaceMembersCompanion::id),
            column("workspace_id", "workspaceId", &WorkspaceMember::workspaceId,
                   &WorkspaceMembersCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("user_id", "userId", &WorkspaceMember::userId, &WorkspaceMembersCompanion::userId),
            column("role", "role", &WorkspaceMember::role, &WorkspaceMembersCompanion::role),
            column("user_name", "userName", &WorkspaceMember::userName, &WorkspaceMembersCompanion::userName),
            column("user_email", "userEmail", &WorkspaceMember::userEmail, &WorkspaceMembersCompanion::userEmail),
            column("added_by_user_id", "addedByUserId", &WorkspaceMember::addedByUserId,
                   &WorkspaceMembersCompanion::addedByUserId),
            column("joined_at", "joinedAt", &WorkspaceMember::joinedAt, &WorkspaceMembersCompanion::joinedAt),
            column("created_at", "createdAt", &WorkspaceMember::createdAt, &WorkspaceMembersCompanion::createdAt),
            column("updated_at", "updatedAt", &WorkspaceMember::updatedAt, &WorkspaceMembersCompanion::updatedAt));
        return all;
    }
};

}  // namespace tolvo::db
