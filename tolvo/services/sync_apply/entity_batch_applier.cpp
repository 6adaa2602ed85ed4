/*
 * Brings each pulled record into one row-shaped form, then lets the state of the row already
 * stored decide how it is written. Parents are written before their children and deletions run
 * last, all in one transaction; events go out after it returns. The snapshot stored with a row is
 * the base for the next comparison, so each path that writes pulled content also writes a snapshot
 * to go with it.
 */
#include "services/sync_apply/entity_batch_applier.h"

#include "core/events/event_buses.h"
#include "core/required.h"
#include "services/sync/entity_list_merge.h"
#include "services/sync/sync_auth_conversion.h"
#include "services/sync/sync_entity_format.h"
#include "services/sync_apply/folder_application_order.h"
#include "services/sync_apply/pulled_merge_rules.h"
#include "services/sync_apply/pulled_snapshots.h"

namespace tolvo {

// Gives the three record kinds one shape, so the write paths below need to ask only whether a node
// has a parent and whether it is a request.
struct EntityBatchApplier::PulledNode {
    std::int64_t id{};
    std::string type;
    bool hasParent = false;  // collections never write a parent
    std::optional<std::int64_t> parent;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> authData;
    double sortOrder = 0;
    std::int64_t version{};
    std::string prescript;
    std::string postscript;
    std::optional<std::string> variablesData;
    // Becomes the row's lastSyncedSnapshot, the base that later local edits are measured against.
    std::string snapshot;
    std::optional<std::string> requestJson;
    // Set for requests only, and so also the mark of one. It points into the batch, so the node
    // must not outlive that record.
    const BatchRequestDTO* request = nullptr;

