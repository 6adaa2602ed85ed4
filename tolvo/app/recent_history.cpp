/*
 * Serves the welcome screen's recent list from a copy held in memory. load() fetches and sorts the
 * rows in the background, then replaces that copy and signals the change, after which listeners
 * read it again through newest(). A counter and a liveness token decide whether a finished read
 * may still touch the object.
 */
#include "app/recent_history.h"

#include <algorithm>

#include "core/future.h"
#include "core/logging/app_logger.h"

namespace tolvo {

StoredRecentHistory::StoredRecentHistory(std::shared_ptr<ResponseHistoryRepository> history, TabsBloc& tabs,
                                         QObject& context)
    : history_(std::move(history)), tabs_(tabs), context_(context) {}

void StoredRecentHistory::load(std::int64_t workspaceId) {
    // Numbers this read so that a later load() outdates it. With two loads started in a row, the
    // first carries 1 and the counter stands at 2, so the first result is dropped whichever ends
    // first.
    const auto read = ++reads_;
    runInBackground([history = history_, workspaceId]() -> std::vector<HistoryItemModel> {
        try {
            auto items = history->getAllHistoryItems(workspaceId);
            std::ranges::stable_sort(items, [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
            return items;
        } catch (const std::exception& e) {
            AppLogger::shared()
                .scoped("ui", "Welcome")
                .error("Failed to load the recent history", {.function = "load", .error = LogError(e)});
            // A failed read yields an empty list, which then replaces the shown items like a
            // normal result.
            return {};
        }
    }).then(&context_, [this, read, alive = std::weak_ptr<bool>(alive_)](std::vector<HistoryItemModel> items) {
        // The application outlives this source: a read that ends after it went finds nothing.
        if (alive.expired() || read != reads_) return;
        items_ = std::move(items);
        changed_.publish(true);
    });
}

// Copies from the front of a list that load() sorted newest first. The limit is clamped, so asking
// for 5 of 3 items gives 3.
std::vector<HistoryItemModel> StoredRecentHistory::newest(std::size_t limit) const {
    return {items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(std::min(limit, items_.size()))};
}

Subscription StoredRecentHistory::listen(std::function<void()> onChange) {
    return changed_.subscribe([onChange = std::move(onChange)](const bool&) { onChange(); });
}

void StoredRecentHistory::open(std::int64_t workspaceId, const HistoryItemModel& item) {
    tabs_.add(AddTabEvent{.workspaceId = workspaceId,
                          .tabName = item.name,
                          .tabType = TabType::historyItem,
                          .sourceId = item.id,
                          .isNewRequest = false,
                          .method = "GET",
                          .responseFilePath = item.responseFilePath.empty()
                                                  ? std::nullopt
                                                  : std::optional<std::string>(item.responseFilePath)});
}

}  // namespace tolvo
