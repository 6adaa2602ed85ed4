// The cookie interceptor end to end: a request chain over libcurl against loopback servers
// on 127.0.0.2 and 127.0.0.3, which count as two hosts.
#include "network/cookies/cookie_interceptor.h"
#include "core/cookies/cookie_log.h"
#include "jar_fixture.h"
#include "network/curl_transport.h"
#include "testing/cookie_servers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolvo {
namespace {

using ::testing::ElementsAre;
using testkit::CookieServer;
using testkit::hexParam;

class CookieInterceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.start("127.0.0.2");
        b.start("127.0.0.3");
        client.addInterceptor(interceptor);
    }

    HttpRequest request(std::string url, std::string method = "GET") {
        HttpRequest r;
        r.url = std::move(url);
        r.method = std::move(method);
        r.extra[CookieInterceptor::workspaceIdKey] = std::int64_t{1};
        return r;
    }

    static nlohmann::json echo(const HttpResult& result) {
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
        return result ? nlohmann::json::parse(result->body) : nlohmann::json::object();
    }

    static std::string setCookie(const std::string& line) { return hexParam("c", line); }
    static std::string location(const std::string& url) { return hexParam("location", url); }

    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        for (const auto& c : jar.rows()) names.push_back(c.name + "@" + c.domain + c.path);
        return names;
    }

    CookieServer a, b;
    testkit::Jar jar{true};
    std::shared_ptr<CookieInterceptor> interceptor = std::make_shared<CookieInterceptor>(jar.repository);
    HttpClient client{std::make_shared<CurlTransport>()};
};

TEST_F(CookieInterceptorTest, LoopbackCookiesAreCapturedAndSentOnlyToTheirHost) {
    echo(client.send(request(a.url("/login", {setCookie("sid=abc; Path=/"), setCookie("theme=dark")}))));
    EXPECT_THAT(storedNames(), ElementsAre("sid@127.0.0.2/", "theme@127.0.0.2/"));
    EXPECT_EQ(jar.rows()[0].source, "captured");

    EXPECT_EQ(echo(client.send(request(a.url("/api/items"))))["cookie"], "sid=abc; theme=dark");
    EXPECT_EQ(echo(client.send(request(b.url("/api/items"))))["cookie"], "");
}

TEST_F(CookieInterceptorTest, CallerCookieHeaderComesFirstAndLongerPathsLead) {
    jar.repository->saveCookie(testkit::cookie("root", "1", "127.0.0.2", "/"));
    jar.repository->saveCookie(testkit::cookie("deep", "2", "127.0.0.2", "/api"));
    auto r = request(a.url("/api/x"));
    r.headers.set("Cookie", "a=1");
    EXPECT_EQ(echo(client.send(r))["cookie"], "a=1; deep=2; root=1");
}

TEST_F(CookieInterceptorTest, FilterTable) {
    const CookieTime past = cookieNow() - std::chrono::minutes(1);
    struct Case {
        const char* name;
        std::function<void(HttpCookieModel&)> shape;
        bool sent;
    } cases[] = {
        {"plain", [](HttpCookieModel&) {}, true},
        {"secure", [](HttpCookieModel& c) { c.secure = true; }, false},
        {"noneWithoutSecure", [](HttpCookieModel& c) { c.sameSite = "None"; }, false},
        {"lax", [](HttpCookieModel& c) { c.sameSite = "lax"; }, true},
        {"expiredSession",
         [&](HttpCookieModel& c) {
             c.sessionCookie = true;
             c.expires = past;
         },
         false},
        {"disabled", [](HttpCookieModel& c) { c.enabled = false; }, false},
        {"otherPath", [](HttpCookieModel& c) { c.path = "/admin"; }, false},
        {"otherWorkspace", [](HttpCookieModel& c) { c.workspaceId = 2; }, false},
    };
    for (const auto& c : cases) {
        auto k = testkit::cookie(c.name, "v", "127.0.0.2", c.name == std::string("otherPath") ? "/admin" : "/");
        c.shape(k);
        jar.repository->insertCookie(k);
    }
    std::string expected;
    for (const auto& c : cases)
        if (c.sent) expected += (expected.empty() ? "" : "; ") + std::string(c.name) + "=v";
    EXPECT_EQ(echo(client.send(request(a.url("/"))))["cookie"], expected);
}

