#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/app_logger.h"

namespace tolvo {

// Events of the open tabs: the tab state holder and view, the tab repository and its queue, the request tab and the
// debounced tab manager. Category "ui", component "Tab". Each method logs one event with a fixed message; none writes a
// secret.
class TabLogger {
public:
    explicit TabLogger(AppLogger logger = AppLogger::shared().scoped("ui", "Tab")) : logger_(std::move(logger)) {}

    static const TabLogger& shared();

    // The tab state holder
    void logWorkspaceSubscribed() const;
    void logWorkspaceChange(std::optional<std::int64_t> fromWorkspaceId, std::int64_t toWorkspaceId) const;
    void logWorkspaceCleared() const;
    void logCacheClearForWorkspace(std::int64_t workspaceId) const;
    void logTabsLoaded(std::int64_t count, std::int64_t workspaceId) const;
    void logTabsLoadError(std::int64_t workspaceId, const LogError& error) const;
    void logTabsClearStart() const;
    void logTabsClearComplete() const;
    void logTabError(const std::string& operation, const LogError& error) const;
    void logTabNameUpdated(std::int64_t nodeId, const std::string& newName) const;
    void logNoTabsForDeleted(std::int64_t sourceId, const std::string& sourceType) const;
    void logSetActiveTabNoWorkspace() const;
    void logPreloadAdjacentError(const LogError& error) const;
    void logRemoveTabNoWorkspace() const;
    void logTabNotFound(std::int64_t tabId) const;
    void logRemoveTabError(const LogError& error) const;
    void logRemoveTabFallbackError(const LogError& error) const;
    void logReorderInvalid(std::int64_t oldIndex, std::int64_t newIndex) const;
    void logReorderError(const LogError& error) const;
    void logReorderFallbackError(const LogError& error) const;
    void logSaveAndCloseError(const LogError& error) const;
    void logSaveOrphanedStart(const std::string& requestName, std::int64_t parentId) const;
    void logSaveOrphanedSuccess() const;
    void logSaveOrphanedError(const LogError& error) const;
    // The tab view, the tab repository, the request tab and the debounced tab manager
    void logTabClose(std::int64_t tabId, const std::optional<std::string>& tabName = std::nullopt,
                     std::optional<std::int64_t> sourceId = std::nullopt,
                     const std::optional<std::string>& tabType = std::nullopt) const;
    void logTabCloseStateInvalid(std::int64_t tabId) const;
    void logTabCloseError(const LogError& error) const;
    void logOrphanedSaveError(const LogError& error) const;
    void logTabCacheCleanup(const std::vector<std::int64_t>& currentTabIds, const std::vector<std::int64_t>& keyIds,
                            const std::vector<std::int64_t>& removedIds, std::int64_t beforeSize,
                            std::int64_t afterSize) const;
    void logTabDeleting(std::int64_t tabId) const;
    void logSetActiveTabError(std::int64_t tabId, const LogError& error) const;
    void logTransactionQueuePending(std::int64_t pendingCount) const;
    void logTransactionQueueCriticalError(const LogError& error) const;
    void logRefreshFromDbError(std::int64_t nodeId, const LogError& error) const;
    void logCancelAllOperations() const;
    // The tab operation queue and the debounced tab manager
    void logQueueOperationFailed(const std::string& description, const LogError& error) const;
    void logFlushRemovalError(std::int64_t tabId, const LogError& error) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
