/*
 * Checks how workspace keys reach the in-memory key manager: fetched from a fake backend, loaded
 * from the local database, or reloaded once stale. The shared fixture supplies the service, the
 * manager, the database and a clock that is advanced by hand, so cooldowns pass without real
 * waiting. Keys are first rotated in on the backend side or stored in the database; then the
 * service is called and its answer compared with what the manager, the database or the request log
 * holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/future.h"
#include "testing/event_loop_wait.h"
#include "tests/services_sync_keys/key_path_fixture.h"

namespace tolvo {
namespace {

using testing::EventLog;
using testing::KeyPathFixture;

struct WorkspaceKeyServiceTest : ::testing::Test {
    KeyPathFixture f;
    const std::int64_t ws = KeyPathFixture::workspaceId;

    std::size_t hierarchyRequests() { return f.backend.requestsTo("GET", "/api/v0/collections/hierarchy").size(); }
    // Empties the hierarchy cache first, so that a cached answer cannot stand in for a request and
    // the cooldown alone decides whether the backend is asked.
    bool fetchAfterCacheExpiry() {
        WorkspaceApiService::clearHierarchyCache();
        return f.keys.fetchAllKeyVersions(ws);
    }
};

TEST_F(WorkspaceKeyServiceTest, BackendFetchesWaitOutACooldownThatGrowsWithFailures) {
    f.fakeKeys.rotate(ws);
    EXPECT_TRUE(fetchAfterCacheExpiry());
    EXPECT_TRUE(f.manager.hasKey(ws));
    f.clock.advance(std::chrono::seconds(4));
    EXPECT_FALSE(fetchAfterCacheExpiry());  // 5 s after a success
    EXPECT_EQ(hierarchyRequests(), 1u);

    // Three failed fetches in a row: 30, 120 and then 300 seconds apart.
    f.backend.respondWith("GET", "/api/v0/collections/hierarchy", 200, {{"success", true}, {"data", {}}}, 3);
    // `wait` is the time since the previous step. The first second completes the 5 s after the
    // success (4 + 1); then 29 s is refused and 29 + 1 = 30 s goes through, likewise 119 + 1 = 120
    // and 299 + 1 = 300. A refused try must not restart the wait, or the second of such a pair
    // would fail.
    struct Step {
        std::chrono::seconds wait;
        bool requested;
    } steps[] = {{std::chrono::seconds(1), true}, {std::chrono::seconds(29), false},
                 {std::chrono::seconds(1), true}, {std::chrono::seconds(119), false},
                 {std::chrono::seconds(1), true}, {std::chrono::seconds(299), false},
                 {std::chrono::seconds(1), true}};
    // Starts at the one successful fetch above; the three empty answers bring it to 4, and the
    // fifth request gets the usual answer with keys.
    std::size_t expected = 1;
    for (const auto& step : steps) {
        f.clock.advance(step.wait);
        const bool fetched = fetchAfterCacheExpiry();
        expected += step.requested ? 1 : 0;
        EXPECT_EQ(hierarchyRequests(), expected);
        EXPECT_EQ(fetched, step.requested && expected == 5);  // only the last answer carries keys
    }
    f.backend.respondWith("GET", "/api/v0/collections/hierarchy", 500, {{"success", false}}, 1);
    // The success in the last step has reset the failure count: 5 s are enough again, and the next
    // failure starts over at 30 s.
    f.clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(fetchAfterCacheExpiry());
    EXPECT_FALSE(fetchAfterCacheExpiry());  // in cooldown (30 s)
    f.keys.resetCooldown(ws);
    EXPECT_TRUE(fetchAfterCacheExpiry());
}

TEST_F(WorkspaceKeyServiceTest, ConcurrentFetchesOfOneWorkspaceShareOneRequest) {
    f.fakeKeys.rotate(ws);
    std::atomic<int> entered{0};
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    f.backend.route(
        "GET", "/api/v0/collections/hierarchy",
        [&](testkit::FakeBackend&, testkit::FakeBackend::Call& c) {
            ++entered;
            opened.wait();
            testkit::FakeBackend::sendJson(
                c.response, 200, {{"success", true}, {"workspace_data", *f.fakeKeys.workspaceDataFor(c, ws)}});
        },
        true);
    auto first = runInBackground([&] { return f.keys.fetchAllKeyVersions(ws); });
    ASSERT_TRUE(runEventLoopUntil([&] { return entered.load() == 1; }, 10000));
    // The gate opens only once the second caller waits for the first fetch.
    postToEventLoop([&] { gate.set_value(); });
    // Has to keep the event loop running while it waits: the posted callback that opens the gate
    // runs there, and without it neither fetch would end.
    EXPECT_TRUE(f.keys.fetchAllKeyVersions(ws));
    EXPECT_TRUE(first.wait());
    EXPECT_EQ(entered.load(), 1);
}

TEST_F(WorkspaceKeyServiceTest, StoredKeysLoadWithTheirVersionAndMissingOnesAreReported) {
    f.db->storeEncryptionKeyVersions(1, {{7, Bytes(32, 1)}}, 99);  // no row marked current
    EXPECT_EQ(f.keys.fetchKey(1), Bytes(32, 1));
    EXPECT_EQ(f.manager.getKeyVersion(1), 7);  // the highest stored version

    f.db->storeEncryptionKeyVersions(2, {{3, Bytes(32, 3)}}, 3);
    EventLog events;
    try {
        f.keys.fetchKey(ws);
        ADD_FAILURE();
    } catch (const KeyFetchException& e) {
        EXPECT_STREQ(e.what(), "KeyFetchException(41): Key not available - will be delivered via workspace_data");
    }
    EXPECT_EQ(events.take(), (std::vector<std::string>{"EncryptionKeyMissing(workspace: 41, version: -1)"}));

    // Six workspaces, one with a key already: the others load in two groups.
    for (std::int64_t id = 3; id <= 6; ++id) f.db->storeEncryptionKeyVersions(id, {{1, Bytes(32, 9)}}, 1);
    // The 5 are workspace 1, which already has its key, and 2 to 5, loaded here. Workspace 41 has
    // no stored key and is left out of the count without an exception.
    EXPECT_EQ(f.keys.prefetchKeys({1, 2, 3, 4, 5, ws}), 5);
    EXPECT_EQ(f.manager.getKeyVersion(2), 3);
    EXPECT_EQ(f.keys.prefetchKeys({}), 0);
}

TEST_F(WorkspaceKeyServiceTest, AStaleKeyIsDroppedAndReloadedFromTheDatabase) {
    f.db->storeEncryptionKeyVersions(ws, {{1, Bytes(32, 1)}, {2, Bytes(32, 2)}}, 2);
    f.keys.fetchKey(ws);
    // Version 5 exists in memory only, so its absence further down shows that the manager was
    // emptied and filled from the database.
    f.manager.setKeyVersion(ws, Bytes(32, 5), 5);
    f.keys.refreshKeyIfStale(ws);  // fresh: nothing happens
    EXPECT_TRUE(f.manager.hasKeyVersion(ws, 5));
    f.manager.markKeyNeedsRefresh(ws);
    f.keys.refreshKeyIfStale(ws);
    EXPECT_EQ(f.manager.getAvailableVersions(ws), (std::vector<std::int64_t>{2}));
    EXPECT_FALSE(f.manager.isKeyStale(ws));
    EXPECT_EQ(f.keys.getAvailableVersions(ws), (std::vector<std::int64_t>{2, 1}));
}

// A token store for the lazy re-initialisation.
struct FixedTokens : SessionTokenSource {
    std::optional<std::string> token;
    std::optional<std::int64_t> user;
    std::optional<std::string> getAccessToken() override { return token; }
    std::optional<std::int64_t> getUserId() override { return user; }
};

TEST_F(WorkspaceKeyServiceTest, AnUnwiredServiceRecoversItsSessionFromTheTokenStore) {
    f.fakeKeys.rotate(ws);
    WorkspaceKeyService keys{f.manager, f.clock};
    keys.setTransportKeyService(&f.transport);
    EXPECT_FALSE(keys.fetchAllKeyVersions(ws));
    EXPECT_EQ(keys.ensureAllKeysAvailable(ws), EncryptionReadinessResult::ready);
    auto tokens = std::make_shared<FixedTokens>();
    keys.initialize({std::nullopt, f.api, tokens, f.storage(), std::nullopt});
    EXPECT_FALSE(keys.fetchAllKeyVersions(ws));  // the store has no session either
    tokens->token = f.token;
    tokens->user = f.user.id;
    // No second initialize is needed: the store is asked again on the next fetch. The clock has
    // not moved, so the refusals before it started no cooldown.
    EXPECT_TRUE(keys.fetchAllKeyVersions(ws));
    EXPECT_EQ(f.db->getAvailableKeyVersions(ws), (std::vector<std::int64_t>{1}));
    f.fakeKeys.setEncryptionEnabled(ws, false);
    EXPECT_EQ(keys.ensureAllKeysAvailable(ws), EncryptionReadinessResult::encryptionNotEnabled);
}

}  // namespace
}  // namespace tolvo
