#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "features/scripts/data/models/ordered_text_map.h"

namespace tolvo {

struct NodeAncestry;

// The scripts and enabled variables of one node.
struct HierarchyNodeScripts {
    std::int64_t nodeId = 0;
    std::string name{};
    std::string prescript{};
    std::string postscript{};
    OrderedTextMap variables{};

    bool operator==(const HierarchyNodeScripts&) const = default;
    bool hasPreScript() const;
    bool hasPostScript() const;
    bool hasVariables() const { return !variables.empty(); }
    std::string toString() const;
};

// A node with its collection and folders (outermost first) and the active environment.
struct ScriptsHierarchy {
    std::optional<HierarchyNodeScripts> collection{};
    std::vector<HierarchyNodeScripts> folders{};
    std::optional<HierarchyNodeScripts> request{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> activeEnvironmentId{};
    OrderedTextMap environmentVariables{};

    bool operator==(const ScriptsHierarchy&) const = default;
    bool hasPreScripts() const;
    bool hasPostScripts() const;
    bool hasScripts() const { return hasPreScripts() || hasPostScripts(); }
    bool hasVariables() const;
    // Environment, collection, folders from the outermost, request; later sources win.
    OrderedTextMap resolvedVariables() const;
    std::string toString() const;
};

// Reads scripts and variables of a node and the nodes above it. Read-only; keeps no state.
class NodeScriptsService {
public:
    HierarchyNodeScripts loadNodeScripts(WorkspaceDatabase& db, std::int64_t nodeId) const;
    ScriptsHierarchy loadScriptsHierarchy(WorkspaceDatabase& db, std::int64_t nodeId, std::int64_t workspaceId) const;
    ScriptsHierarchy loadHierarchyForEditing(WorkspaceDatabase& db, std::int64_t nodeId, const std::string& nodeType,
                                             std::optional<std::int64_t> workspaceId) const;
    bool nodeHasScripts(WorkspaceDatabase& db, std::int64_t nodeId) const;
    bool hierarchyHasScripts(WorkspaceDatabase& db, std::int64_t nodeId) const;
    // What a send of the request reads before it goes out: none when the request or a node above
    // it has a script (as hierarchyHasScripts), else its hierarchy (as loadScriptsHierarchy), with
    // each row read once.
    std::optional<ScriptsHierarchy> hierarchyWithoutScripts(WorkspaceDatabase& db, std::int64_t nodeId,
                                                            std::int64_t workspaceId) const;

private:
    OrderedTextMap parseVariablesData(const std::optional<std::string>& text) const;
    HierarchyNodeScripts scriptsOfRow(const db::Node& row) const;
    void reportLoadFailure(const std::exception& e) const;
    ScriptsHierarchy hierarchyOf(WorkspaceDatabase& db, HierarchyNodeScripts request, const NodeAncestry& ancestry,
                                 std::int64_t workspaceId) const;
    AppLogger log_ = AppLogger().scoped("execution", "Scripts");
};

}  // namespace tolvo
