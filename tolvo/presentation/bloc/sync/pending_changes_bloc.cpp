/*
 * Lists the changes that still wait to be pushed and undoes one, the selected or all of them. The
 * discard events meet in discardBatch, which widens the ids with expandWithCascade and then, in
 * one transaction, deletes rows that were created locally and reverts others from their last
 * synced snapshot. Reverted nodes take the snapshot's variables but keep the local values, which
 * mergeVariableValuesOnDiscard combines. The job collects its side effects in a DiscardOutcome;
 * the callback then notifies the other blocs and removes processed items from the state.
 */
#include "presentation/bloc/sync/pending_changes_bloc.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "presentation/bloc/failures/backend_failure.h"

namespace tolvo {

namespace {

using JsonDoc = nlohmann::json;
using OrderedDoc = tolvo::common::OrderedJson;

// A snapshot value of the wrong kind fails the revert, which then only marks the row synced.
struct BadSnapshot : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A missing key and a null both give nothing, which lets callers fall back with value_or. Another
// kind throws: {"name": 5} fails the whole revert instead of being converted.
std::optional<std::string> textOf(const JsonDoc& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw BadSnapshot(std::string("not a text: ") + key);
    return it->get<std::string>();
}

// Takes the number 12 as well as the text "12"; missing and null give nothing.
std::optional<std::int64_t> idOf(const JsonDoc& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        std::size_t used = 0;
        // stoll throws its own exceptions for empty or out-of-range text; the catch-all around the
        // revert treats them like BadSnapshot.
        const auto value = std::stoll(text, &used);
        // stoll stops at the first character that is not a digit: "12a" uses 2 of 3 characters and
        // is refused rather than read as 12.
        if (used != text.size()) throw BadSnapshot(std::string("not an id: ") + key);
        return value;
    }
    throw BadSnapshot(std::string("not an id: ") + key);
}

// Anything but an object with a text method gives nothing, so a damaged request is still listed,
// just without its method.
std::optional<std::string> methodOf(const std::optional<std::string>& requestJson) {
    if (!requestJson || requestJson->empty()) return std::nullopt;
    const auto j = common::parseJson<JsonDoc>(*requestJson, false);
    if (!j.is_object()) return std::nullopt;
    const auto it = j.find("method");
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Accepts true and the integer 1. The values 2, 1.0 and "true" all count as off.
bool enabled(const JsonDoc& v) {
    return (v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<std::int64_t>() == 1);
}

// Brings ids to one text form for lookup: 7 and "7" both become "7". Null becomes empty text,
// which the merge treats as having no id.
std::string idText(const JsonDoc& id) {
    if (id.is_string()) return id.get<std::string>();
    if (id.is_null()) return {};
    return id.dump();
}

// The auth data of a reverted node; none clears it.
std::optional<std::string> revertedAuth(const JsonDoc& snapshot, const std::string& type) {
    const auto authType = textOf(snapshot, "auth_type");
    if (!authType || *authType == "none") return std::nullopt;
    // A request that inherits its auth stores none, while a folder keeps an explicit "inherit"
    // entry.
    if (*authType == "inherit" && type == "request") return std::nullopt;
    OrderedDoc auth = OrderedDoc::object();
    auth["type"] = *authType;
    if (const auto it = snapshot.find("auth_config"); it != snapshot.end()) {
        // The config may be an object or JSON text holding one; anything else is ignored and
        // leaves the type alone. Its entries sit next to the type: "bearer" with {"token":"t"}
        // gives {"type":"bearer","token":"t"}.
        JsonDoc config;
        if (it->is_object()) {
            config = *it;
        } else if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
            config = common::parseJson<JsonDoc>(it->get<std::string>(), false);
        }
        if (config.is_object())
            for (const auto& [key, value] : config.items()) auth[key] = value;
    }
    // Collections get no override flag. For the other types a null counts as absent, and any other
    // value is copied unchanged.
    if (type != "collection") {
        if (const auto it = snapshot.find("is_auth_overridden"); it != snapshot.end() && !it->is_null())
            auth["is_auth_overridden"] = *it;
    }
    return auth.dump();
}

std::string preserveVariableValuesInRequestJson(const std::string& snapshotJson,
                                                const std::optional<std::string>& current) {
    // Without a current request there are no local values to keep, so the snapshot goes back as it
    // is.
    if (!current || current->empty()) return snapshotJson;
    try {
        auto snap = common::parseJson<OrderedDoc>(snapshotJson);
        const auto now = common::parseJson<JsonDoc>(*current);
        if (!snap.is_object() || !now.is_object()) return snapshotJson;
        const auto s = snap.find("variablesData");
        const auto c = now.find("variablesData");
        // variablesData is JSON text inside the request JSON. Unless both sides have it as text,
        // nothing can be merged and the snapshot is used unchanged.
        if (s == snap.end() || c == now.end() || !s->is_string() || !c->is_string()) return snapshotJson;
        *s = PendingChangesBloc::mergeVariableValuesOnDiscard(JsonDoc(s->get<std::string>()), c->get<std::string>());
        return snap.dump();
    } catch (...) {
        // JSON that cannot be read gives up the merge, not the revert.
        return snapshotJson;
    }
}

struct DiscardOutcome {
    // Ids already dealt with, including those whose row was gone. The batch skips them, and the
    // callback removes them from the list and the selection.
    std::set<std::int64_t> processed;
    std::vector<CollectionEvent> collectionNotices;
    std::vector<std::int64_t> deletedEnvironments;
    bool environmentsTouched = false;
};

// Clears the pending marks and leaves the contents as they are, for a node whose snapshot is
// absent or cannot be applied.
void markNodeSynced(WorkspaceDatabase& db, std::int64_t id) {
    db::NodesCompanion c;
    c.syncStatus = std::string("synced");
    c.pendingSyncOperation = std::string("none");
    db.nodes().update(c, "id = ?", {id});
}

void revertNodeFromSnapshot(WorkspaceDatabase& db, const db::Node& node, const Clock& clock) {
    // The caller must have checked that a snapshot exists. All fields are read before the single
    // update at the end, so a bad value throws before the row is written.
    const auto snapshot = common::parseJson<JsonDoc>(*node.lastSyncedSnapshot);
    if (!snapshot.is_object()) throw BadSnapshot("snapshot is not an object");
    db::NodesCompanion c;
    // A snapshot without a name keeps the current one, whereas a missing description clears the
    // column.
    c.name = textOf(snapshot, "name").value_or(node.name);
    const bool isRequest = node.type == "request";
    if (isRequest) c.description = textOf(snapshot, "description");
    if (node.type != "collection") {
        // The first parent that is present wins: a null parent_id, parent_folder_id 5 and
        // parent_collection_id 2 give 5. With none of them the node has no parent.
        auto parent = idOf(snapshot, "parent_id");
        if (!parent) parent = idOf(snapshot, "parent_folder_id");
        if (!parent) parent = idOf(snapshot, "parent_collection_id");
        c.parentId = parent;
    }
    // Absent or null leaves the current position untouched.
    if (const auto it = snapshot.find("sort_order"); it != snapshot.end() && !it->is_null()) {
        if (!it->is_number()) throw BadSnapshot("sort_order");
        c.sortOrder = it->get<double>();
    }
    if (isRequest) {
        // A snapshot without a request leaves the current request in place.
        if (const auto request = textOf(snapshot, "request_json"))
            c.requestJson = std::optional<std::string>(preserveVariableValuesInRequestJson(*request, node.requestJson));
    }
    c.authData = revertedAuth(snapshot, node.type);
    c.prescript = textOf(snapshot, "prescript").value_or(node.prescript);
    c.postscript = textOf(snapshot, "postscript").value_or(node.postscript);
    std::optional<JsonDoc> variables;
    // A null is treated like a missing entry, because the merge then returns the current variables
    // unchanged.
    if (const auto it = snapshot.find("variables_data"); it != snapshot.end() && !it->is_null()) variables = *it;
    c.variablesData = PendingChangesBloc::mergeVariableValuesOnDiscard(variables, node.variablesData);
    // Writes an empty value, so a node marked as deleted locally comes back.
    c.deletedAt = std::optional<db::DateTime>();
    c.syncStatus = std::string("synced");
    c.pendingSyncOperation = std::string("none");
    c.updatedAt = db::DateTime::fromTimePoint(clock.now());
    db.nodes().update(c, "id = ?", {node.id});
}

// Declared ahead because it and rescueMovedDescendants call each other.
void discardNode(WorkspaceDatabase& db, std::int64_t id, DiscardOutcome& out, const Clock& clock);

// Before a new collection or folder is deleted, the synced items moved into it go back to where
// they were last synced: the database's cascade would delete them along with it, although the
// backend still holds them. Collects the ids the delete will take.
void rescueMovedDescendants(WorkspaceDatabase& db, std::int64_t id, DiscardOutcome& out, const Clock& clock,
                            std::vector<std::int64_t>& removed) {
    // Example: new folder 10 holds new request 11 and request 12, last synced under folder 3.
    // Removed ends as 10 and 11, with 10 put in by the caller, and 12 goes back to folder 3.
    for (const auto& child : db.nodes().select({.where = "parent_id = ?", .params = {id}})) {
        if (child.pendingSyncOperation == "create" || !child.lastSyncedSnapshot) {
            removed.push_back(child.id);
            // A child that will be deleted may itself hold synced items, so the search goes on
            // below it.
            rescueMovedDescendants(db, child.id, out, clock, removed);
        } else {
            // A reverted child takes its own children along, as they hang on its id; no descent is
            // needed here.
            discardNode(db, child.id, out, clock);
        }
    }
}

void discardNode(WorkspaceDatabase& db, std::int64_t id, DiscardOutcome& out, const Clock& clock) {
    // Recorded before anything else, so an item rescued through its parent is not handled again
    // when the batch reaches its id.
    out.processed.insert(id);
    const auto node = db.getNodeIncludingDeleted(id);
    // A new child listed after its new parent is already gone at this point, having been deleted
    // with it.
    if (!node) return;
    if (node->pendingSyncOperation == "create") {
        std::vector<std::int64_t> removed{id};
        // Has to come before the delete, which would take the moved items along; it also completes
        // the id list for the notice.
        rescueMovedDescendants(db, id, out, clock, removed);
        db.hardDeleteNode(id);
        out.collectionNotices.push_back(NodesDeleted{removed, std::string("discard"), clock.now()});
        return;
    }
    if (!node->lastSyncedSnapshot) {
        markNodeSynced(db, id);
    } else {
        try {
            db.transaction([&] { revertNodeFromSnapshot(db, *node, clock); });
        } catch (...) {
            // One unusable snapshot does not stop the batch: the node keeps its contents and
            // counts as synced. If this write fails too, the exception leaves the function and
            // rolls back the batch.
            markNodeSynced(db, id);
        }
    }
    out.collectionNotices.push_back(NodeSyncDataUpdated{id, node->type, "discard", clock.now()});
}

// A new environment is deleted and its id kept for the notice; any other is reverted, or just
// marked synced if that is impossible.
void discardEnvironment(WorkspaceDatabase& db, std::int64_t id, DiscardOutcome& out) {
    const auto row = db.getEnvironmentRaw(id);
    if (!row) return;
    if (row->pendingSyncOperation == "create") {
        db.hardDeleteEnvironment(id);
        out.deletedEnvironments.push_back(id);
        return;
    }
    // The fallback without a snapshot: it keeps name and description, and brings back an
    // environment that was deleted locally.
    const auto plain = [&] {
        db::EnvironmentsCompanion c;
        c.syncStatus = std::string("synced");
        c.pendingSyncOperation = std::string("none");
        c.deletedAt = std::optional<db::DateTime>();
        db.environments().update(c, "id = ?", {id});
    };
    // Returning here avoids reading an empty snapshot in the transaction below.
    if (!row->lastSyncedSnapshot) return plain();
    try {
        db.transaction([&] {
            const auto snapshot = common::parseJson<JsonDoc>(*row->lastSyncedSnapshot);
            if (!snapshot.is_object()) throw BadSnapshot("snapshot is not an object");
            db::EnvironmentsCompanion c;
            // As with nodes, a missing name keeps the current one and a missing description clears
            // the column.
            c.name = textOf(snapshot, "name").value_or(row->name);
            c.description = textOf(snapshot, "description");
            c.syncStatus = std::string("synced");
            c.pendingSyncOperation = std::string("none");
            c.deletedAt = std::optional<db::DateTime>();
            db.environments().update(c, "id = ?", {id});
        });
    } catch (...) {
        plain();
    }
}

// Follows the same three ways as discardEnvironment, but records nothing: the caller notes that
// environments were touched.
void discardVariable(WorkspaceDatabase& db, std::int64_t id) {
    const auto row = db.environmentVariables().selectFirst({.where = "id = ?", .params = {id}});
    if (!row) return;
    if (row->pendingSyncOperation == "create") return db.hardDeleteVariable(id);
    const auto plain = [&] {
        db::EnvironmentVariablesCompanion c;
        c.syncStatus = std::string("synced");
        c.pendingSyncOperation = std::string("none");
        c.deletedAt = std::optional<db::DateTime>();
        db.environmentVariables().update(c, "id = ?", {id});
    };
    if (!row->lastSyncedSnapshot) return plain();
    try {
        db.transaction([&] {
            const auto snapshot = common::parseJson<JsonDoc>(*row->lastSyncedSnapshot);
            if (!snapshot.is_object()) throw BadSnapshot("snapshot is not an object");
            db::EnvironmentVariablesCompanion c;
            // Key, value and type come from the snapshot with no fallback to the row, so an absent
            // one is cleared. Unlike the variables stored in a node, the value is reverted here as
            // well.
            c.variableKey = textOf(snapshot, "key");
            c.initialValue = textOf(snapshot, "value");
            c.type = textOf(snapshot, "type");
            std::optional<bool> visible;
            if (const auto it = snapshot.find("visible"); it != snapshot.end() && !it->is_null()) {
                // A strict check: a 1 in place of true fails the revert, and the row is then just
                // marked synced.
                if (!it->is_boolean()) throw BadSnapshot("visible");
                visible = it->get<bool>();
            }
            c.visible = visible;
            c.syncStatus = std::string("synced");
            c.pendingSyncOperation = std::string("none");
            c.deletedAt = std::optional<db::DateTime>();
            db.environmentVariables().update(c, "id = ?", {id});
        });
    } catch (...) {
        plain();
    }
}

}  // namespace

