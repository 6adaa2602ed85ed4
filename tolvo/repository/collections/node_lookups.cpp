/*
 * Answers read-only questions about nodes: single rows, subtrees as item trees, breadcrumbs,
 * ancestor chains and inherited auth. Subtrees and breadcrumbs are read with recursive SQL, while
 * ancestors are followed row by row, with guards against parent links that loop. The breadcrumb
 * and ancestor getters that take a workspace id ask the cache first and turn to the direct reads
 * when it cannot be used.
 */
#include <unordered_set>

#include "core/logging/collection_logger.h"
#include "model/json_read.h"
#include "model/text_case.h"
#include "repository/collections/collection_cache_source.h"
#include "repository/collections/collection_repository.h"
#include "repository/collections/collection_tree_builder.h"
#include "repository/common/node_walks.h"
#include "repository/common/sql_row.h"

namespace tolvo {

namespace {

// Every live row of the node's subtree, the node first when it is live. UNION (not UNION ALL)
// drops rows already reached, so parent links that form a cycle end the recursion.
constexpr const char* kLiveSubtreeSql =
    "WITH RECURSIVE subtree(id) AS ("
    " SELECT id FROM nodes WHERE id = ? AND deleted_at IS NULL"
    " UNION SELECT n.id FROM nodes n JOIN subtree s ON n.parent_id = s.id WHERE n.deleted_at IS NULL)"
    " SELECT * FROM nodes WHERE id IN (SELECT id FROM subtree)";

// The names of the node and its live ancestors, outermost first, at most 20 of them; the path
// column stops the walk where the parent links loop back.
constexpr const char* kBreadcrumbSql =
    "WITH RECURSIVE chain(id, parent_id, name, depth, path) AS ("
    " SELECT id, parent_id, name, 1, ',' || id || ',' FROM nodes WHERE id = ? AND deleted_at IS NULL"
    " UNION ALL SELECT n.id, n.parent_id, n.name, c.depth + 1, c.path || n.id || ','"
    " FROM nodes n JOIN chain c ON n.id = c.parent_id"
    " WHERE n.deleted_at IS NULL AND c.depth < 20 AND instr(c.path, ',' || n.id || ',') = 0)"
    " SELECT name FROM chain ORDER BY depth DESC";

// The separator depends on whether any text has been gathered yet: "A" and "B" give "A / B", while
// an empty first name adds neither text nor separator.
std::string joinBreadcrumb(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : " / ") + name;
    return text;
}

// The auth record of a container's `auth_data`; `log` names the node whose text is broken.
std::optional<Auth> readContainerAuth(const std::optional<std::string>& text, std::optional<std::int64_t> logFor) {
    // Blank text means no auth was set, so it is not logged as broken even when `logFor` is given.
    if (!text || isBlank(*text)) return std::nullopt;
    try {
        Json decoded = json_read::parse(*text);
        if (!decoded.is_object()) {
            if (logFor) CollectionLogger::shared().logAuthParseWarning(*logFor, decoded.type_name());
            return std::nullopt;
        }
        return Auth::fromMap(decoded);
    } catch (const std::exception& e) {
        if (logFor) CollectionLogger::shared().logAuthParseFailed(*logFor, e);
        return std::nullopt;
    }
}

std::optional<RequestData> readRequest(const std::optional<std::string>& text) {
    if (!text || isBlank(*text)) return std::nullopt;
    try {
        return RequestData::fromJson(*text);
    } catch (const std::exception&) {
        // An unreadable request leaves the item without request data, so one bad row does not fail
        // the whole tree.
        return std::nullopt;
    }
}

// Used for the root as well as for the nodes below it, so both are built alike. It leaves out
// description, scripts and variables; code that needs those has to read the row.
CollectionItemModel subtreeItem(const db::Node& n) {
    CollectionItemModel item;
    item.id = n.id;
    item.name = n.name;
    // A type the parser does not know is treated as a collection, so its auth is read and its
    // request text is not.
    item.type = NodeTypeParser::toNodeType(n.type).value_or(NodeType::collection);
    item.sortOrder = n.sortOrder;
    item.parentId = n.parentId;
    item.isExpand = n.isExpanded;
    item.createdAt = std::chrono::time_point_cast<TimePoint::duration>(n.createdAt.instant);
    if (item.type == NodeType::request) {
        item.requestData = readRequest(n.requestJson);
    } else {
        item.authData = readContainerAuth(n.authData, std::nullopt);
    }
    return item;
}

}  // namespace

// Soft-deleted rows are returned too. A caller that wants only live nodes has to check for that
// itself or use nodeExists.
std::optional<db::Node> CollectionRepository::getNodeById(std::int64_t nodeId) {
    return database()->getNodeIncludingDeleted(nodeId);
}

std::optional<std::string> CollectionRepository::getNodeRequestJson(std::int64_t nodeId) {
    const auto result = database()->database().query("SELECT request_json FROM nodes WHERE id = ?", {nodeId});
    if (result.empty()) return std::nullopt;
    return sqlText(result.rows.front().front());
}

