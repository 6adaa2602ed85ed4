/*
 * Decides field by field how a pulled record meets a row with local edits: what counts as edited,
 * how two request texts combine, and whether anything is left to push. Row columns are turned into
 * JSON under the snapshot's key names so both sides can be compared directly. While merging, the
 * base is the old snapshot; for the check afterwards it is the server's new one.
 */
#include "services/sync_apply/pulled_merge_rules.h"

#include <array>
#include <stdexcept>

#include "common/json/bounded_json.h"
#include "services/sync/entity_list_merge.h"
#include "services/sync/merge_snapshots.h"
#include "services/sync_apply/pulled_snapshots.h"

namespace tolvo {
namespace {

const Json kNull = nullptr;

// Anything that is not an object yields null, so a missing base can be queried like an empty one.
const Json& member(const Json& object, std::string_view key) {
    if (!object.is_object()) return kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

bool isRealAgainstInteger(const Json& a, const Json& b) {
    return (a.is_number_float() && b.is_number_integer()) || (a.is_number_integer() && b.is_number_float());
}

// Unreadable text and JSON of another kind, such as "[]", both become {}, which callers detect
// with empty().
Json parseObjectOrEmpty(const std::string& text) {
    auto parsed = common::parseJson<Json>(text, false);
    return parsed.is_object() ? parsed : Json::object();
}

// Lets a value stored as JSON text be compared with the value itself. A JSON null becomes the text
// "null".
std::string textForm(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A list taking part in a merge: an array, or null for none; anything else stops the batch.
const Json& listOrNull(const Json& value, std::string_view what) {
    if (!value.is_null() && !value.is_array()) {
        // Stops instead of reading the value as an empty list, which a three-way merge would take
        // as the deletion of every item.
        throw MergeTypeError("Expected a list or null for " + std::string(what) + ", got " + value.type_name());
    }
    return value;
}

// Keeps a list the record does not have (null) distinct from one that is empty.
Json recordList(const std::optional<std::vector<Json>>& items) {
    if (!items) return nullptr;
    Json out = Json::array();
    for (const auto& item : *items) out.push_back(item);
    return out;
}

std::string variablesTextOf(const Json& request) {
    const Json& value = member(request, "variablesData");
    if (value.is_null()) return "[]";
    return textForm(value);
}

bool blankVariables(const std::string& text) {
    return text.empty() || text == "[]";
}

}  // namespace

// An unknown key throws, so a new snapshot key needs its own line here before it can be checked
// for local changes.
Json nodeValueForSnapshotKey(const db::Node& row, std::string_view key) {
    // An unset column becomes JSON null, which equals a key absent from the snapshot.
    auto orNull = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
    if (key == "name") return row.name;
    if (key == "parent_id") return orNull(row.parentId);
    if (key == "sort_order") return row.sortOrder;
    if (key == "description") return orNull(row.description);
    if (key == "auth_config") return orNull(row.authData);
    if (key == "prescript") return row.prescript;
    if (key == "postscript") return row.postscript;
    if (key == "variables_data") return row.variablesData;
    if (key == "request_json") return orNull(row.requestJson);
    throw std::invalid_argument("No node column for snapshot key " + std::string(key));
}

bool PulledMergeRules::isLocallyModified(const Json& rowValue, std::string_view key, const Json& base) {
    // Without a base nothing shows that the local value was ever synced, so it counts as an edit
    // and is kept.
    if (!base.is_object() || base.empty()) return true;
    const Json& baseValue = member(base, key);
    // The order column is a double while the snapshot may hold an integer; 2.0 against 2 is no
    // change.
    if (isRealAgainstInteger(rowValue, baseValue)) return rowValue.get<double>() != baseValue.get<double>();
    return rowValue != baseValue;
}

bool PulledMergeRules::jsonValueDiffers(const Json& local, const Json& base) {
    // A key the base never had makes any local value a change.
    if (base.is_null()) return true;
    if ((local.is_object() && base.is_object()) || (local.is_array() && base.is_array())) {
        return local.dump() != base.dump();
    }
    return textForm(local) != textForm(base);
}

bool PulledMergeRules::hasVariablesDataModifications(const std::string& rowVariables, const Json& snapshot) {
    // Values are stripped first, so filling one in on this device does not by itself make the node
    // pending.
    const std::string local = PulledSnapshots::stripVariableValues(rowVariables).value_or("");
    const Json& pulled = member(snapshot, "variables_data");
    const std::string server = textForm(pulled);
    if (local == server) return false;
    // A null or absent server list arrives here as the text "null" and counts as blank, like ""
    // and "[]".
    const bool serverBlank = server.empty() || server == "[]" || server == "null";
    return !(blankVariables(local) && serverBlank);
}

bool PulledMergeRules::hasLocalModifications(const db::Node& row, const Json& snapshot,
                                             const std::optional<std::string>& localRequestJson,
                                             const std::optional<std::string>& serverRequestJson) {
    auto modified = [&](std::string_view key) {
        return isLocallyModified(nodeValueForSnapshotKey(row, key), key, snapshot);
    };
    if (modified("name") || modified("sort_order")) return true;
    if (row.parentId && modified("parent_id")) return true;
    // Given either request text, the answer rests on the texts alone. The column checks below are
    // for collections and folders.
    if (localRequestJson || serverRequestJson) return localRequestJson.value_or("") != serverRequestJson.value_or("");
    if (modified("prescript") || modified("postscript") || modified("auth_config")) return true;
    return hasVariablesDataModifications(row.variablesData, snapshot);
}

std::string PulledMergeRules::mergeRequestJson(const Json& base, const BatchRequestDTO& record,
                                               const std::string& localJson, const std::string& serverJson) {
    const Json local = parseObjectOrEmpty(localJson);
    const Json server = parseObjectOrEmpty(serverJson);
    // An empty side yields to the other side's whole text. Local is tested first, so two empty
    // sides give the server's.
    if (local.empty()) return serverJson;
    if (server.empty()) return localJson;

    const Json& baseRequestText = member(base, "request_json");
    const Json baseRequest = baseRequestText.is_string() && !baseRequestText.get_ref<const std::string&>().empty()
                                 ? parseObjectOrEmpty(baseRequestText.get<std::string>())
                                 : Json::object();

    // Starts from the server, so a key not handled below keeps the server's value.
    Json result = server;
    static constexpr std::array kTopLevelKeys{
        "url", "method", "auth", "body", "prescript", "postscript", "skipParentScripts", "environmentId"};
    for (const char* key : kTopLevelKeys) {
        const Json& localValue = member(local, key);
        // With base and server method "GET" and local "POST", the result is "POST", while a url
        // changed only on the server stays. A null or absent local key never removes the server's
        // value.
        if (!localValue.is_null() && jsonValueDiffers(localValue, member(baseRequest, key))) result[key] = localValue;
    }
    // The base list comes from the snapshot's own key, not from its request text, and the server's
    // list from the pulled record.
    result["headers"] = EntityListMerge::threeWayMergeHeaders(listOrNull(member(base, "headers"), "snapshot headers"),
                                                              listOrNull(member(local, "headers"), "local headers"),
                                                              recordList(record.headers));
    // The same list is called "parameters" in the snapshot and "params" in the request text.
    result["params"] = EntityListMerge::threeWayMergeParams(
        listOrNull(member(base, "parameters"), "snapshot parameters"),
        listOrNull(member(local, "params"), "local params"), recordList(record.parameters));
    result["variablesData"] = EntityListMerge::threeWayMergeVariablesInRequestJson(
        member(base, "variables_data"), variablesTextOf(local), variablesTextOf(server));
    return result.dump();
}

}  // namespace tolvo
