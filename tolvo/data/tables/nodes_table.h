#pragma once

#include "data/table.h"

namespace tolvo::db {

// The collection tree: one row per collection, folder or request.
struct Node {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId;
    std::string type;
    std::string name;
    std::optional<std::string> description;
    std::string uuid;
    std::int64_t workSpaceId = 0;
    std::optional<std::string> requestJson;
    std::optional<std::string> authData;
    std::optional<std::string> lastResponseFilePath;
    bool isExpanded = false;
    bool isSharedWithAI = false;
    double sortOrder = 0.0;
    std::int64_t version = 0;
    std::string syncStatus;
    std::string pendingSyncOperation;
    std::optional<DateTime> lastSyncedAt;
    std::optional<std::string> lastSyncedSnapshot;
    std::optional<DateTime> deletedAt;
    std::string prescript;
    std::string postscript;
    std::string variablesData;
    DateTime createdAt;
    DateTime updatedAt;

    bool operator==(const Node&) const = default;
};

struct NodesCompanion {
    Value<std::int64_t> id;
    Value<std::optional<std::int64_t>> parentId;
    Value<std::string> type;
    Value<std::string> name;
    Value<std::optional<std::string>> description;
    Value<std::string> uuid;
    Value<std::int64_t> workSpaceId;
    Value<std::optional<std::string>> requestJson;
    Value<std::optional<std::string>> authData;
    Value<std::optional<std::string>> lastResponseFilePath;
    Value<bool> isExpanded;
    Value<bool> isSharedWithAI;
    Value<double> sortOrder;
    Value<std::int64_t> version;
    Value<std::string> syncStatus;
    Value<std::string> pendingSyncOperation;
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<std::string>> lastSyncedSnapshot;
    Value<std::optional<DateTime>> deletedAt;
    Value<std::string> prescript;
    Value<std::string> postscript;
    Value<std::string> variablesData;
    Value<DateTime> createdAt;
    Value<DateTime> updatedAt;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static NodesCompanion insert(std::string type, std::string name, std::string uuid, std::int64_t workSpaceId,
                                 DateTime createdAt, DateTime updatedAt) {
        NodesCompanion c;
        c.type = std::move(type);
        c.name = std::move(name);
        c.uuid = std::move(uuid);
        c.workSpaceId = workSpaceId;
        c.createdAt = std::move(createdAt);
        c.updatedAt = std::move(updatedAt);
        return c;
    }

    bool operator==(const NodesCompanion&) const = default;
};

struct NodesTable : TableBase<NodesTable, Node, NodesCompanion> {
    static constexpr std::string_view name = "nodes";
    static constexpr std::string_view rowName = "Node";
    static constexpr std::string_view companionName = "NodesCompanion";
    static std::vector<std::string_view> primaryKey() { return {"id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        static const auto all = std::make_tuple(
            column("id", "id", &Node::id, &NodesCompanion::id),
            column("parent_id", "parentId", &Node::parentId, &NodesCompanion::parentId,
                   constrained("REFERENCES nodes (id) ON DELETE CASCADE")),
            column("type", "type", &Node::type, &NodesCompanion::type),
            column("name", "name", &Node::name, &NodesCompanion::name),
            column("description", "description", &Node::description, &NodesCompanion::description),
            column("uuid", "uuid", &Node::uuid, &NodesCompanion::uuid),
            column("work_space_id", "workSpaceId", &Node::workSpaceId, &NodesCompanion::workSpaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("request_json", "requestJson", &Node::requestJson, &NodesCompanion::requestJson),
            column("auth_data", "authData", &Node::authData, &NodesCompanion::authData),
            column("last_response_file_path", "lastResponseFilePath", &Node::lastResponseFilePath,
                   &NodesCompanion::lastResponseFilePath),
            column("is_expanded", "isExpanded", &Node::isExpanded, &NodesCompanion::isExpanded,
                   withDefault(boolDefault(false))),
            column("is_shared_with_a_i", "isSharedWithAI", &Node::isSharedWithAI, &NodesCompanion::isSharedWithAI,
                   withDefault(boolDefault(false))),
            column("sort_order", "sortOrder", &Node::sortOrder, &NodesCompanion::sortOrder,
                   withDefault(realDefault(0.0))),
            column("version", "version", &Node::version, &NodesCompanion::version, withDefault(intDefault(1))),
            column("sync_status", "syncStatus", &Node::syncStatus, &NodesCompanion::syncStatus,
                   withDefault(textDefault("local"))),
            column("pending_sync_operation", "pendingSyncOperation", &Node::pendingSyncOperation,
                   &NodesCompanion::pendingSyncOperation, withDefault(textDefault("none"))),
            column("last_synced_at", "lastSyncedAt", &Node::lastSyncedAt, &NodesCompanion::lastSyncedAt),
            column("last_synced_snapshot", "lastSyncedSnapshot", &Node::lastSyncedSnapshot,
                   &NodesCompanion::lastSyncedSnapshot),
            column("deleted_at", "deletedAt", &Node::deletedAt, &NodesCompanion::deletedAt),
            column("prescript", "prescript", &Node::prescript, &NodesCompanion::prescript,
                   withDefault(textDefault(""))),
            column("postscript", "postscript", &Node::postscript, &NodesCompanion::postscript,
                   withDefault(textDefault(""))),
            column("variables_data", "variablesData", &Node::variablesData, &NodesCompanion::variablesData,
                   withDefault(textDefault("[]"))),
            column("created_at", "createdAt", &Node::createdAt, &NodesCompanion::createdAt),
            column("updated_at", "updatedAt", &Node::updatedAt, &NodesCompanion::updatedAt));
        return all;
    }
};

}  // namespace tolvo::db