// ---- state ----

PendingChangesState PendingChangesState::copyWith(std::optional<std::vector<PendingChangeItem>> newItems,
                                                  std::optional<bool> loading, std::optional<std::string> newError,
                                                  std::optional<std::vector<std::int64_t>> selection) const {
    PendingChangesState next;
    next.items = newItems ? std::move(*newItems) : items;
    next.isLoading = loading.value_or(isLoading);
    // The error is not carried over: a call that leaves it out clears the previous one.
    next.error = std::move(newError);
    // An empty list and no list differ: the first clears the selection, the second keeps it.
    next.selectedNodeIds = selection ? std::move(*selection) : selectedNodeIds;
    return next;
}

bool PendingChangesState::isSelected(std::int64_t id) const {
    return std::find(selectedNodeIds.begin(), selectedNodeIds.end(), id) != selectedNodeIds.end();
}

// ---- pure rules ----

std::vector<std::int64_t> PendingChangesBloc::expandWithCascade(const std::vector<std::int64_t>& ids,
                                                                const std::vector<PendingChangeItem>& items) {
    // Searches breadth first: the given ids come first, in their order and without duplicates,
    // then whatever they pull in. Example: request 5 and request 6 lie in folder 3 of collection
    // 1, all marked as deleted. Starting from 5, its parent 3 is added, then 6 and 1 through 3,
    // giving 5, 3, 6, 1.
    std::vector<std::int64_t> result;
    std::set<std::int64_t> inResult;
    std::deque<std::int64_t> queue;
    const auto append = [&](std::int64_t id) {
        if (inResult.insert(id).second) {
            result.push_back(id);
            queue.push_back(id);
        }
    };
    for (const auto id : ids) append(id);
    std::map<std::int64_t, const PendingChangeItem*> byId;
    for (const auto& item : items) byId.emplace(item.id, &item);
    std::set<std::int64_t> visited;
    while (!queue.empty()) {
        const auto id = queue.front();
        queue.pop_front();
        if (!visited.insert(id).second) continue;
        const auto found = byId.find(id);
        // An id that is not in the list stays in the result but pulls in nothing.
        if (found == byId.end()) continue;
        const auto& item = *found->second;
        const auto& k = item.kind;
        const auto& o = item.operation;
        // Takes children with the same operation. An edited item moved into a new folder is
        // therefore not added here; rescueMovedDescendants deals with it.
        const auto descendants = [&] {
            for (const auto& c : items)
                if (c.parentId == item.id && c.operation == o) append(c.id);
        };
        // Bringing back a deleted item also needs its deleted parent back, or it would hang under
        // a row still marked as deleted.
        const auto ancestor = [&] {
            if (!item.parentId) return;
            if (const auto p = byId.find(*item.parentId); p != byId.end() && p->second->operation == "delete")
                append(p->second->id);
        };
        const auto childVariables = [&] {
            for (const auto& c : items)
                if (c.kind == "variable" && c.parentId == item.id && c.operation == o) append(c.id);
        };
        // Works for created and deleted environments alike: discarding one variable of a new
        // environment takes the environment, which in turn takes its other new variables.
        const auto parentEnvironment = [&] {
            if (!item.parentId) return;
            if (const auto p = byId.find(*item.parentId);
                p != byId.end() && p->second->kind == "environment" && p->second->operation == o)
                append(p->second->id);
        };
        // An operation other than create or delete falls through both branches, so such a change
        // is discarded alone.
        if (o == "create") {
            if (k == "collection" || k == "folder") descendants();
            if (k == "environment") childVariables();
            if (k == "variable") parentEnvironment();
        } else if (o == "delete") {
            if (k == "collection") descendants();
            if (k == "folder") {
                descendants();
                ancestor();
            }
            if (k == "request") ancestor();
            if (k == "environment") childVariables();
            if (k == "variable") parentEnvironment();
        }
    }
    return result;
}

