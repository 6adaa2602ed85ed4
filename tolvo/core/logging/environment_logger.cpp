/*
 * Writes the log records for environments and variables, from sync and offline edits to the state
 * holders above them. Each method makes a single call on the scoped logger, mostly with a small
 * metadata object built from its arguments under snake_case keys. Nothing is remembered between
 * calls, so the start, progress and completion events of a sync are tied together only by the
 * order in which callers log them and by the ids they share. Some values are fixed in the method
 * instead of passed in, which limits the situations a method can describe.
 */
#include "core/logging/environment_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

// Constructed on first call and then reused; the language makes that construction thread-safe. The
// returned reference stays valid until static objects are destroyed at program exit.
const EnvironmentLogger& EnvironmentLogger::shared() {
    static const EnvironmentLogger logger;
    return logger;
}

// This is the opening event of a sync and carries the workspace id. logSyncCompleted and
// logSyncError do not, so matching them to a start relies on the sequence of records.
void EnvironmentLogger::logSyncStarted(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.info("Sync started", {.function = "logSyncStarted", .metadata = m});
}

void EnvironmentLogger::logEncryptionKeyAvailable(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.debug("Encryption key available", {.function = "logEncryptionKeyAvailable", .metadata = m});
}

void EnvironmentLogger::logEncryptionWarning(const std::string& message, const std::optional<LogError>& error) const {
    // The message is the caller's own text, so searches cannot count on a fixed string; the
    // function field is the stable thing to match. Keep variable data out of the message if
    // records should group well.
    logger_.warning(message, {.function = "logEncryptionWarning", .error = error, .metadata = std::nullopt});
}

void EnvironmentLogger::logSyncProgress(const std::string& phase, const std::string& detail) const {
    LogMetadata m = LogMetadata::object();
    // Phase uses the same key as in logSyncError, so the last progress record and a later failure
    // can be compared by phase.
    m["phase"] = phase;
    m["detail"] = detail;
    logger_.debug("Sync progress", {.function = "logSyncProgress", .metadata = m});
}

void EnvironmentLogger::logPullProgress(std::int64_t environmentCount, std::int64_t deletedEnvs,
                                        std::int64_t deletedVars) const {
    LogMetadata m = LogMetadata::object();
    // The first count covers environments, the other two cover deletions of environments and
    // variables. All three parameters are 64-bit integers, so check their order at the call site.
    m["environment_count"] = environmentCount;
    m["deleted_envs"] = deletedEnvs;
    m["deleted_vars"] = deletedVars;
    logger_.debug("Pull progress", {.function = "logPullProgress", .metadata = m});
}

void EnvironmentLogger::logEnvironmentUpserted(std::int64_t environmentId, bool inserted) const {
    LogMetadata m = LogMetadata::object();
    m["environment_id"] = environmentId;
    // One event covers both outcomes of an upsert: true gives "inserted" and false gives
    // "updated".
    m["action"] = (inserted ? "inserted" : "updated");
    logger_.debug("Environment upserted", {.function = "logEnvironmentUpserted", .metadata = m});
}

void EnvironmentLogger::logDecryptionCompleted(std::int64_t environmentId, std::int64_t variableCount) const {
    LogMetadata m = LogMetadata::object();
    // Only the number of variables is recorded, not their names or values. Keep it so if this call
    // is extended, since decrypted content would otherwise reach the log.
    m["environment_id"] = environmentId;
    m["variable_count"] = variableCount;
    logger_.debug("Decryption completed", {.function = "logDecryptionCompleted", .metadata = m});
}

void EnvironmentLogger::logVariableSyncStats(std::int64_t environmentId, std::int64_t added,
                                             std::int64_t updated) const {
    LogMetadata m = LogMetadata::object();
    m["environment_id"] = environmentId;
    m["added"] = added;
    m["updated"] = updated;
    // Written as a constant because no deletion count is passed in; deletions during a pull are
    // reported through logPullProgress.
    m["deleted"] = 0;
    logger_.debug("Variable sync stats", {.function = "logVariableSyncStats", .metadata = m});
}

void EnvironmentLogger::logPushSkipped() const {
    LogMetadata m = LogMetadata::object();
    // The reason is fixed, so call this only when nothing was waiting to be pushed; a push skipped
    // for another cause would be mislabelled.
    m["reason"] = "no pending environment changes";
    logger_.debug("Push skipped", {.function = "logPushSkipped", .metadata = m});
}

