#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"
#include "data/workspace_database.h"
#include "features/scripts/data/models/ordered_text_map.h"

namespace tolvo {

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

private:
    OrderedTextMap parseVariablesData(const std::optional<std::string>& text) const;
    AppLogger log_ = AppLogger().scoped("execution", "Scripts");
};

}  // namespace tolvo
