/*
 * Follows a request from its stored text in a node to the wire and into history. The first fixture
 * builds collection 1 with request 2 and checks how saving sets the node's sync state, how a
 * request is compared with its last synced snapshot, and how recorded responses and watchers
 * behave. The second fixture replaces the repository with one that can send to a local echo
 * server. It adds a folder that carries auth, so that inherited auth and environment variables can
 * be read back from what the server received.
 */
#include <gtest/gtest.h>

#include "common/json/ordered_json.h"
#include "core/cache/tab_caches.h"
#include "repository/requests/request_repository.h"
#include "repository/requests/request_snapshot_comparison.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"
#include "tests/data/workspace_fixture.h"
#include "tests/repository_support/tab_rows.h"
#include "utils/snowflake_id_generator.h"

namespace tolvo::testing {
namespace {

// The order of the members matters. The file manager is built from the directory and the clock,
// and the tab cache from the clock, so those come first. The repository is given pointers to all
// of these except the directory, so it stands last and is destroyed first.
struct RequestRepositoryTest : TwoWorkspacesTest {
    testkit::TempDir responses;
    FakeClock clock;
    ResponseFileManager files{responses.path(), nullptr, clock};
    TabContentCache tabContent{clock};
    std::unique_ptr<RequestRepository> repo;

    void SetUp() override {
        TwoWorkspacesTest::SetUp();
        SnowflakeIDGenerator::initializeOffline();
        repo = std::make_unique<RequestRepository>(
            fixedWorkspaceDatabase(db),
            RequestRepositoryOptions{.files = &files,
                                     .collections = {.tabContent = &tabContent, .clock = &clock, .timers = &clock},
                                     .clock = &clock});
        db->nodes().insert(nodeRow(1, 1, "collection"));
        auto request = nodeRow(2, 1, "request", 1);
        // The node starts with the same text that synced() produces, so tests can treat that value
        // as the stored baseline.
        request.requestJson = std::optional<std::string>(synced().toJson());
        db->nodes().insert(request);
    }

    // Returns a fresh copy at every call, so a test can alter one detail and compare it with an
    // untouched baseline.
    static RequestData synced() {
        RequestData r{.url = "https://api.test/users", .method = "GET"};
        r.headers = {Header{.id = "h1", .key = "Accept", .value = "json"},
                     Header{.id = "h2", .key = "X-Id", .value = "1"}};
        return r;
    }

    // Sets the state by plain SQL, because saving through the repository would work out a sync
    // state of its own. In the snapshot the request is a string holding JSON text, not a nested
    // object.
    void markSynced(std::int64_t id, const RequestData& asSynced) {
        tolvo::common::OrderedJson snapshot = {{"request_json", asSynced.toJson()}};
        db->database().execute(
            "UPDATE nodes SET sync_status = 'synced', pending_sync_operation = 'none', last_synced_snapshot = ? WHERE "
            "id = ?",
            {snapshot.dump(), id});
    }