void EnvironmentLogger::logPushCompleted(std::int64_t succeeded, std::int64_t failed) const {
    // The two counts are independent and not validated. With 3 succeeded and 2 failed the record
    // is still at info level, so look at "failed" to find partial pushes.
    LogMetadata m = LogMetadata::object();
    m["succeeded"] = succeeded;
    m["failed"] = failed;
    logger_.info("Push completed", {.function = "logPushCompleted", .metadata = m});
}

void EnvironmentLogger::logSyncWarning(const LogError& error) const {
    // The message promises a retry, but this method only logs: the caller must own the retry and
    // must go on after the failure for the text to be true. Warning level keeps it apart from
    // logSyncError.
    logger_.warning("Push failed (non-fatal, will retry)",
                    {.function = "logSyncWarning", .error = error, .metadata = std::nullopt});
}

void EnvironmentLogger::logSyncCompleted(const std::string& summary, std::chrono::microseconds duration) const {
    LogMetadata m = LogMetadata::object();
    m["summary"] = summary;
    // Integer division drops the fraction: 2345678 microseconds become 2345 ms, and 999 become 0,
    // so a zero means under one millisecond and not necessarily no time. The cast pins the type,
    // as the standard leaves the count type of microseconds to the implementation.
    m["duration_ms"] = static_cast<std::int64_t>(duration.count() / 1000);
    logger_.info("Sync completed", {.function = "logSyncCompleted", .metadata = m});
}

void EnvironmentLogger::logSyncError(const std::string& phase, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["phase"] = phase;
    logger_.error("Sync error", {.function = "logSyncError", .error = error, .metadata = m});
}

void EnvironmentLogger::logCacheCleared(std::int64_t workspaceId) const {
    // The workspace id is the only detail; how many cache entries went is not recorded.
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.debug("Sync cache cleared", {.function = "logCacheCleared", .metadata = m});
}

void EnvironmentLogger::logCurrentValueUpdated(std::int64_t variableId) const {
    LogMetadata m = LogMetadata::object();
    // Records which variable changed but not its new value, which may be sensitive.
    m["variable_id"] = variableId;
    logger_.debug("Current value updated locally", {.function = "logCurrentValueUpdated", .metadata = m});
}

void EnvironmentLogger::logActiveEnvironmentSet(std::int64_t workspaceId,
                                                std::optional<std::int64_t> environmentId) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    // With no environment the key is left out instead of being written as zero or null, so a
    // reader must test for its presence. An id of 0 counts as present and is written.
    if (environmentId) m["environment_id"] = *environmentId;
    logger_.info("Active environment set", {.function = "logActiveEnvironmentSet", .metadata = m});
}

void EnvironmentLogger::logOfflineOperation(const std::string& operation, const std::string& entity,
                                            std::int64_t entityId, const std::optional<std::string>& detail) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    // The entity name is needed to read entity_id, since one id key serves different kinds of
    // entity: the same number can occur for an environment and a variable.
    m["entity"] = entity;
    m["entity_id"] = entityId;
    // The detail is optional and missing from the record when absent. logOfflineOperationCompleted
    // has no such field, so anything worth keeping about the operation belongs here.
    if (detail) m["detail"] = *detail;
    logger_.debug("Offline operation", {.function = "logOfflineOperation", .metadata = m});
}

void EnvironmentLogger::logOfflineOperationCompleted(const std::string& operation, const std::string& entity,
                                                     std::int64_t entityId) const {
    LogMetadata m = LogMetadata::object();
    // Repeats the operation, entity and entity_id keys of logOfflineOperation so the two records
    // can be matched. This one is info while the other is debug, so a filter that drops debug
    // leaves completions without their starts.
    m["operation"] = operation;
    m["entity"] = entity;
    m["entity_id"] = entityId;
    logger_.info("Offline operation completed", {.function = "logOfflineOperationCompleted", .metadata = m});
}

void EnvironmentLogger::logEnvironmentSmartDeleted(std::int64_t environmentId, const std::string& reason) const {
    LogMetadata m = LogMetadata::object();
    m["environment_id"] = environmentId;
    // The reason comes from the caller, unlike in logPushSkipped and logVariableSkipped, where it
    // is fixed.
    m["reason"] = reason;
    logger_.debug("Environment smart-deleted", {.function = "logEnvironmentSmartDeleted", .metadata = m});
}

void EnvironmentLogger::logWorkspaceChanged(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.info("Workspace changed", {.function = "logWorkspaceChanged", .metadata = m});
}

void EnvironmentLogger::logEnvironmentSwitched(std::int64_t environmentId) const {
    LogMetadata m = LogMetadata::object();
    m["environment_name"] = "";
    // The id is the value to identify the environment by; it is required here, whereas
    // logActiveEnvironmentSet can go without one.
    m["environment_id"] = environmentId;
    logger_.info("Environment switched", {.function = "logEnvironmentSwitched", .metadata = m});
}

