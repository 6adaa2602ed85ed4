/*
 * Tests the in-memory caches behind the tabs: request contents by node, tab lists by workspace, UI
 * states and the choice of tabs to keep alive. Each bounded cache is filled one past its limit and
 * then asked for the entry that should have gone. TabContentCache counts nodes and not single
 * entries, so draft, persisted request, response path and preload mark of a node leave together.
 */
#include "core/cache/tab_caches.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"

namespace tolvo {
namespace {

// Sets just the URL and method; the rest keeps its defaults, so two requests differ only in what a
// test changes.
RequestData request(std::string url) {
    RequestData r;
    r.url = std::move(url);
    r.method = "GET";
    return r;
}

TEST(TabContentCacheTest, KeepsTheFifteenMostRecentlyUsedNodes) {
    FakeClock clock;
    TabContentCache cache(clock);
    cache.cacheResponsePath(1, "/r/1.json");
    cache.cachePersisted(1, request("p1"));
    // Marks are keyed by the tab's source node and not by the tab: tab 99, the neighbour of 100,
    // yields the mark for node 1.
    cache.preloadAdjacentTabs(100, {TabModel{.id = 99, .sourceId = 1}, TabModel{.id = 100, .sourceId = 3}});
    ASSERT_TRUE(cache.preloadMarks().contains("preload_priority_1"));
    // Node 1 is touched again first and then nodes 2 to 16, so the sixteenth node pushes out node
    // 1 with everything kept for it.
    for (int id = 1; id <= 16; ++id) cache.cacheDraft(id, request("u" + std::to_string(id)));
    EXPECT_FALSE(cache.getCachedDraft(1));
    EXPECT_FALSE(cache.getCachedPersisted(1));
    EXPECT_FALSE(cache.getCachedResponsePath(1));
    EXPECT_FALSE(cache.preloadMarks().contains("preload_priority_1"));
    EXPECT_EQ(cache.accessOrder().size(), 15u);

    EXPECT_TRUE(cache.getCachedDraft(2));  // read: node 3 is now the least recently used
    cache.cacheDraft(17, request("u17"));
    EXPECT_TRUE(cache.getCachedDraft(2));
    EXPECT_FALSE(cache.getCachedDraft(3));
}

TEST(TabContentCacheTest, ValidityComparesOnlyTheFieldsThatMatter) {
    TabContentCache cache;
    RequestData draft = request("https://a.example");
    draft.body.formData.push_back(BodyFormData{.key = "f", .value = "1"});
    draft.body.graphqlQuery = "{ a }";
    cache.cacheDraft(1, draft);
    EXPECT_FALSE(cache.getCachedPersisted(1));
    // A draft alone is not enough: with no persisted request cached the node is invalid, even for
    // identical values.
    EXPECT_FALSE(cache.isCacheValidForNode(1, draft, draft));
    cache.cachePersisted(1, draft);

    RequestData otherForm = draft;
    otherForm.body.formData[0].value = "2";
    otherForm.body.graphqlQuery = "{ b }";
    otherForm.headers = {};
    // Other form values and another GraphQL query still count as the same request.
    EXPECT_TRUE(cache.isCacheValidForNode(1, otherForm, otherForm));

    RequestData otherAuth = draft;
    otherAuth.auth.token = "t";
    // The first request is compared with the cached draft and the second with the persisted one; a
    // difference on either side is enough.
    EXPECT_FALSE(cache.isCacheValidForNode(1, otherAuth, draft));
    RequestData otherHeader = draft;
    otherHeader.headers.push_back(Header{.key = "X", .value = "1"});
    EXPECT_FALSE(cache.isCacheValidForNode(1, draft, otherHeader));

    cache.clearNodeCache(1);
    EXPECT_FALSE(cache.getCachedDraft(1));
}

TEST(TabContentCacheTest, PreloadMarksOnlyRequestNeighboursWithoutDrafts) {
    FakeClock clock;
    TabContentCache cache(clock);
    const std::vector<TabModel> tabs = {TabModel{.id = 1, .tabType = TabType::apiRequest, .sourceId = 11},
                                        TabModel{.id = 2, .tabType = TabType::apiRequest, .sourceId = 12},
                                        TabModel{.id = 3, .tabType = TabType::environment, .sourceId = 13}};
    cache.preloadAdjacentTabs(1, tabs);
    // Tab 1 has only a right-hand neighbour, so node 12 alone is marked, with the fake clock's
    // time.
    EXPECT_EQ(cache.preloadMarks(), (std::map<std::string, std::int64_t>{{"preload_priority_12", clock.nowMs()}}));
    cache.preloadAdjacentTabs(2, tabs);  // 11 is a request; 13 is an environment
    // Marks add up over calls: 12 stays and 11 joins it.
    EXPECT_EQ(cache.preloadMarks().size(), 2u);
    EXPECT_TRUE(cache.preloadMarks().contains("preload_priority_11"));
}

TEST(EnhancedCacheManagerTest, ListsAreCopies) {
    EnhancedCacheManager manager;
    // A workspace that was not cached gives no list at all, which differs from an empty one.
    EXPECT_FALSE(manager.getTabList("ws1"));
    manager.cacheTabList("ws1", {TabModel{.id = 1}, TabModel{.id = 2}});
    auto list = manager.getTabList("ws1");
    list->clear();
    EXPECT_EQ(manager.getTabList("ws1")->size(), 2u);
    manager.removeTabFromList("ws1", 1);
    EXPECT_EQ(manager.getTabList("ws1")->front().id, 2);
    manager.cacheTabList("ws2", {TabModel{.id = 3}});
    manager.clearTabList("ws1");
    EXPECT_FALSE(manager.getTabList("ws1"));
    EXPECT_TRUE(manager.getTabList("ws2"));
}

TEST(TabUIStateCacheTest, KeepsTheNewestHundred) {
    FakeClock clock;
    TabUIStateCache cache;
    // Ids 0 to 100 are 101 states, each a second newer than the last, so id 0 is the one over the
    // limit.
    for (int id = 0; id < 101; ++id) {
        cache.save(id, TabUIState{id % 3, id % 2 == 0, clock.now()});
        clock.setNow(clock.now() + std::chrono::seconds(1));
    }
    EXPECT_EQ(cache.length(), 100u);
    EXPECT_FALSE(cache.get(0));
    // 100 % 3 is 1, so the newest state came back with its own contents.
    EXPECT_EQ(cache.get(100)->selectedTabIndex, 1);
}

TEST(TabLifecycleManagerTest, FifteenMostRecentlyActiveStayAlive) {
    TabLifecycleManager lifecycle;
    for (int id = 1; id <= 16; ++id) lifecycle.markActive(id);
    EXPECT_FALSE(lifecycle.shouldKeepAlive(1));
    EXPECT_TRUE(lifecycle.shouldKeepAlive(2));
    // Activity moves tab 1 to the front again, which makes tab 2 the sixteenth.
    lifecycle.markActive(1);
    EXPECT_TRUE(lifecycle.shouldKeepAlive(1));
    EXPECT_FALSE(lifecycle.shouldKeepAlive(2));
    lifecycle.markClosed(1);
    EXPECT_FALSE(lifecycle.shouldKeepAlive(1));
}

}  // namespace
}  // namespace tolvo
