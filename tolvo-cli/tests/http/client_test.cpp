#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include "common/http/content_coding.h"
#include "common/text/ascii_case.h"
#include "internal/config/version.h"
#include "internal/http/client.h"
#include "internal/http/cookie_jar.h"
#include "testing/auth_challenge_server.h"
#include "testing/loopback_server.h"
#include "testing/scenario_server.h"
#include "testing/temp_dir.h"

namespace {

using namespace tolvo::cli;
using http::Client;
using http::ClientOptions;
using testing::HasSubstr;
using testing::StartsWith;
using tolvo::testkit::EchoServer;
using tolvo::testkit::ScenarioServer;

#if defined(__SANITIZE_ADDRESS__)
}  // namespace
// The sanitizer's allocator counts what the program holds (its runtime exports this; the
// compiler here ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
namespace {
#endif

// Bytes the program holds on its heap now, from whichever allocator the build uses.
long long heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

config::Request get(const std::string& url) {
    config::Request r;
    r.method = "GET";
    r.url = url;
    return r;
}

Client client(http::CookieJar* jar = nullptr, bool follow = true, double timeout = 10) {
    ClientOptions o;
    o.timeoutSeconds = timeout;
    o.followRedirects = follow;
    o.jar = jar;
    return Client(o);
}

// The request as the echo server saw it.
nlohmann::json echoed(const std::expected<http::Response, std::string>& r) {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? nlohmann::json::parse(r->Body) : nlohmann::json();
}

class ClientTest : public testing::Test {
protected:
    void SetUp() override {
        echo.start();
        scenario.start();
    }
    std::string echoUrl(const std::string& path = "/p") { return echo.baseUrl() + path; }
    EchoServer echo;
    ScenarioServer scenario;
};

TEST_F(ClientTest, ResolvesVariablesAndSetsDefaultHeaders) {
    auto req = get("{{base}}/p");
    req.headers = {{"X-Token", "{{tok}}", true}, {"X-Off", "1", false}, {"User-Agent", "", true}};
    const auto j = echoed(client().Execute({{"base", echo.baseUrl()}, {"tok", "t1"}}, req));
    EXPECT_EQ(j["headers"]["X-Token"], "t1");
    EXPECT_FALSE(j["headers"].contains("X-Off"));
    EXPECT_EQ(j["headers"]["User-Agent"], "Tolvo-CLI/" + std::string(tolvo::cli::kVersion));
    EXPECT_EQ(j["headers"]["Accept"], "*/*");

    req.headers = {{"user-agent", "mine/1", true}, {"accept", "text/html", true}};
    const auto own = echoed(client().Execute({{"base", echo.baseUrl()}}, req));
    EXPECT_EQ(own["headers"]["user-agent"], "mine/1") << "a header's name goes as written";
    EXPECT_EQ(own["headers"]["accept"], "text/html");
    EXPECT_FALSE(own["headers"].contains("User-Agent"));
}

// As on Send: every enabled row in row order with its name as written, a name written twice sent
// twice; a row whose value is empty is not sent.
TEST_F(ClientTest, HeaderRowsGoOutInOrderWithRepeats) {
    auto req = get(echoUrl());
    req.headers = {{"X-Dup", "1", true},
                   {"x-id", "{{id}}", true},
                   {"X-Dup", "2", true},
                   {"X-Off", "3", false},
                   {"X-Empty", "{{none}}", true}};
    ASSERT_TRUE(client().Execute({{"id", "7"}, {"none", ""}}, req));
    const auto sent = echo.requests().back();
    EXPECT_EQ(sent.headerValues("X-Dup"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(sent.header("x-id"), "7");
    EXPECT_FALSE(sent.headers.contains("X-Off"));
    EXPECT_FALSE(sent.headers.contains("X-Empty"));

    auto made = http::BuildRequest({{"id", "7"}, {"none", ""}}, req);
    ASSERT_TRUE(made);
    std::vector<std::string> names;
    for (const auto& [name, value] : made->headers.entries()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"X-Dup", "x-id", "X-Dup", "User-Agent", "Accept"}));
}

TEST_F(ClientTest, BodiesByType) {
    struct Case {
        const char* type;
        const char* content;
        const char* contentType;
        const char* headerContentType;
        const char* wantBody;
        const char* wantType;
    } cases[] = {
        {"json", "", "", "", "", "application/json"},
        {"json", "{\"a\":1}", "", "text/plain", "{\"a\":1}", "text/plain"},
        {"graphql", "{}", "", "", "{}", "application/json"},
        {"form", "a=1&b=2", "", "", "a=1&b=2", "application/x-www-form-urlencoded"},
        {"form", R"([{"key":"a b","value":"{{ct}}&x"},{"key":"z","value":""}])", "", "",
         "a+b=application%2Fxml%26x&z=", "application/x-www-form-urlencoded"},
        {"raw", "<x/>", "{{ct}}", "", "<x/>", "application/xml"},
        {"raw", "plain", "", "", "plain", ""},
        {"binary", "aGVsbG8=", "", "", "hello", "application/octet-stream"},
        {"binary", "not base64!", "image/png", "", "not base64!", "image/png"},
        {"none", "ignored", "", "", "", ""},
    };
    for (const auto& c : cases) {
        auto req = get(echoUrl());
        req.method = "POST";
        req.body = config::RequestBody{c.type, c.content, c.contentType};
        if (*c.headerContentType) req.headers = {{"content-type", c.headerContentType, true}};
        const auto j = echoed(client().Execute({{"ct", "application/xml"}}, req));
        EXPECT_EQ(j["body"], c.wantBody) << c.type << " " << c.content;
        std::string type;
        for (const auto& [name, value] : j["headers"].items())
            if (tolvo::common::equalsIgnoringAsciiCase(name, "Content-Type")) type = value;
        EXPECT_EQ(type, c.wantType) << c.type << " " << c.content;
        if (std::string(c.type) == "binary") {
            EXPECT_EQ(j["headers"]["Content-Length"], std::to_string(std::string(c.wantBody).size()));
        }
    }
}

TEST_F(ClientTest, FormDataItemsBecomeTextFields) {
    auto req = get(scenario.baseUrl() + "/echo");
    req.method = "POST";
    req.headers = {{"Content-Type", "text/plain", true}};
    req.body = config::RequestBody{
        "multipart", R"([{"key":"a","value":"1","type":"text"},{"key":"f","value":"x.png","type":"file"}])", ""};
    auto r = client().Execute({}, req);
    ASSERT_TRUE(r) << r.error();
    EXPECT_THAT(r->Headers["X-Content-Type"], StartsWith("multipart/form-data; boundary="));
    EXPECT_EQ(r->Body, "a=1\nf=x.png\n");

    // Files travel as their bytes and arrive as file parts; text values are resolved one by one,
    // so a value with quotes cannot break the list.
    req.body->content =
        R"([{"key":"q","value":"{{v}}"},{"key":"up","fileName":"a.bin","contentType":"image/png","contentBase64":"AAE="}])";
    r = client().Execute({{"v", "say \"hi\""}}, req);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->Body, std::string("q=say \"hi\"\nup=\0\x01\n", 17));

