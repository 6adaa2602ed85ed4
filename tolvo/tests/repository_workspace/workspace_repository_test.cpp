/*
 * Checks how the workspace repository lists, caches, refreshes, creates and deletes workspaces. A
 * typical test prepares cached rows with storeRow and a backend answer with respondWith, calls the
 * repository, then compares the result and the rows left in the database. Several tests walk a
 * table of cases, and since the cases share one fixture, each pass resets the rows, token or sync
 * record it depends on. For refreshes in the background, getWorkspacesOfflineFirst queues a task
 * and runBackground must run it before its outcome can be checked.
 */
#include <gmock/gmock.h>

#include "workspace_repository_fixture.h"

namespace tolvo {
namespace {

using std::chrono::seconds;
using ::testing::ElementsAre;
using json = nlohmann::json;

// The mode key is left out when conflictMode is null, which lets a test see the value the
// repository fills in for a missing one.
json workspaceJson(std::int64_t id, const std::string& name, json orgId = nullptr, json conflictMode = nullptr) {
    json w = {{"id", id},
              {"name", name},
              {"description", nullptr},
              {"org_id", orgId},
              {"workspace_type", "shared"},
              {"my_role", "owner"},
              {"theme_color", "#123456"},
              {"member_count", 4},
              {"created_at", "2026-01-02T03:04:05Z"},
              {"updated_at", "2026-01-03T03:04:05Z"}};
    if (!conflictMode.is_null()) w["conflict_resolution_mode"] = conflictMode;
    return w;
}

// Wraps workspaces the way the list route answers; an empty vector becomes an empty array, not
// null.
json listAnswer(std::vector<json> workspaces) {
    return {{"success", true}, {"data", {{"workspaces", workspaces}}}};
}

TEST_F(WorkspaceRepositoryTest, APersonalListIsCachedPrunedAndReadBackSortedByName) {
    // Rows 900 and 901 are missing from the answer and get removed, whether marked deleted or not.
    // Row 30 is in the answer: it stays, keeps its deletion mark and is hidden from the list.
    // Workspace 40 is stored, but it belongs to organization 7 and so does not show in the
    // personal list.
    storeRow(900, "Gone");
    storeRow(901, "Gone too", std::nullopt, /*deleted=*/true);
    storeRow(30, "Hidden", std::nullopt, /*deleted=*/true);
    fx.backend.respondWith("GET", "/api/v0/workspaces", 200,
                           listAnswer({workspaceJson(10, "beta", nullptr, "manual"), workspaceJson(20, "Alpha"),
                                       workspaceJson(30, "Hidden"), workspaceJson(40, "Of an org", 7)}));

    auto list = repo->listWorkspaces(std::nullopt);
    ASSERT_TRUE(list.has_value()) << list.error().toString();
    EXPECT_THAT(namesOf(*list), ElementsAre("Alpha", "beta"));
    EXPECT_EQ(rowIds(), (std::vector<std::int64_t>{10, 20, 30, 40}));

    const Workspace& alpha = (*list)[0];
    EXPECT_EQ(alpha.conflictResolutionMode, "automatic_lww");
    EXPECT_EQ(alpha.syncMode, "cloud");
    EXPECT_EQ(alpha.memberCount, 4);
    EXPECT_EQ(alpha.themeColor, "#123456");
    EXPECT_EQ((*list)[1].conflictResolutionMode, "manual");
    const auto row = current->getWorkspace(20).value();
    EXPECT_EQ(row.syncStatus, "synced");
    EXPECT_EQ(row.pendingSyncOperation, "none");
    EXPECT_EQ(row.version, 1);
    EXPECT_EQ(row.lastSyncedAt, db::DateTime::fromTimePoint(clock.now()));
    EXPECT_EQ(row.createdAt, db::DateTime::fromSeconds(1767323045));
    EXPECT_TRUE(current->getWorkspace(30)->deletedAt.has_value());
    EXPECT_EQ(fx.backend.requestsTo("GET", "/api/v0/workspaces")[0].header("Authorization"), "Bearer " + fx.token);
}

TEST_F(WorkspaceRepositoryTest, OnlyAnAnswerForTheOpenDatabasesContextRemovesRows) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<WorkspaceDatabase>()> database;
        std::optional<std::int64_t> listOf;
        std::vector<json> answer;
        std::vector<std::int64_t> rowsAfter;
    };
    // Rows 1 and 2 are missing from each answer. They go only where the list asked for and the
    // open database belong to the same context; otherwise they stay beside the new row 10. A list
    // for organization 7 stored in organization 8's database must not wipe what is kept there.
    const std::vector<Case> cases = {
        {"personal list in the personal database",
         [&] { return personalDb(); },
         std::nullopt,
         {workspaceJson(10, "A")},
         {10}},
        {"empty personal list in the personal database", [&] { return personalDb(); }, std::nullopt, {}, {}},
        {"organization list in the personal database",
         [&] { return personalDb(); },
         7,
         {workspaceJson(10, "A", 7)},
         {1, 2, 10}},
        {"organization list in that organization's database",
         [&] { return orgDb(7); },
         7,
         {workspaceJson(10, "A", 7)},
         {10}},
        {"organization list in another organization's database",
         [&] { return orgDb(8); },
         7,
         {workspaceJson(10, "A", 7)},
         {1, 2, 10}},
        {"organization list in the local database",
         [&] { return files.open(); },
         7,
         {workspaceJson(10, "A", 7)},
         {1, 2, 10}},
    };
    for (const auto& c : cases) {
        current = c.database();
        // Clears rows an earlier case may have left, since several cases can open the same
        // database.
        current->workspaces().remove();
        storeRow(1, "Old one");
        // Row 2 is marked deleted and carries the listed organization, row 1 is live and has none,
        // so pruning is seen to ignore both properties.
        storeRow(2, "Old two", c.listOf, true);
        const std::string path = c.listOf ? "/api/v0/org/7/workspaces" : "/api/v0/workspaces";
        fx.backend.respondWith("GET", path, 200, listAnswer(c.answer));
        ASSERT_TRUE(repo->listWorkspaces(c.listOf).has_value()) << c.what;
        EXPECT_EQ(rowIds(), c.rowsAfter) << c.what;
    }
}