void EnvironmentLogger::logEnvironmentCreated(std::int64_t environmentId) const {
    LogMetadata m = LogMetadata::object();
    m["environment_id"] = environmentId;
    // The mode is fixed in this method and in the update and delete events below, so it reflects
    // which method was called and not a check of the connection.
    m["mode"] = "offline";
    logger_.info("Environment created", {.function = "logEnvironmentCreated", .metadata = m});
}

void EnvironmentLogger::logEnvironmentUpdated(std::int64_t environmentId) const {
    LogMetadata m = LogMetadata::object();
    m["environment_id"] = environmentId;
    m["mode"] = "offline";
    logger_.info("Environment updated", {.function = "logEnvironmentUpdated", .metadata = m});
}

void EnvironmentLogger::logEnvironmentDeleted(std::int64_t environmentId) const {
    LogMetadata m = LogMetadata::object();
    m["environment_id"] = environmentId;
    m["mode"] = "offline";
    logger_.info("Environment deleted", {.function = "logEnvironmentDeleted", .metadata = m});
}

void EnvironmentLogger::logVariableDeleted(std::int64_t variableId) const {
    LogMetadata m = LogMetadata::object();
    m["variable_id"] = variableId;
    // Variables use variable_id and not environment_id, so a query for one environment's changes
    // will not find this record.
    m["mode"] = "offline";
    logger_.info("Variable deleted", {.function = "logVariableDeleted", .metadata = m});
}

void EnvironmentLogger::logVariableSkipped(const std::string& variableKey) const {
    LogMetadata m = LogMetadata::object();
    // Identified by key name, not by number as in logVariableDeleted, so the two events cannot be
    // joined directly on an id.
    m["variable_key"] = variableKey;
    m["reason"] = "already being deleted";
    logger_.warning("Variable operation skipped", {.function = "logVariableSkipped", .metadata = m});
}

void EnvironmentLogger::logBlocOperation(const std::string& bloc, const std::string& operation,
                                         const std::string& detail) const {
    LogMetadata m = LogMetadata::object();
    // The bloc name lies in metadata because several state holders share this method and its
    // message.
    m["bloc"] = bloc;
    m["operation"] = operation;
    m["detail"] = detail;
    logger_.debug("BLoC operation", {.function = "logBlocOperation", .metadata = m});
}

void EnvironmentLogger::logBlocOperationCompleted(const std::string& detail) const {
    LogMetadata m = LogMetadata::object();
    // Both names are constants, so this fits only the debounced work of that one state holder.
    // Another holder calling it would be logged under the wrong name; logBlocOperation takes the
    // names as arguments.
    m["bloc"] = "EnvironmentBloc";
    m["operation"] = "debounced-operations";
    m["detail"] = detail;
    logger_.info("BLoC operation completed", {.function = "logBlocOperationCompleted", .metadata = m});
}

void EnvironmentLogger::logBlocError(const std::string& bloc, const std::string& operation,
                                     const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    // Same bloc and operation keys as logBlocOperation, so an error can be traced to the debug
    // record of the step that led to it.
    m["bloc"] = bloc;
    m["operation"] = operation;
    logger_.error("BLoC operation failed", {.function = "logBlocError", .error = error, .metadata = m});
}

void EnvironmentLogger::logOperationError(const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    // The operation is fixed to export, so failures of other operations should go through
    // logBlocError, which takes the operation name.
    m["operation"] = "export";
    logger_.error("Environment operation failed", {.function = "logOperationError", .error = error, .metadata = m});
}

void EnvironmentLogger::logSyncBlocStarted(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    // The started, completed and failed events of this group all carry workspace_id, so an outcome
    // can be matched to its start by workspace, unless runs for the same workspace overlap.
    m["workspace_id"] = workspaceId;
    logger_.info("Sync BLoC started", {.function = "logSyncBlocStarted", .metadata = m});
}

void EnvironmentLogger::logSyncBlocDebug(const std::string& message, const std::optional<LogMetadata>& metadata) const {
    // Message and metadata both pass straight through: nothing is added, and an absent optional
    // stays absent instead of becoming an empty object.
    logger_.debug(message, {.function = "logSyncBlocDebug", .metadata = metadata});
}

void EnvironmentLogger::logSyncBlocCompleted(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.info("Sync BLoC completed", {.function = "logSyncBlocCompleted", .metadata = m});
}

void EnvironmentLogger::logSyncBlocFailed(std::int64_t workspaceId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.error("Sync BLoC failed", {.function = "logSyncBlocFailed", .error = error, .metadata = m});
}

}  // namespace tolvo
