/*
 * Drives the environment sync API client against a fake HTTP backend and checks both the requests
 * it sends and the results it makes of the answers. A call goes through fx.api, the backend
 * records the request, and the test reads the returned value or the recorded requests. An answer
 * queued with respondWith is used up by one matching request in place of the simulated server's
 * own, so it has to be queued before the call. Refusals and transport failures come back as an
 * error value, while a successful answer that cannot be read throws.
 */
#include <gtest/gtest.h>

#include "tests/services_environment_sync/env_backend_fixture.h"

namespace tolvo {
namespace {

using nlohmann::json;

// The paths carry workspace 7 and must agree with the id the tests pass to the client, because
// requests are queued and looked up by path.
struct EnvironmentApiServiceTest : ::testing::Test {
    testing::EnvBackendFixture fx;
    const std::string pullPath = "/api/v1/workspaces/7/sync/env-batch-pull";
    const std::string pushPath = "/api/v1/workspaces/7/sync/env-batch-push";
};

TEST_F(EnvironmentApiServiceTest, PullSendsItsCursorOnlyWhenPositiveWithTheSecretDigest) {
    fx.server.addEnvironment(7, 70, "Dev");
    fx.server.addVariable(70, 700, "host", "ENC:v2:kv1:a:b:c");
    // A missing cursor and a cursor of 0 must act alike: both leave the query empty and still
    // bring back the environment.
    for (std::optional<std::int64_t> since : {std::optional<std::int64_t>(), std::optional<std::int64_t>(0)}) {
        auto pulled = fx.api->batchPull(fx.token, 7, since);
        ASSERT_TRUE(pulled) << pulled.error().toString();
        ASSERT_EQ(pulled->environments.size(), 1u);
        // The client hands the value through still encrypted; opening it is left to its caller.
        EXPECT_EQ(pulled->environments[0].variables.at(0).value, "ENC:v2:kv1:a:b:c");
        EXPECT_EQ(pulled->serverTimestamp, fx.server.serverTime());
    }
    ASSERT_TRUE(fx.api->batchPull(fx.token, 7, 1767225600123));
    const auto sent = fx.backend.requestsTo("GET", pullPath);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].query, "");
    EXPECT_EQ(sent[1].query, "");
    EXPECT_EQ(sent[2].query, "since=1767225600123");
    EXPECT_EQ(sent[2].header("Authorization"), "Bearer " + fx.token);
    EXPECT_EQ(sent[2].header("X-Client-Secret-Hash"), std::string(64, 'a'));

    fx.secretHash.reset();  // a locked credential store never fails the pull
    ASSERT_TRUE(fx.api->batchPull(fx.token, 7));
    EXPECT_EQ(fx.backend.requestsTo("GET", pullPath).back().header("X-Client-Secret-Hash"), "");
}

TEST_F(EnvironmentApiServiceTest, DeliveredKeysAreHandedOnAndTheirFailuresNeverFailThePull) {
    fx.server.setWorkspaceData(7, "wrapped-key");
    ASSERT_TRUE(fx.api->batchPull(fx.token, 7));
    // The key comes with the pull answer and is handed on with the token, the current user's id
    // and the workspace.
    EXPECT_EQ(fx.delivered, (std::vector<testing::DeliveredKey>{{fx.token, "wrapped-key", fx.user.id, 7}}));

    fx.server.setWorkspaceData(7, "broken");
    EXPECT_TRUE(fx.api->batchPull(fx.token, 7));
    fx.currentUser.reset();
    fx.server.setWorkspaceData(7, "wrapped-again");
    EXPECT_TRUE(fx.api->batchPull(fx.token, 7));
    // Still the one delivery from the first pull: "broken" adds none, and the third pull has no
    // current user to deliver a key for.
    EXPECT_EQ(fx.delivered.size(), 1u);
}

TEST_F(EnvironmentApiServiceTest, WrappedAndBarePayloadsReadAlike) {
    const json payload = {{"environments", json::array({{{"id", 1}, {"name", "A"}}})}, {"server_timestamp", 42}};
    // The same payload goes out once inside a success/data envelope and once bare; the two queued
    // answers are used in order.
    fx.backend.respondWith("GET", pullPath, 200, {{"success", true}, {"data", payload}});
    fx.backend.respondWith("GET", pullPath, 200, payload);
    const auto wrapped = fx.api->batchPull(fx.token, 7);
    const auto bare = fx.api->batchPull(fx.token, 7);
    ASSERT_TRUE(wrapped && bare);
    EXPECT_EQ(*wrapped, *bare);
    EXPECT_EQ(bare->serverTimestamp, 42);

    fx.backend.respondWith("POST", pushPath, 200, "not json");
    // A 200 with an unreadable body throws instead of returning an error value, so a caller has to
    // be ready for both.
    EXPECT_THROW(fx.api->batchSync(fx.token, 7, {}), api::ApiRecordError);
}

