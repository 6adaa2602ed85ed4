/*
 * Turns events on the collection tree, its cache, tabs, scripts, sync and selection dialog into
 * structured log entries. Every method except shared() makes exactly one call on logger_, first
 * building a metadata object when the event has fields to record. The chosen level carries
 * meaning: several failures that leave a fallback or are less severe go out as warnings, other
 * failures as errors, and routine steps as debug or info. The function field normally repeats the
 * method's own name, but the BLoC methods put another name there. Nothing is checked or remembered
 * between calls, so callers must pick the method that fits the outcome.
 */
#include "core/logging/collection_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

// The static is built on the first call, and the language makes that initialisation safe when
// several threads arrive at once. It is destroyed at program exit, so a static object that logs
// from its destructor should already call shared() in its constructor; the logger then outlives
// it.
const CollectionLogger& CollectionLogger::shared() {
    static const CollectionLogger logger;
    return logger;
}

void CollectionLogger::logRequestCreationFailed(const LogError& error) const {
    logger_.error("Error creating request in collection",
                  {.function = "logRequestCreationFailed", .error = error, .metadata = std::nullopt});
}

// A count of 0 is still logged, as there is no guard; skip the call if an empty delete should
// leave no entry.
void CollectionLogger::logSoftDeleteCompleted(std::int64_t count) const {
    // Starting from an empty object lets the following lines add fields by key. The same pattern
    // is used wherever an entry has metadata.
    LogMetadata m = LogMetadata::object();
    m["count"] = count;
    logger_.info("Soft deleted nodes", {.function = "logSoftDeleteCompleted", .metadata = m});
}

// This entry holds the id of the node at the top of the deletion, while logHardDeleteCompleted
// holds only a count. The two share no key, so they can be matched only by their order in the log.
void CollectionLogger::logHardDeleteStarted(std::int64_t nodeId) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.debug("Hard deleting local-only node and descendants", {.function = "logHardDeleteStarted", .metadata = m});
}

void CollectionLogger::logHardDeleteCompleted(std::int64_t count) const {
    LogMetadata m = LogMetadata::object();
    m["count"] = count;
    logger_.info("Hard deleted local-only nodes", {.function = "logHardDeleteCompleted", .metadata = m});
}

// The message is the same for every kind of update, so the operation field is what tells them
// apart.
void CollectionLogger::logNodeUpdateFailed(const std::string& operation, std::int64_t nodeId,
                                           const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    m["node_id"] = nodeId;
    logger_.error("Node update failed", {.function = "logNodeUpdateFailed", .error = error, .metadata = m});
}

// Logged as a warning, one level below logNodeUpdateFailed, so filters set to errors will not show
// it.
void CollectionLogger::logNodeExistenceCheckFailed(std::int64_t nodeId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.warning("Error checking node existence",
                    {.function = "logNodeExistenceCheckFailed", .error = error, .metadata = m});
}

void CollectionLogger::logFetchAllNodesFailed(const LogError& error) const {
    logger_.error("Error fetching all nodes for selection",
                  {.function = "logFetchAllNodesFailed", .error = error, .metadata = std::nullopt});
}

// For auth data whose parsing raised an error, which is attached. Data that was read but has the
// wrong shape belongs in logAuthParseWarning.
void CollectionLogger::logAuthParseFailed(std::int64_t nodeId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.warning("Failed to parse auth data", {.function = "logAuthParseFailed", .error = error, .metadata = m});
}

// There is no error object in this case, so actual_type records what was found in place of a map.
void CollectionLogger::logAuthParseWarning(std::int64_t nodeId, const std::string& actualType) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    m["actual_type"] = actualType;
    logger_.warning("Auth data is not a Map", {.function = "logAuthParseWarning", .metadata = m});
}

// Only reports that the fallback is in use; running it is up to the caller. When no breadcrumb can
// be produced at all, logBreadcrumbLoadFailed reports that at error level with the same node_id
// key.
void CollectionLogger::logBreadcrumbFailed(std::int64_t nodeId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.warning("Breadcrumb CTE failed, using fallback",
                    {.function = "logBreadcrumbFailed", .error = error, .metadata = m});
}

void CollectionLogger::logCacheInvalidated(const std::string& reason) const {
    LogMetadata m = LogMetadata::object();
    m["reason"] = reason;
    logger_.debug("Tree cache invalidated", {.function = "logCacheInvalidated", .metadata = m});
}

