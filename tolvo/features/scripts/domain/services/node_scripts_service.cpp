/*
 * Collects the scripts and variables that apply to a node: its own, those of the folders and
 * collection above it, and the active environment's. A row is read first, then the walk up from
 * its parent supplies the ancestors, and both are turned into per-node records that form one
 * hierarchy. A request's scripts come from its JSON when that decodes, otherwise from the row's
 * columns. The hierarchy loaders log a failure and return an empty hierarchy, while the plain
 * script checks let exceptions reach the caller.
 */
#include "features/scripts/domain/services/node_scripts_service.h"

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "features/scripts/domain/services/script_engine/script_engine.h"
#include "features/scripts/domain/services/variable_list_parsing.h"
#include "features/scripts/domain/services/workspace_reads.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

struct JsonScripts {
    std::string prescript;
    std::string postscript;
    std::optional<std::string> variablesData;
};

// The script members of a request's JSON, when it decodes as an object with text members.
std::optional<JsonScripts> scriptsFromRequestJson(const std::string& text) {
    const Json j = common::parseJson<Json>(text, false);
    if (!j.is_object()) return std::nullopt;
    JsonScripts out;
    // Takes the first spelling that is present and not null, so {"prescript": null, "preScript":
    // "x"} gives "x". Absence under both names is fine and leaves the text empty; false is
    // returned only for a value that is not text, which rejects the whole JSON.
    const auto take = [&](const char* a, const char* b, std::string& into) {
        for (const char* key : {a, b}) {
            const auto it = j.find(key);
            if (it == j.end() || it->is_null()) continue;
            if (!it->is_string()) return false;
            into = it->get<std::string>();
            return true;
        }
        return true;
    };
    if (!take("prescript", "preScript", out.prescript) || !take("postscript", "postScript", out.postscript))
        return std::nullopt;
    // Stays unset when absent or null, which later reads as no variables. Any other type that is
    // not text makes the caller fall back to the row's columns.
    if (const auto it = j.find("variablesData"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        out.variablesData = it->get<std::string>();
    }
    return out;
}

// The type is compared without regard to case, and an absent or empty JSON text counts as none, so
// such a request is read from its columns.
bool isRequestWithJson(const db::Node& row) {
    return common::asciiLower(row.type) == "request" && row.requestJson && !row.requestJson->empty();
}

// The scripts of the nodes above are their columns.
bool anyAncestorHasScripts(const NodeAncestry& ancestry) {
    for (const auto& ancestor : ancestry.rows)
        if (!isBlankScript(ancestor.prescript) || !isBlankScript(ancestor.postscript)) return true;
    return false;
}

}  // namespace

bool HierarchyNodeScripts::hasPreScript() const {
    return !isBlankScript(prescript);
}
bool HierarchyNodeScripts::hasPostScript() const {
    return !isBlankScript(postscript);
}

std::string HierarchyNodeScripts::toString() const {
    return "HierarchyNodeScripts(nodeId: " + std::to_string(nodeId) + ", name: " + name +
           ", hasScripts: " + (hasPreScript() || hasPostScript() ? "true" : "false") +
           ", variables: " + std::to_string(variables.size()) + ")";
}

namespace {
// Tests the collection, then the folders, then the request, and stops at the first hit. Absent
// parts are skipped, so an empty hierarchy gives false.
template <class F>
bool anyNode(const ScriptsHierarchy& h, F test) {
    if (h.collection && test(*h.collection)) return true;
    for (const auto& f : h.folders)
        if (test(f)) return true;
    return h.request && test(*h.request);
}
}  // namespace

bool ScriptsHierarchy::hasPreScripts() const {
    return anyNode(*this, [](const HierarchyNodeScripts& n) { return n.hasPreScript(); });
}
bool ScriptsHierarchy::hasPostScripts() const {
    return anyNode(*this, [](const HierarchyNodeScripts& n) { return n.hasPostScript(); });
}
bool ScriptsHierarchy::hasVariables() const {
    return !environmentVariables.empty() ||
           anyNode(*this, [](const HierarchyNodeScripts& n) { return n.hasVariables(); });
}

