/*
 * Declares the entry points through which code working on the collection tree reports events:
 * callers hand over ids, counts, names or a LogError, and the class holds one scoped AppLogger for
 * the records. The methods are const and return void, so a caller gets no word on whether a record
 * was written. None takes a severity, so the choice of method is the only say a caller has in it.
 * Code can use the shared instance or construct one around another AppLogger.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Events of the collection tree: repository writes and deletes, the tree cache, the tree state holder and views, the
// collection picker and the collection event bus. Category "data", component "Collection". Each method logs one event
// with a fixed message; none writes a secret.
class CollectionLogger {
public:
    // The default argument is evaluated only when the caller omits it, so passing a logger avoids
    // touching AppLogger::shared() here. The explicit keyword stops a plain AppLogger from
    // converting silently into a CollectionLogger.
    explicit CollectionLogger(AppLogger logger = AppLogger::shared().scoped("data", "Collection"))
        : logger_(std::move(logger)) {}

    static const CollectionLogger& shared();

    // The collection repository
    void logRequestCreationFailed(const LogError& error) const;
    void logSoftDeleteCompleted(std::int64_t count) const;
    // Start takes the node id while logHardDeleteCompleted takes a count, so the arguments alone
    // cannot pair the two events.
    void logHardDeleteStarted(std::int64_t nodeId) const;
    void logHardDeleteCompleted(std::int64_t count) const;
    void logNodeUpdateFailed(const std::string& operation, std::int64_t nodeId, const LogError& error) const;
    void logNodeExistenceCheckFailed(std::int64_t nodeId, const LogError& error) const;
    void logFetchAllNodesFailed(const LogError& error) const;
    void logAuthParseFailed(std::int64_t nodeId, const LogError& error) const;
    void logAuthParseWarning(std::int64_t nodeId, const std::string& actualType) const;
    void logBreadcrumbFailed(std::int64_t nodeId, const LogError& error) const;
    void logCacheInvalidated(const std::string& reason) const;
    void logCacheInvalidationFailed(const std::string& trigger, const LogError& error) const;
    void logCacheOptimizationFailed(const std::string& operation, const LogError& error) const;
    void logCacheManagerStarted() const;
    void logCacheManagerStopped() const;
    void logTabNameUpdated(std::int64_t sourceId, const std::string& newName) const;
    // Takes no source id, unlike logTabNameUpdated, so the error is all this call receives about
    // the tab concerned.
    void logTabNameUpdateFailed(const LogError& error) const;
    void logTabSourceUpdateFailed(const LogError& error) const;
    // The collection tree state holder and its views
    void logBlocError(const std::string& handler, const LogError& error) const;
    void logTreeRefresh(std::int64_t nodeId) const;
    void logTreeRefreshFailed(const LogError& error) const;
    void logNodeRenamed(std::int64_t nodeId, const std::string& newName) const;
    // Takes a list, so one call can report a whole batch of deleted nodes.
    void logNodeDeleted(const std::vector<std::int64_t>& nodeIds) const;
    // Both ids have the same type, so swapping them still compiles; the source node goes first and
    // its copy second.
    void logNodeDuplicated(std::int64_t originalId, std::int64_t newId, const std::string& type) const;
    void logParentUpdated(std::int64_t nodeId) const;
    void logNodeInfoFailed(const LogError& error) const;
    void logAncestorLoadFailed(const LogError& error) const;
    void logBreadcrumbLoadFailed(std::int64_t nodeId, const LogError& error) const;
    void logDialogLoadFailed(const LogError& error) const;
    void logScriptsLoadFailed(const LogError& error) const;
    void logPreScriptUpdateFailed(const LogError& error) const;
    void logPostScriptUpdateFailed(const LogError& error) const;
    void logVariablesUpdateFailed(const LogError& error) const;
    void logScriptExecutionFailed(const LogError& error) const;
    void logAuthPreloadFailed(const LogError& error) const;
    void logExportFailed(const std::string& type, const LogError& error) const;
    void logSyncDisabled() const;
    void logSyncPullCompleted(std::int64_t appliedChanges) const;
    // Pulled comes before applied; both are 64-bit integers, so the compiler cannot catch a swap.
    void logSyncNoChanges(std::int64_t pulledChanges, std::int64_t appliedChanges) const;
    // The collection picker's state holder
    void logSelectionBlocAction(const std::string& action, const std::optional<std::string>& name = std::nullopt,
                                std::optional<std::int64_t> nodeId = std::nullopt) const;
    // Old state first, new state second; two strings in the wrong order would compile.
    void logSelectionBlocTransition(const std::string& from, const std::string& to) const;
    // The stack trace is a required argument here, so a caller without one still has to pass a
    // string.
    void logSelectionBlocError(const std::string& operation, const LogError& error,
                               const std::string& stackTrace) const;
    void logSelectionBlocUnhandledError(const LogError& error) const;
    // The collection event bus
    void logEventEmitFailed(const LogError& error) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
