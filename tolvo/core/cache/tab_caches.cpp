/*
 * Keeps request contents, tab lists, UI states and the order of tab use in memory. In
 * TabContentCache a store passes through stored(), which renews the node's place in the access
 * order and then evicts; its getters only renew the place. TabUIStateCache instead evicts by the
 * age of a state, however often it is read, and TabLifecycleManager merely ranks tab ids and
 * leaves acting on the answer to its callers. Each instance() prefers the installed object and
 * otherwise builds a static one on first use.
 */
#include "core/cache/tab_caches.h"

#include <algorithm>

#include "core/installed_instance.h"

namespace tolvo {

namespace {

// Compares position by position, so the same rows in another order count as different.
template <class Row>
bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].value != b[i].value || a[i].active != b[i].active) return false;
    }
    return true;
}

}  // namespace

TabContentCache& TabContentCache::instance() {
    if (auto* installed = InstalledInstance<TabContentCache>::installed()) return *installed;
    static TabContentCache cache;
    return cache;
}

void TabContentCache::install(TabContentCache* object) {
    InstalledInstance<TabContentCache>::install(object);
}

bool TabContentCache::sameForCache(const RequestData& a, const RequestData& b) {
    if (a.url != b.url || a.method != b.method || a.environmentId != b.environmentId) return false;
    if (!sameRows(a.headers, b.headers) || !sameRows(a.params, b.params)) return false;
    if (a.body.type != b.body.type || a.body.rawContent != b.body.rawContent || a.body.rawMode != b.body.rawMode ||
        a.body.binaryFilePath != b.body.binaryFilePath)
        return false;
    // These fields are compared whatever the auth type is, so a differing username makes two
    // requests differ even if their type does not use it.
    const Auth& x = a.auth;
    const Auth& y = b.auth;
    return x.type == y.type && x.username == y.username && x.password == y.password && x.token == y.token &&
           x.apiKey == y.apiKey && x.apiValue == y.apiValue && x.apiIn == y.apiIn;
}

// Removing the id before appending it keeps it in the list once, so the list's length is the
// number of cached nodes that evict() checks.
void TabContentCache::touch(std::int64_t nodeId) {
    std::erase(accessOrder_, nodeId);
    accessOrder_.push_back(nodeId);
}

// The touch must come before the eviction: it moves the node to the back, so that the node just
// stored is not the one dropped.
void TabContentCache::stored(std::int64_t nodeId) {
    cached_.insert(nodeId);
    touch(nodeId);
    evict();
}

// With 16 nodes the front one goes, along with everything held for it, its preload mark included.
// Only stores need this, since a read merely reorders ids that are already listed.
void TabContentCache::evict() {
    while (accessOrder_.size() > kCapacity) {
        const std::int64_t oldest = accessOrder_.front();
        accessOrder_.erase(accessOrder_.begin());
        drafts_.erase(oldest);
        persisted_.erase(oldest);
        responsePaths_.erase(oldest);
        cached_.erase(oldest);
        preloadMarks_.erase(preloadKey(oldest));
    }
}

void TabContentCache::cacheDraft(std::int64_t nodeId, const RequestData& draft) {
    drafts_[nodeId] = draft;
    stored(nodeId);
}

void TabContentCache::cachePersisted(std::int64_t nodeId, const RequestData& persisted) {
    persisted_[nodeId] = persisted;
    stored(nodeId);
}

void TabContentCache::cacheResponsePath(std::int64_t nodeId, std::optional<std::string> path) {
    responsePaths_[nodeId] = std::move(path);
    stored(nodeId);
}

// A hit counts as use and moves the node away from eviction; a miss leaves the order as it is.
std::optional<RequestData> TabContentCache::getCachedDraft(std::int64_t nodeId) {
    if (!cached_.contains(nodeId)) return std::nullopt;
    auto it = drafts_.find(nodeId);
    if (it == drafts_.end()) return std::nullopt;
    touch(nodeId);
    return it->second;
}

std::optional<RequestData> TabContentCache::getCachedPersisted(std::int64_t nodeId) {
    if (!cached_.contains(nodeId)) return std::nullopt;
    auto it = persisted_.find(nodeId);
    if (it == persisted_.end()) return std::nullopt;
    touch(nodeId);
    return it->second;
}

// A stored empty path and a node without an entry both read as nullopt, but only the stored one
// renews the node's place.
std::optional<std::string> TabContentCache::getCachedResponsePath(std::int64_t nodeId) {
    if (!cached_.contains(nodeId)) return std::nullopt;
    auto it = responsePaths_.find(nodeId);
    if (it == responsePaths_.end()) return std::nullopt;
    touch(nodeId);
    return it->second;
}

// Needs both copies: a node with only a draft or only a persisted copy is not valid. The check
// does not count as use, so it does not delay eviction.
bool TabContentCache::isCacheValidForNode(std::int64_t nodeId, const RequestData& draft,
                                          const RequestData& persisted) const {
    auto d = drafts_.find(nodeId);
    auto p = persisted_.find(nodeId);
    if (d == drafts_.end() || p == persisted_.end()) return false;
    return sameForCache(d->second, draft) && sameForCache(p->second, persisted);
}

