/*
 * Reads a workspace's nodes as nested trees for the sidebar, the search and the node picker, and
 * writes the expanded flags. Each read selects flat rows and hands them to CollectionTreeBuilder
 * with its own filter, order and item maker. The sidebar tree normally comes from the tree cache,
 * with a direct database load as fallback. Expand writes invalidate that cache after the update,
 * except expandAncestorsBatchSilent, which leaves it as it is.
 */
#include "common/text/ascii_case.h"
#include "core/logging/collection_logger.h"
#include "model/text_case.h"
#include "repository/collections/collection_cache_source.h"
#include "repository/collections/collection_repository.h"
#include "repository/collections/collection_tree_builder.h"
#include "repository/common/sql_row.h"

namespace tolvo {

namespace {

// The rows of the sidebar tree: live rows of the workspace, parentless requests left out.
constexpr const char* kTreeSetWhere =
    "work_space_id = ? AND deleted_at IS NULL AND (type != 'request' OR parent_id IS NOT NULL)";

// Only the method is taken out of each request's JSON; a row whose JSON does not parse gives
// no method instead of failing the whole tree.
const std::string kFullTreeSql =
    std::string(
        "SELECT id, parent_id, type, name, is_expanded, sort_order, created_at, "
        "CASE WHEN type = 'request' AND json_valid(request_json) THEN json_extract(request_json, '$.method') END "
        "FROM nodes WHERE ") +
    kTreeSetWhere + " ORDER BY sort_order";

// Columns are read by position, so the indexes must follow the SELECT list of kFullTreeSql: adding
// or moving a column there means changing them here. NULL falls back to a plain default, except in
// parentId and method, where it stays empty and carries meaning.
std::vector<FlatTreeNode> readFlatTree(const db::ResultSet& result) {
    std::vector<FlatTreeNode> rows;
    rows.reserve(result.rows.size());
    for (const auto& r : result.rows) {
        FlatTreeNode n;
        n.id = sqlInteger(r[0]).value_or(0);
        // An empty parent makes the row a root; turning NULL into 0 would file it under a node 0
        // and drop it from the tree.
        n.parentId = sqlInteger(r[1]);
        n.type = sqlText(r[2]).value_or("");
        n.name = sqlText(r[3]).value_or("");
        n.isExpand = sqlInteger(r[4]).value_or(0) == 1;
        n.sortOrder = sqlReal(r[5]).value_or(0);
        n.createdAt = sqlInteger(r[6]).value_or(0);
        n.method = sqlText(r[7]);
        rows.push_back(std::move(n));
    }
    return rows;
}

SiblingKey keyOfNode(const db::Node& n) {
    // Whole seconds, the same unit as FlatTreeNode::createdAt, so search results and the sidebar
    // sort siblings on equal keys.
    return SiblingKey{n.type, n.sortOrder, n.createdAt.secondsSinceEpoch()};
}

TimePoint timeOf(const db::DateTime& t) {
    return std::chrono::time_point_cast<TimePoint::duration>(t.instant);
}

// The richer item of a search result: the request's method and auth type, a container's auth.
CollectionItemModel searchItem(const db::Node& n, std::int64_t selectedId) {
    Json summary = {{"id", n.id},
                    {"name", n.name},
                    {"type", n.type},
                    {"isExpand", n.isExpanded},
                    {"isSelected", n.id == selectedId},
                    {"sortOrder", n.sortOrder}};
    // An absent value is written as an explicit JSON null, so the key is present in every summary.
    summary["parentId"] = n.parentId ? Json(*n.parentId) : Json(nullptr);
    summary["requestJson"] = n.requestJson ? Json(*n.requestJson) : Json(nullptr);
    summary["authData"] = n.authData ? Json(*n.authData) : Json(nullptr);
    CollectionItemModel item = CollectionItemModel::fromSummary(summary);
    // Set separately because the summary carries no creation time.
    item.createdAt = timeOf(n.createdAt);
    return item;
}

NodeType pickerType(const std::string& type) {
    // Falls back to a folder, where the sidebar's builder falls back to a collection.
    return NodeTypeParser::toNodeType(type).value_or(NodeType::folder);
}

}  // namespace

CollectionTree CollectionRepository::fetchNodesHierarchyOriginal(std::int64_t workspaceId) {
    auto db = database();
    const auto rows = readFlatTree(db->database().query(kFullTreeSql, {workspaceId}));
    // An invalid stored selection throws from here and fails the whole load.
    const auto selected = getSelectedNode(workspaceId);
    // -1 stands for no selection; this relies on no node having that id.
    return CollectionTreeBuilder::buildFullTree(rows, selected ? selected->nodeId : -1);
}

Future<Result<SharedCollectionTree>> CollectionRepository::fetchNodesHierarchy(std::int64_t workspaceId,
                                                                               bool forceRefresh) {
    // Holds the source, not the repository. The pointer is owned by the repository, so a later
    // call must first check that the repository still lives.
    auto direct = [source = cacheSource_.get(), workspaceId](const std::string& why) {
        CollectionLogger::shared().logCacheOptimizationFailed("fetchNodesHierarchy", why);
        return source->fetchNodesHierarchyOriginal(workspaceId);
    };
    Future<Result<SharedCollectionTree>> cached;
    try {
        // The cache path can fail in two ways: by throwing here, or later through an error in the
        // future. Both lead to the direct load.
        cached = cacheManager().getTreeStructure(workspaceId, forceRefresh);
    } catch (const std::exception& e) {
        return direct(e.what());
    }
    std::weak_ptr<int> alive = alive_;
    return cached.then(
        [alive, direct](const Result<SharedCollectionTree>& tree) -> Future<Result<SharedCollectionTree>> {
            // A loaded tree passes through unchanged. So does an error once the repository is
            // gone, because the source needed for the fallback went with it.
            if (tree || alive.expired()) return makeReadyFuture(Result<SharedCollectionTree>(tree));
            return direct(tree.error().message);
        });
}

std::optional<SelectedNodeModel> CollectionRepository::getSelectedNode(std::int64_t workspaceId) {
    const auto rows = database()->selectedNode().select({.where = "workspace_id = ?", .params = {workspaceId}});
    if (rows.empty()) return std::nullopt;
    // The type must be known and also entirely lower case: "Folder" is refused because it differs
    // from "folder", even if the parser accepts it. Only the first row is looked at.
    if (!NodeTypeParser::toNodeType(rows.front().nodeType) ||
        common::asciiLower(rows.front().nodeType) != rows.front().nodeType)
        throw StateError("Invalid node type of the selected node: " + rows.front().nodeType);
    return SelectedNodeModel{rows.front().nodeId};
}

CollectionTree CollectionRepository::searchNodesHierarchy(const std::string& query, std::int64_t workspaceId) {
    auto db = database();
    // No ORDER BY is needed, as the builder sorts each sibling group by the default tree order.
    const auto rows = db->nodes().select({.where = kTreeSetWhere, .params = {workspaceId}});
    const auto selected = getSelectedNode(workspaceId);
    const std::int64_t selectedId = selected ? selected->nodeId : -1;
    // Only ASCII letters are folded: "LOG" finds "login", but "É" does not find "é". An empty
    // query is found in every name and so gives the whole tree.
    const std::string needle = common::asciiLower(query);
    CollectionTreeBuilder::Spec<db::Node> spec{
        .parentOf = [](const db::Node& n) { return n.parentId; },
        .idOf = [](const db::Node& n) { return n.id; },
        .keyOf = keyOfNode,
        .makeItem = [selectedId](const db::Node& n) { return searchItem(n, selectedId); },
        .keep = [&needle](const db::Node& n) { return common::asciiLower(n.name).find(needle) != std::string::npos; },
    };
    // For the query "log", a folder "Auth" holding "Login" and "Users" is kept with "Login" alone.
    // A folder that matches by its own name does not bring along children that fail to match.
    return CollectionTreeBuilder::build(rows, spec);
}

CollectionTree CollectionRepository::getAllNodesForSelection(std::int64_t workspaceId) {
    try {
        // Unlike the sidebar and search, this includes requests without a parent, which become
        // roots.
        const auto rows = database()->nodes().select({.where = "work_space_id = ? AND deleted_at IS NULL",
                                                      .params = {workspaceId},
                                                      .orderBy = "(parent_id IS NULL) DESC, sort_order ASC"});
        // Siblings are compared by sort order alone, whatever their type or age. On a tie the
        // builder's stable sort keeps the order the query returned.
        CollectionTreeBuilder::Spec<db::Node> spec{
            .parentOf = [](const db::Node& n) { return n.parentId; },
            .idOf = [](const db::Node& n) { return n.id; },
            .keyOf = keyOfNode,
            .makeItem =
                [](const db::Node& n) {
                    CollectionItemModel item;
                    item.id = n.id;
                    item.name = n.name;
                    item.description = n.description;
                    item.type = pickerType(n.type);
                    item.sortOrder = n.sortOrder;
                    item.parentId = n.parentId;
                    return item;
                },
            .less = [](const SiblingKey& a, const SiblingKey& b) { return totalOrderLess(a.sortOrder, b.sortOrder); },
        };
        return CollectionTreeBuilder::build(rows, spec);
    } catch (const std::exception& e) {
        CollectionLogger::shared().logFetchAllNodesFailed(e);
        throw std::runtime_error(std::string("Failed to fetch nodes: ") + e.what());
    }
}

std::int64_t CollectionRepository::updateExpandType(std::int64_t nodeId, bool expanded) {
    db::NodesCompanion c;
    c.isExpanded = expanded;
    const auto changed = database()->nodes().update(c, "id = ?", {nodeId});
    // Must follow the update: a reload triggered earlier could cache the old flag again.
    invalidateAfterWrite("node_expand");
    return changed;
}

void CollectionRepository::updateExpandTypeAll(bool expanded, std::optional<std::int64_t> workspaceId) {
    try {
        db::NodesCompanion c;
        c.isExpanded = expanded;
        if (workspaceId) {
            database()->nodes().update(c, "work_space_id = ?", {*workspaceId});
        } else {
            database()->nodes().update(c, "");
        }
        // Reached only when the update succeeded. A failure is logged as a warning and not passed
        // on, so the caller cannot tell it from success.
        invalidateAfterWrite("expand_all");
    } catch (const std::exception& e) {
        AppLogger::shared().warning("CollectionRepository: Error in updateExpandTypeAll", {.error = LogError(e)});
    }
}

// Leaves the tree cache untouched, so a caller that needs the new flags in a cached tree has to
// invalidate it. The chunks are separate statements: without a surrounding transaction, a failure
// in the second leaves the first written.
void CollectionRepository::expandAncestorsBatchSilent(const std::vector<std::int64_t>& nodeIds) {
    constexpr std::size_t kChunk = 500;  // well inside SQLite's limit of bound parameters
    // An empty list never opens the database; the null pointer is not used because the loop does
    // not run.
    auto db = nodeIds.empty() ? nullptr : database();
    for (std::size_t start = 0; start < nodeIds.size(); start += kChunk) {
        // The last chunk is cut at the end of the list: 1200 ids give chunks of 500, 500 and 200.
        const std::vector<std::int64_t> chunk(
            nodeIds.begin() + static_cast<std::ptrdiff_t>(start),
            nodeIds.begin() + static_cast<std::ptrdiff_t>(std::min(nodeIds.size(), start + kChunk)));
        // The placeholder count must equal the number of bound ids, so both come from the same
        // chunk. Rows already expanded are not rewritten.
        db->database().execute(
            "UPDATE nodes SET is_expanded = 1 WHERE is_expanded = 0 AND id IN (" + sqlPlaceholders(chunk.size()) + ")",
            sqlIds(chunk));
    }
}

}  // namespace tolvo