TEST_F(WorkspaceRepositoryTest, FailedListsFallBackToTheCacheAsTheirKindAllows) {
    enum Failure { network, server, refused };
    struct Case {
        Failure failure;
        bool forceRefresh;
        bool cached;
        std::optional<BackendExceptionType> error;  // none: the cached rows (possibly none)
    };
    // A network failure falls back to cached rows and is an error when there are none. A server
    // failure also falls back, but with nothing cached it gives an empty list. A forced refresh
    // returns the error in spite of cached rows, and a refused request does so even without being
    // forced.
    const std::vector<Case> cases = {
        {network, false, true, std::nullopt},
        {network, false, false, BackendExceptionType::network},
        {network, true, true, BackendExceptionType::network},
        {server, false, true, std::nullopt},
        {server, false, false, std::nullopt},
        {server, true, true, BackendExceptionType::server},
        {refused, false, true, BackendExceptionType::validation},
    };
    auto offline = offlineRepository();
    for (const auto& c : cases) {
        current->workspaces().remove();
        if (c.cached) {
            storeRow(2, "zed");
            storeRow(1, "Amber");
        }
        if (c.failure == server) fx.backend.respondWith("GET", "/api/v0/workspaces", 500, {{"error", "Boom"}});
        if (c.failure == refused) fx.backend.respondWith("GET", "/api/v0/workspaces", 400, {{"error", "Bad"}});
        auto& r = c.failure == network ? *offline : *repo;
        auto list = r.listWorkspaces(std::nullopt, c.forceRefresh);
        const std::string what =
            std::to_string(c.failure) + (c.forceRefresh ? " forced" : "") + (c.cached ? " cached" : " empty");
        if (c.error) {
            ASSERT_FALSE(list.has_value()) << what;
            EXPECT_EQ(list.error().type, *c.error) << what;
        } else {
            ASSERT_TRUE(list.has_value()) << what;
            const std::vector<std::string> expected =
                c.cached ? std::vector<std::string>{"Amber", "zed"} : std::vector<std::string>{};
            EXPECT_EQ(namesOf(*list), expected) << what;
        }
    }
}