// Starts from a copy of the environment and merges inwards: with host=a in the environment, host=b
// in the collection and host=c on the request, the result is host=c. Reordering the merges would
// change which value a send uses.
OrderedTextMap ScriptsHierarchy::resolvedVariables() const {
    OrderedTextMap out = environmentVariables;
    if (collection) out.merge(collection->variables);
    for (const auto& f : folders) out.merge(f.variables);
    if (request) out.merge(request->variables);
    return out;
}

std::string ScriptsHierarchy::toString() const {
    const auto id = [](const std::optional<HierarchyNodeScripts>& n) {
        return n ? std::to_string(n->nodeId) : std::string("null");
    };
    return "ScriptsHierarchy(collection: " + id(collection) + ", folders: " + std::to_string(folders.size()) +
           ", request: " + id(request) + ", hasScripts: " + (hasScripts() ? "true" : "false") + ")";
}

// Unreadable variables cost only the variables: the failure is logged and an empty map returned,
// so the node's scripts still load.
OrderedTextMap NodeScriptsService::parseVariablesData(const std::optional<std::string>& text) const {
    if (!text) return {};
    try {
        return parseVariablesText(*text);
    } catch (const std::exception& e) {
        log_.warning("Error parsing variables", {.function = "_parseVariablesData", .error = LogError(e)});
        return {};
    }
}

// JSON and columns are not mixed. Once a request's JSON decodes, its values are final even when
// they are empty, and scripts left in the columns are ignored; nodeHasScripts follows the same
// choice and must stay in step with it.
HierarchyNodeScripts NodeScriptsService::scriptsOfRow(const db::Node& row) const {
    HierarchyNodeScripts out;
    out.nodeId = row.id;
    out.name = row.name;
    if (isRequestWithJson(row)) {
        if (const auto fromJson = scriptsFromRequestJson(*row.requestJson)) {
            out.prescript = fromJson->prescript;
            out.postscript = fromJson->postscript;
            out.variables = parseVariablesData(fromJson->variablesData);
            return out;
        }
    }
    out.prescript = row.prescript;
    out.postscript = row.postscript;
    out.variables = parseVariablesData(row.variablesData);
    return out;
}

HierarchyNodeScripts NodeScriptsService::loadNodeScripts(WorkspaceDatabase& db, std::int64_t nodeId) const {
    const auto row = readNode(db, nodeId);
    // A node that is not found yields a record with just its id, which counts as having no scripts
    // and no variables.
    if (!row) return HierarchyNodeScripts{.nodeId = nodeId};
    return scriptsOfRow(*row);
}

void NodeScriptsService::reportLoadFailure(const std::exception& e) const {
    log_.error(
        "Error loading hierarchy",
        {.function = "loadScriptsHierarchy", .error = LogError(e), .metadata = LogMetadata{{"stackTrace", e.what()}}});
}

// The rows of the walk up are the ancestors' own: they are not read again.
ScriptsHierarchy NodeScriptsService::hierarchyOf(WorkspaceDatabase& db, HierarchyNodeScripts request,
                                                 const NodeAncestry& ancestry, std::int64_t workspaceId) const {
    ScriptsHierarchy h;
    h.collectionId = ancestry.collectionId;
    // The walk goes from the nearest parent upwards, so reading it backwards puts the outermost
    // folder first, the order in which resolvedVariables lets inner folders override outer ones.
    for (auto row = ancestry.rows.rbegin(); row != ancestry.rows.rend(); ++row) {
        if (ancestry.collectionId && row->id == *ancestry.collectionId) h.collection = scriptsOfRow(*row);
        if (row->type == "folder") h.folders.push_back(scriptsOfRow(*row));
    }
    h.request = std::move(request);
    const ActiveEnvironment env = readActiveEnvironment(db, workspaceId);
    h.activeEnvironmentId = env.id;
    h.environmentVariables = env.variables;
    return h;
}

ScriptsHierarchy NodeScriptsService::loadScriptsHierarchy(WorkspaceDatabase& db, std::int64_t nodeId,
                                                          std::int64_t workspaceId) const {
    try {
        const auto row = readNode(db, nodeId);
        if (!row) {
            log_.warning("Node " + std::to_string(nodeId) + " not found", {.function = "loadScriptsHierarchy"});
            return {};
        }
        // The walk starts at the parent, so the node itself is not among the ancestors and appears
        // in the result as the request only.
        return hierarchyOf(db, scriptsOfRow(*row), walkUp(db, row->parentId, nodeId), workspaceId);
    } catch (const std::exception& e) {
        reportLoadFailure(e);
        return {};
    }
}