TEST_F(CookieInterceptorTest, StoredDomainsMatchSubdomainsAndAddressesExactly) {
    auto dotted = testkit::cookie("d", "1", ".example.com");
    dotted.id = 99;
    jar.table->insert(dotted);  // as updateCookie may leave it, with the dot
    HttpRequest r = request("http://api.example.com/");
    interceptor->onRequest(r);
    EXPECT_EQ(r.headers.get("cookie"), "d=1");
    HttpRequest other = request("http://badexample.com/");
    interceptor->onRequest(other);
    EXPECT_FALSE(other.headers.has("cookie"));

    auto v6 = testkit::cookie("v6", "1", "::1");
    v6.id = 100;
    jar.table->insert(v6);
    HttpRequest ipv6 = request("http://[::1]:8080/x");
    interceptor->onRequest(ipv6);
    EXPECT_EQ(ipv6.headers.get("cookie"), "v6=1");
}

TEST_F(CookieInterceptorTest, RedirectToAnotherHostCarriesTheNewHostsCookiesAndNoCredentials) {
    jar.repository->saveCookie(testkit::cookie("bcookie", "2", "127.0.0.3"));
    auto r = request(a.url("/login", {"status=302", setCookie("sid=abc"), location(b.url("/landing"))}), "POST");
    r.body = "user=me";
    r.headers.set("Authorization", "Bearer secret");
    r.headers.set("proxy-authorization", "Basic eA==");
    r.headers.set("X-API-KEY", "k");
    r.headers.set("X-Amz-Security-Token", "t");
    r.headers.set("X-Jwt", "jwt");
    r.headers.set("Accept", "application/json");
    r.headers.set("Cookie", "mine=1");
    r.credentialHeaders = {"x-jwt"};
    const auto result = client.send(r);
    const auto landing = echo(result);
    EXPECT_EQ(landing["method"], "GET");
    EXPECT_EQ(landing["body"], "");
    EXPECT_EQ(landing["cookie"], "bcookie=2");
    for (const char* h : {"Authorization", "Proxy-Authorization", "X-Api-Key", "X-Amz-Security-Token", "X-Jwt"})
        EXPECT_FALSE(landing["headers"].contains(h)) << h;
    EXPECT_EQ(landing["headers"]["Accept"], "application/json");
    EXPECT_THAT(result->headers.values("set-cookie"), ElementsAre("sid=abc"));
    // The cookie set by the redirect answer belongs to the first host only.
    EXPECT_EQ(echo(client.send(request(a.url("/"))))["cookie"], "sid=abc");
}

TEST_F(CookieInterceptorTest, SameHostRedirectKeepsCredentialsAndNeverRepeatsPairs) {
    jar.repository->saveCookie(testkit::cookie("b", "2", "127.0.0.2"));
    auto r = request(a.url("/start", {"status=302", setCookie("step=1"), location("/next?" + setCookie("final=1"))}));
    r.headers.set("Authorization", "Bearer secret");
    r.headers.set("Cookie", "a=1");
    const auto result = client.send(r);
    const auto next = echo(result);
    EXPECT_EQ(next["path"], "/next");
    EXPECT_EQ(next["headers"]["Authorization"], "Bearer secret");
    EXPECT_EQ(next["cookie"], "a=1; b=2; step=1");
    EXPECT_THAT(result->headers.values("set-cookie"), ElementsAre("step=1", "final=1"));

    // A retry of a request that already went through the chain rebuilds the header.
    auto again = result->request;
    interceptor->onRequest(again);
    EXPECT_EQ(again.headers.get("cookie"), "a=1; b=2; step=1; final=1");
}

TEST_F(CookieInterceptorTest, MethodAndBodyAfterRedirects) {
    struct Case {
        int status;
        const char* method;
        const char* body;
    } cases[] = {
        {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "PUT", "payload"}, {308, "PUT", "payload"}};
    for (const auto& c : cases) {
        auto r = request(a.url("/r", {"status=" + std::to_string(c.status), location(a.url("/done"))}), "PUT");
        r.body = "payload";
        const auto done = echo(client.send(r));
        EXPECT_EQ(done["path"], "/done") << c.status;
        EXPECT_EQ(done["method"], c.method) << c.status;
        EXPECT_EQ(done["body"], c.body) << c.status;
    }
}