TEST_F(WorkspaceRepositoryTest, WithoutATokenNothingIsAskedAndTheSessionEnds) {
    credentials.remove(AuthTokenRepository::kAccessTokenKey).wait();
    // A cached row is present to show that a missing token is not treated like a failed request:
    // the cache is not used.
    storeRow(1, "Cached");
    auto list = repo->listWorkspaces(std::nullopt);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error(), AuthException("Not authenticated"));
    EXPECT_FALSE(repo->createWorkspace("W", std::nullopt, std::nullopt, "shared").has_value());
    EXPECT_FALSE(repo->getMembers(1).has_value());
    EXPECT_TRUE(fx.backend.received().empty());
    drainEvents();
    // Three calls failed for the same reason, but the fake clock did not move between them and the
    // bus passed on one notice.
    EXPECT_THAT(events, ElementsAre("Not authenticated - token not found"));
}

TEST_F(WorkspaceRepositoryTest, OfflineFirstReportsFreshnessAndRefreshesStaleListsInTheBackground) {
    fx.orgs.addWorkspace("Fresh from server", std::nullopt, fx.user.id);
    storeRow(1, "Cached");
    struct Case {
        std::optional<int> syncedSecondsAgo;
        bool allowRefresh;
        bool isOnline;
        bool stale;
        bool refreshStarted;
    };
    // The staleness limit lies between 119 and 121 seconds, and a list that was not synced yet
    // counts as stale. A refresh is queued when the list is stale, refreshing is allowed and the
    // connection is up; for example, 121 seconds while offline reports stale and queues nothing.
    const std::vector<Case> cases = {
        {std::nullopt, true, true, true, true}, {119, true, true, false, false}, {121, true, true, true, true},
        {121, true, false, true, false},        {121, false, true, true, false},
    };
    for (const auto& c : cases) {
        authDb->syncMetadataTable().remove();
        if (c.syncedSecondsAgo) {
            // Marked first and aged afterwards, so the clock advance is exactly the age of the
            // sync.
            authDb->markSynced(WorkspaceRepository::kSyncEntity);
            clock.advance(seconds(*c.syncedSecondsAgo));
        }
        online = c.isOnline;
        networkChecks = 0;
        const auto result = repo->getWorkspacesOfflineFirst(std::nullopt, c.allowRefresh);
        const std::string what = std::to_string(c.syncedSecondsAgo.value_or(-1)) +
                                 "s allow=" + std::to_string(c.allowRefresh) + " online=" + std::to_string(c.isOnline);
        EXPECT_EQ(result.isStale, c.stale) << what;
        EXPECT_EQ(result.syncStatus, "idle") << what;
        EXPECT_THAT(namesOf(result.data), ElementsAre("Cached")) << what;
        EXPECT_EQ(result.lastSyncedAt.has_value(), c.syncedSecondsAgo.has_value()) << what;
        EXPECT_EQ(networkChecks, c.allowRefresh && c.stale ? 1 : 0) << what;
        EXPECT_EQ(background.size(), c.refreshStarted ? 1u : 0u) << what;
        // The queued refresh is dropped without running, so "Cached" stays the stored row for the
        // following cases.
        background.clear();
    }

    // The last case left a sync 121 seconds old and the connection up, so this call queues a
    // refresh. The record stays idle until the task runs; then the server's list replaces the
    // cached row and the sync time becomes now.
    repo->getWorkspacesOfflineFirst(std::nullopt, true);
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(authDb->getSyncMetadata("workspaces")->syncStatus, "idle");
    runBackground();
    const auto after = repo->getWorkspacesOfflineFirst(std::nullopt, true);
    EXPECT_FALSE(after.isStale);
    EXPECT_EQ(after.lastSyncedAt, clock.now());
    EXPECT_THAT(namesOf(after.data), ElementsAre("Fresh from server"));
}

