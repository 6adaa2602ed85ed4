#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/sync_coordinator/sync_run_records.h"

namespace tolvo {

// The message shown to people for the text form of a failed run's error.
std::string userFriendlySyncErrorMessage(std::string_view errorText);

WorkspaceSyncResult mapBatchResultToWorkspaceResult(const BatchSyncResult& result);

// The text that tells of pushed changes the backend refused, or none when it took them all.
std::optional<std::string> rejectedChangesNotice(std::int64_t rejected, std::int64_t accepted);
std::optional<std::string> rejectedChangesNotice(const WorkspaceSyncResult& result);

}  // namespace tolvo
