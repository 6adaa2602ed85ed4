/*
 * Keeps the actions of request tabs in a list ordered by first registration, looked up by linear
 * search, with the id of the source that registered last beside it as the fallback.
 */
#include "core/shortcuts/tab_actions_registry.h"

#include <algorithm>

namespace tolvo {

void TabActionsRegistry::registerActions(std::int64_t sourceId, TabActions actions) {
    auto it = std::ranges::find(actions_, sourceId, &std::pair<std::int64_t, TabActions>::first);
    if (it != actions_.end()) {
        it->second = std::move(actions);
    } else {
        actions_.emplace_back(sourceId, std::move(actions));
    }
    // A repeated registration takes the fallback too: after 1, 2, 1 the list is still 1, 2 but the
    // fallback is 1, and unregistering 1 hands it to 2.
    fallback_ = sourceId;
}

void TabActionsRegistry::unregister(std::int64_t sourceId) {
    std::erase_if(actions_, [sourceId](const auto& entry) { return entry.first == sourceId; });
    if (fallback_ != sourceId) return;
    fallback_ = actions_.empty() ? std::nullopt : std::optional<std::int64_t>(actions_.back().first);
}

std::optional<TabActions> TabActionsRegistry::get(std::int64_t sourceId) const {
    auto it = std::ranges::find(actions_, sourceId, &std::pair<std::int64_t, TabActions>::first);
    if (it == actions_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::int64_t> TabActionsRegistry::sourceIds() const {
    std::vector<std::int64_t> ids;
    ids.reserve(actions_.size());
    for (const auto& [id, actions] : actions_) ids.push_back(id);
    return ids;
}

}  // namespace tolvo
