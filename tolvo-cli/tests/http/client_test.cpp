#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <cstdlib>

#include "internal/http/client.h"
#include "internal/http/cookie_jar.h"
#include "testing/auth_challenge_server.h"
#include "testing/loopback_server.h"
#include "testing/scenario_server.h"

namespace {

using namespace tolvo::cli;
using http::Client;
using http::ClientOptions;
using testing::HasSubstr;
using testing::StartsWith;
using tolvo::testkit::EchoServer;
using tolvo::testkit::ScenarioServer;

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
    EXPECT_EQ(j["headers"]["User-Agent"], "Tolvo-CLI/0.2.0");
    EXPECT_EQ(j["headers"]["Accept"], "*/*");

    req.headers = {{"user-agent", "mine/1", true}, {"accept", "text/html", true}};
    const auto own = echoed(client().Execute({{"base", echo.baseUrl()}}, req));
    EXPECT_EQ(own["headers"]["User-Agent"], "mine/1");
    EXPECT_EQ(own["headers"]["Accept"], "text/html");
}

TEST_F(ClientTest, HeadersOfOneNameInAnyCaseKeepTheLastValue) {
    auto req = get(echoUrl());
    req.headers = {{"x-id", "1", true}, {"X-Id", "2", true}};
    const auto j = echoed(client().Execute({}, req));
    EXPECT_EQ(j["headers"]["X-Id"], "2");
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
        {"binary", "aGVsbG8=", "", "", "hello", ""},
        {"binary", "not base64!", "", "", "not base64!", ""},
        {"none", "ignored", "", "", "", ""},
    };
    for (const auto& c : cases) {
        auto req = get(echoUrl());
        req.method = "POST";
        req.body = config::RequestBody{c.type, c.content, c.contentType};
        if (*c.headerContentType) req.headers = {{"content-type", c.headerContentType, true}};
        const auto j = echoed(client().Execute({{"ct", "application/xml"}}, req));
        EXPECT_EQ(j["body"], c.wantBody) << c.type << " " << c.content;
        const std::string type = j["headers"].value("Content-Type", "");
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

TEST_F(ClientTest, ParametersRebuildTheQuerySorted) {
    struct Case {
        std::vector<config::Parameter> params;
        const char* wantQuery;
    } cases[] = {
        {{{"c", "3", true}}, "a=1&b=2&c=3"},
        {{{"c", "3", false}}, "a=1&b=2"},
        {{}, "b=2&a=1"},
        {{{"a", "x y/{{v}}", true}}, "a=1&a=x+y%2Fz&b=2"},
        // Written as in a URL's query, as the application's params table holds them: escapes
        // and "+" are not escaped again; a "%" that begins no escape is.
        {{{"tag", "caf%C3%A9", true}, {"q", "a+b%26c", true}}, "a=1&b=2&q=a+b%26c&tag=caf%C3%A9"},
        {{{"p", "50%", true}, {"k%20ey", "100%25x%zz", true}}, "a=1&b=2&k+ey=100%25x%25zz&p=50%25"},
    };
    for (const auto& c : cases) {
        auto req = get(echoUrl("/p?b=2&a=1"));
        req.parameters = c.params;
        const auto j = echoed(client().Execute({{"v", "z"}}, req));
        EXPECT_EQ(j["query"], c.wantQuery);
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

    r = client().Execute({}, get(scenario.baseUrl() + "/redirect/10"));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error(), StartsWith("request failed: "));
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
// them. (Under AddressSanitizer, LeakSanitizer checks the same at exit.)
TEST_F(ClientTest, AKeptConnectionLeaksNothingPerRequest) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no glibc heap figures";
#else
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
    const auto before = mallinfo2().uordblks;
    send(1000);
    const auto grown = static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(before);
    // A leak of one small list a request is 1000 * 64 bytes.
    EXPECT_LT(grown, 16 * 1024) << grown << " bytes more in use after 1000 requests";
#endif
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

}  // namespace
