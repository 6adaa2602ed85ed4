/*
 * Exercises the client for the application's own backend against a fake server on this machine:
 * how statuses, time-outs and refused connections become results or errors, which headers and
 * queries go out, and in what order interceptors run. A call is built by the client, passes the
 * interceptors, goes over the transport and comes back through them. Further tests cover the
 * endpoint paths and the check for a reachable backend, which takes its list of networks and its
 * transport from outside and can therefore be tested without changing the machine's network.
 */
#include <gtest/gtest.h>

#include "network/backend/app_api_endpoints.h"
#include "network/backend/app_dio_client.h"
#include "network/backend/device_id_interceptor.h"
#include "network/backend/network_checker.h"
#include "network/backend/org_access_interceptor.h"
#include "testing/fake_backend.h"

namespace tolvo {
namespace {

using testkit::FakeBackend;

// Notes when it is called and changes nothing. Returning no result from onRequest lets the request
// go on to the next interceptor, and onResponse hands the answer on as it came.
struct RecordingInterceptor : BackendInterceptor {
    RecordingInterceptor(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    std::optional<BackendResult> onRequest(BackendRequest&) override {
        log.push_back(name + ".request");
        return std::nullopt;
    }
    BackendResult onResponse(BackendResponse r) override {
        log.push_back(name + ".response");
        return r;
    }
    // A reference, so several recorders write to one list and their order relative to each other
    // is visible. The list must exist for as long as requests are sent.
    std::vector<std::string>& log;
    std::string name;
};

class BackendClientTest : public ::testing::Test {
protected:
    // A complete setup that tests then alter in one place. The client gets only the addresses of
    // the two buses, which the fixture owns; clients are locals of the test body and are gone
    // before the fixture.
    BackendClientSetup setup(std::string deviceId = "device-1") {
        BackendClientSetup s;
        // The id is copied into the function, because the parameter is gone once setup returns.
        s.deviceId = [deviceId] { return std::optional<std::string>(deviceId); };
        s.orgAccessBus = &orgBus;
        s.suspensionBus = &suspensionBus;
        return s;
    }
    // Returns the finished result directly, whereas get and post return something that has to be
    // waited for.
    BackendResult call(AppDioClient& client, const std::string& method, const std::string& path,
                       std::optional<nlohmann::json> data = std::nullopt) {
        return client.send(client.makeRequest(method, path, std::move(data), {}));
    }
    FakeBackend backend;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
};

TEST_F(BackendClientTest, StatusesBelow500AreAnswersAndTheRestAreErrorsCarryingTheAnswer) {
    AppDioClient client(backend.baseUrl(), setup());
    // 499 and 500 lie on either side of the border. The first is a normal answer even though its
    // body says success is false; the second is an error, but its status and body stay readable.
    backend.respondWith("GET", "/api/v0/x", 499, {{"success", false}, {"error", "odd"}});
    backend.respondWith("GET", "/api/v0/y", 500, {{"success", false}, {"error", "boom"}});

    const auto answer = client.get("/api/v0/x").wait();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->statusCode, 499);
    EXPECT_EQ(answer->textMember("error"), "odd");

    const auto failure = client.get("/api/v0/y").wait();
    ASSERT_FALSE(failure.has_value());
    EXPECT_EQ(failure.error().kind, BackendErrorKind::badResponse);
    // The response in an error is optional, so its presence is asserted before the lines below
    // look into it.
    ASSERT_TRUE(failure.error().response.has_value());
    EXPECT_EQ(failure.error().response->statusCode, 500);
    EXPECT_EQ(failure.error().response->textMember("error"), "boom");
}

TEST_F(BackendClientTest, SendsJsonWithDefaultAndPerCallHeadersDeviceIdAndQuery) {
    AppDioClient client(backend.baseUrl(), setup("dev-42"));
    RequestOptions options;
    options.headers.set("Authorization", "Bearer abc");
    // Replaces the client's default for this call. Content-Type is left out here, so the value
    // checked below is one the client added itself.
    options.headers.set("Accept", "application/vnd.test+json");
    client.post("/api/v0/echo", nlohmann::json{{"name", "ada"}}, options).wait();
    // Both calls are waited for before the backend's records are read; otherwise a request might
    // still be on its way.
    client.get("/api/v0/collections/hierarchy", {}, {{"workspace_id", "12"}, {"q", "a b"}}).wait();

    const auto posted = backend.requestsTo("POST", "/api/v0/echo");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posted[0].body), (nlohmann::json{{"name", "ada"}}));
    EXPECT_EQ(posted[0].header("Content-Type"), "application/json");
    EXPECT_EQ(posted[0].header("Accept"), "application/vnd.test+json");
    EXPECT_EQ(posted[0].header("Authorization"), "Bearer abc");
    EXPECT_EQ(posted[0].header("X-Device-ID"), "dev-42");
    const auto listed = backend.requestsTo("GET", "/api/v0/collections/hierarchy");
    ASSERT_EQ(listed.size(), 1u);
    // The parameters keep the order of the list, and the blank in "a b" is encoded as %20.
    EXPECT_EQ(listed[0].query, "workspace_id=12&q=a%20b");
}

