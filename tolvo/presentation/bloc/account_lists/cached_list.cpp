/*
 * Formats the age of a list's last sync, choosing the largest unit that fits.
 */
#include "presentation/bloc/account_lists/cached_list.h"

namespace tolvo {

std::string lastUpdatedText(const std::optional<Clock::TimePoint>& lastSyncedAt, Clock::TimePoint now) {
    if (!lastSyncedAt) return "Never synced";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *lastSyncedAt).count();
    if (seconds < 60) return std::to_string(seconds) + "s ago";
    // Integer division drops the remainder: 3599 seconds give "59m ago", 3600 give "1h ago".
    if (seconds < 3600) return std::to_string(seconds / 60) + "m ago";
    if (seconds < 86400) return std::to_string(seconds / 3600) + "h ago";
    return std::to_string(seconds / 86400) + "d ago";
}

}  // namespace tolvo
