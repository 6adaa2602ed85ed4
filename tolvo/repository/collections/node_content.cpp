/*
 * Writes edits to a single node's content: variables, scripts, auth, name and the AI sharing flag.
 * The content edits read the stored row, then pass it with a small fill callback to
 * markedContentWrite, which adds the sync marks, updates the row and hands the result to the
 * committer. Two edits go round that path: variable edits that change only values, and the sharing
 * flag, which uses markedUpdate.
 */
#include "core/events/event_buses.h"
#include "core/logging/collection_logger.h"
#include "repository/collections/collection_repository.h"
#include "repository/collections/node_content_rules.h"
#include "repository/collections/pending_push.h"

namespace tolvo {

// `before` must be the row as read ahead of the edit: both the sync marks and the operation given
// to the committer are worked out from it. Without a row the method writes nothing.
void CollectionRepository::markedContentWrite(std::int64_t nodeId, const std::optional<db::Node>& before,
                                              const std::function<void(db::NodesCompanion&)>& fill) {
    if (!before) return;  // nothing matches the update
    auto db = database();
    db::NodesCompanion c;
    fill(c);
    applyPendingPush(c, *before, now());
    db->nodes().update(c, "id = ?", {nodeId});
    // Read again so that the committer receives the row as stored, with the new content and marks,
    // while the operation still comes from the old row.
    const auto after = db->getNodeIncludingDeleted(nodeId);
    if (after && options_.committer) options_.committer->commitNodeChange(*after, pendingOperationFor(*before));
}

namespace {

// Runs a content update and logs a failure, which goes on to the caller: a write that did not
// happen (a full disk, a lock) is said with its cause, never taken for one that did.
bool guarded(const char* operation, std::int64_t nodeId, const std::function<void()>& body) {
    try {
        body();
        // True is the only value returned, since a failure leaves by the throw. A body that
        // returns early, for an unchanged value or a missing node, also gives true.
        return true;
    } catch (const std::exception& e) {
        CollectionLogger::shared().logNodeUpdateFailed(operation, nodeId, e);
        throw;
    }
}

}  // namespace

// Has three outcomes: identical text writes nothing, a structural change is marked for sync, and a
// change of values alone is stored unmarked. For example, a variable `k` going from "1" to "2" is
// stored unmarked, while renaming it to `k2` marks the node.
bool CollectionRepository::updateNodeVariables(std::int64_t nodeId, const std::string& variablesJson) {
    return guarded("updateNodeVariables", nodeId, [&] {
        const auto node = getNodeById(nodeId);
        if (node && node->variablesData == variablesJson) return;
        const std::optional<std::string> stored = node ? std::optional<std::string>(node->variablesData) : std::nullopt;
        if (NodeContentRules::hasVariableStructureChanged(stored, variablesJson)) {
            markedContentWrite(nodeId, node, [&](db::NodesCompanion& c) { c.variablesData = variablesJson; });
            return;
        }
        // Only values changed: never a change for sync.
        db::NodesCompanion c;
        c.variablesData = variablesJson;
        database()->nodes().update(c, "id = ?", {nodeId});
    });
}

bool CollectionRepository::updateNodePreScript(std::int64_t nodeId, const std::string& script) {
    return guarded("updateNodePreScript", nodeId, [&] {
        const auto node = getNodeById(nodeId);
        if (node && node->prescript == script) return;
        markedContentWrite(nodeId, node, [&](db::NodesCompanion& c) { c.prescript = script; });
    });
}

bool CollectionRepository::updateNodePostScript(std::int64_t nodeId, const std::string& script) {
    return guarded("updateNodePostScript", nodeId, [&] {
        const auto node = getNodeById(nodeId);
        if (node && node->postscript == script) return;
        markedContentWrite(nodeId, node, [&](db::NodesCompanion& c) { c.postscript = script; });
    });
}

std::int64_t CollectionRepository::updateNodeAuth(std::int64_t nodeId, const std::string& authJson) {
    const auto node = getNodeById(nodeId);
    if (!node) return 0;
    // Compares meaning, not text, so auth JSON that differs only in spacing or key order does not
    // mark the node.
    if (NodeContentRules::isAuthDataEqual(node->authData, authJson)) return 0;
    markedContentWrite(nodeId, node, [&](db::NodesCompanion& c) { c.authData = std::optional<std::string>(authJson); });
    return 1;
}

bool CollectionRepository::updateNodeInfo(std::int64_t nodeId, const std::string& name) {
    return guarded("updateNodeInfo", nodeId, [&] {
        // There is no comparison with the stored name here, so saving the same name still marks
        // the node.
        markedContentWrite(nodeId, getNodeById(nodeId), [&](db::NodesCompanion& c) { c.name = name; });
        invalidateAfterWrite("node_info_update");
    });
}

void CollectionRepository::updateShareWithAI(std::int64_t nodeId, bool shared) {
    const auto node = getNodeById(nodeId);
    if (!node || node->isSharedWithAI == shared) return;
    markedUpdate(nodeId, [&](db::NodesCompanion& c) { c.isSharedWithAI = shared; });
}

std::int64_t CollectionRepository::renameNodeName(std::int64_t nodeId, const std::string& newName) {
    // Runs ahead of the equality check, so tabs receive the name even when the node already has
    // it.
    updateTabs("tab_name", newName, nodeId);
    const auto node = getNodeById(nodeId);
    if (node && node->name == newName) return 0;
    markedContentWrite(nodeId, node, [&](db::NodesCompanion& c) { c.name = newName; });
    invalidateAfterWrite("node_rename");
    // Emitted after the write and the invalidation, so a listener that reads the node back finds
    // the new name.
    CollectionEventBus::instance().emitEvent(NodeRenamed{.nodeId = nodeId, .newName = newName});
    return node ? 1 : 0;
}

}  // namespace tolvo
