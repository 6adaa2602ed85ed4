/*
 * Keeps the sync progress of a workspace in one stored row: how far pulling got, which first loads
 * are done, running totals and the last failure. WorkspaceDatabase reads it as
 * WorkspaceSyncStatusData and writes it through companions that set a few fields, so separate
 * steps of a sync update their own columns without rewriting the others. Every number and flag
 * besides the key has a column default and the remaining fields are nullable, so the workspace id
 * alone is enough to create a row.
 */
#pragma once

#include "data/table.h"

namespace tolvo::db {

// One row of sync cursors and flags per workspace.
struct WorkspaceSyncStatusData {
    // Serves as primary key and as reference to workspaces (id), so the row is looked up by
    // workspace and goes away with it.
    std::int64_t workspaceId = 0;
    // Passed in as a server timestamp by updateLastBatchPullTimestamp, while the three times after
    // it are taken from the local clock. Do not compare the two kinds directly.
    std::int64_t lastBatchPullTimestamp = 0;
    std::optional<DateTime> lastSyncedAt;
    // Written by updateLastPushAt without touching lastSyncedAt, which is stored together with the
    // pull cursor instead.
    std::optional<DateTime> lastPushAt;
    std::optional<DateTime> lastPullAt;
    std::int64_t totalChangesPushed = 0;
    std::int64_t totalChangesPulled = 0;
    // Stored in the database, so a value of true stays after the process ends until something
    // writes false.
    bool syncInProgress = false;
    std::optional<std::string> lastSyncError;
    std::optional<DateTime> syncStartedAt;
    // Callers of isInitialCollectionLoadCompleted see false both for this value and for a
    // workspace that has no row yet.
    bool initialCollectionLoadCompleted = false;
    std::int64_t environmentSyncVersion = 0;
    bool initialEnvironmentLoadCompleted = false;
    std::int64_t runnerPresetSyncVersion = 0;
    // The table does not tie this total to the two counters after it, so whoever writes them has
    // to keep them in step.
    std::int64_t totalSyncs = 0;
    std::int64_t successfulSyncs = 0;
    std::int64_t failedSyncs = 0;
    // A separate column from lastSyncError, so clearing that one leaves the last recorded failure
    // readable.
    std::optional<std::string> lastFailedReason;
    std::optional<DateTime> lastFailedAt;
    std::int64_t totalConflicts = 0;
    std::int64_t totalVersionMismatchRetries = 0;
    std::int64_t lastSyncDurationMs = 0;

    bool operator==(const WorkspaceSyncStatusData&) const = default;
};

// An absent field is not written, which lets updateLastPushAt store one time and leave the
// counters alone. Equality looks at presence too: an absent counter differs from one that is set
// to 0.
struct WorkspaceSyncStatusCompanion {
    Value<std::int64_t> workspaceId;
    Value<std::int64_t> lastBatchPullTimestamp;
    // For this and the other nullable fields, assigning std::nullopt clears the column, while
    // leaving the field absent keeps what is stored.
    Value<std::optional<DateTime>> lastSyncedAt;
    Value<std::optional<DateTime>> lastPushAt;
    Value<std::optional<DateTime>> lastPullAt;
    Value<std::int64_t> totalChangesPushed;
    Value<std::int64_t> totalChangesPulled;
    Value<bool> syncInProgress;
    Value<std::optional<std::string>> lastSyncError;
    Value<std::optional<DateTime>> syncStartedAt;
    Value<bool> initialCollectionLoadCompleted;
    Value<std::int64_t> environmentSyncVersion;
    Value<bool> initialEnvironmentLoadCompleted;
    Value<std::int64_t> runnerPresetSyncVersion;
    Value<std::int64_t> totalSyncs;
    Value<std::int64_t> successfulSyncs;
    Value<std::int64_t> failedSyncs;
    Value<std::optional<std::string>> lastFailedReason;
    Value<std::optional<DateTime>> lastFailedAt;
    Value<std::int64_t> totalConflicts;
    Value<std::int64_t> totalVersionMismatchRetries;
    Value<std::int64_t> lastSyncDurationMs;

    // The insert form: the columns an insert must carry; everything else stays absent.
    static WorkspaceSyncStatusCompanion insert() {
        // Every field is absent, workspaceId too, so a caller that wants the row of a given
        // workspace sets that field on the result.
        WorkspaceSyncStatusCompanion c;
        return c;
    }

