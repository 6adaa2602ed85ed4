#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "model/request_settings_model.h"
#include "repository/common/workspace_database_getter.h"
#include "repository/tabs/tab_entry_repository.h"

namespace tolvo {

// Which settings to resolve: every part optional.
struct EffectiveSettingsQuery {
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> requestId{};
    std::optional<std::int64_t> workspaceId{};
    std::optional<std::int64_t> ephemeralSourceId{};
};

// Request settings at four levels (system, collection, request, and per tab in `tab_entry`) and
// the merge that applies to one request. Resolutions are cached until the next save; the cache
// is keyed by the workspace as well, and forgotten whenever the current database changes, so a
// context switch never applies another workspace's settings. Operations block until their
// statements ran (call them from a worker). Reads never fail; writes log and fail.
class RequestSettingsRepository {
public:
    // Without `tabs`, one of its own on the same database. Throws std::invalid_argument when the
    // getter or clock is missing.
    RequestSettingsRepository(WorkspaceDatabaseGetter database, std::shared_ptr<TabEntryRepository> tabs,
                              const Clock* clock);

    RequestSettingsModel getEffectiveSettings(const EffectiveSettingsQuery& query);
    // What getEffectiveSettings would give from its cache alone, without a statement: none when the
    // resolution is not cached, or when finding it would read the database (a request node names
    // no collection until the walk up its branch).
    std::optional<RequestSettingsModel> cachedEffectiveSettings(const EffectiveSettingsQuery& query);
    RequestSettingsModel getSystemSettings();
    RequestSettingsModel getGlobalSettings() { return getSystemSettings(); }
    void saveGlobalSettings(const RequestSettingsModel& settings);

    std::optional<RequestSettingsModel> getCollectionSettings(std::int64_t collectionId);
    std::optional<RequestSettingsModel> getCollectionSettingsForEditing(std::int64_t collectionId);
    std::optional<RequestSettingsModel> getRequestSettings(std::int64_t requestId);
    std::optional<RequestSettingsModel> getRequestSettingsForEditing(std::int64_t requestId);
    void saveCollectionSettings(std::int64_t collectionId, const RequestSettingsModel& settings);
    void saveRequestSettings(std::int64_t requestId, const RequestSettingsModel& settings);
    void resetRequestToInherited(std::int64_t requestId, std::optional<std::int64_t> collectionId = {});
    void resetCollectionToSystem(std::int64_t collectionId);
    // For editors that save what they show: these throw when the stored record cannot be read
    // (no database, a damaged row) instead of giving defaults, so that an editor never offers to
    // write defaults over a record it failed to read. Nothing stored gives the defaults or none.
    RequestSettingsModel readGlobalSettingsOrThrow();
    std::optional<RequestSettingsModel> readCollectionSettingsOrThrow(std::int64_t collectionId);
    std::optional<RequestSettingsModel> readRequestSettingsOrThrow(std::int64_t requestId);
    void deleteCollectionSettings(std::int64_t collectionId);

    RequestSettingsModel getEphemeralSettings(std::int64_t sourceId, std::int64_t workspaceId);
    void saveEphemeralSettings(std::int64_t sourceId, std::int64_t workspaceId, const RequestSettingsModel& settings);
    // Never fails: problems are logged.
    void migrateEphemeralSettings(std::optional<std::int64_t> collectionId, std::int64_t newRequestId,
                                  std::int64_t sourceId, std::int64_t workspaceId);

    // The collection at the top of a node's branch: at most 20 rows read, stopping on a cycle.
    std::optional<std::int64_t> findCollectionIdForNode(std::int64_t nodeId);

    static constexpr int kMaxCollectionWalk = 20;

    // Forgets every cached resolution: for a writer that stored settings rows by itself (an import).
    void invalidateCache();

private:
    std::optional<RequestSettingsModel> readOne(const std::string& where, std::vector<db::SqlValue> params);
    std::optional<RequestSettingsModel> ephemeralOrNull(std::int64_t sourceId, std::int64_t workspaceId);
    // The tab's settings parsed; none when absent, and after a failure, logged as `warning`.
    std::optional<RequestSettingsModel> readTabSettings(std::int64_t sourceId, std::int64_t workspaceId,
                                                        const char* function, const char* warning);
    void saveSystemSettings(const RequestSettingsModel& settings);
    void insertRow(WorkspaceDatabase& db, std::optional<std::int64_t> requestId,
                   std::optional<std::int64_t> collectionId, const RequestSettingsModel& settings);
    RequestSettingsModel resolve(const EffectiveSettingsQuery& query, std::optional<std::int64_t> collectionId);
    static std::string cacheKey(const EffectiveSettingsQuery& query, std::optional<std::int64_t> collectionId);
    // The cached record for the key, after forgetting a cache of another database.
    std::optional<RequestSettingsModel> cached(const std::shared_ptr<WorkspaceDatabase>& db, const std::string& key);
    void store(const std::shared_ptr<WorkspaceDatabase>& db, const std::string& key,
               const RequestSettingsModel& settings);

    WorkspaceDatabaseAccess database_;
    std::shared_ptr<TabEntryRepository> tabs_;
    const Clock* clock_;
    std::mutex cacheMutex_;
    std::map<std::string, RequestSettingsModel> cache_;
    std::weak_ptr<WorkspaceDatabase> cacheDatabase_;  // the database the cached records came from
};

}  // namespace tolvo
