#include "services/environment_sync/environment_sync_log.h"

namespace tolvo::environment_sync_log {

const AppLogger& logger() {
    static const AppLogger scoped = AppLogger::shared().scoped("config", "Environment");
    return scoped;
}

void syncSkipped(std::int64_t workspaceId, const std::string& reason) {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    m["reason"] = reason;
    logger().debug("Sync skipped", {.function = "syncEnvironments", .metadata = m});
}

void environmentOperationSkipped(std::int64_t environmentId, const std::string& reason) {
    LogMetadata m = LogMetadata::object();
    m["environment_id"] = environmentId;
    m["reason"] = reason;
    logger().warning("Environment operation skipped", {.function = "syncEnvironments", .metadata = m});
}

void changeFailed(std::int64_t changeIndex, const std::string& errorCode, const std::optional<std::string>& message) {
    LogMetadata m = LogMetadata::object();
    m["change_index"] = changeIndex;
    m["error_code"] = errorCode;
    if (message) m["error_message"] = *message;
    logger().warning("Batch push change failed", {.function = "pushPendingChanges", .metadata = m});
}

void nameConflict(const std::string& entity, std::int64_t entityId) {
    LogMetadata m = LogMetadata::object();
    m["entity"] = entity;
    m["entity_id"] = entityId;
    logger().warning("Name conflict detected", {.function = "pushPendingChanges", .metadata = m});
}

void autoDeleted(const std::string& entity, std::int64_t entityId) {
    LogMetadata m = LogMetadata::object();
    m["entity"] = entity;
    m["entity_id"] = entityId;
    m["reason"] = "not found on server";
    logger().info("Auto-deleted local entity", {.function = "pushPendingChanges", .metadata = m});
}

void keptPending(const std::string& entity, std::int64_t entityId, const std::string& reason) {
    LogMetadata m = LogMetadata::object();
    m["entity"] = entity;
    m["entity_id"] = entityId;
    m["reason"] = reason;
    logger().warning("Change kept pending", {.function = "pushPendingChanges", .metadata = m});
}

}  // namespace tolvo::environment_sync_log
