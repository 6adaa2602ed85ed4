/*
 * Keeps one workspace's collection tree in memory and answers tree, breadcrumb and ancestor
 * queries from it, turning to TreeSource when it cannot. SmartTreeCache holds the snapshot with
 * its age and the lookups derived from it; TreeCacheManager decides which workspace it belongs to
 * and when it is replaced. Each invalidation raises generation_, which is how a finishing load
 * learns that it was overtaken. The three timers lead to warmCache(), which reloads the current
 * workspace through getTreeStructure().
 */
#include "core/cache/tree_cache_manager.h"

#include <algorithm>
#include <set>

namespace tolvo {

namespace {

constexpr auto kSnapshotLifetime = std::chrono::seconds(1800);

}  // namespace

void SmartTreeCache::cacheTree(SharedCollectionTree tree) {
    tree_ = std::move(tree);
    storedAt_ = clock_.now();
    // The index holds pointers into the tree just replaced, so it must go with it; indexOnce()
    // rebuilds it when a lookup needs it.
    nodes_.clear();
    indexed_ = false;
}

void SmartTreeCache::indexOnce() {
    if (indexed_) return;
    for (const auto& item : tree_) index(item);
    indexed_ = true;
}

void SmartTreeCache::index(const CollectionItemModel& item) {
    nodes_[item.id] = &item;  // an id met twice keeps the item met last
    for (const auto& child : item.collectionItemList) index(child);
}

bool SmartTreeCache::isValid() const {
    // With nothing stored the snapshot counts as invalid. The limit is inclusive: at exactly 1800
    // seconds it still serves.
    return storedAt_ && clock_.now() - *storedAt_ <= kSnapshotLifetime;
}

void SmartTreeCache::drop() {
    tree_ = {};
    storedAt_.reset();
    nodes_.clear();
    indexed_ = false;
    breadcrumbs_.clear();
    ancestors_.clear();
}

std::optional<SharedCollectionTree> SmartTreeCache::getCachedTree() {
    if (!isValid()) {
        drop();
        return std::nullopt;
    }
    return tree_;
}

std::optional<std::string> SmartTreeCache::getBreadcrumb(std::int64_t nodeId) {
    if (!isValid()) {
        drop();
        return std::nullopt;
    }
    if (auto it = breadcrumbs_.find(nodeId); it != breadcrumbs_.end()) return it->second;
    indexOnce();
    std::vector<std::string> names;
    std::set<std::int64_t> visited;
    std::optional<std::int64_t> current = nodeId;
    // The walk goes from the node up to the root, and `visited` ends it if parent links form a
    // loop. Each name goes in front, so Request, Folder, Collection come out as "Collection /
    // Folder / Request".
    while (current && visited.insert(*current).second) {
        auto it = nodes_.find(*current);
        // A parent that is not in the snapshot ends the walk, and the names found so far make the
        // breadcrumb.
        if (it == nodes_.end()) break;
        names.insert(names.begin(), it->second->name);
        current = it->second->parentId;
    }
    // An unknown node is not memoised; the absent result makes the manager ask the source.
    if (names.empty()) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? " / " : "") + names[i];
    breadcrumbs_[nodeId] = text;
    return text;
}

std::optional<std::vector<std::int64_t>> SmartTreeCache::getAncestorIds(std::int64_t nodeId) {
    if (!isValid()) {
        drop();
        return std::nullopt;
    }
    if (auto it = ancestors_.find(nodeId); it != ancestors_.end()) return it->second;
    indexOnce();
    std::vector<std::int64_t> ids;
    std::set<std::int64_t> visited;
    std::int64_t current = nodeId;
    while (visited.insert(current).second) {
        auto it = nodes_.find(current);
        // An unknown node or a root yields an empty list, which is a valid answer and is memoised.
        // For node 9 under 4 under 1 the list becomes 4, 1.
        if (it == nodes_.end() || !it->second->parentId) break;
        current = *it->second->parentId;
        ids.push_back(current);
    }
    ancestors_[nodeId] = ids;
    return ids;
}

TreeCacheManager::TreeCacheManager(TreeSource& source, const Clock& clock, TimerFactory& timers)
    : source_(source), cache_(clock) {
    // Every 300 seconds this looks for an expired or absent snapshot; a valid one is left alone.
    periodic_ = timers.createTimer(TimerMode::repeating, [this] {
        if (!stopped_ && !cache_.isValid()) scheduleWarmUp();
    });
    warmUp_ = timers.createTimer(TimerMode::singleShot, [this] {
        if (!stopped_) warmCache();
    });
    refresh_ = timers.createTimer(TimerMode::singleShot, [this] {
        if (!stopped_) warmCache();
    });
}

TreeCacheManager::~TreeCacheManager() = default;

CollectionTree TreeCacheManager::filterCorruptedNodes(const CollectionTree& items) {
    CollectionTree out;
    for (const auto& item : items) {
        // Skipping the item skips its children too. A parent left with no children is itself kept.
        if (item.id == CollectionItemModel::kPlaceholderId) continue;
        if (item.collectionItemList.empty()) {
            out.push_back(item);
        } else {
            CollectionItemModel copy = item;
            copy.collectionItemList = filterCorruptedNodes(item.collectionItemList);
            out.push_back(std::move(copy));
        }
    }
    return out;
}

namespace {

bool holdsPlaceholder(const CollectionTree& items) {
    return std::ranges::any_of(items, [](const CollectionItemModel& item) {
        return item.id == CollectionItemModel::kPlaceholderId || holdsPlaceholder(item.collectionItemList);
    });
}

}  // namespace