std::string PendingChangesBloc::mergeVariableValuesOnDiscard(const std::optional<nlohmann::json>& snapshotVariables,
                                                             const std::string& current) {
    // The snapshot decides which variables exist, the current text supplies their values. Snapshot
    // [{"id":"a","key":"host","value":"x"}] with current [{"id":"a","key":"url","value":"y"}]
    // gives id "a", key "host", value "y", isEnabled 1 and order 0.
    if (!snapshotVariables) return current;
    try {
        JsonDoc list;
        // The snapshot may hold the list as an array or as JSON text; any other form keeps the
        // current variables.
        if (snapshotVariables->is_string()) {
            list = common::parseJson<JsonDoc>(snapshotVariables->get<std::string>());
            if (!list.is_array()) return current;
        } else if (snapshotVariables->is_array()) {
            list = *snapshotVariables;
        } else {
            return current;
        }
        std::map<std::string, std::string> byId;
        std::map<std::string, std::string> byKey;
        const auto local = common::parseJson<JsonDoc>(current, false);
        if (local.is_array()) {
            for (const auto& entry : local) {
                // Missing and null read as empty text and count as success; false means an entry
                // that is no object or a value of the wrong kind.
                const auto read = [&](const char* key, std::string& out) {
                    if (!entry.is_object()) return false;
                    const auto it = entry.find(key);
                    if (it == entry.end() || it->is_null()) return out.clear(), true;
                    if (!it->is_string()) return false;
                    out = it->get<std::string>();
                    return true;
                };
                std::string id, key, value;
                // Reading ends at the first malformed entry, while values collected before it
                // still apply.
                if (!read("id", id) || !read("key", key) || !read("value", value)) break;
                // For a repeated id or key, the last entry's value wins.
                if (!id.empty()) byId[id] = value;
                if (!key.empty()) byKey[key] = value;
            }
        }
        OrderedDoc out = OrderedDoc::array();
        for (const auto& entry : list) {
            if (!entry.is_object()) continue;
            // Built anew with five fields, so other entries of the snapshot's variable are not
            // carried over.
            OrderedDoc v = OrderedDoc::object();
            v["id"] = entry.contains("id") ? entry.at("id") : JsonDoc();
            const auto key = entry.contains("key") && entry.at("key").is_string() ? entry.at("key").get<std::string>()
                                                                                  : std::string();
            v["key"] = key;
            // The id is tried first, so a renamed variable still finds its value, and then the
            // key. With no match the value stays empty: the one in the snapshot is not used.
            std::string value;
            if (const auto it = byId.find(idText(v["id"])); !idText(v["id"]).empty() && it != byId.end())
                value = it->second;
            else if (const auto k = byKey.find(key); k != byKey.end())
                value = k->second;
            v["value"] = value;
            const bool hasIs = entry.contains("isEnabled");
            const bool hasEnabled = entry.contains("enabled");
            // A variable with neither flag is on, and isEnabled wins over enabled:
            // {"enabled":false} gives 0, {"isEnabled":1,"enabled":false} gives 1.
            bool on = !hasIs && !hasEnabled;
            if (hasIs)
                on = enabled(entry.at("isEnabled"));
            else if (hasEnabled)
                on = enabled(entry.at("enabled"));
            v["isEnabled"] = on ? 1 : 0;
            v["order"] = entry.contains("order") ? entry.at("order") : JsonDoc(0);
            out.push_back(std::move(v));
        }
        return out.dump();
    } catch (...) {
        // A failure anywhere in the merge leaves the local variables as they were.
        return current;
    }
}

