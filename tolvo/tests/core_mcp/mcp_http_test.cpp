// The server's HTTP surface on a real loopback socket: routes, refusals, limits, the port file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "core/mcp/port_file.h"
#include "mcp_doubles.h"
#include "mcp_test_support.h"
#include "testing/temp_dir.h"

namespace tolvo::mcp {
namespace {

using testsupport::exchange;
using testsupport::HttpReply;
using testsupport::message;
using testsupport::post;

class McpHttpTest : public testsupport::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        server->start();
    }
    HttpReply get(const std::string& path, httplib::Headers headers = {}) {
        return exchange(port(), [=](httplib::Client& c) { return c.Get(path, headers); });
    }
};

TEST_F(McpHttpTest, HealthNamesThePortAndTheProcessAndThePortFileSaysTheSame) {
    const auto reply = get("/health");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.json(), (Json{{"status", "ok"}, {"port", port()}, {"pid", static_cast<long>(::getpid())}}));
    EXPECT_EQ(testkit::readFile(portFile()), std::to_string(port()) + "\n" + std::to_string(::getpid()));
}

TEST_F(McpHttpTest, AnyOriginAndAHostOtherThanTheLoopbackPortAreRefusedEverywhere) {
    const std::string self = "127.0.0.1:" + std::to_string(port());
    struct Case {
        std::string path;
        httplib::Headers headers;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/health", {{"Origin", "null"}}, "origin_not_allowed"},
        {"/health", {{"Origin", "http://127.0.0.1:" + std::to_string(port())}}, "origin_not_allowed"},
        {"/mcp", {{"Origin", "https://evil.example"}}, "origin_not_allowed"},
        // A rebound DNS name reaches the port, but names its own host.
        {"/health", {{"Host", "evil.example:" + std::to_string(port())}}, "host_not_allowed"},
        {"/health", {{"Host", "127.0.0.1:1"}}, "host_not_allowed"},
        {"/health", {{"Host", "127.0.0.1"}}, "host_not_allowed"},
    };
    for (const auto& c : cases) {
        const auto reply = get(c.path, c.headers);
        EXPECT_EQ(reply.status, 403) << c.path << " " << c.headers.begin()->second;
        EXPECT_EQ(reply.json()["error"], c.error);
    }
    EXPECT_EQ(get("/health", {{"Host", "localhost:" + std::to_string(port())}}).status, 200);
    EXPECT_EQ(get("/health", {{"Host", self}}).status, 200);
}

TEST_F(McpHttpTest, UnknownPathsAndMethodsGetTheirOwnAnswers) {
    const auto postHealth = exchange(port(), [](httplib::Client& c) { return c.Post("/health", "", "text/plain"); });
    EXPECT_EQ(postHealth.status, 404);
    EXPECT_EQ(postHealth.json(), (Json{{"error", "not_found"}, {"path", "/health"}}));
    EXPECT_EQ(get("/mcp/").status, 404);
    const auto put = exchange(port(), [](httplib::Client& c) { return c.Put("/mcp", "{}", "application/json"); });
    EXPECT_EQ(put.status, 405);
    EXPECT_EQ(put.header("Allow"), "POST, GET, DELETE");
    EXPECT_EQ(get("/mcp").status, 400);
    EXPECT_EQ(get("/mcp", {{"Mcp-Session-Id", "made-up"}}).json(), (Json{{"error", "unknown_session"}}));
}

TEST_F(McpHttpTest, ABodyOfOneMebibyteIsReadAndOneByteMoreIsRefused) {
    std::string exact(McpServer::kMaxBodyBytes, ' ');
    const std::string ping = message(1, "ping").dump();
    exact.replace(0, ping.size(), ping);
    const auto accepted = post(port(), exact);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.json()["result"], Json::object());

    const auto refused = post(port(), exact + " ");
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.json(), (Json{{"error", "payload_too_large"}, {"limit", 1048576}}));
}

TEST_F(McpHttpTest, MalformedMessagesGetJsonRpcErrors) {
    const auto notJson = post(port(), std::string("{oops"));
    EXPECT_EQ(notJson.status, 200);
    EXPECT_EQ(notJson.json()["error"]["code"], -32700);
    EXPECT_TRUE(notJson.json()["id"].is_null());

    // JSON that is no request object is an Invalid Request, a batch among it: this transport
    // takes one message per request.
    for (const char* body : {"[]", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])"}) {
        const auto batch = post(port(), std::string(body));
        EXPECT_EQ(batch.json(), Json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":)"
                                            R"("Invalid Request: batches are not supported; send one JSON-RPC )"
                                            R"(object per request"}})"))
            << body;
    }
    EXPECT_EQ(post(port(), std::string("42")).json()["error"],
              Json::parse(R"({"code":-32600,"message":"Invalid Request: top-level must be a JSON object"})"));

    const auto noMethod = post(port(), Json{{"jsonrpc", "2.0"}, {"id", 9}, {"method", ""}});
    EXPECT_EQ(noMethod.json(), Json::parse(R"({"jsonrpc":"2.0","id":9,"error":{"code":-32600,)"
                                           R"("message":"Invalid Request: missing method"}})"));
    const auto badParams = post(port(), Json{{"jsonrpc", "2.0"}, {"id", "a"}, {"method", "tools/list"}, {"params", 3}});
    EXPECT_EQ(badParams.json()["error"]["message"], "Invalid Request: params must be an object");
    const auto badVersion = post(port(), Json{{"jsonrpc", 2.0}, {"id", 1}, {"method", "tools/list"}});
    EXPECT_EQ(badVersion.json()["error"]["message"], "Invalid Request: missing or invalid jsonrpc version");
}