ScriptsHierarchy NodeScriptsService::loadHierarchyForEditing(WorkspaceDatabase& db, std::int64_t nodeId,
                                                             const std::string& nodeType,
                                                             std::optional<std::int64_t> workspaceId) const {
    try {
        const std::string type = common::asciiLower(nodeType);
        // The active environment is looked up by workspace, so without a workspace id a request
        // gets an empty hierarchy.
        if (type == "request") return workspaceId ? loadScriptsHierarchy(db, nodeId, *workspaceId) : ScriptsHierarchy{};
        ScriptsHierarchy h;
        if (type == "collection") {
            h.collection = loadNodeScripts(db, nodeId);
            h.collectionId = nodeId;
            return h;
        }
        if (type != "folder") return {};
        const auto row = readNode(db, nodeId);
        if (!row) return {};
        const NodeAncestry ancestry = walkUp(db, row->parentId, nodeId);
        h.collectionId = ancestry.collectionId;
        if (ancestry.collectionId) h.collection = loadNodeScripts(db, *ancestry.collectionId);
        // The ancestors come first and the edited folder is appended last, as the innermost.
        // Request and environment stay unset for folders and collections.
        for (const auto id : ancestry.folderIds) h.folders.push_back(loadNodeScripts(db, id));
        h.folders.push_back(loadNodeScripts(db, nodeId));
        return h;
    } catch (const std::exception& e) {
        log_.error("Error loading editing hierarchy", {.function = "loadHierarchyForEditing",
                                                       .error = LogError(e),
                                                       .metadata = LogMetadata{{"stackTrace", e.what()}}});
        return {};
    }
}

// An unknown node has no scripts. Read errors are not caught here, unlike in the loaders.
bool NodeScriptsService::nodeHasScripts(WorkspaceDatabase& db, std::int64_t nodeId) const {
    const auto row = readNode(db, nodeId);
    if (!row) return false;
    if (isRequestWithJson(*row)) {
        if (const auto fromJson = scriptsFromRequestJson(*row->requestJson))
            return !isBlankScript(fromJson->prescript) || !isBlankScript(fromJson->postscript);
    }
    return !isBlankScript(row->prescript) || !isBlankScript(row->postscript);
}

bool NodeScriptsService::hierarchyHasScripts(WorkspaceDatabase& db, std::int64_t nodeId) const {
    // The node's own scripts are checked first, which spares the walk up when they exist.
    if (nodeHasScripts(db, nodeId)) return true;
    const auto row = readNode(db, nodeId);
    if (!row) return false;
    return anyAncestorHasScripts(walkUp(db, row->parentId, nodeId));
}

// The reads that fail here fail the check, as hierarchyHasScripts; the loading after it reports and
// gives an empty hierarchy, as loadScriptsHierarchy.
std::optional<ScriptsHierarchy> NodeScriptsService::hierarchyWithoutScripts(WorkspaceDatabase& db, std::int64_t nodeId,
                                                                            std::int64_t workspaceId) const {
    const auto row = readNode(db, nodeId);
    // Lets the loader log the missing node and return its empty hierarchy. The result still holds
    // a value, so the caller sees "no scripts" and not "has scripts".
    if (!row) return loadScriptsHierarchy(db, nodeId, workspaceId);
    HierarchyNodeScripts request = scriptsOfRow(*row);
    if (request.hasPreScript() || request.hasPostScript()) return std::nullopt;
    const NodeAncestry ancestry = walkUp(db, row->parentId, nodeId);
    if (anyAncestorHasScripts(ancestry)) return std::nullopt;
    // The catch covers only the environment read and the assembly. By now the script check has
    // succeeded, so a failure here can be answered with an empty hierarchy; an earlier one must
    // propagate, since returning a value would claim that there are no scripts.
    try {
        return hierarchyOf(db, std::move(request), ancestry, workspaceId);
    } catch (const std::exception& e) {
        reportLoadFailure(e);
        return ScriptsHierarchy{};
    }
}

}  // namespace tolvo