TEST_F(WorkspaceRepositoryTest, AFailedBackgroundRefreshIsRecordedAndAnAuthFailureEndsTheSession) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool offline;
        std::string error;
        std::vector<std::string> events;
    };
    // The error column is the text stored in the sync record, made of the exception type and its
    // message. Only the missing token produces a session notice.
    const std::vector<Case> cases = {
        {"no token",
         [&] { credentials.remove(AuthTokenRepository::kAccessTokenKey).wait(); },
         false,
         "AuthException: Not authenticated",
         {"Not authenticated - token not found"}},
        {"unreachable", [] {}, true, "NetworkException: Connection error. Please check your internet connection.", {}},
        {"server failure",
         [&] {
             fx.backend.respondWith("GET", "/api/v0/workspaces", 502, {{"error", "Bad gateway"}});
         },
         false,
         "ServerException: Bad gateway",
         {}},
    };
    for (const auto& c : cases) {
        events.clear();
        // The first case removes the token, so it is written back before each case arranges its
        // own failure.
        credentials.write(AuthTokenRepository::kAccessTokenKey, fx.token).wait();
        c.arrange();
        auto r = c.offline ? offlineRepository() : repositoryOver(fx.client);
        r->getWorkspacesOfflineFirst(std::nullopt, true);
        runBackground();
        const auto record = authDb->getSyncMetadata("workspaces").value();
        EXPECT_EQ(record.syncStatus, "failed") << c.what;
        EXPECT_EQ(record.errorMessage, c.error) << c.what;
        // Refreshing is not allowed here, so this reads the recorded failure without queuing
        // another attempt.
        EXPECT_EQ(r->getWorkspacesOfflineFirst(std::nullopt, false).syncStatus, "failed") << c.what;
        EXPECT_EQ(events, c.events) << c.what;  // the bus drops the second notice within 500 ms
    }
}

TEST_F(WorkspaceRepositoryTest, LocalListsNeverFail) {
    EXPECT_EQ(repo->listWorkspacesFromLocal(std::nullopt), std::nullopt);
    storeRow(1, "Mine");
    storeRow(2, "Team", 7);
    EXPECT_THAT(namesOf(repo->listWorkspacesFromLocal(7).value()), ElementsAre("Team"));

    // With no open database the local read logs the problem and returns no value, while
    // listWorkspaces further down throws.
    current = nullptr;
    EXPECT_EQ(repo->listWorkspacesFromLocal(std::nullopt), std::nullopt);
    ASSERT_FALSE(sink->calls.empty());
    EXPECT_EQ(sink->calls.back().message, "Error reading from local DB");
    EXPECT_EQ(sink->calls.back().function, "listWorkspacesFromLocal");
    EXPECT_THROW(repo->listWorkspaces(std::nullopt), StateError);
}

TEST_F(WorkspaceRepositoryTest, CreatesAndDeletesOnTheBackendFirst) {
    auto created = repo->createWorkspace("Team", std::string("Our APIs"), std::nullopt, "shared");
    ASSERT_TRUE(created.has_value()) << created.error().toString();
    EXPECT_EQ(created->name, "Team");
    EXPECT_EQ(created->encryptionStatus, "enabled");  // as answered, not read back
    EXPECT_EQ(rowIds(), std::vector<std::int64_t>{created->id});
    const auto body = json::parse(fx.backend.requestsTo("POST", "/api/v0/workspaces")[0].body);
    EXPECT_EQ(body["theme_color"], nullptr);
    EXPECT_EQ(body["conflict_resolution_mode"], nullptr);
    EXPECT_EQ(body["workspace_type"], "shared");

    // A refused deletion keeps the cached row; the canned answer covers one request, so the second
    // call reaches the fake backend and removes the workspace there and in the copy.
    fx.backend.respondWith("DELETE", "/api/v0/workspaces/[0-9]+", 403, {{"error", "Only the owner"}});
    auto refused = repo->deleteWorkspace(created->id);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ValidationException("Only the owner"));
    EXPECT_EQ(rowIds().size(), 1u);

    ASSERT_TRUE(repo->deleteWorkspace(created->id).has_value());
    EXPECT_TRUE(rowIds().empty());
    EXPECT_FALSE(fx.orgs.hasWorkspace(created->id));
}

TEST(WorkspaceConversions, CachedResultText) {
    Workspace w;
    w.id = 3;
    w.name = "W";
    w.workspaceType = "shared";
    w.myRole = "viewer";
    // An unset sync time prints as null, and the member count that was not set prints as 0.
    CachedResult<std::vector<Workspace>> r{{w}, std::nullopt, true, "syncing"};
    EXPECT_EQ(r.toString(),
              "CachedResult(data: [Workspace(id: 3, name: W, type: shared, role: viewer, memberCount: 0)], "
              "lastSyncedAt: null, isStale: true, syncStatus: syncing)");
}

}  // namespace
}  // namespace tolvo