    req.body->type = "formdata";
    req.body->content = "just text";
    r = client().Execute({}, req);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "data=just text\n");
}

// A directory run's file rows and binary bodies are read when sent, from inside its directory
// only; a file that is missing or lies outside fails the request, naming the file.
TEST_F(ClientTest, FilesAreSentFromInsideTheRunsDirectoryOnly) {
    tolvo::testkit::TempDir dir, elsewhere;
    dir.write("files/up.txt", "uploaded bytes\n");
    const auto outside = elsewhere.write("secret.txt", "not for you");
    ClientOptions o;
    o.filesRoot = dir.path().string();
    const auto send = [&](config::RequestBody body, const ClientOptions& options) {
        auto req = get(scenario.baseUrl() + "/echo");
        req.method = "POST";
        req.body = std::move(body);
        return Client(options).Execute({{"v", "x"}}, req);
    };
    const auto form = [](const std::string& path) {
        return config::RequestBody{
            "formdata",
            R"([{"key":"note","value":"{{v}}"},{"key":"up","fileName":"up.txt","filePath":")" + path + R"("}])", ""};
    };
    for (const std::string& path : {std::string("files/up.txt"), (dir.path() / "files/up.txt").string()}) {
        const auto r = send(form(path), o);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->Body, "note=x\nup=uploaded bytes\n\n") << path;
    }
    auto binary = config::RequestBody{"binary", "", ""};
    binary.filePath = "files/up.txt";
    const auto bytes = send(binary, o);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->Headers.at("X-Content-Type"), "application/octet-stream");

    struct Refused {
        config::RequestBody body;
        ClientOptions options;
        std::vector<std::string> said;
    } refused[] = {
        {form("files/gone.txt"), o, {"the file of form field \"up\" \"files/gone.txt\"", "File not found"}},
        {form(outside.string()), o, {outside.string(), "is outside the directory of the run"}},
        {form("../" + elsewhere.path().filename().string() + "/secret.txt"), o, {"is outside the directory"}},
        {form("files/up.txt"), ClientOptions{}, {"a run reads files only from its directory"}},
    };
    for (const auto& c : refused) {
        scenario.clearRequests();
        const auto r = send(c.body, c.options);
        ASSERT_FALSE(r);
        EXPECT_THAT(r.error(), StartsWith("failed to create request: "));
        for (const auto& part : c.said) EXPECT_THAT(r.error(), HasSubstr(part));
        EXPECT_TRUE(scenario.requests().empty()) << "a body that cannot be built is not sent";
    }
}