TEST_F(McpHttpTest, InitializeOpensASessionThatDeleteEnds) {
    const auto id = initialize(Json{{"sampling", Json::object()}});
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    auto session = server->sessions().get(id);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->supportsSampling());

    const auto del = [&](const std::string& sid) {
        return exchange(port(), [sid](httplib::Client& c) { return c.Delete("/mcp", {{"Mcp-Session-Id", sid}}); });
    };
    EXPECT_EQ(del(id).status, 204);
    EXPECT_EQ(del(id).status, 404);
    EXPECT_EQ(exchange(port(), [](httplib::Client& c) { return c.Delete("/mcp"); }).status, 400);
}

// Ten sessions in use refuse an eleventh; once one has been idle for 30 seconds (no request, no
// stream opened) the one idle longest gives way to the new client.
TEST_F(McpHttpTest, AtTheSessionCapTheSessionIdleLongestGivesWayToANewClient) {
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) {
        ids.push_back(initialize());
        clock.setNow(clock.now() + std::chrono::seconds(1));
    }
    const auto refused = post(port(), message(11, "initialize", Json::object()));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error"], (Json{{"code", -32000}, {"message", "Session limit reached"}}));

    // The first session keeps working; the second is the one idle longest 30 seconds on.
    clock.setNow(clock.now() + std::chrono::seconds(25));
    EXPECT_EQ(post(port(), message(12, "tools/list"), {{"Mcp-Session-Id", ids[0]}}).status, 200);
    clock.setNow(clock.now() + std::chrono::seconds(30));
    const auto admitted = post(port(), message(13, "initialize", Json::object()));
    ASSERT_EQ(admitted.status, 200) << admitted.body;
    EXPECT_FALSE(server->sessions().get(ids[1])) << "the session idle longest gave way";
    EXPECT_TRUE(server->sessions().get(ids[0]));
    EXPECT_TRUE(server->sessions().get(admitted.header("Mcp-Session-Id")));
    EXPECT_EQ(server->sessions().allSessions().size(), 10u);
}

// Pings keep a session alive but do not hold its place: ten clients that only ping every 10
// seconds give way to an eleventh once 30 seconds have passed since their last other request.
TEST_F(McpHttpTest, AtTheSessionCapASessionThatOnlyPingsGivesWay) {
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(initialize());
    for (int round = 1; round <= 4; ++round) {
        clock.setNow(clock.now() + std::chrono::seconds(10));
        for (const auto& sid : ids) ASSERT_EQ(post(port(), message(12, "ping"), {{"Mcp-Session-Id", sid}}).status, 200);
        if (round == 3) {
            EXPECT_EQ(post(port(), message(11, "tools/list"), {{"Mcp-Session-Id", ids[3]}}).status, 200);
        }
    }
    const auto admitted = post(port(), message(13, "initialize", Json::object()));
    ASSERT_EQ(admitted.status, 200) << admitted.body;
    EXPECT_EQ(server->sessions().allSessions().size(), 10u);
    // The one that gave way is one whose last use was longest ago, not the one that listed tools
    // 10 seconds ago.
    EXPECT_TRUE(server->sessions().get(ids[3]));
    EXPECT_FALSE(server->sessions().get(ids[0]));
}

// A session id the server does not hold (ended, given way, from before a restart) is refused as
// the transport says, 404, with the text a forwarding client re-initialises on, for a request and
// for a notification alike; without an id the request is served.
TEST_F(McpHttpTest, ARequestNamingASessionTheServerDoesNotHoldIsRefusedWith404) {
    const auto ended = initialize();
    ASSERT_EQ(exchange(port(),
                       [ended](httplib::Client& c) {
                           return c.Delete("/mcp", {{"Mcp-Session-Id", ended}});
                       })
                  .status,
              204);
    for (const auto& sid : {ended, std::string("made-up")}) {
        const auto refused = post(port(), message(5, "tools/list"), {{"Mcp-Session-Id", sid}});
        EXPECT_EQ(refused.status, 404);
        EXPECT_EQ(refused.json()["id"], 5);
        EXPECT_EQ(refused.json()["error"]["code"], -32600);
        EXPECT_NE(refused.json()["error"]["message"].get<std::string>().find("Session not initialized"),
                  std::string::npos);
        const auto told =
            post(port(), testsupport::notification("notifications/initialized"), {{"Mcp-Session-Id", sid}});
        EXPECT_EQ(told.status, 404);
    }
    EXPECT_EQ(post(port(), message(6, "tools/list")).status, 200);
}

