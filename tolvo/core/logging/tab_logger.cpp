/*
 * Turns events of the open tabs into entries of one scoped AppLogger. Each method picks a level
 * and a fixed message, gives its own name as the function, and adds a metadata object where the
 * event has values to carry; std::nullopt stands for no metadata. The function names are plain
 * strings, so renaming a method means changing its string too. The methods only record: a message
 * such as "closing tab" speaks of the caller's step, and nothing is done to a tab here.
 */
#include "core/logging/tab_logger.h"

#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

// Built on first use; the initialisation of a function-local static runs once even with several
// threads calling.
const TabLogger& TabLogger::shared() {
    static const TabLogger logger;
    return logger;
}

void TabLogger::logWorkspaceSubscribed() const {
    logger_.debug("Subscribed to CurrentWorkspaceBloc for automatic workspace change detection",
                  {.function = "logWorkspaceSubscribed", .metadata = std::nullopt});
}

void TabLogger::logWorkspaceChange(std::optional<std::int64_t> fromWorkspaceId, std::int64_t toWorkspaceId) const {
    LogMetadata m = LogMetadata::object();
    // Without a previous workspace the key is left out, not written as null: none to 7 gives
    // {"to_workspace_id":7}, 3 to 7 gives {"from_workspace_id":3,"to_workspace_id":7}.
    if (fromWorkspaceId) m["from_workspace_id"] = *fromWorkspaceId;
    m["to_workspace_id"] = toWorkspaceId;
    logger_.info("Workspace switching", {.function = "logWorkspaceChange", .metadata = m});
}

// There is no new workspace id to report on a logout, so logWorkspaceChange, whose target id is
// required, does not fit.
void TabLogger::logWorkspaceCleared() const {
    logger_.info("Workspace cleared (logout), dispatching TabsClearEvent",
                 {.function = "logWorkspaceCleared", .metadata = std::nullopt});
}

// The id is that of the workspace being left, not of the one being opened.
void TabLogger::logCacheClearForWorkspace(std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.debug("Clearing cache for old workspace", {.function = "logCacheClearForWorkspace", .metadata = m});
}

// A count of 0 is logged like any other, so an empty workspace still leaves an entry.
void TabLogger::logTabsLoaded(std::int64_t count, std::int64_t workspaceId) const {
    LogMetadata m = LogMetadata::object();
    m["count"] = count;
    m["workspace_id"] = workspaceId;
    logger_.info("Loaded tabs for workspace", {.function = "logTabsLoaded", .metadata = m});
}

void TabLogger::logTabsLoadError(std::int64_t workspaceId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["workspace_id"] = workspaceId;
    logger_.error("Error loading tabs for workspace", {.function = "logTabsLoadError", .error = error, .metadata = m});
}

// Pairs with logTabsClearComplete; the order of the two entries rests with the caller, as nothing
// here tracks a clear.
void TabLogger::logTabsClearStart() const {
    logger_.info("TabsClearEvent received - clearing state without DB access",
                 {.function = "logTabsClearStart", .metadata = std::nullopt});
}

void TabLogger::logTabsClearComplete() const {
    logger_.info("Tabs cleared successfully", {.function = "logTabsClearComplete", .metadata = std::nullopt});
}

// The message is the same for all operations, so entries are told apart by the operation key and
// the error.
void TabLogger::logTabError(const std::string& operation, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["operation"] = operation;
    logger_.error("Tab error", {.function = "logTabError", .error = error, .metadata = m});
}

void TabLogger::logTabNameUpdated(std::int64_t nodeId, const std::string& newName) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    m["new_name"] = newName;
    logger_.info("Updated tab name", {.function = "logTabNameUpdated", .metadata = m});
}

// Logged at debug, whereas a tab missing on removal, logTabNotFound, is a warning.
void TabLogger::logNoTabsForDeleted(std::int64_t sourceId, const std::string& sourceType) const {
    LogMetadata m = LogMetadata::object();
    m["source_id"] = sourceId;
    m["source_type"] = sourceType;
    logger_.debug("No tabs found for deleted item", {.function = "logNoTabsForDeleted", .metadata = m});
}

void TabLogger::logSetActiveTabNoWorkspace() const {
    logger_.warning("SetActiveTabEvent with no workspace context, skipping",
                    {.function = "logSetActiveTabNoWorkspace", .metadata = std::nullopt});
}

