#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cache/tab_caches.h"
#include "core/cache/tree_cache_manager.h"
#include "core/clock.h"
#include "core/future.h"
#include "core/timer.h"
#include "data/workspace_database.h"
#include "model/collection_item_model.h"
#include "model/request_data.h"
#include "model/tree_display_records.h"
#include "repository/collections/node_change_committer.h"
#include "repository/common/workspace_database_getter.h"

namespace tolvo {

// Collaborators of a collection repository.
struct CollectionRepositoryOptions {
    // The signed-in user's id (0 when none): the per-user offset of new sort positions.
    std::function<std::int64_t()> userId{};            // default: FractionalIndex::currentUserId
    std::shared_ptr<NodeChangeCommitter> committer{};  // default: leaves the marking as written
    TabContentCache* tabContent = nullptr;             // required
    const Clock* clock = nullptr;                      // required
    TimerFactory* timers = nullptr;                    // the tree cache's timers; required
};

// The store of a workspace's collection tree (collections, folders and requests in `nodes`).
//
// Database operations block their caller until the statements have run: call them from a
// worker (or a test), not the UI thread. The operations that go through the tree cache
// (`fetchNodesHierarchy`, `getBreadcrumb`, `getAncestorIds` with a workspace) and the cache
// controls belong to the UI event loop; invalidations made by writes on a worker are posted to
// it. Each object has its own tree cache.
class CollectionRepository {
public:
    using Options = CollectionRepositoryOptions;

    // Throws std::invalid_argument when the getter, tab content cache, clock or timers are missing.
    CollectionRepository(WorkspaceDatabaseGetter database, Options options);
    ~CollectionRepository();
    CollectionRepository(const CollectionRepository&) = delete;
    CollectionRepository& operator=(const CollectionRepository&) = delete;

    std::shared_ptr<WorkspaceDatabase> database() const { return database_(); }
    const WorkspaceDatabaseGetter& databaseGetter() const { return database_.getter(); }
    // Created on first use, on the UI event loop.
    TreeCacheManager& cacheManager();

    // ---- whole trees ----
    // Through the tree cache, falling back to the direct load when the cache path fails.
    Future<Result<SharedCollectionTree>> fetchNodesHierarchy(std::int64_t workspaceId, bool forceRefresh = false);
    // Straight from the database, the hierarchy built on the calling thread.
    CollectionTree fetchNodesHierarchyOriginal(std::int64_t workspaceId);
    std::optional<SelectedNodeModel> getSelectedNode(std::int64_t workspaceId);
    CollectionTree searchNodesHierarchy(const std::string& query, std::int64_t workspaceId);
    CollectionTree getAllNodesForSelection(std::int64_t workspaceId);
    std::int64_t updateExpandType(std::int64_t nodeId, bool expanded);
    void updateExpandTypeAll(bool expanded, std::optional<std::int64_t> workspaceId);
    void expandAncestorsBatchSilent(const std::vector<std::int64_t>& nodeIds);
    void invalidateTreeCache(const std::string& reason);
    // The tree cache's count of invalidations so far (each write and refresh raises it); on the
    // UI event loop, where the invalidations of writes made on a worker arrive.
    std::uint64_t treeGeneration() { return cacheManager().generation(); }
    void startCacheManager();
    void stopCacheManager();

    // ---- single nodes ----
    std::optional<db::Node> getNodeById(std::int64_t nodeId);
    std::optional<std::string> getNodeRequestJson(std::int64_t nodeId);
    bool nodeExists(std::int64_t nodeId);
    std::optional<CollectionItemModel> getCollectionById(std::int64_t nodeId);
    std::optional<CollectionItemModel> getNodeForOverview(std::int64_t nodeId);
    std::optional<CollectionItemModel> getNodeWithChildren(std::int64_t nodeId);
    std::vector<db::Node> getSharedWithAICollections(std::int64_t workspaceId);
    std::optional<std::int64_t> findRootCollectionId(std::int64_t nodeId);
    // The node's nearest ancestors first, ending at the first row without a parent. Stops at a
    // cycle and after kMaxAncestorWalk rows.
    std::vector<std::int64_t> getAncestorIdsDirect(std::int64_t nodeId);
    std::optional<std::string> getBreadcrumbDirect(std::int64_t nodeId);
    // Through the tree cache when a workspace is named (UI event loop), else direct.
    Future<std::optional<std::string>> getBreadcrumb(std::int64_t nodeId, std::optional<std::int64_t> workspaceId = {});
    Future<std::vector<std::int64_t>> getAncestorIds(std::int64_t nodeId, std::optional<std::int64_t> workspaceId);
    // The auth a request of this node sends: its own, unless it inherits; then the auth of the
    // nearest folder or collection above whose auth neither inherits nor is none, else a none
    // auth. Any failure gives a none auth.
    Auth resolveInheritedAuth(const Auth& own, std::int64_t nodeId);