TEST_F(CookieInterceptorTest, RedirectLimitsAndPassThrough) {
    // Six hops while at most five are followed: the sixth answer comes back; with a maximum of 0
    // none is followed, and the first answer is the answer.
    std::string url = a.url("/end");
    for (int i = 6; i >= 1; --i) url = a.url("/hop" + std::to_string(i), {"status=302", location(url)});
    for (const auto& [limit, path] : {std::pair{5, "/hop6"}, std::pair{0, "/hop1"}}) {
        auto r = request(url);
        r.maxRedirects = limit;
        const auto result = client.send(r);
        ASSERT_TRUE(result) << limit;
        EXPECT_EQ(result->statusCode, 302) << limit;
        EXPECT_EQ(nlohmann::json::parse(result->body)["path"], path) << limit;
    }

    const auto noLocation = client.send(request(a.url("/r", {"status=302"})));
    ASSERT_TRUE(noLocation);
    EXPECT_EQ(noLocation->statusCode, 302);
}

TEST_F(CookieInterceptorTest, WithoutWorkspaceNothingIsSentOrStoredButRedirectsAreFollowed) {
    jar.repository->saveCookie(testkit::cookie("b", "2", "127.0.0.2"));
    HttpRequest r;
    r.url = a.url("/r", {"status=302", setCookie("sid=1"), location(a.url("/done"))});
    const auto done = echo(client.send(r));
    EXPECT_EQ(done["path"], "/done");
    EXPECT_EQ(done["cookie"], "");
    EXPECT_EQ(jar.rows().size(), 1u);
}

TEST_F(CookieInterceptorTest, ACookieSetAgainAsASessionCookieLosesItsEarlierExpiry) {
    echo(client.send(request(a.url("/login", {setCookie("sid=1; Max-Age=3600")}))));
    ASSERT_EQ(jar.rows().size(), 1u);
    ASSERT_TRUE(jar.rows()[0].expires);
    echo(client.send(request(a.url("/again", {setCookie("sid=2")}))));
    ASSERT_EQ(jar.rows().size(), 1u);
    EXPECT_EQ(jar.rows()[0].value, "2");
    EXPECT_FALSE(jar.rows()[0].expires);
    EXPECT_FALSE(jar.rows()[0].maxAge);
    EXPECT_TRUE(jar.rows()[0].sessionCookie);
}

TEST_F(CookieInterceptorTest, ErrorResponsesStillStoreTheirCookies) {
    const auto result = client.send(request(a.url("/denied", {"status=403", setCookie("tried=1")})));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().response->statusCode, 403);
    EXPECT_THAT(storedNames(), ElementsAre("tried@127.0.0.2/"));
}

// Sends one after another read the jar once while nothing writes to it; every change of the jar,
// by whichever writer, reaches the very next send.
TEST_F(CookieInterceptorTest, EveryChangeOfTheJarReachesTheVeryNextSend) {
    const auto sent = [&] { return echo(client.send(request(a.url("/api/items"))))["cookie"].get<std::string>(); };
    echo(client.send(request(a.url("/login", {setCookie("sid=1")}))));
    EXPECT_EQ(sent(), "sid=1");
    EXPECT_EQ(sent(), "sid=1");
    // Other tables written between two sends (history, the tree) leave the jar as it is.
    jar.database->nodes().insert(tolvo::testing::nodeRow(7, 1, "collection"));
    EXPECT_EQ(sent(), "sid=1");

    const std::int64_t sid = jar.rows().at(0).id.value();
    ASSERT_TRUE(jar.repository->updateCookieEnabledStatus(sid, false));
    EXPECT_EQ(sent(), "");
    ASSERT_TRUE(jar.repository->updateCookieEnabledStatus(sid, true));
    EXPECT_EQ(sent(), "sid=1");

    // The server sets it again: the next send carries the new value.
    echo(client.send(request(a.url("/renew", {setCookie("sid=2")}))));
    EXPECT_EQ(sent(), "sid=2");

    // Another connection to the same workspace file (as the rest of the application holds) adds one.
    const auto other = jar.files->open();
    auto added = testkit::cookie("theme", "dark", "127.0.0.2");
    added.id = 900;
    WorkspaceCookieTable(other).insert(added);
    EXPECT_EQ(sent(), "sid=2; theme=dark");

    // A statement of its own on the table (as a sync or an import writes).
    jar.database->database().execute("UPDATE cookies SET value = 'x' WHERE name = 'theme'");
    EXPECT_EQ(sent(), "sid=2; theme=x");

    ASSERT_EQ(jar.repository->deleteCookie(sid), 1);
    EXPECT_EQ(sent(), "theme=x");
    ASSERT_EQ(jar.repository->batchDeleteCookies({900}), 1);
    EXPECT_EQ(sent(), "");
}

