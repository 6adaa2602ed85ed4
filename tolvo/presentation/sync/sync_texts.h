#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "presentation/bloc/sync/sync_bloc.h"

namespace tolvo {

// Whole minutes, ":" and the seconds in two digits: 250 reads "4:10".
QString formatCountdown(std::int64_t seconds);
// The age of the last sync: "now", "<m>m ago", "<h>h ago", "<d>d ago".
QString lastSyncAge(Clock::TimePoint lastSync, Clock::TimePoint now);
// "Last synced 12:05 AM": the time in local time on a twelve-hour clock.
QString lastSyncedAtText(Clock::TimePoint lastSync);
// "1 change to sync", "3 changes to sync".
QString changesToSyncText(std::size_t count);

// What the status card shows for the sync state and the number of pending changes.
enum class StatusTone { neutral, error, accent, success, caution };
struct StatusCardContent {
    QString title;
    QString detail;
    StatusTone tone = StatusTone::success;
    char32_t icon = 0;
    bool spinning = false;
    bool operator==(const StatusCardContent&) const = default;
};
StatusCardContent statusCardContent(const SyncState& state, std::size_t pendingItems);

// The automatic-sync choices, in their order: label and seconds (none: manual).
struct AutoSyncOption {
    QString label;
    std::optional<std::int64_t> seconds;
};
const std::vector<AutoSyncOption>& autoSyncOptions();

// The seconds until the next automatic run: the interval while no next time is known, else the
// whole seconds until it, held within 0 and the interval.
std::int64_t secondsRemaining(std::optional<std::int64_t> interval, std::optional<Clock::TimePoint> next,
                              Clock::TimePoint now);

}  // namespace tolvo