TEST_F(McpHttpTest, NotificationsAndClientResponsesGetAnEmptyAccepted) {
    const auto accepted = post(port(), testsupport::notification("notifications/initialized"));
    EXPECT_EQ(accepted.status, 202);
    EXPECT_TRUE(accepted.body.empty());
    const auto unknown = post(port(), testsupport::notification("notifications/whatever"));
    EXPECT_EQ(unknown.status, 202);
    const auto response = post(port(), Json{{"jsonrpc", "2.0"}, {"id", "no-such"}, {"result", Json::object()}});
    EXPECT_EQ(response.status, 202);
}

TEST_F(McpHttpTest, PingIsAnsweredAndUnknownMethodsAreNot) {
    EXPECT_EQ(post(port(), message(3, "ping")).json(), Json::parse(R"({"jsonrpc":"2.0","id":3,"result":{}})"));
    EXPECT_EQ(post(port(), message("x", "logging/setLevel")).json()["error"],
              (Json{{"code", -32601}, {"message", "Method not found: logging/setLevel"}}));
}

// A notification (no id) is carried out and never answered, whatever its method: a reply with a
// null id would reach no request of its client. An initialize without an id opens no session.
TEST_F(McpHttpTest, ANotificationOfAnyMethodGetsNoReply) {
    auto echo = std::make_shared<testsupport::EchoTool>();
    server->tools().registerTool(echo);
    for (const char* method : {"tools/list", "resources/list", "prompts/list", "ping", "tools/call", "initialize",
                               "resources/read", "notifications/whatever"}) {
        Json body = testsupport::notification(method);
        if (std::string(method) == "tools/call") body["params"] = Json{{"name", "echo"}, {"arguments", {{"x", 1}}}};
        const auto reply = post(port(), body);
        EXPECT_EQ(reply.status, 202) << method;
        EXPECT_EQ(reply.body, "") << method;
        EXPECT_EQ(reply.header("Mcp-Session-Id"), "") << method;
    }
    EXPECT_TRUE(server->sessions().allSessions().empty());
    EXPECT_EQ(echo->calls, 1) << "the call was carried out all the same";
}

TEST_F(McpHttpTest, StopClosesTheListenerAndRemovesThePortFile) {
    const int was = port();
    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(std::filesystem::exists(portFile()));
    EXPECT_EQ(exchange(was, [](httplib::Client& c) { return c.Get("/health"); }).status, -1);
    server->stop();
    server->start();
    EXPECT_TRUE(std::filesystem::exists(portFile()));
}

TEST_F(McpHttpTest, ATakenPortMovesTheServerToTheNextOne) {
    const int first = port();
    auto second = makeServer();
    // The second instance runs in this same process, so the port file stays this server's.
    second->start();
    EXPECT_EQ(*second->port(), first + 1);
    EXPECT_EQ(exchange(first + 1, [](httplib::Client& c) { return c.Get("/health"); }).json()["port"], first + 1);
}

class McpPortFileTest : public testsupport::ServerFixture {};

long deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST_F(McpPortFileTest, ARunningOtherInstancesFileIsKept) {
    // Another instance: a live process number whose port answers as that instance.
    const long other = static_cast<long>(::getppid());
    auto instance = makeServer(other);
    instance->start();
    const auto held = testkit::readFile(portFile());
    ASSERT_EQ(held, std::to_string(*instance->port()) + "\n" + std::to_string(other));
    server->start();
    EXPECT_EQ(testkit::readFile(portFile()), held);
    server->stop();
    EXPECT_EQ(testkit::readFile(portFile()), held) << "stop leaves another's file";
}

TEST_F(McpPortFileTest, AFileWhoseProcessIsGoneOrWhosePortDoesNotAnswerAsItIsReplaced) {
    std::filesystem::create_directories(portFile().parent_path());
    const long live = static_cast<long>(::getppid());
    // A port where some other program answers /health, naming another process.
    httplib::Server stranger;
    stranger.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok","port":1,"pid":1})", "application/json");
    });
    const int strangerPort = stranger.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { stranger.listen_after_bind(); });
    while (!stranger.is_running()) std::this_thread::yield();
    const auto [first, last] = testsupport::privatePortRange();
    struct Case {
        const char* what;
        int port;
        long pid;
    };
    const std::vector<Case> cases = {
        {"the process is gone", 40000, deadPid()},
        // A zombie, or a program that got the number later: it runs, but nothing answers for it.
        {"nothing listens on the port", last, live},
        {"another program answers on the port", strangerPort, live},
    };
    for (const auto& c : cases) {
        { std::ofstream(portFile()) << c.port << "\n" << c.pid; }
        server->start();
        EXPECT_EQ(testkit::readFile(portFile()), std::to_string(port()) + "\n" + std::to_string(::getpid())) << c.what;
        server->stop();
        EXPECT_FALSE(std::filesystem::exists(portFile())) << c.what;
    }
    (void)first;
    stranger.stop();
    serving.join();
}

}  // namespace
}  // namespace tolvo::mcp