void TabContentCache::clearNodeCache(std::int64_t nodeId) {
    drafts_.erase(nodeId);
    persisted_.erase(nodeId);
    responsePaths_.erase(nodeId);
    cached_.erase(nodeId);
    std::erase(accessOrder_, nodeId);
}

// Loads nothing itself: it only records the current time for the tabs left and right of the active
// one. An unknown active tab leaves the marks unchanged, and a tab at either end has one neighbour
// at most.
void TabContentCache::preloadAdjacentTabs(std::int64_t activeTabId, const std::vector<TabModel>& tabs) {
    auto it = std::find_if(tabs.begin(), tabs.end(), [&](const TabModel& t) { return t.id == activeTabId; });
    if (it == tabs.end()) return;
    const auto position = static_cast<std::size_t>(it - tabs.begin());
    std::vector<const TabModel*> neighbours;
    // The position is unsigned, so the first tab has to be excluded before 1 is subtracted.
    if (position > 0) neighbours.push_back(&tabs[position - 1]);
    if (position + 1 < tabs.size()) neighbours.push_back(&tabs[position + 1]);
    for (const TabModel* tab : neighbours) {
        const bool request = tab->tabType == TabType::apiRequest || tab->tabType == TabType::orphanedRequest;
        // Drafts are keyed by request node, hence the lookup by sourceId and not by the tab's own
        // id.
        if (request && !drafts_.contains(tab->sourceId)) preloadMarks_[preloadKey(tab->sourceId)] = clock_.nowMs();
    }
}

EnhancedCacheManager& EnhancedCacheManager::instance() {
    if (auto* installed = InstalledInstance<EnhancedCacheManager>::installed()) return *installed;
    static EnhancedCacheManager manager;
    return manager;
}

void EnhancedCacheManager::install(EnhancedCacheManager* object) {
    InstalledInstance<EnhancedCacheManager>::install(object);
}

std::optional<std::vector<TabModel>> EnhancedCacheManager::getTabList(const std::string& key) const {
    auto it = lists_.find(key);
    if (it == lists_.end()) return std::nullopt;
    return it->second;
}

// Removing the last tab leaves an empty list under the key, which getTabList returns as an empty
// vector, not as nullopt.
void EnhancedCacheManager::removeTabFromList(const std::string& key, std::int64_t tabId) {
    auto it = lists_.find(key);
    if (it == lists_.end()) return;
    std::erase_if(it->second, [&](const TabModel& t) { return t.id == tabId; });
}

TabUIStateCache& TabUIStateCache::instance() {
    if (auto* installed = InstalledInstance<TabUIStateCache>::installed()) return *installed;
    static TabUIStateCache cache;
    return cache;
}

void TabUIStateCache::install(TabUIStateCache* object) {
    InstalledInstance<TabUIStateCache>::install(object);
}

std::optional<TabUIState> TabUIStateCache::get(std::int64_t sourceId) const {
    auto it = states_.find(sourceId);
    if (it == states_.end()) return std::nullopt;
    return it->second;
}

// The age comes from the state's createdAt, which is set when the state is constructed and not
// here. Saving an old state again therefore does not make it younger, and it can be the one
// dropped right away.
void TabUIStateCache::save(std::int64_t sourceId, TabUIState state) {
    states_[sourceId] = state;
    if (states_.size() <= kCapacity) return;
    std::vector<std::pair<Clock::TimePoint, std::int64_t>> byAge;
    for (const auto& [id, s] : states_) byAge.emplace_back(s.createdAt, id);
    // The pairs arrive in id order and the sort is stable, so among states of equal age the lower
    // id goes first.
    std::stable_sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t excess = states_.size() - kCapacity;
    for (std::size_t i = 0; i < excess; ++i) states_.erase(byAge[i].second);
}

TabLifecycleManager& TabLifecycleManager::instance() {
    if (auto* installed = InstalledInstance<TabLifecycleManager>::installed()) return *installed;
    static TabLifecycleManager manager;
    return manager;
}

void TabLifecycleManager::install(TabLifecycleManager* object) {
    InstalledInstance<TabLifecycleManager>::install(object);
}

// Moves the tab to the front without leaving a second entry, which would push other tabs back in
// the ranking.
void TabLifecycleManager::markActive(std::int64_t tabId) {
    std::erase(order_, tabId);
    order_.insert(order_.begin(), tabId);
}

// The tabs behind the closed one move up a place, so the 16th can become the 15th and be kept
// alive again.
void TabLifecycleManager::markClosed(std::int64_t tabId) {
    std::erase(order_, tabId);
}

// Positions 0 to 14 are kept; position 15 and tabs that were never marked active, or were closed
// since, are not.
bool TabLifecycleManager::shouldKeepAlive(std::int64_t tabId) const {
    auto it = std::find(order_.begin(), order_.end(), tabId);
    return it != order_.end() && static_cast<std::size_t>(it - order_.begin()) < kKeepAlive;
}

}  // namespace tolvo
