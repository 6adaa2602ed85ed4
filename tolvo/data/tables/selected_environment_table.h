#pragma once

#include "data/table.h"

namespace tolvo::db {

// The environment selected in each workspace's environment list.
struct SelectedEnvironmentData {
    std::int64_t id = 0;
    std::int64_t workspaceId = 0;
    std::int64_t environmentId = 0;

    bool operator==(const SelectedEnvironmentData&) const = default;
};

struct SelectedEnvironmentCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> workspaceId;
    Value<std::int64_t> environmentId;

    bool operator==(const SelectedEnvironmentCompanion&) const = default;
};

struct SelectedEnvironmentTable
    : TableBase<SelectedEnvironmentTable, SelectedEnvironmentData, SelectedEnvironmentCompanion> {
    static constexpr std::string_view name = "selected_environment";
    static constexpr std::string_view rowName = "SelectedEnvironmentData";
    static constexpr std::string_view companionName = "SelectedEnvironmentCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all =
            std::make_tuple(column("id", "id", &SelectedEnvironmentData::id, &SelectedEnvironmentCompanion::id),
                            column("workspace_id", "workspaceId", &SelectedEnvironmentData::workspaceId,
                                   &SelectedEnvironmentCompanion::workspaceId,
                                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
                            column("environment_id", "environmentId", &SelectedEnvironmentData::environmentId,
                                   &SelectedEnvironmentCompanion::environmentId,
                                   constrained("REFERENCES environments (id) ON DELETE CASCADE")));
        return all;
    }
};

}  // namespace tolvo::db
