/*
 * Turns the raw outcome of a sync run into what people are shown. The pull and push counts are
 * condensed into one WorkspaceSyncResult, from which the notice about refused changes can then be
 * built. Error texts take a separate path: they are searched for known markers and answered with a
 * fixed sentence, so the raw text is not part of that answer.
 */
#include "services/sync_coordinator/sync_result_mapping.h"

#include <array>
#include <utility>

namespace tolvo {

namespace {

// Several markers in the table below share one message, so a new wording here reaches each of
// them.
constexpr const char* kDataMessage = "Unable to sync data. Please try again or restart the app.";
constexpr const char* kConnectionMessage = "Unable to connect to the server. Please check your internet connection.";
constexpr const char* kSessionMessage = "Your session has expired. Please sign in again.";
constexpr const char* kPermissionMessage = "You don't have permission to access this workspace.";
constexpr const char* kNotFoundMessage = "The requested resource was not found.";
constexpr const char* kServerMessage = "The server is temporarily unavailable. Please try again later.";
constexpr const char* kTimeoutMessage = "The sync operation timed out. Please try again.";
constexpr const char* kUnexpectedMessage = "An unexpected error occurred during sync. Please try again.";

// Searched in this order: "Connection timed out" must win over "timed out".
constexpr std::array<std::pair<const char*, const char*>, 18> kMarkers = {{
    {"SqliteException", kDataMessage},
    {"FOREIGN KEY constraint failed", kDataMessage},
    {"SocketException", kConnectionMessage},
    {"Connection refused", kConnectionMessage},
    {"Connection reset", kConnectionMessage},
    {"Connection timed out", kConnectionMessage},
    {"Network is unreachable", kConnectionMessage},
    {"status code: 401", kSessionMessage},
    {"Unauthorized", kSessionMessage},
    {"status code: 403", kPermissionMessage},
    {"Forbidden", kPermissionMessage},
    {"status code: 404", kNotFoundMessage},
    {"Not Found", kNotFoundMessage},
    {"status code: 5", kServerMessage},
    {"Internal Server Error", kServerMessage},
    {"Service Unavailable", kServerMessage},
    {"TimeoutException", kTimeoutMessage},
    {"timed out", kTimeoutMessage},
}};

}  // namespace

std::string userFriendlySyncErrorMessage(std::string_view errorText) {
    // The first marker in the table that occurs anywhere in the text wins, and upper and lower
    // case must match. "status code: 503" contains "status code: 5" and so gives the server
    // message, like other codes that begin with 5.
    for (const auto& [marker, message] : kMarkers) {
        if (errorText.find(marker) != std::string_view::npos) return message;
    }
    // Empty text ends up here as well, since it contains none of the markers.
    return kUnexpectedMessage;
}

WorkspaceSyncResult mapBatchResultToWorkspaceResult(const BatchSyncResult& result) {
    // A failed preflight skips the counts, which stay at zero, and the fallback text ensures that
    // the result has a message even when the run gave none.
    if (result.preflightFailed) {
        return WorkspaceSyncResult::failure(result.duration, result.errorMessage.value_or("Preflight check failed"));
    }
    WorkspaceSyncResult mapped;
    // Deletions count as pulled changes too: 5 applied and 2 deleted give 7. A run without a pull
    // result gives 0.
    const std::int64_t pulled =
        result.pullResult ? result.pullResult->appliedCount + result.pullResult->deletedCount : 0;
    mapped.pulledChanges = pulled;
    mapped.appliedChanges = pulled;
    // Only accepted changes count as pushed; refused ones are kept apart in rejectedChanges.
    mapped.pushedChanges = result.pushResult ? result.pushResult->acceptedCount : 0;
    mapped.rejectedChanges = result.pushResult ? result.pushResult->rejectedCount : 0;
    mapped.heldBackChanges = result.pushResult ? result.pushResult->heldBackCount : 0;
    mapped.duration = result.duration;
    mapped.errorMessage = result.errorMessage;
    // Success depends only on the absence of an error message. A run with rejected changes can
    // therefore still succeed, and a failed run keeps the counts it reached.
    mapped.success = !result.errorMessage.has_value();
    return mapped;
}

std::optional<std::string> rejectedChangesNotice(std::int64_t rejected, std::int64_t accepted) {
    if (rejected <= 0) return std::nullopt;
    return "Push completed with " + std::to_string(rejected) +
           " rejection(s) \u2014 rejected items remain pending_push (accepted: " + std::to_string(accepted) + ")";
}

std::optional<std::string> rejectedChangesNotice(const WorkspaceSyncResult& result) {
    // pushedChanges serves as the accepted count because the mapping above fills it from
    // acceptedCount.
    return rejectedChangesNotice(result.rejectedChanges, result.pushedChanges);
}

}  // namespace tolvo
