#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json/ordered_json.h"
#include "services/sync/merge_snapshots.h"

namespace tolvo {

// Items of one list grouped by merge key, keys in order of first appearance.
template <typename T>
struct KeyedGroups {
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::vector<T>> groups;

    bool has(const std::string& key) const { return groups.contains(key); }
    const std::vector<T>& at(const std::string& key) const { return groups.at(key); }
};

// Three-way merge of keyed lists: base (last synced), local and server.
struct ThreeWayMerge {
    // The server decides: a key the server changed since the base takes the
    // server's items; a key the server left as it was keeps the local items; a
    // key deleted on either side stays deleted; new keys from either side are
    // kept, the server's winning when both added it. Result order: the server's
    // keys, then keys only the local list has.
    template <typename T>
    static std::vector<T> merge(const std::vector<T>& base, const std::vector<T>& local, const std::vector<T>& server) {
        auto baseGroups = groupByKey(base);
        auto localGroups = groupByKey(local);
        auto serverGroups = groupByKey(server);
        std::vector<T> merged;
        auto append = [&merged](const std::vector<T>& items) {
            merged.insert(merged.end(), items.begin(), items.end());
        };
        for (const auto& key : serverGroups.keys) {
            const auto& serverItems = serverGroups.at(key);
            if (!baseGroups.has(key)) {
                append(serverItems);
            } else if (localGroups.has(key)) {
                append(listsEqual(serverItems, baseGroups.at(key)) ? localGroups.at(key) : serverItems);
            }
        }
        for (const auto& key : localGroups.keys) {
            if (!serverGroups.has(key) && !baseGroups.has(key)) append(localGroups.at(key));
        }
        return merged;
    }

    // Variables merged by key, enabled flag and order, each keeping its local
    // value; a variable new from the server gets the empty value unless a local
    // variable has its id.
    static tolvo::common::OrderedJson mergeVariablesPreservingValues(const std::vector<VariableMergeSnapshot>& base,
                                                                     const std::vector<nlohmann::json>& localItems,
                                                                     const std::vector<nlohmann::json>& serverItems);

    template <typename T>
    static bool listsEqual(const std::vector<T>& a, const std::vector<T>& b) {
        return a == b;
    }

    template <typename T>
    static KeyedGroups<T> groupByKey(const std::vector<T>& items) {
        KeyedGroups<T> out;
        for (const auto& item : items) {
            auto key = item.mergeKey();
            auto [it, inserted] = out.groups.try_emplace(key);
            if (inserted) out.keys.push_back(key);
            it->second.push_back(item);
        }
        return out;
    }
};

// The object items of a variables text; an empty, "[]" or unreadable text gives none.
std::vector<nlohmann::json> parseLocalVariableData(const std::string& text);

// The base variables of a node snapshot ("variables_data", else "variables").
std::vector<VariableMergeSnapshot> parseVariableSnapshotsFromData(const nlohmann::json& snapshot);

}  // namespace tolvo
