/*
 * Puts sync state, times and counts into the words, tone and icon that the sync views show. The
 * functions keep no changing state, and those that need the current time take it as an argument.
 * statusCardContent chooses one card text per state and words its pending counts through
 * changesToSyncText. The intervals in autoSyncOptions have the form secondsRemaining takes, and
 * its result is in the seconds formatCountdown expects.
 */
#include "presentation/sync/sync_texts.h"

#include <QDateTime>

#include <algorithm>

#include "presentation/theme/glyph.h"

namespace tolvo {

QString formatCountdown(std::int64_t seconds) {
    // Minutes are not carried into hours: 65 gives "1:05" and 3600 gives "60:00".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString lastSyncAge(Clock::TimePoint lastSync, Clock::TimePoint now) {
    // The cast drops the part minute, so 119 seconds count as 1 minute. A lastSync later than now
    // gives zero or less and reads "now".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - lastSync).count();
    if (minutes < 1) return QStringLiteral("now");
    if (minutes < 60) return QStringLiteral("%1m ago").arg(minutes);
    const auto hours = minutes / 60;
    if (hours < 24) return QStringLiteral("%1h ago").arg(hours);
    // Whole days, rounded down: 47 hours read "1d ago".
    return QStringLiteral("%1d ago").arg(hours / 24);
}

QString lastSyncedAtText(Clock::TimePoint lastSync) {
    // Counts from the clock's own epoch, which has to be the Unix epoch for the QDateTime below to
    // show the right hour.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(lastSync.time_since_epoch()).count();
    const auto local = QDateTime::fromMSecsSinceEpoch(ms).time();
    const int hour = local.hour();
    // Hours 0 and 12 both leave 0 and must read 12: 0 gives 12 AM, 12 gives 12 PM, 13 gives 1 PM.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("Last synced %1:%2 %3")
        .arg(shown)
        .arg(local.minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString changesToSyncText(std::size_t count) {
    return QStringLiteral("%1 change%2 to sync").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// The first matching state wins. pendingItems counts only when the state is none of the four
// tested here; a completed run goes by its own count instead.
StatusCardContent statusCardContent(const SyncState& state, std::size_t pendingItems) {
    if (std::holds_alternative<SyncOffline>(state))
        return {QStringLiteral("Offline"), QStringLiteral("Changes will sync when you reconnect"), StatusTone::neutral,
                glyph::kCloudOffline, false};
    if (const auto* error = std::get_if<SyncError>(&state))
        return {QStringLiteral("Sync Failed"), QString::fromStdString(syncErrorText(error->errorType, error->message)),
                StatusTone::error, glyph::kWarning, false};
    if (const auto* running = std::get_if<SyncInProgress>(&state))
        return {QStringLiteral("Syncing..."),
                running->message ? QString::fromStdString(*running->message) : QStringLiteral("Synchronizing..."),
                StatusTone::accent, glyph::kSync, true};
    if (const auto* done = std::get_if<SyncCompleted>(&state)) {
        // Tested before the pending count, so a run with both shows the caution text and not the
        // milder "Changes Pending".
        if (done->leftChangesBehind())
            return {QStringLiteral("Changes Not Synced"), QString::fromStdString(done->leftBehindText()),
                    StatusTone::caution, glyph::kWarning, false};
        // A run that left local changes unsent (a pull only, a push cut off) is not complete.
        if (done->pendingChangesCount > 0)
            return {QStringLiteral("Changes Pending"),
                    changesToSyncText(static_cast<std::size_t>(done->pendingChangesCount)), StatusTone::accent,
                    glyph::kSync, false};
        return {QStringLiteral("Sync Complete"), QString::fromStdString(done->summary()), StatusTone::success,
                glyph::kCheckMark, false};
    }
    if (pendingItems > 0)
        return {QStringLiteral("Changes Pending"), changesToSyncText(pendingItems), StatusTone::accent, glyph::kSync,
                false};
    return {QStringLiteral("All Synced"), QStringLiteral("Your data is up to date"), StatusTone::success,
            glyph::kCheckMark, false};
}

const std::vector<AutoSyncOption>& autoSyncOptions() {
    // Built on the first call and kept, so the returned reference stays valid. Manual has no
    // seconds, which secondsRemaining treats as 0.
    static const std::vector<AutoSyncOption> options = {{QStringLiteral("Manual"), std::nullopt},
                                                        {QStringLiteral("30s"), 30},
                                                        {QStringLiteral("4 min"), 240},
                                                        {QStringLiteral("6 min"), 360},
                                                        {QStringLiteral("10 min"), 600}};
    return options;
}

std::int64_t secondsRemaining(std::optional<std::int64_t> interval, std::optional<Clock::TimePoint> next,
                              Clock::TimePoint now) {
    const auto i = interval.value_or(0);
    // Manual gives 0 here even when a next time is known.
    if (!next || i == 0) return i;
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*next - now).count();
    // With an interval of 240, a run due in 300 seconds shows 240 and an overdue one shows 0. The
    // interval must not be negative, as clamp needs its lower bound to be no greater than the
    // upper.
    return std::clamp<std::int64_t>(left, 0, i);
}

}  // namespace tolvo
