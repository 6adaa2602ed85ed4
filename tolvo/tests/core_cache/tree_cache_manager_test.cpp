#include "core/cache/tree_cache_manager.h"

#include <gtest/gtest.h>

#include "core/event_loop.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// The parent id is given separately from the nesting, so a test can build trees in which the two
// disagree.
CollectionItemModel item(std::int64_t id, std::string name, std::optional<std::int64_t> parent,
                         std::vector<CollectionItemModel> children = {}) {
    CollectionItemModel m;
    m.id = id;
    m.name = std::move(name);
    m.parentId = parent;
    m.collectionItemList = std::move(children);
    return m;
}

// A repository stand-in whose tree reads complete when the test says so.
struct FakeTreeSource : TreeSource {
    std::map<std::int64_t, CollectionTree> trees;
    std::vector<std::int64_t> reads;
    std::vector<Promise<Result<SharedCollectionTree>>> pending;
    bool holdReads = false;
    bool failReads = false;

    Future<Result<SharedCollectionTree>> fetchNodesHierarchyOriginal(std::int64_t ws) override {
        // Noted as soon as the read is asked for, so held and failing reads count too.
        reads.push_back(ws);
        Promise<Result<SharedCollectionTree>> p;
        if (holdReads) {
            // The stored copy shares its state with the promise whose future is returned below;
            // resolving the copy later completes that future.
            pending.push_back(p);
        } else {
            p.resolve(failReads ? Result<SharedCollectionTree>(fail("db", "locked"))
                                : Result<SharedCollectionTree>(trees[ws]));
        }
        return p.future();
    }
    // Answers all held reads with the tree of this one workspace, whichever they were for, so hold
    // reads of a single workspace before calling it.
    void release(std::int64_t ws) {
        for (auto& p : pending) p.resolve(Result<SharedCollectionTree>(trees[ws]));
        pending.clear();
    }
    // The "direct" answers, like the ancestor 99 below, appear in no tree, so a result shows
    // whether it came from here or from the snapshot.
    Future<std::optional<std::string>> getBreadcrumbDirect(std::int64_t id) override {
        return makeReadyFuture(std::optional<std::string>("direct " + std::to_string(id)));
    }
    Future<std::vector<std::int64_t>> getAncestorIdsDirect(std::int64_t) override {
        return makeReadyFuture(std::vector<std::int64_t>{99});
    }
};

class TreeCacheTest : public ::testing::Test {
protected:
    // Bad ids sit at two depths. Node 13 has a good id but hangs under a bad one, so it has to go
    // with its parent.
    void SetUp() override {
        source.trees[1] = {item(10, "Users API", std::nullopt,
                                {item(11, "Admin", 10, {item(12, "List users", 11), item(-1, "broken", 11)}),
                                 item(-1, "ghost", 10, {item(13, "lost child", -1)}), item(14, "Health", 10)})};
        source.trees[2] = {item(20, "Orders", std::nullopt)};
    }
    // Completes a load in one call. It needs reads that are not held, or the future would not be
    // ready; a failed load comes back as an empty tree.
    CollectionTree load(std::int64_t ws, bool force = false) {
        auto f = manager.getTreeStructure(ws, force);
        drainEvents();
        EXPECT_TRUE(f.isReady());
        return f.value().value_or(SharedCollectionTree{}).copy();
    }

    FakeClock clock;
    FakeTreeSource source;
    // Refers to the source and the clock, so it is declared after them and destroyed first.
    TreeCacheManager manager{source, clock, clock};
};

// Depth first, each parent before its children, so an expected list fixes the order of the nodes
// as well as their presence.
std::vector<std::int64_t> ids(const CollectionTree& tree) {
    std::vector<std::int64_t> out;
    for (const auto& i : tree) {
        out.push_back(i.id);
        for (auto c : ids(i.collectionItemList)) out.push_back(c);
    }
    return out;
}

TEST_F(TreeCacheTest, CorruptedNodesAreDroppedWithTheirSubtrees) {
    EXPECT_EQ(ids(load(1)), (std::vector<std::int64_t>{10, 11, 12, 14}));
    EXPECT_EQ(manager.currentWorkspaceId(), 1);
}

TEST_F(TreeCacheTest, ConcurrentAndForcedCallsShareOneLoad) {
    source.holdReads = true;
    auto a = manager.getTreeStructure(1);
    auto b = manager.getTreeStructure(1);
    auto forced = manager.getTreeStructure(1, true);
    // The first call reads at once, before any event is drained. The forced call joins that read
    // too: force passes over a snapshot, not a load already under way.
    EXPECT_EQ(source.reads.size(), 1u);
    source.release(1);
    drainEvents();
    EXPECT_EQ(a.value(), b.value());
    EXPECT_EQ(forced.value(), a.value());
    source.holdReads = false;
    load(1);
    EXPECT_EQ(source.reads.size(), 1u);  // served from the snapshot
}