// The one method here that takes an error yet logs at warning; the others that take one log at
// error.
void TabLogger::logPreloadAdjacentError(const LogError& error) const {
    logger_.warning("Failed to preload adjacent tabs",
                    {.function = "logPreloadAdjacentError", .error = error, .metadata = std::nullopt});
}

// The entry names no tab, since the method is given no id.
void TabLogger::logRemoveTabNoWorkspace() const {
    logger_.warning("RemoveTabEvent with no workspace context, skipping",
                    {.function = "logRemoveTabNoWorkspace", .metadata = std::nullopt});
}

void TabLogger::logTabNotFound(std::int64_t tabId) const {
    LogMetadata m = LogMetadata::object();
    m["tab_id"] = tabId;
    logger_.warning("Tab not found for removal", {.function = "logTabNotFound", .metadata = m});
}

void TabLogger::logRemoveTabError(const LogError& error) const {
    logger_.error("Error during optimistic tab removal",
                  {.function = "logRemoveTabError", .error = error, .metadata = std::nullopt});
}

// The message does not name the removal. A search for "Fallback refresh failed" also finds the
// entries of logReorderFallbackError, and the function value tells them apart.
void TabLogger::logRemoveTabFallbackError(const LogError& error) const {
    logger_.error("Fallback refresh failed",
                  {.function = "logRemoveTabFallbackError", .error = error, .metadata = std::nullopt});
}

// Both indices are written as given, without a check or clamping, so a -1 shows up as -1.
void TabLogger::logReorderInvalid(std::int64_t oldIndex, std::int64_t newIndex) const {
    LogMetadata m = LogMetadata::object();
    m["old_index"] = oldIndex;
    m["new_index"] = newIndex;
    logger_.warning("Invalid reorder indices", {.function = "logReorderInvalid", .metadata = m});
}

void TabLogger::logReorderError(const LogError& error) const {
    logger_.error("Error during optimistic tab reorder",
                  {.function = "logReorderError", .error = error, .metadata = std::nullopt});
}

void TabLogger::logReorderFallbackError(const LogError& error) const {
    logger_.error("Fallback refresh failed after reorder",
                  {.function = "logReorderFallbackError", .error = error, .metadata = std::nullopt});
}

void TabLogger::logSaveAndCloseError(const LogError& error) const {
    logger_.error("Error in SaveAndCloseTab",
                  {.function = "logSaveAndCloseError", .error = error, .metadata = std::nullopt});
}

// First of the orphaned-save events; logSaveOrphanedSuccess and logSaveOrphanedError carry neither
// the name nor the parent id, so those values appear in this entry alone.
void TabLogger::logSaveOrphanedStart(const std::string& requestName, std::int64_t parentId) const {
    LogMetadata m = LogMetadata::object();
    m["request_name"] = requestName;
    m["parent_id"] = parentId;
    logger_.info("SaveOrphanedAndCloseTab", {.function = "logSaveOrphanedStart", .metadata = m});
}

void TabLogger::logSaveOrphanedSuccess() const {
    logger_.info("SaveOrphanedAndCloseTab - Created successfully, closing tab",
                 {.function = "logSaveOrphanedSuccess", .metadata = std::nullopt});
}

void TabLogger::logSaveOrphanedError(const LogError& error) const {
    logger_.error("Error in SaveOrphanedAndCloseTab",
                  {.function = "logSaveOrphanedError", .error = error, .metadata = std::nullopt});
}

// Only the tab id is certain to be in the entry. An absent optional leaves its key out, while an
// empty string that is present is still written: id 5 with the name "Login" and nothing else gives
// {"tab_id":5,"tab_name":"Login"}.
void TabLogger::logTabClose(std::int64_t tabId, const std::optional<std::string>& tabName,
                            std::optional<std::int64_t> sourceId, const std::optional<std::string>& tabType) const {
    LogMetadata m = LogMetadata::object();
    m["tab_id"] = tabId;
    if (tabName) m["tab_name"] = *tabName;
    if (sourceId) m["source_id"] = *sourceId;
    if (tabType) m["tab_type"] = *tabType;
    logger_.debug("Tab close requested", {.function = "logTabClose", .metadata = m});
}