    bool operator==(const WorkspaceSyncStatusCompanion&) const = default;
};

struct WorkspaceSyncStatusTable
    : TableBase<WorkspaceSyncStatusTable, WorkspaceSyncStatusData, WorkspaceSyncStatusCompanion> {
    static constexpr std::string_view name = "workspace_sync_status";
    static constexpr std::string_view rowName = "WorkspaceSyncStatusData";
    static constexpr std::string_view companionName = "WorkspaceSyncStatusCompanion";
    // The workspace id is the whole key, so a workspace can have one row at most.
    static std::vector<std::string_view> primaryKey() { return {"workspace_id"}; }
    static std::vector<std::vector<std::string_view>> uniqueKeys() { return {}; }

    static const auto& columns() {
        // The defaults agree with the initializers of WorkspaceSyncStatusData: a row inserted with
        // just workspaceId 5 reads back with numbers 0, flags false and nullable fields empty.
        // getOrCreateSyncStatus inserts exactly such a row, so a new column that cannot be null
        // needs a default as well.
        static const auto all = std::make_tuple(
            column("workspace_id", "workspaceId", &WorkspaceSyncStatusData::workspaceId,
                   &WorkspaceSyncStatusCompanion::workspaceId,
                   constrained("REFERENCES workspaces (id) ON DELETE CASCADE")),
            column("last_batch_pull_timestamp", "lastBatchPullTimestamp",
                   &WorkspaceSyncStatusData::lastBatchPullTimestamp,
                   &WorkspaceSyncStatusCompanion::lastBatchPullTimestamp, withDefault(intDefault(0))),
            column("last_synced_at", "lastSyncedAt", &WorkspaceSyncStatusData::lastSyncedAt,
                   &WorkspaceSyncStatusCompanion::lastSyncedAt),
            column("last_push_at", "lastPushAt", &WorkspaceSyncStatusData::lastPushAt,
                   &WorkspaceSyncStatusCompanion::lastPushAt),
            column("last_pull_at", "lastPullAt", &WorkspaceSyncStatusData::lastPullAt,
                   &WorkspaceSyncStatusCompanion::lastPullAt),
            column("total_changes_pushed", "totalChangesPushed", &WorkspaceSyncStatusData::totalChangesPushed,
                   &WorkspaceSyncStatusCompanion::totalChangesPushed, withDefault(intDefault(0))),
            column("total_changes_pulled", "totalChangesPulled", &WorkspaceSyncStatusData::totalChangesPulled,
                   &WorkspaceSyncStatusCompanion::totalChangesPulled, withDefault(intDefault(0))),
            column("sync_in_progress", "syncInProgress", &WorkspaceSyncStatusData::syncInProgress,
                   &WorkspaceSyncStatusCompanion::syncInProgress, withDefault(boolDefault(false))),
            column("last_sync_error", "lastSyncError", &WorkspaceSyncStatusData::lastSyncError,
                   &WorkspaceSyncStatusCompanion::lastSyncError),
            column("sync_started_at", "syncStartedAt", &WorkspaceSyncStatusData::syncStartedAt,
                   &WorkspaceSyncStatusCompanion::syncStartedAt),
            column("initial_collection_load_completed", "initialCollectionLoadCompleted",
                   &WorkspaceSyncStatusData::initialCollectionLoadCompleted,
                   &WorkspaceSyncStatusCompanion::initialCollectionLoadCompleted, withDefault(boolDefault(false))),
            column("environment_sync_version", "environmentSyncVersion",
                   &WorkspaceSyncStatusData::environmentSyncVersion,
                   &WorkspaceSyncStatusCompanion::environmentSyncVersion, withDefault(intDefault(0))),
            column("initial_environment_load_completed", "initialEnvironmentLoadCompleted",
                   &WorkspaceSyncStatusData::initialEnvironmentLoadCompleted,
                   &WorkspaceSyncStatusCompanion::initialEnvironmentLoadCompleted, withDefault(boolDefault(false))),
            column("runner_preset_sync_version", "runnerPresetSyncVersion",
                   &WorkspaceSyncStatusData::runnerPresetSyncVersion,
                   &WorkspaceSyncStatusCompanion::runnerPresetSyncVersion, withDefault(intDefault(0))),
            column("total_syncs", "totalSyncs", &WorkspaceSyncStatusData::totalSyncs,
                   &WorkspaceSyncStatusCompanion::totalSyncs, withDefault(intDefault(0))),
            column("successful_syncs", "successfulSyncs", &WorkspaceSyncStatusData::successfulSyncs,
                   &WorkspaceSyncStatusCompanion::successfulSyncs, withDefault(intDefault(0))),
            column("failed_syncs", "failedSyncs", &WorkspaceSyncStatusData::failedSyncs,
                   &WorkspaceSyncStatusCompanion::failedSyncs, withDefault(intDefault(0))),
            column("last_failed_reason", "lastFailedReason", &WorkspaceSyncStatusData::lastFailedReason,
                   &WorkspaceSyncStatusCompanion::lastFailedReason),
            column("last_failed_at", "lastFailedAt", &WorkspaceSyncStatusData::lastFailedAt,
                   &WorkspaceSyncStatusCompanion::lastFailedAt),
            column("total_conflicts", "totalConflicts", &WorkspaceSyncStatusData::totalConflicts,
                   &WorkspaceSyncStatusCompanion::totalConflicts, withDefault(intDefault(0))),
            column("total_version_mismatch_retries", "totalVersionMismatchRetries",
                   &WorkspaceSyncStatusData::totalVersionMismatchRetries,
                   &WorkspaceSyncStatusCompanion::totalVersionMismatchRetries, withDefault(intDefault(0))),
            column("last_sync_duration_ms", "lastSyncDurationMs", &WorkspaceSyncStatusData::lastSyncDurationMs,
                   &WorkspaceSyncStatusCompanion::lastSyncDurationMs, withDefault(intDefault(0))));
        return all;
    }
};

}  // namespace tolvo::db
