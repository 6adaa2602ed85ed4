/*
 * Copies and deletes whole subtrees. A copy is planned in memory from the live tree, inserted
 * parents first and then given its sources' stored text, all in one transaction. A delete removes
 * the rows outright when nothing in the subtree has been synced, and otherwise marks them for a
 * later push. Tab content and caches are cleared only after the transaction has finished.
 */
#include <cmath>

#include "core/event_loop.h"
#include "core/logging/collection_logger.h"
#include "model/uuid.h"
#include "repository/collections/collection_repository.h"
#include "repository/common/entity_ids.h"
#include "repository/common/sql_row.h"
#include "utils/fractional_index.h"

namespace tolvo {

namespace {

// Every row of the node's subtree, soft-deleted ones included, the node first. UNION drops rows
// already reached, so parent links that loop end the recursion.
constexpr const char* kSubtreeCte =
    "WITH RECURSIVE subtree(id) AS (SELECT id FROM nodes WHERE id = ?"
    " UNION SELECT n.id FROM nodes n JOIN subtree s ON n.parent_id = s.id) ";

std::vector<double> siblingPositions(WorkspaceDatabase& db, const db::Node& source) {
    // `parent_id IS ?` also matches a bound NULL, which `=` would not, so top-level nodes find
    // their siblings too. The result is in ascending order and includes the source itself while it
    // is live.
    const auto result = db.database().query(
        "SELECT sort_order FROM nodes WHERE type = ? AND parent_id IS ? AND deleted_at IS NULL ORDER BY sort_order ASC",
        {source.type, source.parentId ? db::SqlValue(*source.parentId) : db::SqlValue(nullptr)});
    std::vector<double> positions;
    for (const auto& row : result.rows) positions.push_back(sqlReal(row.front()).value_or(0));
    return positions;
}

// Gathers the complete copy before anything is written. `rows` and `sources` grow together, and
// the first entry of each belongs to the root of the copy.
struct CopyPlan {
    std::int64_t workspaceId = 0;
    db::DateTime now{};
    std::vector<db::NodesCompanion> rows{};
    std::vector<std::pair<std::int64_t, std::int64_t>> sources{};  // source id, copy id
};

// A copy carries its source's content as stored: request and auth text, description,
// scripts and variables (the tree item it was planned from holds only part of that).
void copyStoredContent(WorkspaceDatabase& db, std::int64_t sourceId, std::int64_t copyId) {
    // Updates a row that must already exist, so it has to run after the copy has been inserted. It
    // replaces the request and auth text set at the insert.
    db.database().execute(
        "UPDATE nodes SET request_json = s.request_json, auth_data = s.auth_data, description = s.description, "
        "prescript = s.prescript, postscript = s.postscript, variables_data = s.variables_data "
        "FROM (SELECT request_json, auth_data, description, prescript, postscript, variables_data FROM nodes "
        "WHERE id = ?) AS s WHERE nodes.id = ?",
        {sourceId, copyId});
}

void collectCopies(const CollectionItemModel& item, std::optional<std::int64_t> parentId, const std::string& name,
                   double sortOrder, CopyPlan& plan) {
    // The id is made here and not by the insert, because the children need it as their parent
    // before any row has been written.
    const std::int64_t id = newEntityId();
    auto c = db::NodesCompanion::insert(std::string(nodeTypeName(item.type)), name, uuidV1(), plan.workspaceId,
                                        plan.now, plan.now);
    c.id = id;
    c.parentId = parentId;
    const bool request = item.type == NodeType::request;
    // Text written back from the parsed model, and null when the source could not be parsed;
    // copyStoredContent later puts the stored text in its place.
    c.requestJson = request && item.requestData ? std::optional<std::string>(item.requestData->toJson()) : std::nullopt;
    c.authData = !request && item.authData ? std::optional<std::string>(item.authData->toMap().dump()) : std::nullopt;
    c.isExpanded = false;
    c.sortOrder = sortOrder;
    // The copy starts its own sync life as a new node at version 1, whatever the source's version
    // and state.
    c.version = std::int64_t{1};
    c.syncStatus = std::string("pending_push");
    c.pendingSyncOperation = std::string("create");
    plan.rows.push_back(std::move(c));
    plan.sources.emplace_back(item.id, id);
    // Sorting pointers leaves the const tree untouched and avoids copying nested items. The stable
    // sort keeps tree order for equal sort orders.
    std::vector<const CollectionItemModel*> children;
    for (const auto& child : item.collectionItemList) children.push_back(&child);
    std::stable_sort(children.begin(), children.end(),
                     [](const auto* a, const auto* b) { return a->sortOrder < b->sortOrder; });
    // Only the root of the copy gets a new name and position; descendants keep the names and sort
    // orders of their sources.
    for (const auto* child : children) collectCopies(*child, id, child->name, child->sortOrder, plan);
}

}  // namespace

// A request has no subtree to plan, so it is inserted directly and lands after its siblings.
// Folders and collections take the recursive path, which works out a position from the source's
// own.
std::int64_t CollectionRepository::duplicateCollection(std::int64_t nodeId, const std::string& name) {
    const auto node = getNodeById(nodeId);
    if (!node) throw std::runtime_error("Node not found");
    if (node->type == "request") {
        const auto copyId =
            insertNode(name, "request", node->workSpaceId, node->parentId, node->requestJson, node->authData);
        // insertNode takes only request and auth text; this brings over the description, scripts
        // and variables as well.
        copyStoredContent(*database(), nodeId, copyId);
        return copyId;
    }
    return duplicateNodeRecursively(nodeId, name);
}

std::int64_t CollectionRepository::duplicateNodeRecursively(std::int64_t nodeId, const std::string& name) {
    auto db = database();
    const std::int64_t copyId = db->transaction([&] {
        // Read inside the transaction, so the plan and the inserts work on the same state.
        // Soft-deleted descendants are not in the tree and so are not copied, and a soft-deleted
        // root throws.
        const auto tree = getNodeWithChildren(nodeId);
        if (!tree) throw std::runtime_error("Node not found");
        CopyPlan plan{.workspaceId = workspaceIdForNode(nodeId), .now = now()};
        const std::int64_t userId = currentUserId();
        const auto source = db->getNodeIncludingDeleted(nodeId);
        const auto positions = siblingPositions(*db, *source);
        // The index handed to atIndex is the whole part of the source's sort order plus one: 2.7
        // gives 3.
        const double position =
            positions.empty() ? 1 + FractionalIndex::userOffset(userId)
                              : FractionalIndex::atIndex(static_cast<std::ptrdiff_t>(std::trunc(source->sortOrder)) + 1,
                                                         positions, userId);
        collectCopies(*tree, source->parentId, name, position, plan);
        // The plan lists each parent ahead of its children, so a child row never goes in before
        // the copy it points to.
        for (const auto& row : plan.rows) db->nodes().insert(row);
        for (const auto& [source, copy] : plan.sources) copyStoredContent(*db, source, copy);
        // The root is planned first, so the front row carries the id the caller needs.
        return plan.rows.front().id.value();
    });
    invalidateAfterWrite("collection_duplicated");
    return copyId;
}

std::vector<std::int64_t> CollectionRepository::subtreeIds(WorkspaceDatabase& db, std::int64_t nodeId) {
    const auto result = db.database().query(std::string(kSubtreeCte) + "SELECT id FROM subtree", {nodeId});
    std::vector<std::int64_t> ids;
    ids.reserve(result.rows.size());
    for (const auto& row : result.rows) ids.push_back(sqlInteger(row.front()).value_or(0));
    return ids;
}

bool CollectionRepository::allNodesInSubtreeLocalOnly(WorkspaceDatabase& db, std::int64_t nodeId) {
    const auto result = db.database().query(
        std::string(kSubtreeCte) +
            "SELECT COUNT(*) FROM nodes WHERE id IN (SELECT id FROM subtree) AND last_synced_at IS NOT NULL",
        {nodeId});
    // One row with a sync time is enough to make this false. For an unknown id the count is 0 and
    // the result true.
    return sqlInteger(result.rows.front().front()).value_or(0) == 0;
}

std::vector<std::int64_t> CollectionRepository::deleteNode(std::int64_t nodeId) {
    // Whether anything reached the server decides the kind of delete for the whole subtree.
    const bool localOnly = allNodesInSubtreeLocalOnly(*database(), nodeId);
    // In a folder with three requests, one of them synced, all four rows are soft-deleted, so the
    // deletion can still be pushed. An unknown id takes the hard path, deletes nothing and returns
    // an empty list.
    if (localOnly) {
        CollectionLogger::shared().logHardDeleteStarted(nodeId);
        return hardDeleteNodeSubtree(nodeId);
    }
    return softDeleteNodeSubtree(nodeId);
}

namespace {

void clearTabContent(TabContentCache* cache, std::vector<std::int64_t> ids) {
    // The ids are moved into the closure because a posted call may run after this function has
    // returned. The cache is held as a plain pointer and must still exist by then.
    auto clear = [cache, ids = std::move(ids)] {
        for (auto id : ids) cache->clearNodeCache(id);
    };
    // The cache is touched only on the event loop thread: at once when already there, otherwise
    // through a posted call.
    if (onEventLoopThread()) {
        clear();
    } else {
        postToEventLoop(std::move(clear));
    }
}

}  // namespace

std::vector<std::int64_t> CollectionRepository::softDeleteNodeSubtree(std::int64_t nodeId) {
    auto db = database();
    const auto at = now().secondsSinceEpoch();
    // One transaction: the marks and the removal of the subtree's settings land together or not at all.
    const auto ids = db->transaction([&] {
        auto subtree = subtreeIds(*db, nodeId);
        // The recursion ignores deleted_at, so descendants that were soft-deleted earlier are
        // stamped and raised in version again.
        db->database().execute(std::string(kSubtreeCte) +
                                   "UPDATE nodes SET deleted_at = ?, updated_at = ?, version = version + 1, "
                                   "sync_status = 'pending_push', pending_sync_operation = 'delete' "
                                   "WHERE id IN (SELECT id FROM subtree)",
                               {nodeId, at, at});
        // Still finds the full subtree after the marks above, because the recursion does not
        // filter on deleted_at.
        db->database().execute(std::string(kSubtreeCte) +
                                   "DELETE FROM request_settings WHERE request_id IN (SELECT id FROM subtree) "
                                   "OR collection_id IN (SELECT id FROM subtree)",
                               {nodeId});
        return subtree;
    });
    // Placed after the transaction, so a rollback leaves open tab content and caches as they were.
    clearTabContent(options_.tabContent, ids);
    invalidateAfterWrite("node_delete");
    CollectionLogger::shared().logSoftDeleteCompleted(static_cast<std::int64_t>(ids.size()));
    return ids;
}

std::vector<std::int64_t> CollectionRepository::hardDeleteNodeSubtree(std::int64_t nodeId) {
    auto db = database();
    const auto ids = db->transaction([&] {
        // The ids must be collected before the DELETE; afterwards the recursion would find no rows
        // to report or to clear from the tabs.
        auto subtree = subtreeIds(*db, nodeId);
        db->database().execute(std::string(kSubtreeCte) + "DELETE FROM nodes WHERE id IN (SELECT id FROM subtree)",
                               {nodeId});
        return subtree;
    });
    clearTabContent(options_.tabContent, ids);
    invalidateAfterWrite("node_hard_delete");
    CollectionLogger::shared().logHardDeleteCompleted(static_cast<std::int64_t>(ids.size()));
    return ids;
}

}  // namespace tolvo
