/*
 * Stores cookie lists and decisions together with the time they were put, and later drops those
 * that outlived their cache's lifetime. A put writes the value and its time under the same key,
 * performCleanup goes by those times, and getStatistics reports on the current contents without
 * removing expired entries first.
 */
#include "core/cache/cookie_cache_manager.h"

#include "common/json/ordered_json.h"
#include "core/logging/cookie_logger.h"

namespace tolvo {

namespace {

// No lookups give 0.0 instead of a division by zero; 3 hits and 1 miss give 0.75.
double rate(long long hits, long long misses) {
    const long long lookups = hits + misses;
    return lookups == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(lookups);
}

}  // namespace

CookieCacheManager::CookieCacheManager(const Clock& clock) : clock_(clock) {}

// Putting a key again replaces its list and restarts its lifetime.
void CookieCacheManager::putList(const std::string& key, std::vector<HttpCookieModel> cookies) {
    lists_.entries[key] = std::move(cookies);
    lists_.storedAt[key] = clock_.now();
}

void CookieCacheManager::putSecurityDecision(const std::string& key, bool allowed) {
    security_.entries[key] = allowed;
    security_.storedAt[key] = clock_.now();
}

void CookieCacheManager::putDomainDecision(const std::string& key, bool matches) {
    domains_.entries[key] = matches;
    domains_.storedAt[key] = clock_.now();
}

// Goes through storedAt, not entries, so a value can expire only if its time was stored under the
// same key.
template <class V>
void CookieCacheManager::cleanup(Cache<V>& cache, Clock::TimePoint now) {
    // Collected first, because erasing from storedAt inside the loop over it would invalidate the
    // loop's iterator.
    std::vector<std::string> expired;
    for (const auto& [key, at] : cache.storedAt) {
        if (now - at >= cache.lifetime) expired.push_back(key);  // valid only while younger than the lifetime
    }
    for (const auto& key : expired) {
        cache.entries.erase(key);
        cache.storedAt.erase(key);
        cache.metadata.erase(key);
    }
}

void CookieCacheManager::performCleanup() {
    try {
        // Read once, so that the three caches are judged against the same moment.
        const auto now = clock_.now();
        cleanup(lists_, now);
        cleanup(security_, now);
        cleanup(domains_, now);
    } catch (const std::exception& e) {
        CookieLogger::shared().logCacheError(LogError(e));
    }
}

tolvo::common::OrderedJson CookieCacheManager::getStatistics() const {
    tolvo::common::OrderedJson s = tolvo::common::OrderedJson::object();
    s["listCacheSize"] = lists_.entries.size();
    s["listCacheHits"] = lists_.hits;
    s["listCacheMisses"] = lists_.misses;
    s["listCacheHitRate"] = rate(lists_.hits, lists_.misses);
    s["securityCacheSize"] = security_.entries.size();
    s["securityCacheHits"] = security_.hits;
    s["securityCacheMisses"] = security_.misses;
    s["securityCacheHitRate"] = rate(security_.hits, security_.misses);
    s["domainCacheSize"] = domains_.entries.size();
    s["domainCacheHits"] = domains_.hits;
    s["domainCacheMisses"] = domains_.misses;
    s["domainCacheHitRate"] = rate(domains_.hits, domains_.misses);
    s["totalCacheEntries"] = lists_.entries.size() + security_.entries.size() + domains_.entries.size();
    // The overall rate comes from the summed counters, not from averaging the three rates: 9 hits
    // in 10 lookups and 0 in 90 give 0.09, not 0.45.
    const long long hits = lists_.hits + security_.hits + domains_.hits;
    const long long misses = lists_.misses + security_.misses + domains_.misses;
    s["overallHitRate"] = rate(hits, misses);
    return s;
}

}  // namespace tolvo