TEST_F(EnvironmentApiServiceTest, PushSendsTheChangesAndReadsTheResults) {
    // The server does not know environment 99, so one push yields an applied and a rejected
    // result, in the order the changes were sent.
    EnvironmentBatchSyncRequest request{{{"environment", "create", 71, std::nullopt, json{{"name", "Stage"}}, 71},
                                         {"environment", "delete", 99, std::nullopt, std::nullopt, std::nullopt}}};
    const auto answer = fx.api->batchSync(fx.token, 7, request);
    ASSERT_TRUE(answer) << answer.error().toString();
    ASSERT_EQ(answer->results.size(), 2u);
    EXPECT_TRUE(answer->results[0].applied());
    EXPECT_EQ(answer->results[0].appliedData->name, "Stage");
    EXPECT_EQ(answer->results[1].reason, "not_found");
    EXPECT_EQ(answer->serverTimestamp, fx.server.serverTime());
    EXPECT_EQ(answer->syncMode, "incremental");
    const auto sent = fx.backend.requestsTo("POST", pushPath);
    ASSERT_EQ(sent.size(), 1u);
    // Compared as parsed JSON, so key order does not matter here; the wire format tests pin it.
    EXPECT_EQ(json::parse(sent[0].body), json::parse(request.toJson().dump()));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + fx.token);
}

TEST_F(EnvironmentApiServiceTest, RefusedAnswersBecomeBackendErrors) {
    struct Case {
        int status;
        json body;
        BackendException expected;
    };
    // A non-empty error text in the body is used as it stands. An empty one gives a fixed text for
    // the status: 403 with "" becomes "Access denied." A body without an error member, or one that
    // is not JSON, gives the text naming the call, as 422 with {} shows. 429 keeps its fixed text
    // even though the body says "slow down".
    const Case cases[] = {
        {401, {{"error", "Invalid or expired token"}}, AuthException("Invalid or expired token")},
        {403, {{"error", ""}}, ValidationException("Access denied.")},
        {400, {{"error", "changes must be an array"}}, ValidationException("changes must be an array")},
        {409, {{"error", "conflict"}}, ValidationException("conflict")},
        {422, json::object(), ValidationException("Failed to batch pull environments")},
        {404, {{"error", ""}}, NotFoundException("Resource not found.")},
        {404, "<html>no</html>", NotFoundException("Failed to batch pull environments")},
        {429, {{"error", "slow down"}}, NetworkException("Too many requests. Please try again later.")},
        {500, {{"error", "db down"}}, ServerException("db down")},
        {503, json::object(), ServerException("Failed to batch pull environments")},
    };
    for (const auto& c : cases) {
        fx.backend.respondWith("GET", pullPath, c.status, c.body);
        const auto pulled = fx.api->batchPull(fx.token, 7);
        ASSERT_FALSE(pulled) << c.status;
        EXPECT_EQ(pulled.error(), c.expected) << c.status << " " << pulled.error().toString();
    }
    // The push has its own fallback text, so the message tells which of the two calls failed.
    fx.backend.respondWith("POST", pushPath, 404, "gone");
    EXPECT_EQ(fx.api->batchSync(fx.token, 7, {}).error(), NotFoundException("Failed to batch push environments"));
    // the real auth check of the fake
    EXPECT_EQ(fx.api->batchPull("expired", 7).error().type, BackendExceptionType::auth);
}

TEST(EnvironmentApiServiceTransport, NoAnswerBecomesANetworkError) {
    testing::EnvBackendFixture fx(BackendTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(300),
                                                  std::chrono::milliseconds(2000)});
    // The held pull gets no answer, so the client's own time limit ends it. The timeout and
    // connection texts must stay distinct, because EnvironmentSyncException::convert derives
    // different codes from them although the error type is the same.
    fx.backend.holdNext("GET", "/api/v1/workspaces/7/sync/env-batch-pull");
    EXPECT_EQ(fx.api->batchPull(fx.token, 7).error(),
              NetworkException("Request timeout. Please check your connection."));

    // Needs a loopback port without a listener, so that the connection itself fails rather than
    // the wait for an answer.
    auto closed = std::make_shared<AppDioClient>("http://127.0.0.1:9", fx.clientSetup());
    EnvironmentApiService offline(closed, fx.hooks());
    EXPECT_EQ(offline.batchPull(fx.token, 7).error(),
              NetworkException("Connection error. Please check your internet connection."));
}

}  // namespace
}  // namespace tolvo
