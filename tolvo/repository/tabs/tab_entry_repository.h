#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "model/tab_model.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

// The open tabs of each workspace, as rows of `tab_entry`. Database operations block until
// their statements ran (call them from a worker). `setActiveTab` returns at once: switches go
// through a queue processed on a background worker, which writes only the newest of the
// switches waiting and completes the others without touching the database.
class TabEntryRepository {
public:
    // Starts the queue processor; the default runs it on the shared thread pool.
    using TaskStarter = std::function<void(std::function<void()>)>;

    explicit TabEntryRepository(WorkspaceDatabaseGetter database, TaskStarter startProcessor = {});
    ~TabEntryRepository();
    TabEntryRepository(const TabEntryRepository&) = delete;
    TabEntryRepository& operator=(const TabEntryRepository&) = delete;

    struct UpsertOptions {
        std::string method = "GET";
        std::optional<std::int64_t> tabId{};
    };
    std::int64_t upsertTab(bool isNewTab, std::int64_t workspaceId, const std::string& tabName, TabType tabType,
                           std::int64_t sourceId, const std::string& breadcrumbText,
                           const std::optional<std::string>& responseFilePath, UpsertOptions options);
    std::int64_t upsertTab(bool isNewTab, std::int64_t workspaceId, const std::string& tabName, TabType tabType,
                           std::int64_t sourceId, const std::string& breadcrumbText,
                           const std::optional<std::string>& responseFilePath) {
        return upsertTab(isNewTab, workspaceId, tabName, tabType, sourceId, breadcrumbText, responseFilePath,
                         UpsertOptions{});
    }
    std::int64_t getNextTabOrder(std::int64_t workspaceId);
    std::int64_t deleteTab(std::int64_t tabId);
    std::vector<TabModel> fetchTabs(std::int64_t workspaceId);

    // Completes when the switch was written, skipped for a newer one, or refused (an error).
    Future<Result<void>> setActiveTab(std::int64_t tabId, std::int64_t workspaceId);
    void setActiveTabImmediate(std::int64_t tabId, std::int64_t workspaceId);
    void reorderTabs(std::int64_t workspaceId, std::int64_t oldIndex, std::int64_t newIndex);
    void renameTabName(std::int64_t sourceId, const std::string& newName);
    void updateTabMethod(std::int64_t sourceId, const std::string& method);
    // True when what the tab shows still exists; any failure answers true.
    bool sourceExistsForTab(const TabModel& tab);

    // The tab's own request settings text; none when there is no row or the text is empty.
    // More than one tab of the source in the workspace fails.
    std::optional<std::string> getTabSettingsData(std::int64_t sourceId, std::int64_t workspaceId);
    void updateTabSettingsData(std::int64_t sourceId, std::int64_t workspaceId, const std::string& settingsData);

private:
    struct SwitchRequest {
        std::int64_t tabId;
        std::int64_t workspaceId;
        Promise<Result<void>> done;
    };
    struct QueueState {
        std::mutex mutex;
        std::deque<SwitchRequest> queue;
        bool processing = false;
    };

    static void processQueue(const WorkspaceDatabaseAccess& database, QueueState& state);
    static void writeActive(WorkspaceDatabase& db, std::int64_t tabId, std::int64_t workspaceId);

    WorkspaceDatabaseAccess database_;
    TaskStarter startProcessor_;
    std::shared_ptr<QueueState> queue_ = std::make_shared<QueueState>();
};

}  // namespace tolvo
