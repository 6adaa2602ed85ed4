/*
 * Declares the values that describe syncing: the state of a workspace, the progress of a run, the
 * events sent out and the answer to a request. WorkspaceSyncResult links them, as a completed
 * progress, a completed event and a successful answer each carry one. Fields that apply only in
 * some cases are optional, and the phase, type or status beside them tells which to expect.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "services/sync/sync_circuit_breaker.h"
#include "services/sync_coordinator/sync_run_records.h"

namespace tolvo {

// What the coordinator knows of one registered workspace.
struct SyncCoordinatorState {
    bool isSyncing = false;
    bool isOffline = false;
    std::optional<Clock::TimePoint> lastSyncStarted;
    std::optional<Clock::TimePoint> lastSyncCompleted;
    std::optional<std::string> lastError;

    // The fields to replace; every other field is kept, except `lastError`,
    // which always takes the given value (none when not given).
    struct Changes {
        // An optional flag can tell "leave as it is" (empty) from "set to false".
        std::optional<bool> isSyncing = std::nullopt;
        std::optional<bool> isOffline = std::nullopt;
        std::optional<Clock::TimePoint> lastSyncStarted = std::nullopt;
        std::optional<Clock::TimePoint> lastSyncCompleted = std::nullopt;
        std::optional<std::string> lastError = std::nullopt;
    };
    // Takes the changes by value so that the error text can be moved into the new state.
    SyncCoordinatorState copyWith(Changes changes) const;

    // The times and the error are compared too, so two states that differ only in lastSyncStarted
    // are unequal.
    bool operator==(const SyncCoordinatorState&) const = default;
};

enum class WorkspaceSyncPhase { starting, pulling, pushing, completed };

// With the factories below, pulling and pushing may carry counts and a message, completed carries
// only the result, and starting carries nothing. They fill the struct by position, so moving a
// field changes what they set.
struct WorkspaceSyncProgress {
    WorkspaceSyncPhase phase = WorkspaceSyncPhase::starting;
    std::optional<std::int64_t> current;
    std::optional<std::int64_t> total;
    std::optional<std::string> message;
    std::optional<WorkspaceSyncResult> result;

    // Empty braces give the defaults, and the default phase is starting.
    static WorkspaceSyncProgress starting() { return {}; }
    static WorkspaceSyncProgress pulling(std::optional<std::int64_t> current, std::optional<std::string> message,
                                         std::optional<std::int64_t> total);
    static WorkspaceSyncProgress pushing(std::optional<std::int64_t> current, std::optional<std::string> message,
                                         std::optional<std::int64_t> total);
    static WorkspaceSyncProgress completed(WorkspaceSyncResult result);

    bool operator==(const WorkspaceSyncProgress&) const = default;
};

// Turns a run's progress report into the coordinator's progress.
WorkspaceSyncProgress mapBatchProgress(const BatchSyncProgress& progress);

// The order matters: syncCoordinatorEventTypeName uses the numeric value as an index into its list
// of names. Insert or move a value only together with its name there.
enum class SyncCoordinatorEventType {
    syncStarted,
    syncProgress,
    syncCompleted,
    syncFailed,
    initialSyncStarted,
    initialSyncCompleted,
    periodicSyncStarted,
    periodicSyncStopped,
    periodicTick,
    debounced,
    alreadySyncing,
    offline,
    notAuthenticated,
    circuitBreakerBlocked,
    circuitBreakerStateChanged,
    stateChanged,
    wentOffline,
    cameOnline,
    networkReconnected,
    workspaceRegistered,
    workspaceUnregistered,
};

std::string syncCoordinatorEventTypeName(SyncCoordinatorEventType type);

// One record serves the different event types. The factories set only type, workspaceId, result
// and error; the other fields have to be filled on the event they return.
struct SyncCoordinatorEvent {
    SyncCoordinatorEventType type = SyncCoordinatorEventType::stateChanged;
    // Empty when of() is called without an id; syncCompleted and syncFailed both demand one.
    std::optional<std::int64_t> workspaceId;
    std::optional<WorkspaceSyncResult> result;
    std::optional<WorkspaceSyncProgress> progress;
    std::optional<SyncCoordinatorState> state;
    std::optional<std::string> error;
    std::optional<std::chrono::milliseconds> interval;
    std::optional<CircuitBreakerState> breakerState;
    std::optional<std::chrono::milliseconds> retryAfter;

    static SyncCoordinatorEvent of(SyncCoordinatorEventType type,
                                   std::optional<std::int64_t> workspaceId = std::nullopt);
    static SyncCoordinatorEvent syncCompleted(WorkspaceSyncResult result, std::int64_t workspaceId);
    static SyncCoordinatorEvent syncFailed(std::string error, std::int64_t workspaceId);

    bool operator==(const SyncCoordinatorEvent&) const = default;
};

// success, failed and circuitBreakerOpen have factories that add a result or a message; the other
// outcomes can be built with of().
enum class SyncCoordinatorResultStatus {
    success,
    failed,
    debounced,
    alreadySyncing,
    offline,
    notAuthenticated,
    circuitBreakerOpen,
};

// The answer to a request for a sync.
struct SyncCoordinatorResult {
    // Starts as failed, so an answer that was never filled in does not read as a success.
    SyncCoordinatorResultStatus status = SyncCoordinatorResultStatus::failed;
    std::optional<WorkspaceSyncResult> result;
    std::optional<std::string> message;

    static SyncCoordinatorResult success(WorkspaceSyncResult result);
    static SyncCoordinatorResult failed(std::string message);
    static SyncCoordinatorResult circuitBreakerOpen(std::optional<std::chrono::milliseconds> retryAfter);
    // Leaves result and message empty, which suits outcomes whose status says enough, such as
    // debounced or offline.
    static SyncCoordinatorResult of(SyncCoordinatorResultStatus status) { return {status, std::nullopt, std::nullopt}; }

    bool operator==(const SyncCoordinatorResult&) const = default;
};

}  // namespace tolvo
