/*
 * Builds the small value records in which sync results, progress, events and answers travel. A
 * run's BatchSyncProgress goes through mapBatchProgress and comes out as a WorkspaceSyncProgress,
 * while the named factories fill just the fields that suit their kind and leave the rest at the
 * defaults of the struct. No state is kept between calls, and copyWith works on a copy and leaves
 * its source unchanged.
 */
#include "services/sync_coordinator/sync_coordinator_records.h"

#include <array>

namespace tolvo {

// Success stays false and the change counts stay zero through the defaults of the record, so only
// the time and the message need setting.
WorkspaceSyncResult WorkspaceSyncResult::failure(std::chrono::milliseconds duration, std::string errorMessage) {
    WorkspaceSyncResult r;
    r.duration = duration;
    r.errorMessage = std::move(errorMessage);
    return r;
}

SyncCoordinatorState SyncCoordinatorState::copyWith(Changes changes) const {
    SyncCoordinatorState next = *this;
    // Tests whether a value was given, not whether it is true: a given false turns the flag off,
    // while an absent one keeps the old flag.
    if (changes.isSyncing) next.isSyncing = *changes.isSyncing;
    if (changes.isOffline) next.isOffline = *changes.isOffline;
    // A time can be replaced here but not cleared, because an empty optional means "keep".
    if (changes.lastSyncStarted) next.lastSyncStarted = changes.lastSyncStarted;
    if (changes.lastSyncCompleted) next.lastSyncCompleted = changes.lastSyncCompleted;
    // Set without a test, so a call that changes only isOffline also drops the old error; pass
    // lastError again to keep it.
    next.lastError = std::move(changes.lastError);
    return next;
}

WorkspaceSyncProgress WorkspaceSyncProgress::pulling(std::optional<std::int64_t> current,
                                                     std::optional<std::string> message,
                                                     std::optional<std::int64_t> total) {
    // The braces fill the fields by position: total stands before message in the struct, though
    // message comes before total in the parameters.
    return {WorkspaceSyncPhase::pulling, current, total, std::move(message), std::nullopt};
}

WorkspaceSyncProgress WorkspaceSyncProgress::pushing(std::optional<std::int64_t> current,
                                                     std::optional<std::string> message,
                                                     std::optional<std::int64_t> total) {
    return {WorkspaceSyncPhase::pushing, current, total, std::move(message), std::nullopt};
}

WorkspaceSyncProgress WorkspaceSyncProgress::completed(WorkspaceSyncResult result) {
    return {WorkspaceSyncPhase::completed, std::nullopt, std::nullopt, std::nullopt, std::move(result)};
}

WorkspaceSyncProgress mapBatchProgress(const BatchSyncProgress& progress) {
    if (progress.phase == "pulling")
        return WorkspaceSyncProgress::pulling(progress.current, progress.message, progress.total);
    if (progress.phase == "pushing")
        return WorkspaceSyncProgress::pushing(progress.current, progress.message, progress.total);
    if (progress.phase == "completed") {
        // The report's total becomes the pulled count: total 12 gives pulledChanges 12, and no
        // total gives 0. The other counts and the duration stay at zero.
        WorkspaceSyncResult done;
        done.success = true;
        done.pulledChanges = progress.total.value_or(0);
        return WorkspaceSyncProgress::completed(done);
    }
    // "preflight", "resetting" and unknown phase names end up here, without their message and
    // counts.
    return WorkspaceSyncProgress::starting();
}

std::string syncCoordinatorEventTypeName(SyncCoordinatorEventType type) {
    // The names stand in the order of the enum, since the enum value is the index: debounced has
    // the value 9 and reads names[9]. A new event type needs its name at the same position and a
    // larger array size.
    static constexpr std::array<const char*, 21> names = {
        "syncStarted",         "syncProgress",          "syncCompleted",
        "syncFailed",          "initialSyncStarted",    "initialSyncCompleted",
        "periodicSyncStarted", "periodicSyncStopped",   "periodicTick",
        "debounced",           "alreadySyncing",        "offline",
        "notAuthenticated",    "circuitBreakerBlocked", "circuitBreakerStateChanged",
        "stateChanged",        "wentOffline",           "cameOnline",
        "networkReconnected",  "workspaceRegistered",   "workspaceUnregistered",
    };
    // at() throws std::out_of_range for a value beyond the table instead of reading past its end.
    return names.at(static_cast<std::size_t>(type));
}

SyncCoordinatorEvent SyncCoordinatorEvent::of(SyncCoordinatorEventType type, std::optional<std::int64_t> workspaceId) {
    SyncCoordinatorEvent e;
    e.type = type;
    e.workspaceId = workspaceId;
    return e;
}

SyncCoordinatorEvent SyncCoordinatorEvent::syncCompleted(WorkspaceSyncResult result, std::int64_t workspaceId) {
    auto e = of(SyncCoordinatorEventType::syncCompleted, workspaceId);
    e.result = std::move(result);
    return e;
}

SyncCoordinatorEvent SyncCoordinatorEvent::syncFailed(std::string error, std::int64_t workspaceId) {
    auto e = of(SyncCoordinatorEventType::syncFailed, workspaceId);
    e.error = std::move(error);
    return e;
}

SyncCoordinatorResult SyncCoordinatorResult::success(WorkspaceSyncResult result) {
    return {SyncCoordinatorResultStatus::success, std::move(result), std::nullopt};
}

SyncCoordinatorResult SyncCoordinatorResult::failed(std::string message) {
    return {SyncCoordinatorResultStatus::failed, std::nullopt, std::move(message)};
}

SyncCoordinatorResult SyncCoordinatorResult::circuitBreakerOpen(std::optional<std::chrono::milliseconds> retryAfter) {
    // The cast cuts off fractions of a second, so 2500 ms reads "Retry in 2s". Without a wait time
    // the text names the cause instead.
    std::string message =
        retryAfter ? "Circuit breaker open. Retry in " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*retryAfter).count()) + "s"
                   : "Circuit breaker open due to repeated failures";
    return {SyncCoordinatorResultStatus::circuitBreakerOpen, std::nullopt, std::move(message)};
}

}  // namespace tolvo