bool CollectionRepository::nodeExists(std::int64_t nodeId) {
    try {
        // Counts live rows only, so a soft-deleted node does not exist here although getNodeById
        // still finds it.
        return database()->nodes().count({.where = "id = ? AND deleted_at IS NULL", .params = {nodeId}}) > 0;
    } catch (const std::exception& e) {
        CollectionLogger::shared().logNodeExistenceCheckFailed(nodeId, e);
        // After a failed query the answer is also false; only the log tells it apart from a
        // missing node.
        return false;
    }
}

// Folders and requests give nullopt even when the id exists. The item carries identity and
// placement only, without auth or children.
std::optional<CollectionItemModel> CollectionRepository::getCollectionById(std::int64_t nodeId) {
    const auto node = getNodeById(nodeId);
    if (!node || node->type != "collection") return std::nullopt;
    CollectionItemModel item;
    item.id = node->id;
    item.name = node->name;
    item.type = NodeType::collection;
    item.sortOrder = node->sortOrder;
    item.parentId = node->parentId;
    return item;
}

std::optional<CollectionItemModel> CollectionRepository::getNodeForOverview(std::int64_t nodeId) {
    const auto node = getNodeById(nodeId);
    if (!node) return std::nullopt;
    CollectionItemModel item;
    item.id = node->id;
    item.name = node->name;
    item.description = node->description;
    item.type = NodeTypeParser::toNodeType(node->type).value_or(NodeType::folder);
    item.sortOrder = node->sortOrder;
    item.parentId = node->parentId;
    // Passing the node id turns on logging of broken auth text, which the tree and inheritance
    // reads leave off.
    if (item.type != NodeType::request) item.authData = readContainerAuth(node->authData, node->id);
    return item;
}

// Reads the whole subtree with one query and links it up in memory. A missing or soft-deleted node
// gives nullopt, and what lies below a soft-deleted child is left out with it, because the
// recursion does not pass through deleted rows.
std::optional<CollectionItemModel> CollectionRepository::getNodeWithChildren(std::int64_t nodeId) {
    auto db = database();
    const auto rows = db::NodesTable::readAll(db->database().query(kLiveSubtreeSql, {nodeId}));
    // The outer SELECT has no ORDER BY, so the root is looked up by id and not taken from the
    // front.
    const auto root = std::find_if(rows.begin(), rows.end(), [nodeId](const db::Node& n) { return n.id == nodeId; });
    if (root == rows.end()) return std::nullopt;
    CollectionTreeBuilder::Spec<db::Node> spec{
        .parentOf = [](const db::Node& n) { return n.parentId; },
        .idOf = [](const db::Node& n) { return n.id; },
        .keyOf =
            [](const db::Node& n) {
                return SiblingKey{n.type, n.sortOrder, 0};
            },
        .makeItem = subtreeItem,
        .less = subtreeOrderLess,
    };
    CollectionItemModel item = subtreeItem(*root);
    item.collectionItemList = CollectionTreeBuilder::build(rows, spec, nodeId);
    return item;
}

std::vector<db::Node> CollectionRepository::getSharedWithAICollections(std::int64_t workspaceId) {
    return database()->nodes().select(
        {.where = "work_space_id = ? AND type = 'collection' AND is_shared_with_a_i = 1 AND deleted_at IS NULL",
         .params = {workspaceId},
         .orderBy = "name ASC"});
}

std::optional<std::int64_t> CollectionRepository::findRootCollectionId(std::int64_t nodeId) {
    return findCollectionAbove(*database(), nodeId, kMaxRootCollectionWalk);
}

// Returns the names from the outermost ancestor down to the node. For request 3 in folder 2 in
// collection 1 the query numbers them 1, 2 and 3 by depth, and the descending order puts the
// collection first: "Collection / Folder / Request".
std::optional<std::string> CollectionRepository::getBreadcrumbDirect(std::int64_t nodeId) {
    db::ResultSet result;
    try {
        result = database()->database().query(kBreadcrumbSql, {nodeId});
    } catch (const StateError&) {
        // Caught ahead of the general handler so that a StateError reaches the caller and does not
        // start the fallback.
        throw;
    } catch (const std::exception& e) {
        AppLogger::shared()
            .scoped("data", "Collection")
            .warning("Breadcrumb CTE failed, using fallback",
                     {.error = LogError(e), .metadata = LogMetadata{{"node_id", nodeId}}});
        return breadcrumbFallback(nodeId);
    }
    // No rows means the node itself is missing or soft-deleted, since the walk starts from the
    // live node.
    if (result.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& row : result.rows) names.push_back(sqlText(row.front()).value_or(""));
    return joinBreadcrumb(names);
}