    std::pair<std::string, std::string> syncState(std::int64_t id) {
        // The node must exist, since the result is dereferenced unchecked; rows marked as deleted
        // are found too.
        const auto n = *db->getNodeIncludingDeleted(id);
        return {n.syncStatus, n.pendingSyncOperation};
    }
};

using State = std::pair<std::string, std::string>;

TEST_F(RequestRepositoryTest, EditsThatLeaveTheSyncedRequestAsItWasStaySynced) {
    markSynced(2, synced());
    RequestData sameButIds = synced();
    // Header ids are left out of the comparison, so a new id alone does not make the node pending.
    sameButIds.headers[0].id = "other-id";
    repo->persistToNode(2, sameButIds);
    EXPECT_EQ(syncState(2), State("synced", "none"));

    RequestData reordered = synced();
    // The order of headers does count: the same two headers swapped mark the node for an update.
    std::swap(reordered.headers[0], reordered.headers[1]);
    repo->persistToNode(2, reordered);
    EXPECT_EQ(syncState(2), State("pending_push", "update"));

    // The state is worked out against the snapshot at each save, so restoring the old content
    // takes the node from "pending_push" back to "synced".
    repo->persistToNode(2, synced());  // the edit undone
    EXPECT_EQ(syncState(2), State("synced", "none"));
    EXPECT_EQ(repo->getPersisted(2), synced());
}

TEST_F(RequestRepositoryTest, OrphansStayLocalAndMissingNodesAreLeftAlone) {
    // Created without a parent and given the state "synced" on purpose, so that the later "local"
    // must come from the save.
    auto orphan = nodeRow(3, 1, "request");
    orphan.syncStatus = std::string("synced");
    db->nodes().insert(orphan);
    repo->persistToNode(3, synced());
    EXPECT_EQ(syncState(3), State("local", "none"));
    // Saving to an id without a node neither throws nor creates one, and reading it gives the same
    // request as an empty JSON object.
    EXPECT_NO_THROW(repo->persistToNode(99, synced()));
    EXPECT_EQ(repo->getPersisted(99), RequestData::fromJson("{}"));
    EXPECT_FALSE(repo->isNodeIdExists(99));
}

TEST(RequestSnapshotComparison, NormalisesWhatMakesNoDifference) {
    // Wraps the older request text the way a node's snapshot holds it, as a string under
    // "request_json".
    const auto snapshot = [](const std::string& requestJson) {
        return tolvo::common::OrderedJson({{"request_json", requestJson}}).dump();
    };
    struct Case {
        const char* now;
        const char* before;
        bool equal;
    };
    // Equal in turn: 1 and true for a flag, 2 and 2.0 for a number, an empty auth token and a
    // missing one, and variable data that differs in its value and in being text or a list.
    // Different: a header order of 0 against none given, and the string "1" against the number 1
    // in the URL.
    const Case cases[] = {
        {R"({"headers":[{"key":"a","active":1,"order":2}]})", R"({"headers":[{"key":"a","active":true,"order":2.0}]})",
         true},
        {R"({"headers":[{"key":"a"}]})", R"({"headers":[{"key":"a","order":0}]})", false},
        {R"({"auth":{"type":"x","token":""}})", R"({"auth":{"type":"x"}})", true},
        {R"({"variablesData":"[{\"key\":\"k\",\"value\":\"1\"}]"})", R"({"variablesData":[{"key":"k","value":"2"}]})",
         true},
        {R"({"url":"1"})", R"({"url":1})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestSnapshotComparison::matchesSnapshot(c.now, snapshot(c.before)), c.equal) << c.now;
    // A snapshot that cannot be parsed counts as different and does not throw.
    EXPECT_FALSE(RequestSnapshotComparison::matchesSnapshot("{}", "not json"));
}

TEST_F(RequestRepositoryTest, RecordedResponsesReachHistoryTabsAndTheNode) {
    // The tab for request 2 has to exist before the response is saved, because saving writes the
    // response path into it as well as into the node.
    insertTab(*db, 40, 1, 2);

    RecordedResponse recorded{.workspaceId = 1, .nodeId = 2, .request = synced(), .requestName = "Users"};
    recorded.response.statusCode = 201;
    recorded.response.statusMessage = "Created";
    const auto path = repo->saveRequestResponse(recorded);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(repo->getLastResponseFilePath(2), path.string());
    EXPECT_EQ(db->tabEntry().selectFirst()->responseFilePath, path.string());
    const auto row = repo->history().getLatestResponseByNodeId(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusCode, 201);
    EXPECT_EQ(repo->getHistoryRequestData(row->id), synced());

    // Without a node id nothing is added to the history, so the count stays at the one row
    // recorded above.
    RecordedResponse unsaved = recorded;
    unsaved.nodeId.reset();
    repo->saveRequestResponse(unsaved);
    EXPECT_EQ(repo->history().getAllResponses(1).size(), 1u);
}

TEST_F(RequestRepositoryTest, WatchSendsEachNewRequestTextOnce) {
    std::vector<std::string> urls;
    // The watcher first gets the request as it is stored, which gives the first URL. Renaming the
    // node leaves the request text alone and removing the node leaves none to send, so only the
    // save adds a second URL.
    auto watch = repo->watchPersistedRequest(2, [&](const RequestData& r) { urls.push_back(r.url); });
    db->database().execute("UPDATE nodes SET name = 'renamed' WHERE id = 2");
    RequestData changed = synced();
    changed.url = "https://api.test/other";
    repo->persistToNode(2, changed);
    db->nodes().remove("id = 2");
    EXPECT_EQ(urls, (std::vector<std::string>{"https://api.test/users", "https://api.test/other"}));
}

}  // namespace
}  // namespace tolvo::testing

namespace tolvo::testing {
namespace {

// The base setup runs first for the database and nodes. Its repository has no data source and is
// then replaced by one that can send.
struct RequestExecuteTest : RequestRepositoryTest {
    testkit::EchoServer server;