    bool isRequest() const { return request != nullptr; }
};

namespace {

using PulledNode = EntityBatchApplier::PulledNode;
constexpr std::size_t kYieldEvery = 100;
constexpr const char* kWhereNodeInWorkspace = "id = ? AND work_space_id = ?";

// A row has one parent column, and the folder is the nearer parent: folder 12 inside collection 3
// gives 12.
std::optional<std::int64_t> parentOf(const std::optional<std::int64_t>& folder,
                                     const std::optional<std::int64_t>& collection) {
    return folder ? folder : collection;
}

// Copies what all three record kinds have in common. Type, parent, auth and snapshot are left to
// the callers, because they differ by kind.
template <typename Record>
void fillShared(PulledNode& node, const Record& r) {
    node.id = r.id;
    node.name = r.name;
    node.sortOrder = r.sortOrder;
    // The server's update time serves as the version, so equal versions in applyNode mean the same
    // server state.
    node.version = r.updatedAt;
    node.prescript = r.prescript.value_or("");
    node.postscript = r.postscript.value_or("");
    node.variablesData = r.variablesData;
}

// A folder or request: it has a parent and an overridden flag on its auth.
template <typename Record>
PulledNode placedNode(const Record& r, std::string type) {
    PulledNode node;
    fillShared(node, r);
    node.type = std::move(type);
    node.hasParent = true;
    node.parent = parentOf(r.parentFolderId, r.parentCollectionId);
    node.authData = SyncAuthConversion::buildAuthData(r.authType, r.authConfig, r.isAuthOverridden);
    return node;
}

PulledNode pulledCollection(const BatchCollectionDTO& r) {
    PulledNode node;
    fillShared(node, r);
    node.type = "collection";
    // A collection has no overridden flag to pass on, unlike the nodes placed below it.
    node.authData = SyncAuthConversion::buildAuthData(r.authType, r.authConfig, std::nullopt);
    node.snapshot = PulledSnapshots::buildCollectionSnapshot(r);
    return node;
}

PulledNode pulledFolder(const BatchFolderDTO& r) {
    auto node = placedNode(r, "folder");
    node.snapshot = PulledSnapshots::buildFolderSnapshot(r);
    return node;
}

PulledNode pulledRequest(const BatchRequestDTO& r) {
    auto node = placedNode(r, "request");
    node.description = r.description;
    // Built before the snapshot, which takes this same text as input.
    node.requestJson = SyncEntityFormat::buildRequestJson(r);
    node.snapshot = PulledSnapshots::buildRequestSnapshot(r, *node.requestJson);
    node.request = &r;
    return node;
}

}  // namespace

EntityBatchApplier::EntityBatchApplier(WorkspaceDatabaseGetter getter, EntityBatchApplierOptions options)
    : database_(std::move(getter)), options_(std::move(options)) {
    // Checks the member, because the parameter has already been moved from.
    required(options_.clock, "EntityBatchApplier: clock");
}

db::DateTime EntityBatchApplier::now() const {
    return db::DateTime::fromTimePoint(options_.clock->now());
}

BatchApplyResult EntityBatchApplier::applyBatch(const BatchPullResponse& response, std::int64_t workspaceId) const {
    auto db = database_();
    // A sorted copy that lives until the function returns, so the records handed to pulledFolder
    // stay valid throughout the transaction.
    const auto folders = sortFoldersByParentDependency(response.folders);
    BatchApplyResult result;
    db->transaction([&] {
        std::size_t processed = 0;
        auto recordDone = [&] {
            // Deletions are counted as well: 180 records and 70 deletions yield after the 100th
            // and the 200th. An empty yield is skipped.
            if (++processed % kYieldEvery == 0 && options_.yield) options_.yield();
        };
        auto applyAll = [&](const auto& records, auto toPulled) {
            for (const auto& record : records) {
                if (applyNode(*db, toPulled(record), workspaceId)) ++result.appliedCount;
                recordDone();
            }
        };
        // The order matters: a folder may name a collection of this batch as its parent, and a
        // request may name either, so those rows must exist first.
        applyAll(response.collections, pulledCollection);
        applyAll(folders, pulledFolder);
        applyAll(response.requests, pulledRequest);
        // Removal takes descendants along. Running it last means a synced node that this batch
        // moves out of a deleted folder already has its new parent and survives.
        for (const auto& entry : response.deleted) {
            if (deleteEntity(*db, entry, workspaceId)) ++result.deletedCount;
            recordDone();
        }
    });
    // Placed after the transaction so that listeners read committed rows; an exception above skips
    // it.
    emitSyncEvents(response);
    return result;
}

bool EntityBatchApplier::applyNode(WorkspaceDatabase& db, const PulledNode& pulled, std::int64_t workspaceId) const {
    // Looks up by id alone, so a row of another workspace is found and refused below instead of
    // being taken for a free id.
    const auto row = db.nodes().selectFirst({.where = "id = ?", .params = {pulled.id}});
    if (!row) {
        insertNode(db, pulled, workspaceId);
        return true;
    }
    if (row->workSpaceId != workspaceId) {
        // The id is taken by a node of another workspace in this database: never write across.
        LogMetadata metadata{{"nodeId", pulled.id}, {"workspaceId", workspaceId}, {"rowWorkspaceId", row->workSpaceId}};
        logger_.warning("Pulled node id belongs to another workspace, left alone", {.metadata = metadata});
        return false;
    }
    if (row->syncStatus == "synced") {
        // The server's version of what this device last pushed or pulled: the same state again.
        const bool same = row->version == pulled.version;
        // The row is rewritten even when the versions match; only the count leaves it out.
        overwriteNode(db, pulled, *row);
        return !same;
    }
    if (row->syncStatus == "pending_push") {
        mergeNode(db, pulled, *row);
        return true;
    }
    // Any other state, "conflict" for one, is neither written nor counted.
    return false;
}

void EntityBatchApplier::insertNode(WorkspaceDatabase& db, const PulledNode& pulled, std::int64_t workspaceId) const {
    auto c = db::NodesCompanion::insert(pulled.type, pulled.name, "", workspaceId, now(), now());
    // The server's id is kept, since later pulls, deletions and the parent links of children all
    // refer to it.
    c.id = pulled.id;
    if (pulled.hasParent) c.parentId = pulled.parent;
    if (pulled.isRequest()) {
        c.description = pulled.description;
        c.requestJson = pulled.requestJson;
    }
    c.authData = pulled.authData;
    c.sortOrder = pulled.sortOrder;
    c.version = pulled.version;
    markedSynced(c, now());
    c.lastSyncedSnapshot = std::optional<std::string>(pulled.snapshot);
    c.prescript = pulled.prescript;
    c.postscript = pulled.postscript;
    c.variablesData = pulled.variablesData.value_or("[]");
    db.nodes().insert(c);
}

// Leaves the sync state columns out, since the row is already "synced" and stays so.
void EntityBatchApplier::overwriteNode(WorkspaceDatabase& db, const PulledNode& pulled, const db::Node& row) const {
    db::NodesCompanion c;
    if (pulled.hasParent) c.parentId = pulled.parent;
    c.name = pulled.name;
    c.authData = pulled.authData;
    c.sortOrder = pulled.sortOrder;
    c.version = pulled.version;
    c.prescript = pulled.prescript;
    c.postscript = pulled.postscript;
    c.lastSyncedAt = std::optional<db::DateTime>(now());
    c.updatedAt = now();
    if (pulled.isRequest()) {
        // The local text is an input here because variable values set on this device would be lost
        // if the server's text were written as it came.
        const auto written =
            PulledSnapshots::preserveLocalVariableValuesInRequestJson(row.requestJson, *pulled.requestJson);
        c.description = pulled.description;
        c.requestJson = std::optional<std::string>(written);
        // Made from the text just written, so the snapshot carries the preserved values too and
        // they do not look like new edits.
        c.lastSyncedSnapshot = std::optional<std::string>(
            PulledSnapshots::updateSnapshotWithPreservedValues(pulled.snapshot, written, row.variablesData));
    } else {
        const auto variables =
            PulledSnapshots::preserveLocalVariableValues(row.variablesData, pulled.variablesData.value_or("[]"));
        c.variablesData = variables;
        c.lastSyncedSnapshot = std::optional<std::string>(
            PulledSnapshots::updateSnapshotWithPreservedValues(pulled.snapshot, std::nullopt, variables));
    }
    db.nodes().update(c, kWhereNodeInWorkspace, {row.id, row.workSpaceId});
}

// Writes in two steps: first the merged content, then the sync state, which depends on how that
// content compares with the server's.
void EntityBatchApplier::mergeNode(WorkspaceDatabase& db, const PulledNode& pulled, const db::Node& row) const {
    const Json base = PulledSnapshots::parseSnapshot(row.lastSyncedSnapshot);
    // True when the row has moved away from the old snapshot. With base name "A", a local "A"
    // takes the server's "B", while a local "C" stays "C". Without a usable base every key counts
    // as local.
    auto localWins = [&](std::string_view key) {
        return PulledMergeRules::isLocallyModified(nodeValueForSnapshotKey(row, key), key, base);
    };
    db::NodesCompanion c;
    if (pulled.hasParent) c.parentId = localWins("parent_id") ? row.parentId : pulled.parent;
    c.name = localWins("name") ? row.name : pulled.name;
    c.authData = localWins("auth_config") ? row.authData : pulled.authData;
    c.sortOrder = localWins("sort_order") ? row.sortOrder : pulled.sortOrder;
    c.prescript = localWins("prescript") ? row.prescript : pulled.prescript;
    c.postscript = localWins("postscript") ? row.postscript : pulled.postscript;
    // Taken from the server even where local fields win, because the merged row now builds on that
    // version.
    c.version = pulled.version;
    c.lastSyncedAt = std::optional<db::DateTime>(now());
    c.updatedAt = now();
    // The server's plain state, not the merged one: fields the local side won must keep differing
    // from it, or they would not be seen as pending.
    c.lastSyncedSnapshot = std::optional<std::string>(pulled.snapshot);
    if (pulled.isRequest()) {
        c.description = localWins("description") ? row.description : pulled.description;
        c.requestJson = std::optional<std::string>(PulledMergeRules::mergeRequestJson(
            base, *pulled.request, row.requestJson.value_or("{}"), *pulled.requestJson));
    } else {
        c.variablesData = EntityListMerge::mergeVariablesData(base, row.variablesData, pulled.variablesData);
    }
    const db::Query byId{.where = kWhereNodeInWorkspace, .params = {row.id, row.workSpaceId}};
    db.nodes().update(c, byId.where, byId.params);

    const auto merged = db.nodes().selectFirst(byId);
    // With no row to read back there is no state to settle.
    if (!merged) return;
    const Json server = PulledSnapshots::parseSnapshot(pulled.snapshot);
    // A local edit that equals what the server sent leaves no difference, so such a row ends as
    // "synced" with nothing to push.
    const bool pending = pulled.isRequest() ? PulledMergeRules::hasLocalModifications(
                                                  *merged, server, merged->requestJson.value_or(""), pulled.requestJson)
                                            : PulledMergeRules::hasLocalModifications(*merged, server);
    db::NodesCompanion state;
    state.syncStatus = std::string(pending ? "pending_push" : "synced");
    // Remaining edits keep the operation that was already waiting.
    state.pendingSyncOperation = pending ? merged->pendingSyncOperation : std::string("none");
    db.nodes().update(state, byId.where, byId.params);
}

// Does not look at the sync state: a row with unpushed edits is removed too. An id without a row
// in this workspace gives false.
bool EntityBatchApplier::deleteEntity(WorkspaceDatabase& db, const BatchDeletedEntityDTO& entry,
                                      std::int64_t workspaceId) {
    return db.nodes().remove(kWhereNodeInWorkspace, {entry.id, workspaceId}) > 0;
}

// Works from the response and not from the results, so records that were left alone are announced
// as well.
void EntityBatchApplier::emitSyncEvents(const BatchPullResponse& response) {
    auto& bus = CollectionEventBus::instance();
    auto announce = [&bus](const auto& records, const char* type) {
        for (const auto& record : records) bus.emitEvent(NodeSyncDataUpdated{.nodeId = record.id, .nodeType = type});
    };
    announce(response.collections, "collection");
    announce(response.folders, "folder");
    announce(response.requests, "request");
    // Avoids sending a deletion event with no ids.
    if (response.deleted.empty()) return;
    NodesDeleted deleted{.source = std::string("batch_pull")};
    for (const auto& entry : response.deleted) deleted.nodeIds.push_back(entry.id);
    bus.emitEvent(std::move(deleted));
}

}  // namespace tolvo