// A GraphQL body goes out as Send builds it: the query and the variables' text resolved on their
// own and put together, the variables as written; variables that are no JSON object fail.
TEST_F(ClientTest, GraphqlBodiesAreBuiltAsSendBuildsThem) {
    auto req = get(echoUrl());
    req.method = "POST";
    req.body = config::RequestBody{
        "graphql", R"({"query":"{ note(id: \"{{id}}\", q: \"{{q}}\") }","variables":" {\"id\": {{id}}} "})", ""};
    const auto j = echoed(client().Execute({{"id", "7"}, {"q", "say \"hi\""}}, req));
    EXPECT_EQ(j["body"], R"({"query":"{ note(id: \"7\", q: \"say \"hi\"\") }","variables":{"id": 7}})");
    EXPECT_EQ(j["headers"]["Content-Type"], "application/json");

    req.body->content = R"({"query":"{ a }","variables":"{}"})";
    EXPECT_EQ(echoed(client().Execute({}, req))["body"], R"({"query":"{ a }"})");

    req.body->content = R"({"query":"{ a }","variables":"{\"id\": }"})";
    const auto bad = client().Execute({}, req);
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error(), StartsWith("failed to create request: Variables are not valid JSON at line 1, column"));
}

// Scripts read the decoded body whatever Accept-Encoding the request names; without one of its
// own it asks for what Send asks for.
TEST_F(ClientTest, ACompressedAnswerIsDecodedWhateverTheRequestAsksFor) {
    tolvo::testkit::LoopbackServer api;
    const std::string json = R"({"note":")" + std::string(2000, 'n') + R"("})";
    api.http().Get("/notes", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(json, "application/json");  // compressed when the request offers gzip
    });
    api.start();
    for (const char* own : {"gzip", "gzip, deflate", ""}) {
        auto req = get(api.baseUrl() + "/notes");
        if (*own) req.headers = {{"Accept-Encoding", own, true}};
        const auto r = client().Execute({}, req);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->Body, json) << own;
        // The server compressed it (in the encoding it likes best of those offered).
        const std::string coding = r->Headers.contains("Content-Encoding") ? r->Headers.at("Content-Encoding") : "";
        EXPECT_EQ(*own ? coding : std::string(), *own ? "gzip" : "") << own;
        EXPECT_FALSE(coding.empty()) << own;
        EXPECT_EQ(api.requests().back().headerValues("Accept-Encoding"),
                  std::vector<std::string>{*own ? own : tolvo::http_wire::offeredContentEncodings()});
    }
}