// The trigger field names what prompted the invalidation, whereas logCacheInvalidated stores its
// cause under reason. A search across both needs both keys.
void CollectionLogger::logCacheInvalidationFailed(const std::string& trigger, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["trigger"] = trigger;
    logger_.warning("Cache invalidation failed",
                    {.function = "logCacheInvalidationFailed", .error = error, .metadata = m});
}

void CollectionLogger::logCacheOptimizationFailed(const std::string& operation, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    logger_.warning("Cache optimization failed, using fallback",
                    {.function = "logCacheOptimizationFailed", .error = error, .metadata = m});
}

void CollectionLogger::logCacheManagerStarted() const {
    logger_.info("Cache manager started", {.function = "logCacheManagerStarted", .metadata = std::nullopt});
}

void CollectionLogger::logCacheManagerStopped() const {
    logger_.info("Cache manager stopped", {.function = "logCacheManagerStopped", .metadata = std::nullopt});
}

void CollectionLogger::logTabNameUpdated(std::int64_t sourceId, const std::string& newName) const {
    LogMetadata m = LogMetadata::object();
    m["source_id"] = sourceId;
    m["new_name"] = newName;
    logger_.debug("Tab name updated", {.function = "logTabNameUpdated", .metadata = m});
}

void CollectionLogger::logTabNameUpdateFailed(const LogError& error) const {
    logger_.error("Error updating tab name",
                  {.function = "logTabNameUpdateFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logTabSourceUpdateFailed(const LogError& error) const {
    logger_.error("Error updating tab source ID",
                  {.function = "logTabSourceUpdateFailed", .error = error, .metadata = std::nullopt});
}

// The handler's name goes into the function field, so the entry is found under the handler that
// failed and not under logBlocError.
void CollectionLogger::logBlocError(const std::string& handler, const LogError& error) const {
    logger_.error("BLoC handler error", {.function = handler, .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logTreeRefresh(std::int64_t nodeId) const {
    LogMetadata m = LogMetadata::object();
    // The reason is fixed, so this method suits only a refresh that follows the creation of a
    // request. A refresh with another cause would be recorded with the wrong reason.
    m["reason"] = "request_created";
    m["node_id"] = nodeId;
    logger_.debug("Tree refresh triggered", {.function = "logTreeRefresh", .metadata = m});
}

void CollectionLogger::logTreeRefreshFailed(const LogError& error) const {
    logger_.error("Error in tree refresh",
                  {.function = "logTreeRefreshFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logNodeRenamed(std::int64_t nodeId, const std::string& newName) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    m["new_name"] = newName;
    logger_.debug("Renamed node", {.function = "logNodeRenamed", .metadata = m});
}

// The whole batch becomes one entry. For ids 4 and 7 the count is 2; an empty vector still logs,
// with count 0, and a repeated id is counted each time it appears.
void CollectionLogger::logNodeDeleted(const std::vector<std::int64_t>& nodeIds) const {
    LogMetadata m = LogMetadata::object();
    m["node_ids"] = listText(nodeIds);
    // The cast turns the unsigned size into the signed 64-bit type used for the other counts.
    m["count"] = static_cast<std::int64_t>(nodeIds.size());
    logger_.debug("Deleted nodes", {.function = "logNodeDeleted", .metadata = m});
}

// The source node comes first and the copy second. Both are plain integers, so swapping them
// compiles and reverses the record: copying 5 to 9 must be passed as (5, 9).
void CollectionLogger::logNodeDuplicated(std::int64_t originalId, std::int64_t newId, const std::string& type) const {
    LogMetadata m = LogMetadata::object();
    m["original_id"] = originalId;
    m["new_id"] = newId;
    m["type"] = type;
    logger_.info("Node duplicated", {.function = "logNodeDuplicated", .metadata = m});
}

void CollectionLogger::logParentUpdated(std::int64_t nodeId) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.debug("Updated parent reference", {.function = "logParentUpdated", .metadata = m});
}

void CollectionLogger::logNodeInfoFailed(const LogError& error) const {
    logger_.error("Error getting node info",
                  {.function = "logNodeInfoFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logAncestorLoadFailed(const LogError& error) const {
    logger_.error("Error loading ancestor IDs",
                  {.function = "logAncestorLoadFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logBreadcrumbLoadFailed(std::int64_t nodeId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.error("Error getting breadcrumb for node",
                  {.function = "logBreadcrumbLoadFailed", .error = error, .metadata = m});
}

void CollectionLogger::logDialogLoadFailed(const LogError& error) const {
    logger_.error("Error loading collections for dialog",
                  {.function = "logDialogLoadFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logScriptsLoadFailed(const LogError& error) const {
    logger_.error("Error loading node scripts and variables",
                  {.function = "logScriptsLoadFailed", .error = error, .metadata = std::nullopt});
}

// Carries no node id, so the error text is the only clue to which node was involved. The same
// holds for the post-script and variables methods below.
void CollectionLogger::logPreScriptUpdateFailed(const LogError& error) const {
    logger_.error("Error updating node pre-script",
                  {.function = "logPreScriptUpdateFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logPostScriptUpdateFailed(const LogError& error) const {
    logger_.error("Error updating node post-script",
                  {.function = "logPostScriptUpdateFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logVariablesUpdateFailed(const LogError& error) const {
    logger_.error("Error updating node variables",
                  {.function = "logVariablesUpdateFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logScriptExecutionFailed(const LogError& error) const {
    logger_.error("Error running script",
                  {.function = "logScriptExecutionFailed", .error = error, .metadata = std::nullopt});
}

// A warning, since preloading is work done ahead of need, unlike the script and export failures
// around it.
void CollectionLogger::logAuthPreloadFailed(const LogError& error) const {
    logger_.warning("Auth preloading failed",
                    {.function = "logAuthPreloadFailed", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logExportFailed(const std::string& type, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["type"] = type;
    logger_.error("Export failed", {.function = "logExportFailed", .error = error, .metadata = m});
}

void CollectionLogger::logSyncDisabled() const {
    logger_.debug("MVP - Auto-sync disabled, changes queued locally",
                  {.function = "logSyncDisabled", .metadata = std::nullopt});
}

// Meant for a sync that changed something, as the message says the tree is being refreshed. The
// count is not tested here, so the caller chooses between this method and logSyncNoChanges.
void CollectionLogger::logSyncPullCompleted(std::int64_t appliedChanges) const {
    LogMetadata m = LogMetadata::object();
    m["applied_changes"] = appliedChanges;
    logger_.info("Sync pulled changes from server, refreshing tree",
                 {.function = "logSyncPullCompleted", .metadata = m});
}

// Both counts are kept so that two cases stay distinct: pulled 0 and applied 0 means nothing
// arrived, while pulled 3 and applied 0 means changes arrived but none took effect.
void CollectionLogger::logSyncNoChanges(std::int64_t pulledChanges, std::int64_t appliedChanges) const {
    LogMetadata m = LogMetadata::object();
    m["pulled_changes"] = pulledChanges;
    m["applied_changes"] = appliedChanges;
    logger_.debug("Sync completed but no changes applied", {.function = "logSyncNoChanges", .metadata = m});
}

// The action text itself is the log message, unlike the fixed messages used elsewhere, so keep it
// short and stable and put variable parts in name or nodeId.
void CollectionLogger::logSelectionBlocAction(const std::string& action, const std::optional<std::string>& name,
                                              std::optional<std::int64_t> nodeId) const {
    LogMetadata m = LogMetadata::object();
    // Tests whether a value is present, not what it is: an empty name or a node id of 0 is still
    // written. Absent values leave no key, and with both absent the metadata is an empty object.
    if (name) m["name"] = *name;
    if (nodeId) m["node_id"] = *nodeId;
    logger_.debug(action, {.function = "CollectionSelectionBloc", .metadata = m});
}

void CollectionLogger::logSelectionBlocTransition(const std::string& from, const std::string& to) const {
    LogMetadata m = LogMetadata::object();
    m["from"] = from;
    m["to"] = to;
    logger_.debug("State transition", {.function = "CollectionSelectionBloc", .metadata = m});
}

// The trace is joined to the error text because the entry has a single error field. With text
// "boom" and a trace of two lines, the logged error spans three lines; an empty trace leaves a
// trailing newline.
void CollectionLogger::logSelectionBlocError(const std::string& operation, const LogError& error,
                                             const std::string& stackTrace) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    // A new LogError is built from the joined text, so the caller's object stays unchanged and
    // only its text is carried over.
    logger_.error(
        "Selection dialog operation failed",
        {.function = "CollectionSelectionBloc", .error = LogError(error.text + "\n" + stackTrace), .metadata = m});
}

// For errors that reach the BLoC outside a known operation; when the operation is known,
// logSelectionBlocError records it together with the trace.
void CollectionLogger::logSelectionBlocUnhandledError(const LogError& error) const {
    logger_.error("Unhandled error", {.function = "CollectionSelectionBloc", .error = error, .metadata = std::nullopt});
}

void CollectionLogger::logEventEmitFailed(const LogError& error) const {
    logger_.error("Failed to emit event", {.function = "logEventEmitFailed", .error = error, .metadata = std::nullopt});
}

}  // namespace tolvo