SharedCollectionTree TreeCacheManager::filterCorruptedNodes(const SharedCollectionTree& items) {
    // Looking first avoids copying the whole tree in the case where nothing has to be removed.
    if (!holdsPlaceholder(items)) return items;
    return filterCorruptedNodes(items.get());
}

Future<Result<SharedCollectionTree>> TreeCacheManager::getTreeStructure(std::int64_t workspaceId, bool forceRefresh) {
    const bool otherWorkspace = currentWorkspace_ && *currentWorkspace_ != workspaceId;
    if (otherWorkspace) {
        cache_.drop();
    } else if (!forceRefresh) {
        if (auto tree = cache_.getCachedTree()) return makeReadyFuture(Result<SharedCollectionTree>(std::move(*tree)));
    }
    // A forced refresh also joins a running load, provided no invalidation came after that load
    // began.
    if (auto it = inFlight_.find(workspaceId); it != inFlight_.end() && it->second.generation == generation_)
        return it->second.tree;

    // alive_ ends with the manager, so a load that finishes later can tell from this handle that
    // `this` must not be touched.
    std::weak_ptr<int> alive = alive_;
    const std::uint64_t begun = generation_;
    auto load =
        source_.fetchNodesHierarchyOriginal(workspaceId)
            .then([this, alive, workspaceId,
                   begun](const Result<SharedCollectionTree>& read) -> Result<SharedCollectionTree> {
                if (alive.expired()) return read;
                // Only the load's own entry is removed. If a load began at generation 3 and an
                // invalidation led to a second one at 4, the first finds 4 here and leaves that
                // entry in place.
                if (auto it = inFlight_.find(workspaceId); it != inFlight_.end() && it->second.generation == begun)
                    inFlight_.erase(it);
                // A failed read is passed to the callers and replaces neither the snapshot nor the
                // current workspace.
                if (!read) return read;
                SharedCollectionTree filtered = filterCorruptedNodes(*read);
                if (begun == generation_) cache_.cacheTree(filtered);
                currentWorkspace_ = workspaceId;
                return filtered;
            });
    // A load that is already complete has run its callback, so nothing would erase an entry added
    // now and later calls would keep getting the old result.
    if (!load.isReady()) inFlight_[workspaceId] = Load{begun, load};
    return load;
}

void TreeCacheManager::useWorkspace(std::int64_t workspaceId) {
    // An empty currentWorkspace_ compares unequal to any id, so the first call sets it too.
    if (currentWorkspace_ != workspaceId) {
        cache_.drop();
        currentWorkspace_ = workspaceId;
    }
}

Future<std::optional<std::string>> TreeCacheManager::getBreadcrumb(std::int64_t nodeId, std::int64_t workspaceId) {
    useWorkspace(workspaceId);
    // A miss goes to the source for this one node and does not start a tree load.
    if (auto text = cache_.getBreadcrumb(nodeId)) return makeReadyFuture(std::optional<std::string>(*text));
    return source_.getBreadcrumbDirect(nodeId);
}

Future<std::vector<std::int64_t>> TreeCacheManager::getAncestorIds(std::int64_t nodeId, std::int64_t workspaceId) {
    useWorkspace(workspaceId);
    if (auto ids = cache_.getAncestorIds(nodeId)) return makeReadyFuture(std::move(*ids));
    return source_.getAncestorIdsDirect(nodeId);
}

void TreeCacheManager::invalidateImmediately() {
    // Counted even while stopped, so that a load already running is still recognised as overtaken.
    ++generation_;
    if (stopped_) return;
    cache_.drop();
    scheduleWarmUp();
}

void TreeCacheManager::invalidateCache(const std::string& reason) {
    ++generation_;
    if (stopped_) return;
    try {
        cache_.drop();
        // These reasons take the 500 ms delay and others the 50 ms one. The "save" match is by
        // substring and case-sensitive: "autosave" waits 500 ms, "delete" 50 ms.
        const bool created = reason == "create_request_in_collection" || reason == "request_created" ||
                             reason.find("save") != std::string::npos;
        if (created) {
            scheduleRefresh();
        } else {
            scheduleWarmUp();
        }
    } catch (...) {
    }
}

void TreeCacheManager::scheduleWarmUp() {
    warmUp_->start(std::chrono::milliseconds(50));
}

void TreeCacheManager::scheduleRefresh() {
    refresh_->start(std::chrono::milliseconds(500));
}

Future<void> TreeCacheManager::warmCache() {
    // One warm-up runs at a time, and without a current workspace there is nothing to load.
    if (stopped_ || warming_ || !currentWorkspace_) return makeReadyFuture();
    warming_ = true;
    std::weak_ptr<int> alive = alive_;
    try {
        return getTreeStructure(*currentWorkspace_, true).then([this, alive](const Result<SharedCollectionTree>&) {
            // The flag is cleared on success and failure alike; getTreeStructure() has already
            // dealt with the tree.
            if (!alive.expired()) warming_ = false;
        });
    } catch (...) {
        // Left set, the flag would block later warm-ups.
        warming_ = false;
        return makeReadyFuture();
    }
}

void TreeCacheManager::startBackgroundOperations() {
    if (periodic_->isActive()) return;
    stopped_ = false;
    periodic_->start(std::chrono::seconds(300));
}

void TreeCacheManager::stopBackgroundOperations() {
    stopped_ = true;
    periodic_->stop();
    warmUp_->stop();
    refresh_->stop();
    cache_.drop();
    // After a restart, background reloads do nothing until a call names a workspace again.
    currentWorkspace_.reset();
    warming_ = false;
}

}  // namespace tolvo