TEST_F(ClientTest, DigestAuthAnswersTheChallengeWithResolvedCredentials) {
    tolvo::testkit::AuthChallengeServer server;
    auto req = get(server.baseUrl() + "/digest");
    req.auth = config::AuthConfig{.type = "digest", .username = "{{user}}", .password = "Circle Of Life"};
    auto r = client().Execute({{"user", "Mufasa"}}, req);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->StatusCode, 200);
    EXPECT_THAT(server.digestAnswer(), StartsWith("Digest username=\"Mufasa\""));

    req.auth->password = "wrong";
    r = client().Execute({{"user", "Mufasa"}}, req);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->StatusCode, 401);
}

// The query as Send sends it: the URL's own query, then every enabled parameter in order, escapes
// as written (a "%" that starts none escaped), flags bare, a query the parameters repeat sent once;
// a value put into the URL has its blanks escaped.
TEST_F(ClientTest, TheQueryGoesOutAsSendSendsIt) {
    const auto flag = [](std::string key) { return config::Parameter{std::move(key), "", true, true}; };
    struct Case {
        std::string url;
        std::vector<config::Parameter> params;
        const char* wantTarget;
    } cases[] = {
        {"/p?b=2&a=1", {{"c", "3", true}}, "/p?b=2&a=1&c=3"},
        {"/p?b=2&a=1", {{"c", "3", false}}, "/p?b=2&a=1"},
        {"/p", {{"a", "1", true}, {"b", "two", true}, flag("flag"), {"a", "3", true}}, "/p?a=1&b=two&flag&a=3"},
        {"/p", {{"k", "", true}}, "/p?k="},
        {"/p",
         {{"tag", "caf%C3%A9", true}, {"q", "%41%20+b%26c", true}, {"p", "50%", true}},
         "/p?tag=caf%C3%A9&q=%41%20+b%26c&p=50%25"},
        {"/p", {{"a", "x y&{{v}}", true}}, "/p?a=x%20y%26z%20z"},
        // A stored request keeps its query in the URL and as its parameters.
        {"/p?a=1&flag", {{"a", "1", true}, flag("flag")}, "/p?a=1&flag"},
        {"/items/{{v}}?s={{v}}", {}, "/items/z%20z?s=z%20z"},
        {"/p?x=1#frag", {{"y", "2", true}}, "/p?x=1&y=2"},
    };
    for (const auto& c : cases) {
        auto req = get(echoUrl(c.url));
        req.parameters = c.params;
        ASSERT_TRUE(client().Execute({{"v", "z z"}}, req)) << c.url;
        EXPECT_EQ(echo.requests().back().target, c.wantTarget) << c.url;
    }
}

TEST_F(ClientTest, RedirectsFollowedOrReturned) {
    auto r = client(nullptr, false).Execute({}, get(scenario.baseUrl() + "/redirect/1"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->StatusCode, 302);
    EXPECT_EQ(r->Headers["Location"], "/redirect/0");
    EXPECT_EQ(r->Body, "moved");

    r = client().Execute({}, get(scenario.baseUrl() + "/redirect/9"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->StatusCode, 200);
    EXPECT_EQ(r->Body, "done");

    // Past the limit (10 hops without settings, as Send's) the last redirect's answer is the answer.
    r = client().Execute({}, get(scenario.baseUrl() + "/redirect/10"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->StatusCode, 200);
    r = client().Execute({}, get(scenario.baseUrl() + "/redirect/11"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->StatusCode, 302);
    EXPECT_EQ(r->Headers["Location"], "/redirect/0");
}

TEST_F(ClientTest, FailuresCarryTheirStagePrefix) {
    auto r = client(nullptr, true, 0.1).Execute({}, get(scenario.baseUrl() + "/delay/600"));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("request failed: "));

    r = client().Execute({}, get("{{host}}/users"));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("request failed: "));

    auto bad = get(echoUrl());
    bad.method = "GE T";
    r = client().Execute({}, bad);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("failed to create request: "));

    r = client().Execute({}, get("http://127.0.0.1:1/x"));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("request failed: "));
}

