/*
 * Merges the parameter, header and variable lists of a node from their base, local and server
 * versions. Parameters and headers are read into snapshots, merged by ThreeWayMerge, and then
 * given their final value by decideValue, which looks again at the three inputs. Variables take
 * another path: local and server stay whole JSON items, and the merged list is returned as text.
 * The functions share no state, and a field of the wrong kind in a snapshot surfaces as a
 * MergeTypeError from the snapshot readers.
 */
#include "services/sync/entity_list_merge.h"

#include <unordered_map>
#include <vector>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "services/sync/three_way_merge.h"

namespace tolvo {

namespace {

// Input that is not an array counts as an empty list and items that are not objects are skipped,
// but a wrongly typed field inside an object still throws from fromMap.
template <typename Snapshot>
std::vector<Snapshot> readSnapshots(const nlohmann::json& array) {
    std::vector<Snapshot> out;
    if (!array.is_array()) return out;
    for (const auto& item : array) {
        if (item.is_object()) out.push_back(Snapshot::fromMap(item));
    }
    return out;
}

std::unordered_map<std::string, nlohmann::json> localItemsById(const nlohmann::json& array) {
    std::unordered_map<std::string, nlohmann::json> out;
    if (!array.is_array()) return out;
    for (const auto& item : array) {
        if (!item.is_object()) continue;
        auto id = merge_fields::text(item, "id");
        // Items without an id are left out, so decideValue later finds no local item for them.
        // When an id occurs twice the last item wins, unlike in firstBy.
        if (!id.empty()) out[id] = item;
    }
    return out;
}

template <typename Snapshot, typename KeyOf>
std::unordered_map<std::string, Snapshot> firstBy(const std::vector<Snapshot>& items, KeyOf keyOf) {
    std::unordered_map<std::string, Snapshot> out;
    // try_emplace leaves an existing entry alone, so the first of several items with the same key
    // is the one compared against.
    for (const auto& item : items) out.try_emplace(keyOf(item), item);
    return out;
}

// A value edited only locally survives even where the server's group won the
// list merge; a value edited on both sides comes from the server.
template <typename Snapshot>
std::string decideValue(const Snapshot& merged, const nlohmann::json* local, const Snapshot* base,
                        const Snapshot* server) {
    // With no local item under this id there is no local edit to protect, and the merge result
    // stands.
    if (local == nullptr) return merged.value;
    auto localValue = merge_fields::text(*local, "value");
    if (base != nullptr) {
        bool editedLocally = localValue != base->value;
        // An item missing on the server counts as a value the server did not change. With base
        // "a", local "b" and server "a" the result is "b"; with server "c" it is the merged value.
        bool serverKeptValue = server == nullptr || server->value == base->value;
        return editedLocally && serverKeptValue ? localValue : merged.value;
    }
    // Without a base item no edit can be detected, so a local value that is present and not null
    // wins, even when it is an empty text.
    auto raw = local->find("value");
    return raw != local->end() && !raw->is_null() ? localValue : merged.value;
}

// The pointer refers into the map, so the map must outlive its use; null means not found.
template <typename Map>
auto* findIn(const Map& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Text that does not hold an array gives no items, so the caller sees it the same way as an empty
// list.
std::vector<nlohmann::json> objectItemsOfText(const std::string& text) {
    std::vector<nlohmann::json> out;
    auto parsed = common::parseJson<nlohmann::json>(text, false);
    if (!parsed.is_array()) return out;
    for (const auto& item : parsed) {
        if (item.is_object()) out.push_back(item);
    }
    return out;
}

// The base may be stored either as JSON text or as an array already parsed; any other kind leaves
// `array` null, which reads as no variables.
std::vector<VariableMergeSnapshot> baseVariablesOf(const nlohmann::json& value) {
    nlohmann::json array;
    if (value.is_string()) {
        array = common::parseJson<nlohmann::json>(value.get<std::string>(), false);
    } else if (value.is_array()) {
        array = value;
    }
    return readSnapshots<VariableMergeSnapshot>(array);
}

// The base goes in as snapshots, which carry no value, while local and server go in as whole items
// so that their values are at hand in the merge.
std::string mergedVariablesText(const std::vector<VariableMergeSnapshot>& base,
                                const std::vector<nlohmann::json>& local, const std::vector<nlohmann::json>& server) {
    return ThreeWayMerge::mergeVariablesPreservingValues(base, local, server).dump();
}

}  // namespace

tolvo::common::OrderedJson EntityListMerge::threeWayMergeParams(const nlohmann::json& base, const nlohmann::json& local,
                                                                const nlohmann::json& server) {
    auto baseSnaps = readSnapshots<ParameterMergeSnapshot>(base);
    auto serverSnaps = readSnapshots<ParameterMergeSnapshot>(server);
    // The snapshots of base and server are kept in variables because the lookups below need them
    // again after the merge.
    auto merged = ThreeWayMerge::merge(baseSnaps, readSnapshots<ParameterMergeSnapshot>(local), serverSnaps);
    auto localById = localItemsById(local);
    auto byId = [](const ParameterMergeSnapshot& s) { return s.id; };
    auto baseById = firstBy(baseSnaps, byId);
    auto serverById = firstBy(serverSnaps, byId);

    auto out = tolvo::common::OrderedJson::array();
    for (const auto& m : merged) {
        tolvo::common::OrderedJson item;
        item["id"] = m.id;
        item["key"] = m.key;
        // All three lookups use the id, so a parameter whose key was changed is still compared
        // with its own base value.
        item["value"] = decideValue(m, findIn(localById, m.id), findIn(baseById, m.id), findIn(serverById, m.id));
        item["active"] = m.isEnabled;
        item["order"] = m.order;
        out.push_back(std::move(item));
    }
    return out;
}

tolvo::common::OrderedJson EntityListMerge::threeWayMergeHeaders(const nlohmann::json& base,
                                                                 const nlohmann::json& local,
                                                                 const nlohmann::json& server) {
    auto baseSnaps = readSnapshots<HeaderMergeSnapshot>(base);
    auto serverSnaps = readSnapshots<HeaderMergeSnapshot>(server);
    auto merged = ThreeWayMerge::merge(baseSnaps, readSnapshots<HeaderMergeSnapshot>(local), serverSnaps);
    // Local items are looked up by id, but base and server by key. A merged header whose key is
    // not in the base therefore has no base value, and a non-null local value wins for it.
    auto localById = localItemsById(local);
    auto byKey = [](const HeaderMergeSnapshot& s) { return s.key; };
    auto baseByKey = firstBy(baseSnaps, byKey);
    auto serverByKey = firstBy(serverSnaps, byKey);

    // Created as an array so that an empty merge result is [] and not null.
    auto out = tolvo::common::OrderedJson::array();
    for (const auto& m : merged) {
        tolvo::common::OrderedJson item;
        item["id"] = m.id;
        item["key"] = m.key;
        item["value"] = decideValue(m, findIn(localById, m.id), findIn(baseByKey, m.key), findIn(serverByKey, m.key));
        item["active"] = m.isEnabled;
        item["isSecret"] = m.isSecret;
        item["order"] = m.order;
        out.push_back(std::move(item));
    }
    return out;
}

std::string EntityListMerge::threeWayMergeVariablesInRequestJson(const nlohmann::json& baseVariablesData,
                                                                 const std::string& localText,
                                                                 const std::string& serverText) {
    auto base = baseVariablesOf(baseVariablesData);
    auto server = objectItemsOfText(serverText);
    // Returning early keeps the local text exactly as it was; past this point the text is rebuilt
    // from parsed items, and its formatting may change.
    if (base.empty() && server.empty()) return localText;
    return mergedVariablesText(base, objectItemsOfText(localText), server);
}

std::string EntityListMerge::mergeVariablesData(const nlohmann::json& baseSnapshot, const std::string& localText,
                                                const std::optional<std::string>& pulledText) {
    auto base = parseVariableSnapshotsFromData(baseSnapshot);
    std::vector<nlohmann::json> server;
    // No pulled text leaves `server` empty, so together with an empty base it returns the local
    // text untouched.
    if (pulledText) server = parseLocalVariableData(*pulledText);
    if (base.empty() && server.empty()) return localText;
    return mergedVariablesText(base, parseLocalVariableData(localText), server);
}

}  // namespace tolvo