// A node is written while a load is in flight: that load answers the calls made before the
// write, but the call after it reads again, and the snapshot is that later read, whichever of
// the two reads ends first.
TEST_F(TreeCacheTest, ALoadBegunBeforeAnInvalidationIsNeitherSharedAfterItNorKept) {
    const std::vector<std::int64_t> before{10, 11, 12, 14};
    const std::vector<std::int64_t> after{10, 11, 12, 14, 30};
    for (const bool laterEndsFirst : {true, false}) {
        SCOPED_TRACE(laterEndsFirst ? "the later read ends first" : "the earlier read ends first");
        FakeTreeSource reads;
        reads.trees = source.trees;
        reads.holdReads = true;
        TreeCacheManager cache{reads, clock, clock};
        // Copied before the new node is added, since the earlier read must answer with the tree as
        // it was when it began.
        const CollectionTree unwritten = reads.trees[1];
        auto early = cache.getTreeStructure(1);
        reads.trees[1].push_back(item(30, "New Collection", std::nullopt));
        cache.invalidateImmediately();
        // The invalidation cuts the link to the load in flight, so this call starts the second
        // read instead of joining the first.
        auto late = cache.getTreeStructure(1);
        ASSERT_EQ(reads.reads.size(), 2u);
        // The two promises are resolved one by one, because release() would give both the same
        // tree and lose the order under test.
        auto first = reads.pending[0];
        auto second = reads.pending[1];
        const auto endEarly = [&] { first.resolve(Result<SharedCollectionTree>(unwritten)); };
        const auto endLate = [&] { second.resolve(Result<SharedCollectionTree>(reads.trees[1])); };
        if (laterEndsFirst) {
            endLate();
            drainEvents();
            endEarly();
        } else {
            endEarly();
            drainEvents();
            endLate();
        }
        drainEvents();
        ASSERT_TRUE(early.isReady() && late.isReady());
        EXPECT_EQ(ids(early.value().value().copy()), before);
        EXPECT_EQ(ids(late.value().value().copy()), after);

        // When the earlier read ends last, its result must still not replace the newer snapshot;
        // otherwise node 30 would be missing here.
        auto snapshot = cache.getTreeStructure(1);
        drainEvents();
        ASSERT_TRUE(snapshot.isReady());
        EXPECT_EQ(ids(snapshot.value().value().copy()), after);
        EXPECT_EQ(reads.reads.size(), 2u);  // served from the snapshot
    }
}

TEST_F(TreeCacheTest, SnapshotLivesExactlyThirtyMinutesAndFailuresReachCallers) {
    load(1);
    // Exactly 1800 s is still within the lifetime, so there is no new read until one second later.
    clock.advance(1800s);
    load(1);
    EXPECT_EQ(source.reads.size(), 1u);
    clock.advance(1s);
    load(1);
    EXPECT_EQ(source.reads.size(), 2u);

    source.failReads = true;
    // Forced, because the snapshot just loaded would otherwise answer and the failure would not be
    // seen.
    auto failed = manager.getTreeStructure(1, true);
    drainEvents();
    ASSERT_FALSE(failed.value().has_value());
    EXPECT_EQ(failed.value().error().message, "locked");
    source.failReads = false;
    // The failed load must not linger as the one in flight, or this forced call would join it and
    // fail again.
    EXPECT_EQ(ids(load(1, true)).size(), 4u);  // the next call retries
}

TEST_F(TreeCacheTest, AnotherWorkspaceIsReadAndRecordedWhenItsLoadCompletes) {
    load(1);
    source.holdReads = true;
    auto b = manager.getTreeStructure(2);
    // The old workspace stays current while the new one is being read; the switch comes with the
    // completed load.
    EXPECT_EQ(manager.currentWorkspaceId(), 1);
    source.release(2);
    drainEvents();
    EXPECT_EQ(manager.currentWorkspaceId(), 2);
    EXPECT_EQ(ids(b.value().value()), std::vector<std::int64_t>{20});
}