    void SetUp() override {
        RequestRepositoryTest::SetUp();
        server.start();
        DioRequestDataSource::Collaborators collaborators;
        collaborators.client = DioRequestDataSource::createRequestClient();
        auto source = std::make_shared<DioRequestDataSource>(std::move(collaborators));
        repo = std::make_unique<RequestRepository>(
            fixedWorkspaceDatabase(db),
            RequestRepositoryOptions{.dataSource = source,
                                     .files = &files,
                                     .collections = {.tabContent = &tabContent, .clock = &clock, .timers = &clock},
                                     .clock = &clock});
        // A folder with Basic auth between the collection and a request that inherits it.
        auto folder = nodeRow(3, 1, "folder", 1);
        // Request 4 below this folder stores no auth, so the credentials can only reach the server
        // through the walk up to the parent.
        folder.authData = std::optional<std::string>(R"({"type":"AuthType.basic","username":"ann","password":"pw"})");
        db->nodes().insert(folder);
        db->nodes().insert(nodeRow(4, 1, "request", 3));
    }

    // Builds the execution without sending it. The auth type is set to inherit, so what goes out
    // depends on the node id given.
    RequestExecution send(std::optional<std::int64_t> nodeId) {
        RequestExecution e{.request = RequestData{.url = server.baseUrl() + "/echo", .method = "GET"},
                           .workspaceId = 1,
                           .nodeId = nodeId};
        e.request.auth.type = AuthType::inheritFromParent;
        return e;
    }
};

TEST_F(RequestExecuteTest, AStoredRequestSendsTheAuthItInheritsAndIsRecorded) {
    const auto result = repo->execute(send(4));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->statusCode, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    // The Base64 text is "ann:pw", the user name and password stored in the folder.
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic YW5uOnB3");

    // Recording is a separate step for the caller: the result is first turned into the stored form
    // and then saved with the request as it was before its auth was resolved.
    RecordedResponse recorded{.workspaceId = 1, .nodeId = 4, .request = send(4).request, .requestName = "Echo"};
    recorded.response = RequestRepository::storedResponseOf(*result);
    repo->saveRequestResponse(recorded);
    EXPECT_EQ(repo->history().getLatestResponseByNodeId(4)->statusCode, 200);
}

// The active environment 9 with one variable, as the environment repository gives it.
class OneEnvironment : public EnvironmentVariableSource {
public:
    Result<std::vector<EnvironmentValue>> getVariablesForEnvironment(std::int64_t id) override {
        // Any other id gives an empty list, so the variable is found only if the active
        // environment id is passed on correctly.
        if (id != 9) return std::vector<EnvironmentValue>{};
        return std::vector<EnvironmentValue>{
            {.variableKey = "segment", .initialValue = "initial", .currentValue = "from-environment"}};
    }
};

TEST_F(RequestExecuteTest, TheReadsMadeBeforeTheSendReachIt) {
    DioRequestDataSource::Collaborators collaborators;
    collaborators.client = DioRequestDataSource::createRequestClient();
    collaborators.environments = std::make_shared<OneEnvironment>();
    repo = std::make_unique<RequestRepository>(
        fixedWorkspaceDatabase(db),
        RequestRepositoryOptions{.dataSource = std::make_shared<DioRequestDataSource>(std::move(collaborators)),
                                 .files = &files,
                                 .collections = {.tabContent = &tabContent, .clock = &clock, .timers = &clock},
                                 .clock = &clock});
    auto execution = send(4);
    execution.request.url = server.baseUrl() + "/{{segment}}";
    execution.activeEnvironmentId = 9;
    // Preparing does all the reading: the inherited auth is already resolved to basic and the
    // variables are loaded, while the server has not been contacted. The later send works from
    // this prepared value.
    const auto prepared = repo->prepareExecution(execution);
    EXPECT_EQ(prepared.request.auth.type, AuthType::basic);
    EXPECT_TRUE(prepared.environment.hasVariables());
    EXPECT_TRUE(server.requests().empty());

    const auto result = repo->send(prepared);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_EQ(server.requests().size(), 1u);
    // The placeholder takes the variable's current value; the initial one would have given
    // "/initial".
    EXPECT_EQ(server.requests()[0].path, "/from-environment");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic YW5uOnB3");
}

TEST_F(RequestExecuteTest, WithoutANodeAnInheritingAuthIsSentUnresolved) {
    // With no node there is no parent to take auth from. The request still succeeds, but without
    // an Authorization header.
    ASSERT_TRUE(repo->execute(send(std::nullopt)).has_value());
    EXPECT_EQ(server.requests()[0].header("Authorization"), "");
}

}  // namespace
}  // namespace tolvo::testing