TEST(CookieInterceptorParsing, SetCookieValues) {
    using I = CookieInterceptor;
    const std::string host = "shop.example.com";
    std::vector<cookie_log::Line> lines;
    cookie_log::setSink([&](const cookie_log::Line& l) { lines.push_back(l); });
    struct Case {
        const char* line;
        std::optional<std::string> domain;  // nullopt: refused
        std::string path;
    } cases[] = {
        {"a=1; Domain=.Example.COM", "example.com", "/a/b"},
        {"a=1; Domain=com", std::nullopt, ""},
        {"a=1; Domain=other.org", std::nullopt, ""},
        {"a=1", "shop.example.com", "/a/b"},
        {"a=1; Path=/x", "shop.example.com", "/x"},
        {"novalue", std::nullopt, ""},
        {"=1", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = I::parseSetCookieHeader(c.line, host, "/a/b/c", 1);
        ASSERT_EQ(parsed.has_value(), c.domain.has_value()) << c.line;
        if (!parsed) continue;
        EXPECT_EQ(parsed->domain, *c.domain) << c.line;
        EXPECT_EQ(parsed->path, c.path) << c.line;
    }
    cookie_log::setSink({});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].level, "warning");
    EXPECT_EQ(lines[0].message, "Cookie parse error");
    EXPECT_EQ(lines[0].metadata["detail"], "Invalid domain com for request to shop.example.com");
    EXPECT_EQ(I::defaultPath("/a"), "/");
    EXPECT_EQ(I::defaultPath(""), "/");
    // An address host accepts cookies for itself only.
    EXPECT_FALSE(I::parseSetCookieHeader("a=1; Domain=0.0.2", "127.0.0.2", "/", 1));

    const auto maxAge = I::parseSetCookieHeader("a=1; Max-Age=60", host, "/", 1);
    EXPECT_NEAR(std::chrono::duration_cast<std::chrono::seconds>(*maxAge->expires - cookieNow()).count(), 60, 5);
    EXPECT_FALSE(maxAge->sessionCookie);
    const auto httpDate = I::parseSetCookieHeader("a=1; Expires=Mon, 21 Oct 2030 07:28:00 GMT", host, "/", 1);
    EXPECT_EQ(httpDate->expires, cookieTimeFromSeconds(1918798080));
    EXPECT_FALSE(httpDate->sessionCookie);
    const auto later = I::parseSetCookieHeader("a=1; Max-Age=60; Expires=2030-10-21T07:28:00Z", host, "/", 1);
    EXPECT_EQ(later->expires, cookieTimeFromSeconds(1918798080));
    EXPECT_EQ(later->maxAge, 60);
    EXPECT_EQ(I::parseSetCookieHeader("a=1; SameSite=Strict; Secure; HttpOnly", host, "/", 1)->sameSite, "strict");

    EXPECT_THAT(I::domainHierarchy("api.eu.example.com"),
                ElementsAre("api.eu.example.com", ".api.eu.example.com", "eu.example.com", ".eu.example.com",
                            "example.com", ".example.com"));
    EXPECT_THAT(I::domainHierarchy("localhost"), ElementsAre("localhost", ".localhost"));
}

}  // namespace
}  // namespace tolvo
