#pragma once

#include "data/table.h"

namespace tolvo::db {

// At most one row per workspace naming its active environment. Deleting the environment
// deletes the choice (a workspace without a row has no active environment); a SET NULL action
// would meet the NOT NULL column and make the environment impossible to delete.
struct WorkspaceActiveEnvironmentData {
    std::int64_t id = 0;
    std::int64_t workspaceId = 0;
    std::int64_t environmentId = 0;
    DateTime updatedAt;

    bool operator==(const WorkspaceActiveEnvironmentData&) const = default;
};

struct WorkspaceActiveEnvironmentCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> workspaceId;
    Value<std::int64_t> environmentId;
    Value<DateTime> updatedAt;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static WorkspaceActiveEnvironmentCompanion insert(std::int64_t workspaceId, std::int64_t environmentId) {
        WorkspaceActiveEnvironmentCompanion c;
        c.workspaceId = workspaceId;
        c.environmentId = environmentId;
        return c;
    }

    bool operator==(const WorkspaceActiveEnvironmentCompanion&) const = default;
};

struct WorkspaceActiveEnvironmentTable
    : TableBase<WorkspaceActiveEnvironmentTable, WorkspaceActiveEnvironmentData, WorkspaceActiveEnvironmentCompanion> {
    static constexpr std::string_view name = "workspace_active_environment";
    static constexpr std::string_view rowName = "WorkspaceActiveEnvironmentData";
    static constexpr std::string_view companionName = "WorkspaceActiveEnvironmentCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &WorkspaceActiveEnvironmentData::id, &WorkspaceActiveEnvironmentCompanion::id),
            column("workspace_id", "workspaceId", &WorkspaceActiveEnvironmentData::workspaceId,
                   &WorkspaceActiveEnvironmentCompanion::workspaceId,
                   constrained("UNIQUE REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("environment_id", "environmentId", &WorkspaceActiveEnvironmentData::environmentId,
                   &WorkspaceActiveEnvironmentCompanion::environmentId,
                   constrained("REFERENCES environments (id) ON DELETE CASCADE")),
            column("updated_at", "updatedAt", &WorkspaceActiveEnvironmentData::updatedAt,
                   &WorkspaceActiveEnvironmentCompanion::updatedAt, clientDefaultNow()));
        return all;
    }
};

}  // namespace tolvo::db
