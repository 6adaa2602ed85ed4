#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "model/request_data.h"
#include "model/tab_model.h"

namespace tolvo {

// Per request node: its draft, its persisted copy and its last response
// file, for the 15 most recently used nodes.
class TabContentCache {
public:
    static constexpr std::size_t kCapacity = 15;

    explicit TabContentCache(const Clock& clock = Clock::system()) : clock_(clock) {}
    static TabContentCache& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(TabContentCache* object);

    void cacheDraft(std::int64_t nodeId, const RequestData& draft);
    void cachePersisted(std::int64_t nodeId, const RequestData& persisted);
    void cacheResponsePath(std::int64_t nodeId, std::optional<std::string> path);

    std::optional<RequestData> getCachedDraft(std::int64_t nodeId);
    std::optional<RequestData> getCachedPersisted(std::int64_t nodeId);
    std::optional<std::string> getCachedResponsePath(std::int64_t nodeId);

    bool isCacheValidForNode(std::int64_t nodeId, const RequestData& draft, const RequestData& persisted) const;
    void clearNodeCache(std::int64_t nodeId);
    void preloadAdjacentTabs(std::int64_t activeTabId, const std::vector<TabModel>& tabs);

    // "preload_priority_<id>" -> milliseconds since the epoch.
    const std::map<std::string, std::int64_t>& preloadMarks() const { return preloadMarks_; }
    const std::vector<std::int64_t>& accessOrder() const { return accessOrder_; }

    // The fields that decide whether a cached request is still the one shown.
    static bool sameForCache(const RequestData& a, const RequestData& b);

private:
    void touch(std::int64_t nodeId);
    void stored(std::int64_t nodeId);
    void evict();
    static std::string preloadKey(std::int64_t nodeId) { return "preload_priority_" + std::to_string(nodeId); }

    const Clock& clock_;
    std::map<std::int64_t, RequestData> drafts_;
    std::map<std::int64_t, RequestData> persisted_;
    std::map<std::int64_t, std::optional<std::string>> responsePaths_;
    std::set<std::int64_t> cached_;
    std::vector<std::int64_t> accessOrder_;  // least recently used first
    std::map<std::string, std::int64_t> preloadMarks_;
};

// The open tabs per cache key (one key per workspace).
class EnhancedCacheManager {
public:
    static EnhancedCacheManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EnhancedCacheManager* object);

    void cacheTabList(const std::string& key, const std::vector<TabModel>& tabs) { lists_[key] = tabs; }
    std::optional<std::vector<TabModel>> getTabList(const std::string& key) const;
    void removeTabFromList(const std::string& key, std::int64_t tabId);
    // Forgets the list of one key (a workspace that is no longer shown).
    void clearTabList(const std::string& key) { lists_.erase(key); }
    // Kept for the tab strip's clean-up; tab lists are not touched.
    void removeTabData(std::int64_t) {}

private:
    std::map<std::string, std::vector<TabModel>> lists_;
};

struct TabUIState {
    int selectedTabIndex = 0;
    bool isResponseMinimized = false;
    Clock::TimePoint createdAt = Clock::system().now();
};

// The request view's UI state per source id while it is not shown; at most
// 100 entries, the oldest states go first.
class TabUIStateCache {
public:
    static constexpr std::size_t kCapacity = 100;
    static TabUIStateCache& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(TabUIStateCache* object);

    std::optional<TabUIState> get(std::int64_t sourceId) const;
    void save(std::int64_t sourceId, TabUIState state);
    void remove(std::int64_t sourceId) { states_.erase(sourceId); }
    void clear() { states_.clear(); }
    std::size_t length() const { return states_.size(); }

private:
    std::map<std::int64_t, TabUIState> states_;
};

// The order in which tabs were last active; the 15 most recent keep their views.
class TabLifecycleManager {
public:
    static constexpr std::size_t kKeepAlive = 15;
    static TabLifecycleManager& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(TabLifecycleManager* object);

    void markActive(std::int64_t tabId);
    void markClosed(std::int64_t tabId);
    bool shouldKeepAlive(std::int64_t tabId) const;
    void clear() { order_.clear(); }

private:
    std::vector<std::int64_t> order_;  // most recently active first
};

}  // namespace tolvo