// Climbs one row at a time when the recursive query fails. Unlike that query, it also passes
// through soft-deleted rows.
std::optional<std::string> CollectionRepository::breadcrumbFallback(std::int64_t nodeId) {
    auto db = database();
    std::vector<std::string> names;
    std::optional<std::int64_t> current = nodeId;
    std::unordered_set<std::int64_t> seen;
    // Stops at the top level, at the depth limit, or at an id already visited. The insert into
    // `seen` is both the test and the record of the visit.
    while (current && names.size() < static_cast<std::size_t>(kMaxBreadcrumbDepth) && seen.insert(*current).second) {
        const auto node = db->getNodeIncludingDeleted(*current);
        if (!node) break;
        // The walk goes upwards, so each name is put in front to keep the outermost one first.
        names.insert(names.begin(), node->name);
        current = node->parentId;
    }
    if (names.empty()) return std::nullopt;
    return joinBreadcrumb(names);
}

// Returns the ancestors nearest first, without the node itself: for 3 under 2 under 1 the result
// is {2, 1}. Soft-deleted ancestors are included.
std::vector<std::int64_t> CollectionRepository::getAncestorIdsDirect(std::int64_t nodeId) {
    auto db = database();
    std::vector<std::int64_t> ids;
    // Starts with the node's own id, so a chain that returns to it ends: with 3 under 2 and 2
    // under 3 the result is {2}.
    std::unordered_set<std::int64_t> seen{nodeId};
    std::optional<std::int64_t> current = nodeId;
    while (current && ids.size() < static_cast<std::size_t>(kMaxAncestorWalk)) {
        const auto node = db->getNodeIncludingDeleted(*current);
        if (!node || !node->parentId) break;
        if (!seen.insert(*node->parentId).second) break;  // the chain loops back
        // The id is added before its row is read, so the last entry may name a parent that no
        // longer has a row.
        ids.push_back(*node->parentId);
        current = node->parentId;
    }
    return ids;
}

// Auth of any other type is returned as it is. Otherwise the nearest ancestor whose auth decides
// the matter wins, which relies on getAncestorIdsDirect returning the nearest first.
Auth CollectionRepository::resolveInheritedAuth(const Auth& own, std::int64_t nodeId) {
    if (own.type != AuthType::inheritFromParent) return own;
    try {
        auto db = database();
        for (const auto ancestorId : getAncestorIdsDirect(nodeId)) {
            const auto ancestor = db->getNodeIncludingDeleted(ancestorId);
            // Covers a parent id without a row, and skips anything that is not a container.
            if (!ancestor || (ancestor->type != "folder" && ancestor->type != "collection")) continue;
            const auto auth = readContainerAuth(ancestor->authData, std::nullopt);
            // Missing or unreadable auth, or auth that leaves the decision open, passes the search
            // on to the next ancestor up.
            if (auth && decidesInheritedAuth(*auth)) return *auth;
        }
    } catch (const std::exception& e) {
        AppLogger::shared()
            .scoped("data", "Collection")
            .warning("Inherited auth could not be resolved", {.error = LogError(e)});
    }
    // Reached when no ancestor decides and also after a logged failure, so callers get a default
    // auth and no exception.
    return Auth{};
}

Future<std::optional<std::string>> CollectionRepository::getBreadcrumb(std::int64_t nodeId,
                                                                       std::optional<std::int64_t> workspaceId) {
    // Captures the source as a raw pointer, so a later call is valid only while that object lives;
    // the continuation below checks for this.
    auto direct = [source = cacheSource_.get(), nodeId] { return source->getBreadcrumbDirect(nodeId); };
    if (!workspaceId) return direct();
    Future<std::optional<std::string>> cached;
    try {
        cached = cacheManager().getBreadcrumb(nodeId, *workspaceId);
    } catch (const std::exception& e) {
        CollectionLogger::shared().logCacheOptimizationFailed("getBreadcrumb", e);
        return direct();
    }
    std::weak_ptr<int> alive = alive_;
    return cached.then([alive, direct](const std::optional<std::string>& text) -> Future<std::optional<std::string>> {
        // An empty cache answer leads to a direct read, but only while `alive_` still has an
        // owner. Once it has expired, the empty answer is returned and the source pointer is not
        // touched.
        if (text || alive.expired()) return makeReadyFuture(std::optional<std::string>(text));
        return direct();
    });
}

Future<std::vector<std::int64_t>> CollectionRepository::getAncestorIds(std::int64_t nodeId,
                                                                       std::optional<std::int64_t> workspaceId) {
    if (!workspaceId) return cacheSource_->getAncestorIdsDirect(nodeId);
    try {
        // The cached list is passed on even when empty, since an empty list is the right answer
        // for a top-level node.
        return cacheManager().getAncestorIds(nodeId, *workspaceId);
    } catch (const std::exception& e) {
        CollectionLogger::shared().logCacheOptimizationFailed("getAncestorIds", e);
        return cacheSource_->getAncestorIdsDirect(nodeId);
    }
}

}  // namespace tolvo
