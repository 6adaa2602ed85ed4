#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvo {

// One progress report of a sync run. `phase` is "preflight", "resetting",
// "pulling", "pushing" or "completed".
struct BatchSyncProgress {
    std::string phase;
    std::string message;
    std::optional<int> current;
    std::optional<int> total;

    bool operator==(const BatchSyncProgress&) const = default;
};

using BatchSyncProgressCallback = std::function<void(const BatchSyncProgress&)>;
// What the pull and push steps report: a message and optional counts (current, total).
using SyncStepProgressCallback =
    std::function<void(const std::string& message, std::optional<int> current, std::optional<int> total)>;

// The counts of one pull: entities applied and deletions applied.
struct BatchPullResult {
    int appliedCount = 0;
    int deletedCount = 0;

    bool operator==(const BatchPullResult&) const = default;
};

// The counts of one push, and the newest server time it was given.
struct BatchPushCounts {
    int acceptedCount = 0;
    int rejectedCount = 0;
    std::int64_t serverTimestamp = 0;

    bool operator==(const BatchPushCounts&) const = default;
};

// The answer of one sync run.
struct BatchSyncResult {
    std::optional<BatchPullResult> pullResult;
    std::optional<BatchPushCounts> pushResult;
    std::chrono::milliseconds duration{0};
    bool preflightFailed = false;
    std::optional<std::string> errorMessage;

    bool operator==(const BatchSyncResult&) const = default;
};

// The outcome of one run as the user interface sees it.
struct WorkspaceSyncResult {
    bool success = false;
    int pulledChanges = 0;
    int appliedChanges = 0;
    int pushedChanges = 0;
    int conflicts = 0;
    // Pushed changes the backend refused; they stay marked for push.
    int rejectedChanges = 0;
    std::chrono::milliseconds duration{0};
    std::optional<std::string> errorMessage;

    static WorkspaceSyncResult failure(std::chrono::milliseconds duration, std::string errorMessage);

    bool operator==(const WorkspaceSyncResult&) const = default;
};

}  // namespace tolvo