TEST_F(ClientTest, ErrorStatusesAreResponsesAndRepeatedHeadersKeepTheFirst) {
    auto r = client().Execute({}, get(scenario.baseUrl() + "/status/503"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->StatusCode, 503);
    EXPECT_EQ(r->Body, "status 503");
    EXPECT_EQ(r->Size, 10u);
    EXPECT_GT(r->ResponseTime.count(), 0);

    r = client().Execute({}, get(scenario.baseUrl() + "/vary"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Headers["Vary"], "Accept");
}

TEST_F(ClientTest, CookiesFlowWithinOneJarOnly) {
    http::CookieJar run;
    ASSERT_TRUE(client(&run).Execute({}, get(scenario.baseUrl() + "/cookie/set?sid=abc")));
    auto r = client(&run).Execute({}, get(scenario.baseUrl() + "/cookie/echo"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "sid=abc");

    http::CookieJar nextRun;
    r = client(&nextRun).Execute({}, get(scenario.baseUrl() + "/cookie/echo"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Body, "");
}

// "/peer" answers with the client's port: one connection gives one port.
TEST_F(ClientTest, RequestsOfOneConnectionReuseIt) {
    http::CookieJar run;
    http::Connection connection;
    const auto send = [&](http::Connection* c) {
        ClientOptions o;
        o.jar = &run;
        o.connection = c;
        return Client(o).Execute({}, get(scenario.baseUrl() + "/peer"));
    };
    const auto a = send(&connection);
    const auto b = send(&connection);
    const auto other = send(nullptr);
    ASSERT_TRUE(a && b && other);
    EXPECT_EQ(a->Body, b->Body);
    EXPECT_NE(other->Body, a->Body);
}

// A kept connection with a cookie jar sends request after request without the heap growing with
// them. (LeakSanitizer sees only what is never freed; a list that grows until the connection
// closes is caught here, in either build.)
TEST_F(ClientTest, AKeptConnectionLeaksNothingPerRequest) {
    http::CookieJar run;
    http::Connection connection;
    ClientOptions o;
    o.jar = &run;
    o.connection = &connection;
    const auto send = [&](int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(Client(o).Execute({}, get(scenario.baseUrl() + "/peer")));
            scenario.clearRequests();  // the server's record is in this heap too
        }
    };
    send(500);  // the server's threads, their heaps and libcurl's caches settle
    const auto before = heapInUse();
    send(1000);
    const auto grown = heapInUse() - before;
    // A leak of one small list a request is 1000 * 64 bytes.
    EXPECT_LT(grown, 16 * 1024) << grown << " bytes more in use after 1000 requests";
}

TEST_F(ClientTest, BodiesAreCutAtTheLimitAndSaySo) {
    ClientOptions o;
    o.maxBodyBytes = 4;
    auto r = Client(o).Execute({}, get(scenario.baseUrl() + "/status/200"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->Body, "stat");
    EXPECT_EQ(r->Size, 4u);
    EXPECT_TRUE(r->Truncated);

    r = client().Execute({}, get(scenario.baseUrl() + "/status/200"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Truncated);
}

// The proxy is taken from the environment in either letter case, and loopback
// hosts bypass it.
TEST_F(ClientTest, ProxiesFromTheEnvironmentExceptForLoopback) {
    tolvo::testkit::LoopbackServer proxy;
    proxy.http().Get(
        ".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("via proxy", "text/plain"); });
    proxy.start();
    for (const char* name : {"HTTP_PROXY", "http_proxy"}) {
        ::setenv(name, proxy.baseUrl().c_str(), 1);
        auto r = client().Execute({}, get("http://api.example.test/x"));
        ASSERT_TRUE(r) << name << ": " << r.error();
        EXPECT_EQ(r->Body, "via proxy") << name;

        r = client().Execute({}, get(scenario.baseUrl() + "/status/201"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->StatusCode, 201) << name;
        ::unsetenv(name);
    }
    ::setenv("HTTP_PROXY", proxy.baseUrl().c_str(), 1);
    ::setenv("no_proxy", "api.example.test", 1);
    const auto r = client().Execute({}, get("http://api.example.test/x"));
    EXPECT_FALSE(r.has_value());
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("no_proxy");
}

// A request's own redirect limit and retries, as Send counts them: past the limit the last
// redirect's answer is the answer; a status of the retry list is sent again after its wait, and
// when no attempt is answered with a status Send takes, the first attempt's answer stands.
TEST(ClientTransport, RedirectLimitAndRetriesCountAsOnSend) {
    tolvo::testkit::LoopbackServer server;
    std::atomic<int> unavailable{0};
    server.http().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/hop/" + std::to_string(std::stoi(req.matches[1]) + 1));
        res.set_content(req.matches[1].str(), "text/plain");
    });
    server.http().Get("/busy", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content(std::to_string(++unavailable), "text/plain");
    });
    server.http().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.start();
    struct Case {
        const char* name;
        std::string path;
        std::function<void(convert::TransportSettings&)> settings;
        int requests;  // that reached the server
        int status;
        std::string body;
    };
    const auto retries = [](int max) {
        return [max](convert::TransportSettings& t) {
            t.retry.enabled = true;
            t.retry.maxRetries = max;
            t.retry.retryIntervalMs = 5;
            t.retry.backoffStrategy = "linear";
        };
    };
    const Case cases[] = {
        {"limit of 3", "/hop/0", [](convert::TransportSettings& t) { t.maxRedirects = 3; }, 4, 302, "3"},
        {"a limit of 0 follows none", "/hop/0", [](convert::TransportSettings& t) { t.maxRedirects = 0; }, 1, 302, "0"},
        {"no retries", "/busy", [](convert::TransportSettings&) {}, 1, 503, "1"},
        {"two retries, the first answer stands", "/busy", retries(2), 3, 503, "2"},
        {"retries on, no retry of a status off the list", "/missing", retries(2), 1, 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        ClientOptions o;
        o.timeoutSeconds = 10;
        c.settings(o.transport);
        const auto answer = Client(o).Execute({}, get(server.baseUrl() + c.path));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(static_cast<int>(server.requests().size()), c.requests);
        EXPECT_EQ(answer->StatusCode, c.status);
        if (c.status != 404) {
            EXPECT_EQ(answer->Body, c.body);
        }
    }
    // The waits between attempts, as Send waits them (interval 1000 ms, attempts 0 to 4).
    const std::pair<const char*, std::vector<std::int64_t>> waits[] = {
        {"linear", {1000, 2000, 3000, 4000, 5000}},
        {"exponential", {1000, 2000, 4000, 8000, 16000}},
        {"fibonacci", {1000, 1000, 2000, 3000, 5000}},
    };
    for (const auto& [strategy, expected] : waits)
        for (std::size_t n = 0; n < expected.size(); ++n)
            EXPECT_EQ(http::RetryDelayMs(static_cast<std::int64_t>(n), 1000, strategy), expected[n]) << strategy << n;
    EXPECT_EQ(http::RetryDelayMs(70, 1000, "exponential"), 300000) << "at most five minutes";
}

}  // namespace
