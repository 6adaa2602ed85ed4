// What a run request refuses to send, what its redirect hops carry, and what counts as an answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/http/client.h"
#include "internal/http/cookie_jar.h"
#include "testing/cookie_servers.h"
#include "testing/loopback_server.h"
#include "testing/raw_reply_server.h"

namespace {

using namespace tolvo::cli;
using testing::HasSubstr;
using testing::StartsWith;
using tolvo::testkit::CookieServer;
using tolvo::testkit::EchoServer;
using tolvo::testkit::hexParam;
using tolvo::testkit::RawReplyServer;

// Sets just the method and URL; headers, auth and body keep their defaults, so each test adds what
// it is about.
config::Request get(const std::string& url) {
    config::Request r;
    r.method = "GET";
    r.url = url;
    return r;
}

// The jar is a borrowed pointer to a test's local, so it has to outlive the client; null means the
// run has no jar. The timeout turns a hanging server into an error instead of a stuck test.
http::Client client(http::CookieJar* jar = nullptr) {
    http::ClientOptions o;
    o.timeoutSeconds = 10;
    o.jar = jar;
    return http::Client(o);
}

config::AuthConfig auth(std::string type) {
    config::AuthConfig a;
    a.type = std::move(type);
    return a;
}

// Each case bends one otherwise valid request, and the same `crlf` text reaches it by a different
// route: header value, auth field, variable or body type.
TEST(SendSafety, LineBreaksAndNulInHeadersAreRefusedBeforeSending) {
    EchoServer echo;
    echo.start();
    const std::string crlf = "ok\r\nX-Injected: 1";
    struct Case {
        const char* name;
        std::function<void(config::Request&)> shape;
        const char* error;
    } cases[] = {
        {"value with CR LF",
         [&](config::Request& r) {
             r.headers = {{"X-A", crlf, true}};
         },
         "failed to create request: invalid header field value for \"X-A\": it contains a line break or NUL "
         "character"},
        {"bare LF",
         [](config::Request& r) {
             r.headers = {{"X-A", "ok\nX-Injected: 1", true}};
         },
         "invalid header field value for \"X-A\""},
        {"NUL",
         [](config::Request& r) {
             // The explicit length of 5 matters: built from the bare literal, the string would
             // stop at the NUL and become "ab", a valid value.
             r.headers = {{"X-A", std::string("ab\0cd", 5), true}};
         },
         "invalid header field value for \"X-A\""},
        {"name",
         [](config::Request& r) {
             // The expected message holds the line break as the visible characters \r\n, so a bad
             // name cannot split the error text over two lines.
             r.headers = {{"X-A\r\nX-Injected", "1", true}};
         },
         "failed to create request: invalid header field name \"X-A\\r\\nX-Injected\""},
        {"variable",
         [](config::Request& r) {
             // The header text itself is harmless; the line break appears once `evil` is replaced
             // from the variables given to Execute. A check made before that substitution would
             // let it through.
             r.headers = {{"X-A", "{{evil}}", true}};
         },
         "invalid header field value for \"X-A\""},
        {"bearer token",
         [&](config::Request& r) {
             r.auth = auth("bearer");
             r.auth->token = crlf;
         },
         "invalid header field value for \"Authorization\""},
        {"api key value",
         [&](config::Request& r) {
             r.auth = auth("apikey");
             r.auth->key = "X-Key";
             r.auth->value = "{{evil}}";
         },
         "invalid header field value for \"X-Key\""},
        {"raw body content type",
         [&](config::Request& r) {
             r.method = "POST";
             // The body's content type ends up as a header too, so it has to pass the same check
             // as the listed ones.
             r.body = config::RequestBody{"raw", "data", "text/plain\r\nX-Injected: 1"};
         },
         "invalid header field value for \"Content-Type\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = get(echo.baseUrl() + "/p");
        c.shape(request);
        const auto answer = client().Execute({{"evil", crlf}}, request);
        ASSERT_FALSE(answer);
        EXPECT_THAT(answer.error(), StartsWith("failed to create request: "));
        EXPECT_THAT(answer.error(), HasSubstr(c.error));
    }
    // Checked once after all cases: a single request that got out, even one that later failed,
    // would show up here.
    EXPECT_TRUE(echo.requests().empty());
}

// One redirecting origin and two possible targets. `otherPort` listens on the origin's address, so
// the port alone sets it apart, while `otherHost` differs in address. Each test gets a new
// fixture, so recorded requests start out empty.
class RedirectHops : public testing::Test {
protected:
    void SetUp() override {
        origin.start("127.0.0.2");
        otherHost.start("127.0.0.3");
        otherPort.start("127.0.0.2");
    }

    // A request to the origin that redirects to `target`, with every kind of credential on it.
    config::Request withCredentials(const std::string& target, const char* status = "status=302") {
        // The status and the target travel as query parts of the start URL and tell the origin
        // which redirect to answer with.
        auto r = get(origin.url("/start", {status, hexParam("location", target)}));
        r.headers = {{"Authorization", "Basic dTpw", true},
                     {"Proxy-Authorization", "Basic eA==", true},
                     {"X-Api-Key", "k", true},
                     {"Cookie", "sid=1", true},
                     {"X-Trace", "kept", true}};
        // This key comes from the auth settings and not from the header list, so stripping the
        // listed names alone would miss it.
        r.auth = auth("apikey");
        r.auth->key = "X-Service-Key";
        r.auth->value = "scheme-key";
        return r;
    }

    // Parses the target's JSON report of the request it received. After a failure it returns an
    // empty object, on which "header is absent" checks would pass; the EXPECT before it has
    // already failed the test by then.
    static nlohmann::json landing(const std::expected<http::Response, std::string>& r) {
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
        return r ? nlohmann::json::parse(r->Body) : nlohmann::json::object();
    }

    CookieServer origin, otherHost, otherPort;
};

TEST_F(RedirectHops, HopsToAnotherHostOrPortCarryNoCredentials) {
    for (auto* server : {&otherHost, &otherPort}) {
        SCOPED_TRACE(server->baseUrl());
        auto seen = landing(client().Execute({}, withCredentials(server->url("/landing"))));
        EXPECT_EQ(seen["path"], "/landing");
        for (const char* name : {"Authorization", "Proxy-Authorization", "X-Api-Key", "Cookie", "X-Service-Key"})
            EXPECT_FALSE(seen["headers"].contains(name)) << name;
        // An ordinary header survives the hop, so the absences above come from picking out
        // credentials and not from dropping all headers.
        EXPECT_EQ(seen["headers"]["X-Trace"], "kept");
    }
    // The origin must have received the key; otherwise its absence at the target would prove
    // nothing.
    ASSERT_FALSE(origin.requests().empty());
    EXPECT_EQ(origin.requests()[0].header("X-Service-Key"), "scheme-key");
}

TEST_F(RedirectHops, SignedRequestsLeaveTheirSignatureAndSessionTokenBehind) {
    auto request = get(origin.url("/start", {"status=307", hexParam("location", otherHost.url("/landing"))}));
    request.auth = auth("aws_v4");
    request.auth->accessKey = "AKIDEXAMPLE";
    request.auth->secretKey = "secret";
    request.auth->sessionToken = "session-token";
    request.auth->region = "us-east-1";
    request.auth->service = "execute-api";
    auto seen = landing(client().Execute({}, request));
    for (const char* name : {"Authorization", "X-Amz-Security-Token", "X-Amz-Date"})
        EXPECT_FALSE(seen["headers"].contains(name)) << name;
    // Host has to be rebuilt for the new target; carrying over the origin's value would name the
    // wrong server.
    EXPECT_EQ(seen["headers"]["Host"], otherHost.host() + ":" + std::to_string(otherHost.port()));
    EXPECT_EQ(origin.requests().at(0).header("X-Amz-Security-Token"), "session-token");
}

TEST_F(RedirectHops, SameOriginHopsKeepCredentialsAndTheJarFollowsEveryHop) {
    http::CookieJar jar;
    // Two query parts in one string: it goes in through the status parameter, so the redirect
    // answer also sets the cookie step=1.
    const std::string setsCookie = "status=302&" + hexParam("c", "step=1");
    auto request = withCredentials(origin.url("/landing"), setsCookie.c_str());
    // Without the hand-written Cookie header, what arrives at the landing page must come from the
    // jar, filled by the redirect answer within the same run.
    std::erase_if(request.headers, [](const config::Header& h) { return h.key == "Cookie"; });
    auto seen = landing(client(&jar).Execute({}, request));
    EXPECT_EQ(seen["headers"]["X-Service-Key"], "scheme-key");
    EXPECT_EQ(seen["headers"]["Authorization"], "Basic dTpw");
    EXPECT_THAT(seen["cookie"].get<std::string>(), HasSubstr("step=1"));
}

// A cookie of a run's jar that its host set without a Domain goes back to that host only: not to
// another host a later request is redirected to, nor to one named with a Domain of another host.
TEST_F(RedirectHops, AHostOnlyCookieOfTheJarGoesToNoOtherHostARedirectLeadsTo) {
    // One jar serves all three runs below, so what the first stores can be seen in the later ones.
    http::CookieJar jar;
    // The origin sets two cookies: one without a Domain, and one claiming the other host, which
    // the jar must reject because the origin does not belong to that domain.
    const auto sets = client(&jar).Execute(
        {}, get(origin.url("/set", {hexParam("c", "hostOnly=1; Path=/"),
                                    hexParam("c", "claimed=1; Path=/; Domain=" + otherHost.host())})));
    ASSERT_TRUE(sets) << sets.error();
    auto request = get(origin.url("/start", {"status=302", hexParam("location", otherHost.url("/landing"))}));
    auto seen = landing(client(&jar).Execute({}, request));
    EXPECT_EQ(seen["path"], "/landing");
    // Had the jar accepted `claimed`, it would be sent here; had it ignored the host of
    // `hostOnly`, that one would.
    EXPECT_FALSE(seen["headers"].contains("Cookie")) << seen["headers"].dump();
    ASSERT_FALSE(origin.requests().empty());
    // The exact match also shows that the rejected cookie does not go back to the origin that set
    // it.
    EXPECT_EQ(origin.requests().back().header("Cookie"), "hostOnly=1");
    // Back on its own host, after a hop through the other one, the cookie goes again.
    auto back = get(otherHost.url("/start", {"status=302", hexParam("location", origin.url("/back"))}));
    seen = landing(client(&jar).Execute({}, back));
    EXPECT_EQ(seen["path"], "/back");
    EXPECT_EQ(seen["cookie"], "hostOnly=1");
    EXPECT_TRUE(otherHost.requests().back().header("Cookie").empty());
}

// The replies stop inside a header line, after the status line, and after a complete header line.
// A head ends at its empty line, so in all three the status 200 must not count as an answer.
TEST(SendSafety, AResponseWhoseHeadIsCutOffIsATransportError) {
    for (const char* reply : {"HTTP/1.1 200 OK\r\nContent-Type: text/pl", "HTTP/1.1 200 OK\r\n",
                              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"}) {
        SCOPED_TRACE(reply);
        RawReplyServer server(reply);
        const auto answer = client().Execute({}, get(server.baseUrl() + "/"));
        ASSERT_FALSE(answer) << answer->StatusCode;
        EXPECT_THAT(answer.error(), StartsWith("request failed: "));
    }
    // The counterpart: the last reply above plus the empty line and its 2 body bytes is accepted,
    // so the errors come from the missing end of the head.
    RawReplyServer whole("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const auto answer = client().Execute({}, get(whole.baseUrl() + "/"));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->Body, "ok");
}

}  // namespace
