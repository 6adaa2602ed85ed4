/*
 * Builds the repository from its database getter and options, and supplies what its other
 * operations share: the tree cache manager made on first use, the hop to the UI event loop for
 * cache work, and the writes to `tab_entry`. A tree write ends in invalidateAfterWrite, which goes
 * through withCache; that runs the action at once on the event loop and posts it from other
 * threads. Posted actions watch alive_ to learn that the repository is gone. Tab writes match rows
 * by source id and leave the tree cache alone.
 */
#include "repository/collections/collection_repository.h"
#include "core/required.h"
#include "repository/collections/collection_cache_source.h"

#include "core/event_loop.h"
#include "core/logging/collection_logger.h"
#include "utils/fractional_index.h"

namespace tolvo {

CollectionRepository::CollectionRepository(WorkspaceDatabaseGetter database, Options options)
    : database_(std::move(database)), options_(std::move(options)) {
    if (!options_.userId) options_.userId = [] { return FractionalIndex::currentUserId(); };
    required(options_.tabContent, "CollectionRepository: tab content cache");
    required(options_.clock, "CollectionRepository: clock");
    required(options_.timers, "CollectionRepository: timers");
    // Comes after the checks and the userId default, so the source is given completed options.
    cacheSource_ = std::make_unique<CacheSource>(database_.getter(), options_);
}

// Defined here because deleting cacheSource_ needs CacheSource to be complete, and the header only
// declares it. Members go in reverse order: alive_ first, then the manager, then the source it was
// built on.
CollectionRepository::~CollectionRepository() = default;

TreeCacheManager& CollectionRepository::cacheManager() {
    if (!cacheManager_) {
        cacheManager_ = std::make_unique<TreeCacheManager>(*cacheSource_, *options_.clock, *options_.timers);
    }
    return *cacheManager_;
}

std::int64_t CollectionRepository::currentUserId() const {
    return options_.userId();
}

db::DateTime CollectionRepository::now() const {
    return db::DateTime::fromTimePoint(options_.clock->now());
}

// Soft-deleted nodes are found too, as the query does not look at deleted_at.
std::int64_t CollectionRepository::workspaceIdForNode(std::int64_t nodeId) {
    const auto result = database()->database().query("SELECT work_space_id FROM nodes WHERE id = ?", {nodeId});
    if (result.empty()) throw StateError("Node not found (id: " + std::to_string(nodeId) + ")");
    return std::get<std::int64_t>(result.rows.front().front());
}

void CollectionRepository::withCache(const std::string& trigger, std::function<void(TreeCacheManager&)> action) {
    std::weak_ptr<int> alive = alive_;
    // Owns copies of the trigger and action, since a posted run outlives this call. The alive
    // check covers `this` as long as the repository is destroyed on the event loop thread, where
    // destruction cannot fall between check and use.
    auto run = [this, alive, trigger, action = std::move(action)] {
        if (alive.expired()) return;
        try {
            action(cacheManager());
        } catch (const std::exception& e) {
            // The failure stops here: the database write before it has already taken effect and
            // must not look failed to its caller.
            CollectionLogger::shared().logCacheInvalidationFailed(trigger, e);
        }
    };
    if (onEventLoopThread()) {
        run();
    } else {
        postToEventLoop(std::move(run));
    }
}

void CollectionRepository::invalidateAfterWrite(const std::string& trigger) {
    withCache(trigger, [](TreeCacheManager& cache) { cache.invalidateImmediately(); });
}

void CollectionRepository::invalidateTreeCache(const std::string& reason) {
    withCache(reason, [reason](TreeCacheManager& cache) {
        cache.invalidateCache(reason);
        CollectionLogger::shared().logCacheInvalidated(reason);
    });
}

void CollectionRepository::startCacheManager() {
    CollectionLogger::shared().logCacheManagerStarted();
    // Does not create the manager: before its first use only the log line is written.
    if (cacheManager_) cacheManager_->startBackgroundOperations();
}

void CollectionRepository::stopCacheManager() {
    CollectionLogger::shared().logCacheManagerStopped();
    if (cacheManager_) cacheManager_->stopBackgroundOperations();
}

// ---- tab rows of a saved request ----

std::int64_t CollectionRepository::updateTabs(const std::string& column, const db::SqlValue& value,
                                              std::int64_t sourceId) {
    // `column` is one of the fixed names below, never outside text.
    return database()->database().execute("UPDATE tab_entry SET " + column + " = ? WHERE source_id = ?",
                                          {value, sourceId});
}

void CollectionRepository::updateTabType(std::int64_t sourceId, const std::string& tabTypeName) {
    updateTabs("tab_type", tabTypeName, sourceId);
}

void CollectionRepository::updateTabBreadcrumb(std::int64_t sourceId, const std::string& breadcrumb) {
    try {
        updateTabs("breadcrumb_text", breadcrumb, sourceId);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Failed to update tab breadcrumb: ") + e.what());
    }
}

void CollectionRepository::updateTabName(std::int64_t sourceId, const std::string& newName) {
    try {
        // Matching no tab is not an error; the rename is then still logged as done.
        updateTabs("tab_name", newName, sourceId);
        CollectionLogger::shared().logTabNameUpdated(sourceId, newName);
    } catch (const std::exception& e) {
        CollectionLogger::shared().logTabNameUpdateFailed(e);
        throw std::runtime_error(std::string("Failed to update tab name: ") + e.what());
    }
}

void CollectionRepository::updateTabSourceId(std::int64_t oldSourceId, std::int64_t newSourceId,
                                             const std::string& breadcrumb) {
    try {
        // One statement sets both columns, so no tab is left with the new id and the old
        // breadcrumb. Each tab holding oldSourceId moves.
        database()->database().execute("UPDATE tab_entry SET source_id = ?, breadcrumb_text = ? WHERE source_id = ?",
                                       {newSourceId, breadcrumb, oldSourceId});
    } catch (const std::exception& e) {
        CollectionLogger::shared().logTabSourceUpdateFailed(e);
        throw std::runtime_error(std::string("Failed to update tab source ID: ") + e.what());
    }
}

}  // namespace tolvo
