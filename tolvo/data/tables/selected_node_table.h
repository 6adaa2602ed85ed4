#pragma once

#include "data/table.h"

namespace tolvo::db {

// The node selected in each workspace's collection tree.
struct SelectedNodeData {
    std::int64_t id = 0;
    std::int64_t workspaceId = 0;
    std::int64_t nodeId = 0;
    std::string nodeType;

    bool operator==(const SelectedNodeData&) const = default;
};

struct SelectedNodeCompanion {
    Value<std::int64_t> id;
    Value<std::int64_t> workspaceId;
    Value<std::int64_t> nodeId;
    Value<std::string> nodeType;

    bool operator==(const SelectedNodeCompanion&) const = default;
};

struct SelectedNodeTable : TableBase<SelectedNodeTable, SelectedNodeData, SelectedNodeCompanion> {
    static constexpr std::string_view name = "selected_node";
    static constexpr std::string_view rowName = "SelectedNodeData";
    static constexpr std::string_view companionName = "SelectedNodeCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &SelectedNodeData::id, &SelectedNodeCompanion::id),
            column("workspace_id", "workspaceId", &SelectedNodeData::workspaceId, &SelectedNodeCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("node_id", "nodeId", &SelectedNodeData::nodeId, &SelectedNodeCompanion::nodeId,
                   constrained("REFERENCES nodes (id) ON DELETE CASCADE")),
            column("node_type", "nodeType", &SelectedNodeData::nodeType, &SelectedNodeCompanion::nodeType));
        return all;
    }
};

}  // namespace tolvo::db
