#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "core/clock.h"
#include "model/cookies/http_cookie_model.h"

namespace tolvo {

// Three keyed caches of the cookie jar (cookie lists 1800 s, security
// decisions 300 s, domain decisions 1800 s) with hit and miss counters.
class CookieCacheManager {
public:
    explicit CookieCacheManager(const Clock& clock = Clock::system());

    void putList(const std::string& key, std::vector<HttpCookieModel> cookies);
    void putSecurityDecision(const std::string& key, bool allowed);
    void putDomainDecision(const std::string& key, bool matches);

    // Removes expired entries; failures are logged, never thrown.
    void performCleanup();
    // Sizes, hits, misses and hit rates of the three caches, in a fixed key order.
    tolvo::common::OrderedJson getStatistics() const;

private:
    template <class V>
    struct Cache {
        std::map<std::string, V> entries{};
        std::map<std::string, Clock::TimePoint> storedAt{};
        std::map<std::string, tolvo::common::OrderedJson> metadata{};
        std::chrono::seconds lifetime{};
        long long hits = 0;
        long long misses = 0;
    };

    template <class V>
    void cleanup(Cache<V>& cache, Clock::TimePoint now);

    const Clock& clock_;
    Cache<std::vector<HttpCookieModel>> lists_{.lifetime = std::chrono::seconds(1800)};
    Cache<bool> security_{.lifetime = std::chrono::seconds(300)};
    Cache<bool> domains_{.lifetime = std::chrono::seconds(1800)};
};

}  // namespace tolvo
