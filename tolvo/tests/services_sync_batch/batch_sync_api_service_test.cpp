/*
 * Runs the preflight, pull and push calls against a fake backend and checks the requests, the
 * retries and the handling of keys and secrets. hooks() supplies the callbacks for the secret's
 * hash, the user and the keys, and keyLog records key installation and decryption in the order
 * they happen; a test that needs another hook changes its own copy and builds a service from it.
 * The service remembers what preflight said about encryption, and a later push on the same service
 * depends on it.
 */
#include "sync_batch_fixture.h"
#include "testing/event_loop_wait.h"

namespace tolvo::testing {
namespace {

using nlohmann::json;

struct BatchSyncApiServiceTest : SyncBatchTest {
    std::shared_ptr<BatchSyncApiService> api = makeApi(hooks());

    BatchPushChange requestChange(std::int64_t id, json data) {
        return BatchPushChange{id, "request", "create", Json(data)};
    }
};

TEST_F(BatchSyncApiServiceTest, PreflightReadsAccessRoleAndDirectives) {
    // Encryption and directives are set before the call, since the answer reflects the server's
    // state at that time.
    server.setEncryption(kWorkspace, true, 2);
    server.setConfig(kWorkspace, {{"force_full_sync", true}});
    const auto answer = settle(api->preflight(token, kWorkspace), clock);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_TRUE(answer->hasAccess);
    EXPECT_EQ(answer->role, "editor");
    EXPECT_TRUE(answer->encryptionEnabled);
    EXPECT_EQ(answer->keyVersion, 2);
    EXPECT_TRUE(answer->config->forceFullSync);
    const auto sent = backend.requestsTo("GET", "/api/v0/workspaces/1/sync/preflight");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token);

    // Someone who is not a member reads as refused access, not as a failure.
    const auto stranger = backend.issueTokens(backend.addUser("eve@example.com", "pw-123456", "Eve").id).accessToken;
    const auto refused = settle(api->preflight(stranger, kWorkspace), clock);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->hasAccess);
}

TEST_F(BatchSyncApiServiceTest, PullInstallsDeliveredKeysBeforeDecryptingAndSendsTheSecretHash) {
    server.putEntity(kWorkspace, "collection", {{"id", 10}, {"name", "API"}});
    // Taken between the two writes, so the pull leaves out collection 10 and brings only request
    // 11.
    const auto since = server.serverTime();
    server.putEntity(kWorkspace, "request", {{"id", 11}, {"name", "Login"}, {"parent_collection_id", 10}});
    server.setWorkspaceDataProvider(
        [](testkit::FakeBackend::Call&, std::int64_t) { return std::optional<std::string>("wrapped"); });

    const auto pulled = settle(api->batchPull(token, since, kWorkspace), clock);
    ASSERT_TRUE(pulled.has_value()) << pulled.error().message;
    EXPECT_TRUE(pulled->collections.empty());
    ASSERT_EQ(pulled->requests.size(), 1u);
    // The server stored the name as Login; the added word shows that the record went through the
    // decrypt hook.
    EXPECT_EQ(pulled->requests[0].name, "opened Login");
    EXPECT_EQ(pulled->serverTimestamp, server.serverTime());
    // The delivered keys have to be installed first, or records encrypted with them could not be
    // opened in this same pull.
    EXPECT_EQ(keyLog, (std::vector<std::string>{"keys:wrapped", "decrypt"}));
    const auto sent = backend.requestsTo("GET", "/api/v1/workspaces/1/sync/batch-pull");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("X-Client-Secret-Hash"), std::string(64, 'c'));
    EXPECT_EQ(sent[0].query, "since=" + std::to_string(since));
}

TEST_F(BatchSyncApiServiceTest, PullGoesOnWithoutHashUserOrOpenableKeys) {
    server.setWorkspaceDataProvider(
        [](testkit::FakeBackend::Call&, std::int64_t) { return std::optional<std::string>("broken"); });
    auto h = hooks();
    // A locked keychain costs only the header, which is then empty; the pull itself goes on. Keys
    // that cannot be opened do not stop it either, and decryption still runs.
    h.clientSecretHash = [] { return makeReadyFuture(Result<std::string>(fail("keychain", "locked"))); };
    auto pulled = settle(makeApi(h)->batchPull(token, 0, kWorkspace), clock);
    ASSERT_TRUE(pulled.has_value());
    EXPECT_EQ(keyLog, (std::vector<std::string>{"keys:broken", "decrypt"}));
    EXPECT_EQ(backend.requestsTo("GET", "/api/v1/workspaces/1/sync/batch-pull")[0].header("X-Client-Secret-Hash"), "");

    keyLog.clear();
    // A user id of 0 counts as no user, so the delivered keys are not installed and the log holds
    // the decryption alone.
    h.currentUserId = [] { return std::optional<std::int64_t>(0); };
    ASSERT_TRUE(settle(makeApi(h)->batchPull(token, 0, kWorkspace), clock).has_value());
    EXPECT_EQ(keyLog, (std::vector<std::string>{"decrypt"}));
}