// The reason is a constant, so this method fits just the one case it names.
void TabLogger::logTabCloseStateInvalid(std::int64_t tabId) const {
    LogMetadata m = LogMetadata::object();
    m["tab_id"] = tabId;
    m["reason"] = "tabsState is not LoadTabList";
    logger_.warning("Tab close aborted", {.function = "logTabCloseStateInvalid", .metadata = m});
}

void TabLogger::logTabCloseError(const LogError& error) const {
    logger_.error("Error during tab close", {.function = "logTabCloseError", .error = error, .metadata = std::nullopt});
}

// A separate event from logSaveOrphanedError, told apart by its message and function name.
void TabLogger::logOrphanedSaveError(const LogError& error) const {
    logger_.error("Error saving orphaned tab",
                  {.function = "logOrphanedSaveError", .error = error, .metadata = std::nullopt});
}

// The id lists are stored as text, not as JSON arrays: {4, 9} becomes the string "[4, 9]" and an
// empty list "[]". The sizes come from the caller and are not derived from the lists, so a
// mismatch between them stays visible. The strings are built before debug is called, so their cost
// grows with the number of ids whatever the logger does with the entry.
void TabLogger::logTabCacheCleanup(const std::vector<std::int64_t>& currentTabIds,
                                   const std::vector<std::int64_t>& keyIds, const std::vector<std::int64_t>& removedIds,
                                   std::int64_t beforeSize, std::int64_t afterSize) const {
    LogMetadata m = LogMetadata::object();
    m["current_tab_ids"] = listText(currentTabIds);
    m["key_ids"] = listText(keyIds);
    m["removed_ids"] = listText(removedIds);
    m["before_size"] = beforeSize;
    m["after_size"] = afterSize;
    logger_.debug("Tab cache cleanup", {.function = "logTabCacheCleanup", .metadata = m});
}

void TabLogger::logTabDeleting(std::int64_t tabId) const {
    LogMetadata m = LogMetadata::object();
    m["tab_id"] = tabId;
    logger_.debug("Deleting tab", {.function = "logTabDeleting", .metadata = m});
}

void TabLogger::logSetActiveTabError(std::int64_t tabId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["tab_id"] = tabId;
    logger_.error("Error in immediate setActiveTab",
                  {.function = "logSetActiveTabError", .error = error, .metadata = m});
}

// The count is the caller's reading at the time of the call and may be out of date once the entry
// is read.
void TabLogger::logTransactionQueuePending(std::int64_t pendingCount) const {
    LogMetadata m = LogMetadata::object();
    m["pending_count"] = pendingCount;
    logger_.debug("Queue processing already in progress", {.function = "logTransactionQueuePending", .metadata = m});
}

// Concerns the processing of the queue as a whole, so no tab or operation is named; a single
// failed operation goes to logQueueOperationFailed.
void TabLogger::logTransactionQueueCriticalError(const LogError& error) const {
    logger_.error("Critical error in transaction queue processing",
                  {.function = "logTransactionQueueCriticalError", .error = error, .metadata = std::nullopt});
}

// Keyed by node_id like logTabNameUpdated, so it cannot be matched by tab_id with the entries
// about a tab.
void TabLogger::logRefreshFromDbError(std::int64_t nodeId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["node_id"] = nodeId;
    logger_.error("Failed to refresh from database",
                  {.function = "logRefreshFromDbError", .error = error, .metadata = m});
}

void TabLogger::logCancelAllOperations() const {
    logger_.debug("Cancelled all pending operations", {.function = "logCancelAllOperations", .metadata = std::nullopt});
}

// The description goes into the metadata and not into the message, which keeps the message equal
// for all failed operations.
void TabLogger::logQueueOperationFailed(const std::string& description, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["description"] = description;
    logger_.error("Failed operation", {.function = "logQueueOperationFailed", .error = error, .metadata = m});
}

// The error alone need not name the tab, so its id goes along in the metadata.
void TabLogger::logFlushRemovalError(std::int64_t tabId, const LogError& error) const {
    LogMetadata m = LogMetadata::object();
    m["tab_id"] = tabId;
    logger_.error("Failed to flush removal", {.function = "logFlushRemovalError", .error = error, .metadata = m});
}

}  // namespace tolvo