TEST_F(BackendClientTest, AnEmptyOrUnloadedDeviceIdSendsNoHeader) {
    AppDioClient empty(backend.baseUrl(), setup(""));
    call(empty, "GET", "/api/v0/none");
    BackendClientSetup unloaded = setup();
    // No value means the id has not been loaded, unlike the empty text above, which is a loaded
    // but blank id. Neither may lead to an empty header.
    unloaded.deviceId = [] { return std::optional<std::string>(); };
    AppDioClient client(backend.baseUrl(), unloaded);
    call(client, "GET", "/api/v0/none");
    for (const auto& r : backend.requestsTo("GET", "/api/v0/none")) EXPECT_FALSE(r.headers.count("X-Device-ID"));
}

// The constructor makes these checks, so an incomplete setup fails when the client is created and
// not at its first request.
TEST_F(BackendClientTest, AClientWithInterceptorsNeedsItsDeviceIdSourceAndBuses) {
    const std::vector<std::pair<std::string, std::function<void(BackendClientSetup&)>>> missing = {
        {"device id", [](BackendClientSetup& s) { s.deviceId = {}; }},
        {"organization access bus", [](BackendClientSetup& s) { s.orgAccessBus = nullptr; }},
        {"account suspension bus", [](BackendClientSetup& s) { s.suspensionBus = nullptr; }},
    };
    for (const auto& [what, drop] : missing) {
        // Each round starts from a complete setup and drops one piece, so the exception can only
        // be due to that piece.
        auto s = setup();
        drop(s);
        EXPECT_THROW(AppDioClient(backend.baseUrl(), s), std::invalid_argument) << what;
    }
    // A plain client needs none of the three.
    EXPECT_NO_THROW(AppDioClient::plain(backend.baseUrl(), {}));
}

TEST_F(BackendClientTest, InterceptorsRunInListOrderWithAddedOnesLast) {
    AppDioClient client(backend.baseUrl(), setup());
    std::vector<std::string> log;
    client.addInterceptor(std::make_shared<RecordingInterceptor>(log, "a"));
    client.addInterceptor(std::make_shared<RecordingInterceptor>(log, "b"));
    // Two interceptors come with the client, organization access at index 0 and device id at index
    // 1. The two added ones follow, which makes four.
    ASSERT_EQ(client.interceptors().size(), 4u);
    EXPECT_NE(dynamic_cast<OrgAccessInterceptor*>(client.interceptors()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<DeviceIdInterceptor*>(client.interceptors()[1].get()), nullptr);
    call(client, "GET", "/api/v0/anything");
    // Answers pass in the same order as requests, "a" before "b", and not in reverse as with
    // nested layers. An interceptor that depends on another must count on this.
    EXPECT_EQ(log, (std::vector<std::string>{"a.request", "b.request", "a.response", "b.response"}));
}

TEST_F(BackendClientTest, AStalledAnswerFailsWithTheReceiveTimeout) {
    auto s = setup();
    // Only the receive limit is shortened, to keep the test quick. The connection itself succeeds,
    // so the error kind separates a silent server from an unreachable one.
    s.timeouts.receive = std::chrono::milliseconds(200);
    AppDioClient client(backend.baseUrl(), s);
    backend.holdNext("GET", "/api/v0/slow");
    const auto outcome = call(client, "GET", "/api/v0/slow");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, BackendErrorKind::receiveTimeout);
}

TEST_F(BackendClientTest, ARefusedConnectionIsAConnectionError) {
    std::string closedUrl;
    {
        // Starting a server gives a port that was really free. It closes at the end of this block,
        // before the client is made, and connecting to its address is then refused.
        testkit::LoopbackServer gone;
        gone.start();
        closedUrl = gone.baseUrl();
    }
    AppDioClient client(closedUrl, setup());
    const auto outcome = call(client, "GET", "/api/v0/x");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, BackendErrorKind::connectionError);
    EXPECT_FALSE(outcome.error().cause.empty());
}

