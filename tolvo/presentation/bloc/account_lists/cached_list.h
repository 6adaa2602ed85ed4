#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"

namespace tolvo {

// "Never synced", or the time since the last sync in whole units: "<s>s ago", "<m>m ago",
// "<h>h ago", "<d>d ago".
std::string lastUpdatedText(const std::optional<Clock::TimePoint>& lastSyncedAt, Clock::TimePoint now);

// The fresh records in the order of the list on screen: each shown record replaced by the fresh
// one of the same id (dropped when there is none), then the fresh records not shown yet, in their
// order. Of two fresh records with one id the later wins.
template <class T>
std::vector<T> mergePreservingOrder(const std::vector<T>& current, const std::vector<T>& fresh) {
    std::map<std::int64_t, const T*> byId;
    for (const auto& r : fresh) byId[r.id] = &r;
    std::vector<T> merged;
    std::map<std::int64_t, bool> shown;
    for (const auto& r : current) {
        shown[r.id] = true;
        if (const auto it = byId.find(r.id); it != byId.end()) merged.push_back(*it->second);
    }
    for (const auto& r : fresh) {
        if (shown.contains(r.id)) continue;
        shown[r.id] = true;
        merged.push_back(*byId[r.id]);
    }
    return merged;
}

// Whether the merged list shows anything the current one does not: another length, an id that is
// not shown, or a record whose shown fields (`sameShown`) differ.
template <class T, class SameShown>
bool hasDataChanged(const std::vector<T>& current, const std::vector<T>& merged, SameShown sameShown) {
    if (current.size() != merged.size()) return true;
    std::map<std::int64_t, const T*> byId;
    for (const auto& r : current) byId[r.id] = &r;
    for (const auto& r : merged) {
        const auto it = byId.find(r.id);
        if (it == byId.end() || !sameShown(*it->second, r)) return true;
    }
    return false;
}

}  // namespace tolvo
