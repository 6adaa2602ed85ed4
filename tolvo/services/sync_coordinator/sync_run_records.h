#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "services/sync_apply/entity_batch_applier.h"
#include "services/sync_batch/batch_push_records.h"

namespace tolvo {

// One progress report of a sync run. `phase` is "preflight", "resetting",
// "pulling", "pushing" or "completed".
struct BatchSyncProgress {
    std::string phase;
    std::string message;
    std::optional<std::int64_t> current;
    std::optional<std::int64_t> total;

    bool operator==(const BatchSyncProgress&) const = default;
};

using BatchSyncProgressCallback = std::function<void(const BatchSyncProgress&)>;
// The counts of one pull: entities applied and deletions applied.
using BatchPullResult = BatchApplyResult;

// The answer of one sync run.
struct BatchSyncResult {
    std::optional<BatchPullResult> pullResult;
    std::optional<BatchPushResult> pushResult;
    std::chrono::milliseconds duration{0};
    bool preflightFailed = false;
    std::optional<std::string> errorMessage;

    bool operator==(const BatchSyncResult&) const = default;
};

// The outcome of one run as the user interface sees it.
struct WorkspaceSyncResult {
    bool success = false;
    std::int64_t pulledChanges = 0;
    std::int64_t appliedChanges = 0;
    std::int64_t pushedChanges = 0;
    std::int64_t conflicts = 0;
    // Pushed changes the backend refused, and those among them not sent at all because their
    // secrets could not be encrypted; all stay marked for push.
    std::int64_t rejectedChanges = 0;
    std::int64_t heldBackChanges = 0;
    std::chrono::milliseconds duration{0};
    std::optional<std::string> errorMessage;

    static WorkspaceSyncResult failure(std::chrono::milliseconds duration, std::string errorMessage);

    bool operator==(const WorkspaceSyncResult&) const = default;
};

}  // namespace tolvo
