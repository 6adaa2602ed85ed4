/*
 * Checks the conversions between a batch run and what the coordinator reports: error text to user
 * message, run result to workspace result, run phase to progress, and the helpers of the records.
 * The tests call these with literal values and compare what comes back, with no coordinator, clock
 * or event loop.
 */
#include <gtest/gtest.h>

#include "services/sync_coordinator/sync_coordinator_records.h"
#include "services/sync_coordinator/sync_result_mapping.h"

namespace tolvo {
namespace {

TEST(SyncErrorMessages, TheFirstMarkerFoundGivesTheMessage) {
    const std::string data = "Unable to sync data. Please try again or restart the app.";
    const std::string connection = "Unable to connect to the server. Please check your internet connection.";
    const std::string session = "Your session has expired. Please sign in again.";
    const std::string permission = "You don't have permission to access this workspace.";
    const std::string notFound = "The requested resource was not found.";
    const std::string server = "The server is temporarily unavailable. Please try again later.";
    const std::string timeout = "The sync operation timed out. Please try again.";
    // Some texts fit more than one message, so the order of the checks counts. "Connection timed
    // out" is a connection problem while "receive timed out" is a timeout, and a 401 together with
    // "Connection refused" gives the connection message, not the session one. Text without a known
    // marker gets the general message.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"db: SqliteException(19): constraint", data},
        {"FOREIGN KEY constraint failed", data},
        {"SocketException: broken", connection},
        {"network: Connection refused", connection},
        {"Connection reset by peer", connection},
        {"Connection timed out", connection},
        {"Network is unreachable", connection},
        {"bad response, status code: 401", session},
        {"Unauthorized", session},
        {"status code: 403", permission},
        {"Forbidden", permission},
        {"status code: 404", notFound},
        {"Not Found", notFound},
        {"status code: 503", server},
        {"Internal Server Error", server},
        {"Service Unavailable", server},
        {"TimeoutException after 30s", timeout},
        {"receive timed out", timeout},
        {"status code: 401 while Connection refused", connection},
        {"something odd", "An unexpected error occurred during sync. Please try again."},
    };
    for (const auto& c : cases) EXPECT_EQ(userFriendlySyncErrorMessage(c.text), c.message) << c.text;
}

TEST(SyncResultMapping, CountsComeFromThePullAndPushAndAPreflightRefusalFails) {
    BatchSyncResult run;
    // The pull gives 3 + 2 = 5, reported both as pulled and as applied. The push gives 4 accepted
    // and 1 rejected; its third field, 99, enters none of the counts.
    run.pullResult = BatchPullResult{3, 2};
    run.pushResult = BatchPushResult{4, 1, 99};
    run.duration = std::chrono::milliseconds(1500);
    const auto mapped = mapBatchResultToWorkspaceResult(run);
    EXPECT_TRUE(mapped.success);
    EXPECT_EQ(mapped.pulledChanges, 5);
    EXPECT_EQ(mapped.appliedChanges, 5);
    EXPECT_EQ(mapped.pushedChanges, 4);
    EXPECT_EQ(mapped.rejectedChanges, 1);
    EXPECT_EQ(mapped.conflicts, 0);
    EXPECT_EQ(mapped.duration, std::chrono::milliseconds(1500));
    EXPECT_EQ(rejectedChangesNotice(mapped),
              "Push completed with 1 rejection(s) \u2014 rejected items remain pending_push (accepted: 4)");

    // A run with neither a pull nor a push result is a success with zero counts, and zero
    // rejections give no notice at all.
    const auto empty = mapBatchResultToWorkspaceResult(BatchSyncResult{});
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.pulledChanges, 0);
    EXPECT_EQ(rejectedChangesNotice(empty), std::nullopt);

    BatchSyncResult refused;
    // A refusal fails the result even when pull counts are present, and these are not carried
    // over. Without a text of its own it gets the default one; a text that is set takes its place.
    refused.preflightFailed = true;
    refused.pullResult = BatchPullResult{1, 1};
    EXPECT_EQ(mapBatchResultToWorkspaceResult(refused), WorkspaceSyncResult::failure({}, "Preflight check failed"));
    refused.errorMessage = "You don't have permission to access this workspace.";
    EXPECT_EQ(mapBatchResultToWorkspaceResult(refused).errorMessage,
              "You don't have permission to access this workspace.");

    BatchSyncResult withError;
    // An error text is enough to fail the result, without preflightFailed.
    withError.errorMessage = "half done";
    EXPECT_FALSE(mapBatchResultToWorkspaceResult(withError).success);
}

TEST(SyncProgressMapping, RunPhasesBecomeCoordinatorProgress) {
    // Preflight and resetting both become starting and lose their text, while pulling and pushing
    // keep text and counts, absent counts included.
    EXPECT_EQ(mapBatchProgress({"preflight", "Checking access...", {}, {}}), WorkspaceSyncProgress::starting());
    EXPECT_EQ(mapBatchProgress({"resetting", "Resetting workspace data...", {}, {}}),
              WorkspaceSyncProgress::starting());
    EXPECT_EQ(mapBatchProgress({"pulling", "applying", 0, 7}), WorkspaceSyncProgress::pulling(0, "applying", 7));
    EXPECT_EQ(mapBatchProgress({"pushing", "Pushing changes...", {}, {}}),
              WorkspaceSyncProgress::pushing(std::nullopt, "Pushing changes...", std::nullopt));
    // The completed phase carries a result built from the last field: 12 becomes the pulled count,
    // and a missing value becomes 0.
    const auto done = mapBatchProgress({"completed", "Sync complete", {}, 12});
    ASSERT_EQ(done.phase, WorkspaceSyncPhase::completed);
    EXPECT_TRUE(done.result->success);
    EXPECT_EQ(done.result->pulledChanges, 12);
    EXPECT_EQ(mapBatchProgress({"completed", "Sync complete", {}, {}}).result->pulledChanges, 0);
}

TEST(SyncCoordinatorRecords, CopyWithKeepsFieldsButAlwaysReplacesTheError) {
    SyncCoordinatorState s;
    s.isOffline = true;
    s.lastError = "old";
    // isOffline is not named and survives; lastError is not named either and is cleared. A caller
    // that wants to keep the error has to pass it again.
    const auto next = s.copyWith({.isSyncing = true});
    EXPECT_TRUE(next.isSyncing);
    EXPECT_TRUE(next.isOffline);
    EXPECT_EQ(next.lastError, std::nullopt);
    EXPECT_EQ(s.copyWith({.lastError = "new"}).lastError, "new");
}

TEST(SyncCoordinatorRecords, BreakerAnswerTellsTheWholeSecondsLeft) {
    // 42900 ms is cut down to 42 s, not rounded up to 43. Without a known time the message names
    // the cause instead.
    EXPECT_EQ(SyncCoordinatorResult::circuitBreakerOpen(std::chrono::milliseconds(42900)).message,
              "Circuit breaker open. Retry in 42s");
    EXPECT_EQ(SyncCoordinatorResult::circuitBreakerOpen(std::nullopt).message,
              "Circuit breaker open due to repeated failures");
}

}  // namespace
}  // namespace tolvo
