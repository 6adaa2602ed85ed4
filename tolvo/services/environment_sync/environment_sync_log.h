#pragma once

#include <cstdint>
#include <string>

#include "core/logging/app_logger.h"
#include "core/logging/environment_logger.h"

namespace tolvo::environment_sync_log {

// The lines of the environment sync that EnvironmentLogger has no call for,
// under the same category and component.
const AppLogger& logger();

void syncSkipped(std::int64_t workspaceId, const std::string& reason);
void environmentOperationSkipped(std::int64_t environmentId, const std::string& reason);
void changeFailed(std::int64_t changeIndex, const std::string& errorCode, const std::optional<std::string>& message);
void nameConflict(const std::string& entity, std::int64_t entityId);
void autoDeleted(const std::string& entity, std::int64_t entityId);
void keptPending(const std::string& entity, std::int64_t entityId, const std::string& reason);

}  // namespace tolvo::environment_sync_log
