/*
 * Reads recent entries out of whatever the history state holds at that moment. Loading and opening
 * only add events, so newest gives an empty list until a loaded state is there.
 */
#include "presentation/history/history_recent_items.h"

namespace tolvo {

void HistoryRecentItems::load(std::int64_t workspaceId) {
    history_.add(GetHistoryEvent{workspaceId});
}

std::vector<HistoryItemModel> HistoryRecentItems::newest(std::size_t limit) const {
    std::vector<HistoryItemModel> items;
    const auto* loaded = std::get_if<HistoryLoaded>(&history_.state());
    if (!loaded) return items;
    for (const auto& group : loaded->groups)
        for (const auto& item : group.items) {
            // Tested before the push, so a limit of 0 gives nothing. Groups of 2 and 3 entries
            // with limit 4 give 2 + 2.
            if (items.size() == limit) return items;
            items.push_back(item);
        }
    return items;
}

Subscription HistoryRecentItems::listen(std::function<void()> onChange) {
    return history_.listen([onChange = std::move(onChange)](const HistoryState&) { onChange(); });
}

void HistoryRecentItems::open(std::int64_t workspaceId, const HistoryItemModel& item) {
    history_.add(OpenHistoryItemEvent{workspaceId, item.id, item.name});
}

}  // namespace tolvo
