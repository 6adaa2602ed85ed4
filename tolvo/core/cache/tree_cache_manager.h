#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/future.h"
#include "core/timer.h"
#include "model/collection_item_model.h"
#include "model/shared_collection_tree.h"

namespace tolvo {

using CollectionTree = std::vector<CollectionItemModel>;

// What the tree cache reads from; the collection repository implements it.
class TreeSource {
public:
    virtual ~TreeSource() = default;
    virtual Future<Result<SharedCollectionTree>> fetchNodesHierarchyOriginal(std::int64_t workspaceId) = 0;
    virtual Future<std::optional<std::string>> getBreadcrumbDirect(std::int64_t nodeId) = 0;
    virtual Future<std::vector<std::int64_t>> getAncestorIdsDirect(std::int64_t nodeId) = 0;
};

// One snapshot of one workspace's tree with a node index and memoised
// breadcrumbs and ancestor lists; valid for 1800 seconds after it was stored. The snapshot
// shares the tree it is given, and its node index is built at the first lookup.
class SmartTreeCache {
public:
    explicit SmartTreeCache(const Clock& clock) : clock_(clock) {}

    void cacheTree(SharedCollectionTree tree);
    std::optional<SharedCollectionTree> getCachedTree();
    // "Collection / Folder / Request", root first; absent when expired or unknown.
    std::optional<std::string> getBreadcrumb(std::int64_t nodeId);
    // Nearest parent first; absent only when expired.
    std::optional<std::vector<std::int64_t>> getAncestorIds(std::int64_t nodeId);
    bool isValid() const;
    void drop();

private:
    void index(const CollectionItemModel& item);
    void indexOnce();

    const Clock& clock_;
    SharedCollectionTree tree_;
    bool indexed_ = false;
    std::optional<Clock::TimePoint> storedAt_;
    std::map<std::int64_t, const CollectionItemModel*> nodes_;
    std::map<std::int64_t, std::string> breadcrumbs_;
    std::map<std::int64_t, std::vector<std::int64_t>> ancestors_;
};

// Serves the collection tree, breadcrumbs and ancestors from the snapshot,
// shares concurrent loads, drops corrupted nodes and reloads in the
// background 50 ms (warm-up) or 500 ms (refresh) after an invalidation. A load that an
// invalidation overtook still answers the calls made before it, but is neither shared with a
// later call nor kept as the snapshot.
class TreeCacheManager {
public:
    TreeCacheManager(TreeSource& source, const Clock& clock = Clock::system(),
                     TimerFactory& timers = TimerFactory::system());
    ~TreeCacheManager();

    Future<Result<SharedCollectionTree>> getTreeStructure(std::int64_t workspaceId, bool forceRefresh = false);
    Future<std::optional<std::string>> getBreadcrumb(std::int64_t nodeId, std::int64_t workspaceId);
    Future<std::vector<std::int64_t>> getAncestorIds(std::int64_t nodeId, std::int64_t workspaceId);

    void invalidateImmediately();
    void invalidateCache(const std::string& reason);
    Future<void> warmCache();
    void startBackgroundOperations();
    void stopBackgroundOperations();

    std::optional<std::int64_t> currentWorkspaceId() const { return currentWorkspace_; }
    // How many invalidations there have been: a tree read begun at an earlier count may lack the
    // write behind a later one.
    std::uint64_t generation() const { return generation_; }
    SmartTreeCache& snapshot() { return cache_; }

    // Items with the placeholder id -1 are dropped with their subtrees.
    static CollectionTree filterCorruptedNodes(const CollectionTree& items);
    // The same for a shared tree, which is kept as it is when it holds no such item.
    static SharedCollectionTree filterCorruptedNodes(const SharedCollectionTree& items);

private:
    void useWorkspace(std::int64_t workspaceId);
    void scheduleWarmUp();
    void scheduleRefresh();

    TreeSource& source_;
    SmartTreeCache cache_;
    std::optional<std::int64_t> currentWorkspace_;
    // A load in flight, shared by the calls that come while it runs, and the invalidations it
    // has seen begin: a read begun before an invalidation may lack the write that caused it, so
    // a call after that starts a read of its own, and the older one is not kept.
    struct Load {
        std::uint64_t generation = 0;
        Future<Result<SharedCollectionTree>> tree;
    };
    std::map<std::int64_t, Load> inFlight_;
    std::uint64_t generation_ = 0;
    std::unique_ptr<Timer> periodic_;
    std::unique_ptr<Timer> warmUp_;
    std::unique_ptr<Timer> refresh_;
    bool warming_ = false;
    bool stopped_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tolvo