// ---- holder ----

PendingChangesBloc::PendingChangesBloc(PendingChangesBlocDependencies deps, QObject* parent)
    : Bloc(PendingChangesState{}, parent), deps_(std::move(deps)) {}

// Changes nothing but the error, so items, selection and loading flag survive a failed discard.
void PendingChangesBloc::failWith(std::exception_ptr failure) {
    auto next = state();
    next.error = typedFailureDetail(failure);
    emitState(std::move(next));
}

void PendingChangesBloc::on(const LoadPendingChanges& e) {
    // The old items stay in the state while loading, and an earlier error is cleared.
    emitState(state().copyWith(std::nullopt, true));
    work(
        [database = deps_.database, ws = e.workspaceId] {
            const auto db = database();
            std::vector<PendingChangeItem> items;
            // The kind is the node's own type here and a fixed word for the two groups below;
            // discardBatch later picks the table by it.
            for (const auto& n : db->getNodesPendingPush(ws))
                items.push_back({n.id, n.name, n.type, n.pendingSyncOperation,
                                 n.type == "request" ? methodOf(n.requestJson) : std::nullopt, n.parentId});
            for (const auto& env : db->getPendingEnvironments(ws))
                items.push_back(
                    {env.id, env.name, "environment", env.pendingSyncOperation, std::nullopt, std::nullopt});
            // A variable's parent is its environment, which is what the cascade rules compare
            // against.
            for (const auto& v : db->getPendingVariables(ws))
                items.push_back({v.id, v.variableKey && !v.variableKey->empty() ? *v.variableKey : "(unnamed)",
                                 "variable", v.pendingSyncOperation, std::nullopt, v.environmentId});
            return items;
        },
        [this](std::vector<PendingChangeItem> items) {
            // The new list starts with nothing selected, since old ids may no longer be in it.
            emitState(state().copyWith(std::move(items), false, std::nullopt, std::vector<std::int64_t>{}));
        },
        [this](std::exception_ptr failure) {
            // A failed load ends the loading mark but keeps the previous items and selection.
            auto next = state().copyWith(std::nullopt, false);
            next.error = typedFailureDetail(failure);
            emitState(std::move(next));
        });
}