TEST_F(BatchSyncApiServiceTest, APullWhoseServiceWentWhileTheKeychainAnsweredSendsNothing) {
    // Signing out or closing the app ends the service while a pull still waits for the secret's hash.
    Promise<Result<std::string>> keychain;
    auto h = hooks();
    // The hash stays unanswered until the test resolves the promise, which holds the pull at the
    // step before its request.
    h.clientSecretHash = [keychain] { return keychain.future(); };
    auto gone = makeApi(h);
    const auto pulled = gone->batchPull(token, 0, kWorkspace);
    // The service has to go before the hash arrives; the other way round the pull would continue
    // normally.
    gone.reset();
    keychain.resolve(Result<std::string>(std::string(64, 'c')));
    // Gives the continuation its chance to run, so that an empty request list means nothing was
    // sent and not merely that nothing was sent yet.
    drainEvents(3);
    EXPECT_TRUE(backend.requestsTo("GET", "/api/v1/workspaces/1/sync/batch-pull").empty());
    EXPECT_TRUE(pulled.isCancelled());
}

// The application (its services with it) goes while a pull's or a push's retry waits out its
// delay after a server error: the retry sends nothing and the call ends, instead of running on the
// freed service and its client.
TEST_F(BatchSyncApiServiceTest, ARetryWhoseServiceWentDuringItsWaitSendsNothing) {
    // Pull and push return different result types, so each call is reduced to a bool to fit one
    // table.
    const struct {
        const char* method;
        const char* path;
        std::function<Future<bool>(BatchSyncApiService&)> call;  // true when the call succeeded
    } cases[] = {
        {"GET", "/api/v1/workspaces/1/sync/batch-pull",
         [this](BatchSyncApiService& api) {
             return api.batchPull(token, 0, kWorkspace).then([](const auto& r) { return r.has_value(); });
         }},
        {"POST", "/api/v1/workspaces/1/sync/batch-push",
         [this](BatchSyncApiService& api) {
             const BatchPushRequest request{{BatchPushChange{10, "collection", "create", {{"name", "A"}}}}};
             return api.batchPush(token, request, kWorkspace).then([](const auto& r) { return r.has_value(); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Requests are counted per case, so those of the case before must not carry over.
        backend.clearReceived();
        backend.respondWith(c.method, c.path, 500, {{"success", false}, {"error", "busy"}});
        auto service = makeApi(hooks());
        const auto answer = c.call(*service);
        // The first attempt has failed and the retry waits on the clock, which only the test moves.
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return backend.requestsTo(c.method, c.path).size() == 1 && nothingLeftToRun(); }, 60000));
        // Confirms that the call is inside its delay; had it already ended, dropping the service
        // would prove nothing.
        ASSERT_FALSE(answer.isReady());
        service.reset();
        // Each pass moves the clock beyond one delay and runs the loop until the call ends or
        // nothing is left to run. Repeating it covers a call that would wait more than once.
        while (!answer.isReady() && !answer.isCancelled()) {
            clock.advance(std::chrono::seconds(40));  // past the longest wait between attempts
            runEventLoopUntil([&] { return answer.isReady() || answer.isCancelled() || nothingLeftToRun(); }, 60000);
        }
        EXPECT_EQ(backend.requestsTo(c.method, c.path).size(), 1u) << "a retry was sent after its service went";
        // The call may end as cancelled or with a result; a result has to be a failure.
        if (answer.isReady()) {
            EXPECT_FALSE(answer.value());
        }
    }
}

TEST_F(BatchSyncApiServiceTest, PullFailuresCarryTheirStatusAndServerErrorsAreRetried) {
    struct Case {
        int status;
        int expectedRequests;
        const char* marker;
    };
    // The canned error is served as many times as attempts are expected. 401 and 403 are final
    // after one request, since asking again would change nothing, while 500 is tried three times
    // before the pull fails.
    for (const Case c :
         {Case{401, 1, "status code: 401"}, Case{403, 1, "status code: 403"}, Case{500, 3, "status code: 500"}}) {
        backend.clearReceived();
        backend.respondWith("GET", "/api/v1/workspaces/1/sync/batch-pull", c.status,
                            {{"success", false}, {"error", "nope"}}, c.expectedRequests);
        const auto pulled = settle(api->batchPull(token, 0, kWorkspace), clock);
        ASSERT_FALSE(pulled.has_value()) << c.status;
        EXPECT_NE(pulled.error().message.find(c.marker), std::string::npos) << pulled.error().message;
        EXPECT_EQ(static_cast<int>(backend.requestsTo("GET", "/api/v1/workspaces/1/sync/batch-pull").size()),
                  c.expectedRequests);
    }
    backend.clearReceived();
    // Here the error is served once, so the second attempt gets the backend's normal answer and
    // the pull succeeds.
    backend.respondWith("GET", "/api/v1/workspaces/1/sync/batch-pull", 503, {{"error", "busy"}});
    EXPECT_TRUE(settle(api->batchPull(token, 0, kWorkspace), clock).has_value());
}

TEST_F(BatchSyncApiServiceTest, PushEncryptsSecretsOfACopyAndHoldsBackWhatCannotBeEncrypted) {
    server.putEntity(kWorkspace, "collection", {{"id", 10}, {"name", "API"}});
    const json secret = {{"name", "Login"}, {"parent_collection_id", 10}, {"body_data", "password=hunter2"}};
    const json plain = {{"name", "Ping"}, {"parent_collection_id", 10}};
    // One change with a secret and one without, so that the same push shows both outcomes.
    const BatchPushRequest request{{requestChange(11, secret), requestChange(12, plain)}};

    // No key yet, and no preflight has said the workspace is unencrypted.
    const auto withoutKey = settle(api->batchPush(token, request, kWorkspace), clock);
    ASSERT_TRUE(withoutKey.has_value()) << withoutKey.error().message;
    ASSERT_EQ(withoutKey->results.size(), 2u);
    // The request listed 11 before 12, yet 12 comes first: the server's verdicts lead and the
    // changes held back are appended after them with notSentStatus. Callers have to match results
    // by id, not by position.
    EXPECT_EQ(withoutKey->results[0].id, 12);
    EXPECT_TRUE(withoutKey->results[0].isApplied());
    EXPECT_EQ(withoutKey->results[1].id, 11);
    EXPECT_EQ(withoutKey->results[1].status, BatchSyncApiService::notSentStatus);
    EXPECT_FALSE(server.entity(kWorkspace, 11).has_value());
    // Searches the whole text of each change, so the secret would be found in any member.
    for (const auto& change : server.pushedChanges()) EXPECT_EQ(change.dump().find("hunter2"), std::string::npos);

    // With a key present the same change now goes out, and its stored text opens again under the
    // version 1 given here.
    keys.setKey(kWorkspace, Bytes(32, 7), 1);
    const auto withKey =
        settle(api->batchPush(token, BatchPushRequest{{requestChange(11, secret)}}, kWorkspace), clock);
    ASSERT_TRUE(withKey.has_value());
    EXPECT_TRUE(withKey->results[0].isApplied());
    const auto stored = server.entity(kWorkspace, 11)->at("body_data").get<std::string>();
    EXPECT_TRUE(stored.starts_with("ENC:v2:kv1:")) << stored;
    EXPECT_EQ(keys.decryptWithVersion(stored, kWorkspace, 1), "password=hunter2");
    // Encryption must not reach into the caller's data, which still holds the plain text.
    EXPECT_EQ(request.changes[0].data["body_data"], "password=hunter2");
}

TEST_F(BatchSyncApiServiceTest, PushOfAnUnencryptedWorkspaceSendsSecretsAsTheyAre) {
    // This has to come before the push: without it the service would take encryption as required
    // and hold the change back.
    ASSERT_TRUE(settle(api->preflight(token, kWorkspace), clock).has_value());  // encryption off
    EXPECT_FALSE(api->encryptionRequired(kWorkspace));
    // No preflight was made for workspace 2, and an unknown workspace is treated as encrypted, so
    // secrets are not sent in the clear by default.
    EXPECT_TRUE(api->encryptionRequired(2));
    server.putEntity(kWorkspace, "collection", {{"id", 10}, {"name", "API"}});
    const json secret = {{"name", "Login"}, {"parent_collection_id", 10}, {"body_data", "token=1"}};
    const auto pushed = settle(api->batchPush(token, BatchPushRequest{{requestChange(11, secret)}}, kWorkspace), clock);
    ASSERT_TRUE(pushed.has_value());
    EXPECT_TRUE(pushed->results[0].isApplied());
    EXPECT_EQ(server.entity(kWorkspace, 11)->at("body_data"), "token=1");
}

TEST_F(BatchSyncApiServiceTest, PushRefusedByTheServerFails) {
    // Lowers the user's role before the push. The whole request is refused, so the result is an
    // error and not a list of rejected changes.
    server.addMember(kWorkspace, user.id, "viewer");
    const auto pushed =
        settle(api->batchPush(token, BatchPushRequest{{BatchPushChange{10, "collection", "create", {{"name", "A"}}}}},
                              kWorkspace),
               clock);
    ASSERT_FALSE(pushed.has_value());
    // The message carries the status and the server's own reason.
    EXPECT_NE(pushed.error().message.find("status code: 403: Viewers cannot push changes"), std::string::npos);
    // A 403 is not retried.
    EXPECT_EQ(backend.requestsTo("POST", "/api/v1/workspaces/1/sync/batch-push").size(), 1u);
}

}  // namespace
}  // namespace tolvo::testing
