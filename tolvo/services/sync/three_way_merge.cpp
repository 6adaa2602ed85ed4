/*
 * Merges variable lists from a base, the local side and the server, and puts the local values back
 * afterwards. The merge works on snapshots; values are looked up separately in the local items, so
 * a server value is not used. The parsing functions turn stored text or snapshot JSON into the
 * lists such a merge takes, and yield an empty list for unusable input.
 */
#include "services/sync/three_way_merge.h"

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"

namespace tolvo {

tolvo::common::OrderedJson ThreeWayMerge::mergeVariablesPreservingValues(
    const std::vector<VariableMergeSnapshot>& base, const std::vector<nlohmann::json>& localItems,
    const std::vector<nlohmann::json>& serverItems) {
    std::vector<VariableMergeSnapshot> server;
    for (const auto& item : serverItems) server.push_back(VariableMergeSnapshot::fromMap(item));
    std::vector<VariableMergeSnapshot> local;
    std::unordered_map<std::string, std::string> valueByKey;
    std::unordered_map<std::string, std::string> idByKey;
    std::unordered_map<std::string, std::string> valueById;
    for (const auto& item : localItems) {
        local.push_back(VariableMergeSnapshot::fromMap(item));
        auto key = merge_fields::text(item, "key");
        auto id = merge_fields::text(item, "id");
        auto value = merge_fields::text(item, "value");
        if (!key.empty()) {
            // When a key occurs twice locally the later value wins; for ids, try_emplace below
            // keeps the first.
            valueByKey[key] = value;
            idByKey[key] = id;
        }
        if (!id.empty()) valueById.try_emplace(id, value);
    }

    auto result = tolvo::common::OrderedJson::array();
    std::unordered_set<std::string> emittedKeys;
    for (const auto& snapshot : merge(base, local, server)) {
        // Only the first merged entry for a key is emitted.
        if (!emittedKeys.insert(snapshot.key).second) continue;
        auto knownId = idByKey.find(snapshot.key);
        std::string value;
        if (auto v = valueByKey.find(snapshot.key); v != valueByKey.end()) {
            value = v->second;
        } else if (auto byId = valueById.find(snapshot.id); byId != valueById.end()) {
            value = byId->second;
        }
        tolvo::common::OrderedJson item;
        // A key known locally keeps its local id, so the merge doesn't change the identity of an
        // existing variable.
        item["id"] = knownId != idByKey.end() ? knownId->second : snapshot.id;
        item["key"] = snapshot.key;
        item["value"] = value;
        item["enabled"] = snapshot.isEnabled;
        item["order"] = snapshot.order;
        result.push_back(std::move(item));
    }
    return result;
}

namespace {

std::vector<nlohmann::json> objectItems(const nlohmann::json& array) {
    std::vector<nlohmann::json> out;
    if (!array.is_array()) return out;
    for (const auto& item : array) {
        if (item.is_object()) out.push_back(item);
    }
    return out;
}

}  // namespace

// Unparsable text is treated like any other non-array and gives no items.
std::vector<nlohmann::json> parseLocalVariableData(const std::string& text) {
    if (text.empty() || text == "[]") return {};
    return objectItems(common::parseJson<nlohmann::json>(text, false));
}

std::vector<VariableMergeSnapshot> parseVariableSnapshotsFromData(const nlohmann::json& snapshot) {
    if (!snapshot.is_object()) return {};
    nlohmann::json source;
    // A null variables_data counts as missing and falls through to "variables". Either may be an
    // array or the JSON text of one.
    if (auto it = snapshot.find("variables_data"); it != snapshot.end() && !it->is_null()) {
        source = *it;
    } else if (auto v = snapshot.find("variables"); v != snapshot.end()) {
        source = *v;
    }
    std::vector<nlohmann::json> items;
    if (source.is_string()) {
        items = parseLocalVariableData(source.get<std::string>());
    } else if (source.is_array()) {
        items = objectItems(source);
    }
    std::vector<VariableMergeSnapshot> out;
    for (const auto& item : items) out.push_back(VariableMergeSnapshot::fromMap(item));
    return out;
}

}  // namespace tolvo