void PendingChangesBloc::on(const DiscardChange& e) {
    discardBatch({e.nodeId});
}

void PendingChangesBloc::on(const DiscardAllChanges&) {
    std::vector<std::int64_t> ids;
    // Covers the items in the loaded list, not changes made in the database since then.
    for (const auto& item : state().items) ids.push_back(item.id);
    discardBatch(std::move(ids));
}

void PendingChangesBloc::on(const DiscardSelectedChanges&) {
    discardBatch(state().selectedNodeIds);
}

void PendingChangesBloc::on(const ToggleItemSelection& e) {
    // Works on a copy and emits it whole; newly selected ids go to the end.
    auto selection = state().selectedNodeIds;
    if (const auto it = std::find(selection.begin(), selection.end(), e.nodeId); it != selection.end())
        selection.erase(it);
    else
        selection.push_back(e.nodeId);
    emitState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(selection)));
}

void PendingChangesBloc::on(const SelectAllItems&) {
    std::vector<std::int64_t> all;
    for (const auto& item : state().items) all.push_back(item.id);
    emitState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(all)));
}

void PendingChangesBloc::on(const DeselectAllItems&) {
    emitState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::vector<std::int64_t>{}));
}

void PendingChangesBloc::discardBatch(std::vector<std::int64_t> ids) {
    // Copied at the start, so the cascade and the kinds below rest on the same list even if the
    // state changes during the job.
    const auto items = state().items;
    const auto expanded = expandWithCascade(ids, items);
    // An id alone does not tell which table its row is in, so the job takes the kinds along.
    std::map<std::int64_t, std::string> kindOf;
    for (const auto& item : items) kindOf.emplace(item.id, item.kind);
    work(
        [database = deps_.database, clock = deps_.clock, expanded, kindOf] {
            const auto db = database();
            DiscardOutcome out;
            // All of it or nothing: a failing write rolls the whole discard back.
            db->transaction([&] {
                for (const auto id : expanded) {
                    // discardNode may have handled this id already while rescuing items from a new
                    // parent.
                    if (out.processed.contains(id)) continue;
                    const auto kind = kindOf.find(id);
                    if (kind == kindOf.end()) {
                        out.processed.insert(id);
                        continue;
                    }
                    const auto& k = kind->second;
                    if (k == "collection" || k == "folder" || k == "request") {
                        // Adds the id to processed itself; the other branches have to do so here.
                        discardNode(*db, id, out, *clock);
                    } else if (k == "environment") {
                        discardEnvironment(*db, id, out);
                        out.processed.insert(id);
                        out.environmentsTouched = true;
                    } else if (k == "variable") {
                        discardVariable(*db, id);
                        out.processed.insert(id);
                        out.environmentsTouched = true;
                    } else {
                        out.processed.insert(id);
                    }
                }
            });
            return out;
        },
        [this](DiscardOutcome out) {
            // Runs after the transaction has ended, so listeners that read the database find the
            // discarded state. If the job failed, no notice goes out.
            for (const auto id : out.deletedEnvironments) deps_.environments->emitEvent(DeleteEnvironment{id});
            for (auto& notice : out.collectionNotices) deps_.collections->emitEvent(std::move(notice));
            if (out.environmentsTouched && deps_.onEnvironmentsChanged) deps_.onEnvironmentsChanged();
            // The list and selection as they are now: a selection made meanwhile is kept.
            std::vector<PendingChangeItem> remaining;
            for (const auto& item : state().items)
                if (!out.processed.contains(item.id)) remaining.push_back(item);
            std::vector<std::int64_t> selection;
            for (const auto id : state().selectedNodeIds)
                if (!out.processed.contains(id)) selection.push_back(id);
            // An empty list leaves no rows to look up, so the second job is skipped.
            if (remaining.empty())
                return emitState(
                    state().copyWith(std::move(remaining), std::nullopt, std::nullopt, std::move(selection)));
            work(
                [database = deps_.database, remaining, selection] {
                    const auto db = database();
                    std::set<std::int64_t> existing;
                    // A deleted collection or folder also takes descendants that were not in the
                    // batch, so their ids are missing from processed. Looking up each row finds
                    // them.
                    for (const auto& item : remaining) {
                        const bool exists =
                            item.kind == "environment" ? db->getEnvironmentRaw(item.id).has_value()
                            : item.kind == "variable"
                                ? db->environmentVariables().count({.where = "id = ?", .params = {item.id}}) > 0
                                : db->getNodeIncludingDeleted(item.id).has_value();
                        if (exists) existing.insert(item.id);
                    }
                    std::pair<std::vector<PendingChangeItem>, std::vector<std::int64_t>> kept;
                    for (const auto& item : remaining)
                        if (existing.contains(item.id)) kept.first.push_back(item);
                    // The selection gets the same filter, so it keeps no id whose row is gone.
                    for (const auto id : selection)
                        if (existing.contains(id)) kept.second.push_back(id);
                    return kept;
                },
                [this](std::pair<std::vector<PendingChangeItem>, std::vector<std::int64_t>> kept) {
                    emitState(
                        state().copyWith(std::move(kept.first), std::nullopt, std::nullopt, std::move(kept.second)));
                },
                [this](std::exception_ptr failure) { failWith(failure); });
        },
        [this](std::exception_ptr failure) { failWith(failure); });
}

}  // namespace tolvo
