/*
 * Tests the environment caches and the cookie cache for eviction, expiry, stale writes and use
 * from several threads. The environment caches take two clocks, one that dates the entries and one
 * that runs their timers; most tests pass the same fake for both. An entry past its lifetime stops
 * being returned first and is removed later by a periodic cleanup, so the tests look at reads and
 * at size() separately.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/cache/cookie_cache_manager.h"
#include "core/cache/environment_caches.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// The smallest value a list can hold; the defaulted equality lets whole entries be compared.
struct Env {
    std::int64_t id;
    bool operator==(const Env&) const = default;
};

TEST(EnvironmentCacheManagerTest, LeastRecentlyUsedKeyGoesWhenFull) {
    FakeClock clock;
    auto cache = EnvironmentCacheManager<Env>::createForEnvironments(clock, clock);
    // Keys k0 to k49 fill the cache to exactly its 50 places, with k0 the oldest.
    for (int i = 0; i < 50; ++i) cache->putEnvironmentList("k" + std::to_string(i), {Env{i}});
    ASSERT_TRUE(cache->getEnvironmentList("k0"));  // protects k0
    cache->putEnvironmentList("k50", {Env{50}});
    EXPECT_TRUE(cache->getEnvironmentList("k0"));
    EXPECT_FALSE(cache->getEnvironmentList("k1"));
    EXPECT_EQ(cache->size(), 50u);

    cache->putEnvironmentList("k2", {Env{20}});  // k2 is the least recently used: it goes and comes back afresh
    EXPECT_EQ(cache->getEnvironmentList("k2")->front(), Env{20});
    EXPECT_EQ(cache->size(), 50u);
    cache->putEnvironmentList("k10", {Env{10}});  // an existing key still makes room: k3 goes
    EXPECT_FALSE(cache->getEnvironmentList("k3"));
    // 50 less the evicted k3 is 49; storing k10 over itself adds nothing back.
    EXPECT_EQ(cache->size(), 49u);
}

TEST(EnvironmentCacheManagerTest, EntriesExpireAfterTheLifetimeAndCleanupRemovesThem) {
    FakeClock clock;
    EnvironmentCacheManager<Env> cache({}, clock, clock);
    cache.putEnvironmentList("main_1", {Env{1}});
    // The lifetime includes its last second: at 1800 s the list is still served, at 1801 s it is
    // not.
    clock.setNow(clock.now() + 1800s);
    EXPECT_TRUE(cache.getEnvironmentList("main_1"));
    clock.setNow(clock.now() + 1s);
    EXPECT_FALSE(cache.getEnvironmentList("main_1"));
    // The failed read left the expired entry in place; it takes the cleanup, reached by the 300 s
    // advance below, to remove it.
    EXPECT_EQ(cache.size(), 1u);
    clock.advance(300s);
    EXPECT_EQ(cache.size(), 0u);
    cache.dispose();
}

TEST(EnvironmentContentCacheTest, CopiesValidForFifteenMinutes) {
    FakeClock clock;
    EnvironmentContentCache<std::string> cache(clock, clock);
    cache.cacheEnvironmentVariables(7, {"a"});
    // The getter hands out a copy, so the element pushed into it must not show up in the cache.
    auto copy = cache.getCachedEnvironmentVariables(7);
    copy->push_back("b");
    EXPECT_EQ(cache.getCachedEnvironmentVariables(7)->size(), 1u);
    clock.setNow(clock.now() + 900s);
    // 900 s is still valid; one second more is not.
    EXPECT_TRUE(cache.isCacheValidForEnvironment(7));
    clock.setNow(clock.now() + 1s);
    EXPECT_FALSE(cache.getCachedEnvironmentVariables(7));
    clock.advance(300s);
    EXPECT_EQ(cache.size(), 0u);
}

// A reader takes the generation, reads the database, then caches: a write that cleared the entry
// in between makes what it read out of date, and it must not be cached over the write.
TEST(EnvironmentContentCacheTest, AListReadBeforeAWriteIsNotCachedAfterTheWriteClearedIt) {
    FakeClock clock;
    EnvironmentContentCache<std::string> cache(clock, clock);
    const auto before = cache.generation(7);
    cache.clearEnvironmentCache(7);  // a variable was created meanwhile
    EXPECT_FALSE(cache.cacheEnvironmentVariablesIfCurrent(7, {"stale"}, before));
    EXPECT_FALSE(cache.getCachedEnvironmentVariables(7));

    const auto now = cache.generation(7);
    // Storing a list does not move the generation, which is why the same `now` is accepted a
    // second time below.
    EXPECT_TRUE(cache.cacheEnvironmentVariablesIfCurrent(7, {"fresh"}, now));
    EXPECT_EQ(cache.getCachedEnvironmentVariables(7), std::vector<std::string>{"fresh"});
    // Another environment's clear changes nothing here.
    cache.clearEnvironmentCache(8);
    EXPECT_TRUE(cache.cacheEnvironmentVariablesIfCurrent(7, {"again"}, now));
}

TEST(CookieCacheManagerTest, StatisticsOfAFreshManagerAndCleanupAtTheLifetime) {
    FakeClock clock;
    CookieCacheManager cookies(clock);
    // Compared as text, so key order and number format count too. With no lookups yet each rate
    // must come out as 0.0 rather than as a division by zero.
    EXPECT_EQ(cookies.getStatistics().dump(),
              R"({"listCacheSize":0,"listCacheHits":0,"listCacheMisses":0,"listCacheHitRate":0.0,)"
              R"("securityCacheSize":0,"securityCacheHits":0,"securityCacheMisses":0,"securityCacheHitRate":0.0,)"
              R"("domainCacheSize":0,"domainCacheHits":0,"domainCacheMisses":0,"domainCacheHitRate":0.0,)"
              R"("totalCacheEntries":0,"overallHitRate":0.0})");
    cookies.putSecurityDecision("a.example", true);
    cookies.putDomainDecision("a.example", true);
    // An age of exactly 300 s is enough for the cleanup to drop the security decision, while the
    // domain decision outlives it.
    clock.setNow(clock.now() + 300s);
    cookies.performCleanup();
    EXPECT_EQ(cookies.getStatistics()["securityCacheSize"], 0);
    EXPECT_EQ(cookies.getStatistics()["domainCacheSize"], 1);
}

// Repositories fill and read both caches from several workers at once.
TEST(EnvironmentCachesTest, WorkersShareThemSafely) {
    // Entries are dated by the system clock, but the timers hang on a fake that is not advanced
    // here, so no cleanup runs during the test.
    FakeClock timers;
    EnvironmentContentCache<std::string> variables(Clock::system(), timers);
    EnvironmentCacheManager<Env> lists({}, Clock::system(), timers);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // The worker number is captured by value, since the loop variable changes while the
        // threads run.
        workers.emplace_back([&, w] {
            for (int i = 0; i < 3000; ++i) {
                // The offset by w gives the workers different ids at the same step, yet all of
                // them go round the same 0 to 7, which is also why neither cache may end above 8
                // entries.
                const std::int64_t id = (i + w) % 8;
                variables.cacheEnvironmentVariables(id, {"v" + std::to_string(i)});
                // Another worker may have cleared the id since the line above, so an empty result
                // is allowed; a list that is returned must hold its one element.
                if (auto copy = variables.getCachedEnvironmentVariables(id)) {
                    EXPECT_EQ(copy->size(), 1u);
                }
                if (i % 7 == 0) variables.clearEnvironmentCache(id);
                lists.putEnvironmentList("main_" + std::to_string(id), {Env{i}});
                if (auto copy = lists.getEnvironmentList("main_" + std::to_string(id))) {
                    EXPECT_EQ(copy->size(), 1u);
                }
                if (i % 5 == 0) lists.invalidate("main_" + std::to_string(id));
            }
        });
    }
    // The threads use the caches by reference, so they have to end before the sizes are read and
    // the caches destroyed.
    for (auto& t : workers) t.join();
    EXPECT_LE(variables.size(), 8u);
    EXPECT_LE(lists.size(), 8u);
}

}  // namespace
}  // namespace tolvo