    // ---- creating, ordering, moving ----
    std::int64_t createOrphanedRequest(std::int64_t workspaceId, const std::optional<std::string>& requestJson);
    // Puts an unsaved request that "Don't Save" deleted back as its row was, its id included;
    // false (and nothing written) when a node of that id exists.
    bool restoreDiscardedRequest(const db::Node& row);
    std::int64_t createRequestInCollection(const std::string& name, std::int64_t parentId, const RequestData& request,
                                           std::int64_t workspaceId);
    std::int64_t insertNode(const std::string& name, const std::string& type, std::int64_t workspaceId,
                            std::optional<std::int64_t> parentId, const std::optional<std::string>& requestJson = {},
                            const std::optional<std::string>& authData = {});
    double getNextSortOrder(const std::string& type, std::optional<std::int64_t> parentId = {});
    void moveRequestToCollection(std::int64_t nodeId, std::int64_t newParentId);
    std::int64_t updateParentReference(std::int64_t nodeId, std::int64_t newParentId);
    void updateItemSortOrder(std::int64_t nodeId, double sortOrder);
    void updateItemSortOrderAndParent(std::int64_t nodeId, std::optional<std::int64_t> parentId, double sortOrder);
    std::int64_t addNewSelectedNode(std::int64_t workspaceId, std::int64_t nodeId, const std::string& nodeType);

    // ---- node content ----
    // Each throws what kept the write from happening (after logging it); true once written.
    bool updateNodeVariables(std::int64_t nodeId, const std::string& variablesJson);
    bool updateNodePreScript(std::int64_t nodeId, const std::string& script);
    bool updateNodePostScript(std::int64_t nodeId, const std::string& script);
    std::int64_t updateNodeAuth(std::int64_t nodeId, const std::string& authJson);
    bool updateNodeInfo(std::int64_t nodeId, const std::string& name);
    void updateShareWithAI(std::int64_t nodeId, bool shared);
    std::int64_t renameNodeName(std::int64_t nodeId, const std::string& newName);

    // ---- duplicating and deleting ----
    std::int64_t duplicateCollection(std::int64_t nodeId, const std::string& name);
    std::int64_t duplicateNodeRecursively(std::int64_t nodeId, const std::string& name);
    // The ids of the whole subtree, the node first.
    std::vector<std::int64_t> deleteNode(std::int64_t nodeId);

    // ---- tab rows of a saved request ----
    void updateTabType(std::int64_t sourceId, const std::string& tabTypeName);
    void updateTabBreadcrumb(std::int64_t sourceId, const std::string& breadcrumb);
    void updateTabName(std::int64_t sourceId, const std::string& newName);
    void updateTabSourceId(std::int64_t oldSourceId, std::int64_t newSourceId, const std::string& breadcrumb);

    // Walk limits: breadcrumbs hold at most 20 names, the root search reads at most 16 rows, and the
    // ancestor walk (unbounded by design) stops here.
    static constexpr int kMaxBreadcrumbDepth = 20;
    static constexpr int kMaxRootCollectionWalk = 16;
    static constexpr int kMaxAncestorWalk = 10000;

private:
    class CacheSource;

    std::int64_t currentUserId() const;
    std::int64_t workspaceIdForNode(std::int64_t nodeId);
    db::DateTime now() const;
    // Runs `action` with the cache manager on the UI event loop; failures are logged with `trigger`.
    void withCache(const std::string& trigger, std::function<void(TreeCacheManager&)> action);
    void invalidateAfterWrite(const std::string& trigger);
    std::optional<std::string> breadcrumbFallback(std::int64_t nodeId);
    std::vector<std::int64_t> subtreeIds(WorkspaceDatabase& db, std::int64_t nodeId);
    bool allNodesInSubtreeLocalOnly(WorkspaceDatabase& db, std::int64_t nodeId);
    std::vector<std::int64_t> softDeleteNodeSubtree(std::int64_t nodeId);
    std::vector<std::int64_t> hardDeleteNodeSubtree(std::int64_t nodeId);
    // Reads the node, applies `fill` and the pending-push marking in one update; false when no row.
    bool markedUpdate(std::int64_t nodeId, const std::function<void(db::NodesCompanion&)>& fill,
                      std::optional<db::Node>* before = nullptr);
    void markedContentWrite(std::int64_t nodeId, const std::optional<db::Node>& before,
                            const std::function<void(db::NodesCompanion&)>& fill);
    std::int64_t updateTabs(const std::string& column, const db::SqlValue& value, std::int64_t sourceId);

    WorkspaceDatabaseAccess database_;
    Options options_;
    std::unique_ptr<CacheSource> cacheSource_;
    std::unique_ptr<TreeCacheManager> cacheManager_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tolvo