TEST_F(TreeCacheTest, BreadcrumbsAndAncestorsFromTheSnapshot) {
    load(1);
    struct Case {
        std::int64_t node;
        std::optional<std::string> breadcrumb;
        std::vector<std::int64_t> ancestors;
    };
    // Breadcrumbs run from the root down to the node, ancestors from the nearest parent upwards:
    // node 12 gives 11 and then 10. A root has its own name and no ancestors.
    const std::vector<Case> cases = {
        {12, "Users API / Admin / List users", {11, 10}},
        {10, "Users API", {}},
        {77, "direct 77", {}},  // unknown to the snapshot: breadcrumb from the repository, no ancestors
    };
    for (const auto& c : cases) {
        auto crumb = manager.getBreadcrumb(c.node, 1);
        auto up = manager.getAncestorIds(c.node, 1);
        drainEvents();
        EXPECT_EQ(crumb.value(), c.breadcrumb) << c.node;
        EXPECT_EQ(up.value(), c.ancestors) << c.node;
    }
}

TEST_F(TreeCacheTest, ParentLoopsEndTheWalk) {
    SmartTreeCache cache(clock);
    // Items 1 and 2 name each other as parent. The breadcrumb from 1 collects A and B and stops on
    // meeting 1 again. The ancestor walk adds 2 and then 1 before it meets 2 again, so the
    // starting node is listed among its own ancestors.
    cache.cacheTree(CollectionTree{item(1, "A", 2), item(2, "B", 1)});
    EXPECT_EQ(cache.getBreadcrumb(1), "B / A");
    EXPECT_EQ(cache.getAncestorIds(1), (std::vector<std::int64_t>{2, 1}));
}

TEST_F(TreeCacheTest, BreadcrumbForAnotherWorkspaceSwitchesWithoutAWorkspaceChange) {
    load(1);
    auto crumb = manager.getBreadcrumb(20, 2);
    drainEvents();
    // The snapshot of workspace 1 cannot know node 20, so the answer comes from the repository,
    // yet workspace 2 becomes the current one.
    EXPECT_EQ(crumb.value(), "direct 20");
    EXPECT_EQ(manager.currentWorkspaceId(), 2);
    // The tree of workspace 2 has to be read here; the old snapshot must not be served under the
    // new id.
    EXPECT_EQ(ids(load(2)), std::vector<std::int64_t>{20});
}

TEST_F(TreeCacheTest, InvalidationsDebounceIntoOneReload) {
    manager.startBackgroundOperations();
    load(1);
    // The calls fall at 0, 4, up to 36 ms, and the loop ends at 40 ms. Each restarts the 50 ms
    // wait: at 85 ms the first call is long past it, and there is still no reload.
    for (int i = 0; i < 10; ++i) {
        manager.invalidateImmediately();
        clock.advance(4ms);
    }
    clock.advance(45ms);  // 49 ms after the last of them
    EXPECT_EQ(source.reads.size(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(source.reads.size(), 2u);

    manager.invalidateCache("request_created");  // the 500 ms refresh
    clock.advance(499ms);
    EXPECT_EQ(source.reads.size(), 2u);
    clock.advance(1ms);
    EXPECT_EQ(source.reads.size(), 3u);

    // The reason picks the delay: deletions are reloaded after 50 ms, a created request after 500
    // ms.
    manager.invalidateCache("nodes_deleted");
    clock.advance(50ms);
    EXPECT_EQ(source.reads.size(), 4u);
}

TEST_F(TreeCacheTest, StoppedManagerDoesNoBackgroundWorkButStillLoads) {
    // With no workspace loaded yet there is nothing to warm, so no read is made.
    auto noWorkspace = manager.warmCache();
    drainEvents();
    EXPECT_TRUE(source.reads.empty());
    manager.startBackgroundOperations();
    load(1);
    manager.stopBackgroundOperations();
    EXPECT_EQ(manager.currentWorkspaceId(), std::nullopt);
    // After the stop an invalidation schedules no reload, however far the clock moves. The next
    // explicit load reads again.
    manager.invalidateImmediately();
    clock.advance(1h);
    EXPECT_EQ(source.reads.size(), 1u);
    load(1);
    EXPECT_EQ(source.reads.size(), 2u);
}

TEST_F(TreeCacheTest, PeriodicCheckWarmsAnExpiredSnapshot) {
    manager.startBackgroundOperations();
    load(1);
    clock.advance(1800s);  // six checks, the snapshot still valid
    EXPECT_EQ(source.reads.size(), 1u);
    clock.advance(300s);  // the check at 35 minutes finds it expired and warms it 50 ms later
    // The warm-up timer is set only when the check runs at the end of the previous step, so it
    // takes a further advance to fire it.
    clock.advance(50ms);
    EXPECT_EQ(source.reads.size(), 2u);
}

}  // namespace
}  // namespace tolvo