TEST(AppApiEndpoints, IdsAreWrittenInPlainDecimalDigits) {
    // 2^53 + 1 is the first whole number a double cannot hold. An id that went through a double
    // would end in 992 instead of 993.
    const std::int64_t big = (std::int64_t{1} << 53) + 1;
    EXPECT_EQ(AppApiEndpoints::getOrganization(42), "/api/v0/org/42");
    EXPECT_EQ(AppApiEndpoints::disableMember(42, 7), "/api/v0/org/42/members/7/disable");
    EXPECT_EQ(AppApiEndpoints::getWorkspacesOfOrg(big), "/api/v0/org/9007199254740993/workspaces");
    // Of the paths checked here, this one alone lies under version 1 of the API.
    EXPECT_EQ(AppApiEndpoints::batchPush(12), "/api/v1/workspaces/12/sync/batch-push");
    EXPECT_EQ(AppApiEndpoints::runnerPresetBatchSync(3), "/api/v0/workspaces/3/runner-presets/batch-sync");
    // Two different ids, so swapped arguments would show: the organization comes first.
    EXPECT_EQ(AppApiEndpoints::revokeInvitation(1, 2), "/api/v0/org/1/invitations/2");
    EXPECT_EQ(AppApiEndpoints::markNotificationRead(5), "/api/v0/notifications/5/read");
}

// Reports a fixed list of networks whatever the machine has, so the outcome does not depend on
// where the test runs.
struct FixedConnectivity : ConnectivitySource {
    explicit FixedConnectivity(std::vector<ConnectivityKind> k) : kinds(std::move(k)) {}
    Result<std::vector<ConnectivityKind>> currentKinds() override { return kinds; }
    std::vector<ConnectivityKind> kinds;
};

// Records the requests it is given and answers each with a 200.
struct RecordingTransport : BackendTransport {
    BackendResult perform(const BackendRequest& request) override {
        asked.push_back(request.baseUrl);
        BackendResponse answer;
        answer.statusCode = 200;
        return answer;
    }
    // Base addresses of the requests performed. An empty list proves that nothing was asked, which
    // a negative answer alone would not.
    std::vector<std::string> asked;
};

// A backend on a loopback address is always asked, also on a machine whose only interface is
// loopback (a container, a network namespace, a laptop offline with the test backend); one
// elsewhere only while some other network is listed.
TEST(NetworkChecker, AsksALoopbackBackendAlwaysAndOthersOnlyWhenSomeNetworkIsListed) {
    FakeBackend backend;
    using K = ConnectivityKind;
    const auto offline = [] { return std::make_shared<FixedConnectivity>(std::vector{K::none}); };
    // The address comes from a function and not as a fixed text. No transport is passed, so this
    // check sends a real request to the fake backend.
    NetworkChecker loopbackOffline(offline(), [&] { return std::optional<std::string>(backend.baseUrl()); });
    EXPECT_TRUE(loopbackOffline.hasConnection().wait());  // the fake answers 404 at its root: still reachable
    ASSERT_EQ(backend.received().size(), 1u);
    // A HEAD is enough, because any answer shows that the backend is reachable and no body is
    // needed.
    EXPECT_EQ(backend.received()[0].method, "HEAD");

    // Loopback means the whole 127 block, the name localhost and the IPv6 form in brackets. The
    // address starting with 10 is private but not loopback, so it needs a network. In {wifi, none}
    // the one real entry is enough.
    const struct {
        const char* base;
        std::vector<K> kinds;
        bool asked;
    } cases[] = {
        {"http://localhost:8080", {K::none}, true},
        {"http://127.1.2.3:8080", {K::none}, true},
        {"http://[::1]:8080", {K::none}, true},
        {"https://api.example.com", {K::none}, false},
        {"https://api.example.com", {K::wifi, K::none}, true},
        {"http://10.0.0.5:8080", {K::none}, false},
    };
    for (const auto& c : cases) {
        // A new transport for each case, so its count is 0 or 1 and needs no resetting.
        auto transport = std::make_shared<RecordingTransport>();
        NetworkChecker checker(
            std::make_shared<FixedConnectivity>(c.kinds), [&] { return std::optional<std::string>(c.base); },
            transport);
        EXPECT_EQ(checker.hasConnection().wait(), c.asked) << c.base;
        // The result would also be false after a failed request. The count shows that the checker
        // decided without sending one.
        EXPECT_EQ(transport->asked.size(), c.asked ? 1u : 0u) << c.base;
    }

    // Even with a network listed, no base address means there is nothing to reach.
    NetworkChecker noBase(std::make_shared<FixedConnectivity>(std::vector{K::wifi}),
                          [] { return std::optional<std::string>(); });
    EXPECT_FALSE(noBase.hasConnection().wait());
}

TEST(NetworkChecker, AHeadWithoutAnswerWithinTheLimitIsNoConnection) {
    FakeBackend backend;
    // The server accepts the connection but holds back its answer, so the check has to give up by
    // itself.
    backend.holdNext("HEAD", "/");
    // A network is listed and the limit is 200 ms, which leaves the missing answer as the reason
    // for the negative result.
    NetworkChecker checker(
        std::make_shared<FixedConnectivity>(std::vector{ConnectivityKind::ethernet}),
        [&] { return std::optional<std::string>(backend.baseUrl()); }, nullptr, std::chrono::milliseconds(200));
    EXPECT_FALSE(checker.hasConnection().wait());
}

}  // namespace
}  // namespace tolvo
