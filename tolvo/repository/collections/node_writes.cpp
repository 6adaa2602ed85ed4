/*
 * Creates, restores, moves and reorders nodes, and replaces a workspace's selected node. New nodes
 * are described by one small struct and turned into a row by one helper, so they share the same
 * starting state. Moves and reorders mostly go through markedUpdate, which reads the row, applies
 * the change and adds the sync marks. Methods that change nodes invalidate caches after the write,
 * apart from markedUpdate, which leaves that to its callers.
 */
#include <cmath>

#include "core/events/event_buses.h"
#include "core/logging/collection_logger.h"
#include "model/uuid.h"
#include "repository/collections/collection_repository.h"
#include "repository/collections/pending_push.h"
#include "repository/common/entity_ids.h"
#include "repository/common/sql_row.h"
#include "utils/fractional_index.h"

namespace tolvo {

namespace {

// The defaults describe a node waiting to be pushed as new. A caller that wants a local-only node
// has to override both sync fields.
struct NewNode {
    std::int64_t id = 0;
    std::optional<std::int64_t> parentId{};
    std::string type{};
    std::string name{};
    std::int64_t workspaceId = 0;
    std::optional<std::string> requestJson{};
    std::optional<std::string> authData{};
    double sortOrder = 0;
    std::string syncStatus = "pending_push";
    std::string pendingOperation = "create";
};

// Both timestamps come from the same `now`, and each call makes a fresh uuid, so this suits new
// nodes only; a restored row has to keep its own.
db::NodesCompanion insertRow(const NewNode& n, const db::DateTime& now) {
    auto c = db::NodesCompanion::insert(n.type, n.name, uuidV1(), n.workspaceId, now, now);
    c.id = n.id;
    c.parentId = n.parentId;
    c.description = std::optional<std::string>();
    c.requestJson = n.requestJson;
    c.authData = n.authData;
    c.isExpanded = false;
    c.sortOrder = n.sortOrder;
    c.version = std::int64_t{1};
    c.syncStatus = n.syncStatus;
    c.pendingSyncOperation = n.pendingOperation;
    return c;
}

// `where` is joined into the SQL text, so it must be a fixed condition, with its values passed
// through `params`.
std::optional<double> highestSortOrder(WorkspaceDatabase& db, const std::string& where,
                                       std::vector<db::SqlValue> params) {
    const auto result = db.database().query(
        "SELECT sort_order FROM nodes WHERE " + where + " ORDER BY sort_order DESC LIMIT 1", params);
    // No matching row gives nullopt and not 0, which lets appendPosition tell an empty list from
    // one whose highest position is 0.
    if (result.empty()) return std::nullopt;
    return sqlReal(result.rows.front().front());
}

// Turns an absent id into SQL NULL, for conditions written with `IS ?`.
db::SqlValue nullable(std::optional<std::int64_t> id) {
    return id ? db::SqlValue(*id) : db::SqlValue(nullptr);
}

}  // namespace

double CollectionRepository::getNextSortOrder(const std::string& type, std::optional<std::int64_t> parentId) {
    const std::int64_t userId = currentUserId();
    // Types other than folder and request, collections among them, get 1.0 without a look at
    // existing rows.
    if (type != "folder" && type != "request") return 1.0;
    auto db = database();
    // Folders and requests are ranked separately: under a parent with folders up to 4 and requests
    // up to 2, a new request is placed from 2.
    const auto highest =
        highestSortOrder(*db, "type = ? AND deleted_at IS NULL AND parent_id IS ?", {type, nullable(parentId)});
    return FractionalIndex::appendPosition(highest, userId);
}

// Creates a request without a parent. Its "local" and "none" marks keep it from being recorded as
// a pending create; moveRequestToCollection sets those marks later.
std::int64_t CollectionRepository::createOrphanedRequest(std::int64_t workspaceId,
                                                         const std::optional<std::string>& requestJson) {
    NewNode n{.id = newEntityId(), .type = "request", .name = "Untitled Request", .workspaceId = workspaceId};
    const auto at = now();
    // Absent text is stored as an empty JSON object, so the column is not null.
    n.requestJson = requestJson.value_or("{}");
    n.sortOrder = getNextSortOrder("request");
    n.syncStatus = "local";
    n.pendingOperation = "none";
    database()->nodes().insert(insertRow(n, at));
    invalidateAfterWrite("orphaned_request_create");
    return n.id;
}

// Puts a removed row back under its old id with uuid, timestamps, version and sync state
// unchanged, so it goes on as the same node and not as a new one.
bool CollectionRepository::restoreDiscardedRequest(const db::Node& row) {
    auto db = database();
    const bool written = db->transaction([&] {
        // The lookup counts soft-deleted rows too, so an id still in the table is left alone and
        // the result is false. Sharing a transaction with the insert keeps the check valid until
        // the write.
        if (db->getNodeIncludingDeleted(row.id)) return false;
        db::NodesCompanion c =
            db::NodesCompanion::insert(row.type, row.name, row.uuid, row.workSpaceId, row.createdAt, row.updatedAt);
        c.id = row.id;
        c.parentId = row.parentId;
        c.description = row.description;
        c.requestJson = row.requestJson;
        c.authData = row.authData;
        c.lastResponseFilePath = row.lastResponseFilePath;
        c.isExpanded = row.isExpanded;
        c.isSharedWithAI = row.isSharedWithAI;
        c.sortOrder = row.sortOrder;
        c.version = row.version;
        c.syncStatus = row.syncStatus;
        c.pendingSyncOperation = row.pendingSyncOperation;
        c.lastSyncedAt = row.lastSyncedAt;
        c.lastSyncedSnapshot = row.lastSyncedSnapshot;
        // The one column not taken from `row`: the restored node is live even if the saved row
        // carried a deletion time.
        c.deletedAt = std::optional<db::DateTime>();
        c.prescript = row.prescript;
        c.postscript = row.postscript;
        c.variablesData = row.variablesData;
        db->nodes().insert(c);
        return true;
    });
    if (written) invalidateAfterWrite("orphaned_request_restore");
    return written;
}

std::int64_t CollectionRepository::createRequestInCollection(const std::string& name, std::int64_t parentId,
                                                             const RequestData& request, std::int64_t workspaceId) {
    NewNode n{.parentId = parentId, .type = "request", .name = name, .workspaceId = workspaceId};
    try {
        const std::int64_t userId = currentUserId();
        auto db = database();
        // Has no type condition, unlike getNextSortOrder, so the request goes after every live
        // child of the parent, folders included.
        const auto highest = highestSortOrder(*db, "parent_id = ? AND deleted_at IS NULL", {parentId});
        n.sortOrder = FractionalIndex::appendPosition(highest, userId);
        n.requestJson = request.toJson();
        n.id = newEntityId();
        db->nodes().insert(insertRow(n, now()));
    } catch (const std::exception& e) {
        CollectionLogger::shared().logRequestCreationFailed(e);
        // Callers see a runtime_error whatever the cause was; only the original message is carried
        // over.
        throw std::runtime_error(std::string("Failed to create request in collection: ") + e.what());
    }
    // Outside the try block, so a failure here is not reported as a failed creation, the row being
    // stored already.
    invalidateAfterWrite("create_request_in_collection");
    return n.id;
}

std::int64_t CollectionRepository::insertNode(const std::string& name, const std::string& type,
                                              std::int64_t workspaceId, std::optional<std::int64_t> parentId,
                                              const std::optional<std::string>& requestJson,
                                              const std::optional<std::string>& authData) {
    NewNode n{.parentId = parentId,
              .type = type,
              .name = name,
              .workspaceId = workspaceId,
              .requestJson = requestJson,
              .authData = authData};
    // The position is read before the insert, so the new row is not counted among its own
    // siblings.
    n.sortOrder = getNextSortOrder(type, parentId);
    n.id = newEntityId();
    database()->nodes().insert(insertRow(n, now()));
    invalidateAfterWrite("node_insert");
    return n.id;
}

void CollectionRepository::moveRequestToCollection(std::int64_t nodeId, std::int64_t newParentId) {
    db::NodesCompanion c;
    c.parentId = std::optional<std::int64_t>(newParentId);
    c.updatedAt = now();
    c.syncStatus = std::string("pending_push");
    // Set directly and not through applyPendingPush, so the earlier operation plays no part: a
    // request stored as "none" becomes a pending create in its new collection.
    c.pendingSyncOperation = std::string("create");
    database()->nodes().update(c, "id = ?", {nodeId});
    invalidateAfterWrite("move_request_to_collection");
    // Announced as a creation, with the new parent, so listeners treat the request as newly
    // arrived there.
    CollectionEventBus::instance().emitEvent(NodeCreated{.nodeId = nodeId, .parentId = newParentId, .type = "request"});
}

// Applies `fill` to one existing row and adds the sync marks. It neither calls the committer nor
// invalidates caches, and returns false when the row is missing or the update touched nothing.
bool CollectionRepository::markedUpdate(std::int64_t nodeId, const std::function<void(db::NodesCompanion&)>& fill,
                                        std::optional<db::Node>* before) {
    auto db = database();
    auto row = db->getNodeIncludingDeleted(nodeId);
    // Filled ahead of the missing-row check, so the caller's variable becomes nullopt when there
    // is no such node and never keeps an old value.
    if (before) *before = row;
    if (!row) return false;
    db::NodesCompanion c;
    fill(c);
    applyPendingPush(c, *row, now());
    return db->nodes().update(c, "id = ?", {nodeId}) > 0;
}

std::int64_t CollectionRepository::updateParentReference(std::int64_t nodeId, std::int64_t newParentId) {
    const bool updated = markedUpdate(nodeId, [&](db::NodesCompanion& c) {
        c.parentId = std::optional<std::int64_t>(newParentId);
        // A moved node arrives collapsed under its new parent.
        c.isExpanded = false;
    });
    invalidateAfterWrite("parent_update");
    return updated ? 1 : 0;
}

void CollectionRepository::updateItemSortOrder(std::int64_t nodeId, double sortOrder) {
    const auto node = getNodeById(nodeId);
    if (!node) throw std::runtime_error("Node not found");
    // Positions closer than 1e-10 count as equal: a shift of 1e-11 writes nothing and leaves the
    // sync marks alone, while 1e-9 is stored.
    if (std::abs(node->sortOrder - sortOrder) < 1e-10) return;
    markedUpdate(nodeId, [&](db::NodesCompanion& c) { c.sortOrder = sortOrder; });
    invalidateAfterWrite("item_reorder_sort_order");
}

void CollectionRepository::updateItemSortOrderAndParent(std::int64_t nodeId, std::optional<std::int64_t> parentId,
                                                        double sortOrder) {
    // Checked first because markedUpdate reports a missing node only through its result, which is
    // not used here.
    if (!getNodeById(nodeId)) throw std::runtime_error("Node not found");
    markedUpdate(nodeId, [&](db::NodesCompanion& c) {
        // An absent parent is written as null, which moves the node to the top level.
        c.parentId = parentId;
        c.sortOrder = sortOrder;
        c.isExpanded = false;
    });
    invalidateAfterWrite("item_reorder_parent");
}

std::int64_t CollectionRepository::addNewSelectedNode(std::int64_t workspaceId, std::int64_t nodeId,
                                                      const std::string& nodeType) {
    // The id comes first and the swap is one transaction, so a failure never leaves the
    // workspace without its selection.
    const std::int64_t id = newEntityId();
    auto db = database();
    db->transaction([&] {
        // Removes every selection of the workspace, so after the insert exactly one row remains
        // for it, whatever was there before.
        db->selectedNode().remove("workspace_id = ?", {workspaceId});
        db::SelectedNodeCompanion c;
        c.id = id;
        c.workspaceId = workspaceId;
        c.nodeId = nodeId;
        c.nodeType = nodeType;
        db->selectedNode().insert(c);
    });
    return id;
}

}  // namespace tolvo
