// The transport follows redirects itself: what each hop carries, with no cookie jar in the chain.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "network/curl_transport.h"
#include "send_fixture.h"
#include "testing/cookie_servers.h"

namespace tolvo::testkit {
namespace {

// The first six are credentials by their own name. X-Service-Key is not: it is dropped only
// because the request lists it in credentialHeaders.
const char* const kCredentials[] = {"Authorization",        "Proxy-Authorization", "X-Api-Key",    "Cookie",
                                    "X-Amz-Security-Token", "X-Amz-Date",          "X-Service-Key"};

class RedirectCredentials : public ::testing::Test {
protected:
    // otherHost differs from the origin by its address, while otherPort has the same address and
    // only another port. Together they show that host and port each count towards the origin.
    void SetUp() override {
        origin.start("127.0.0.2");
        otherHost.start("127.0.0.3");
        otherPort.start("127.0.0.2");
    }

    // The query of /start tells the server which status and Location to answer with, so each test
    // chooses its redirect through the URL alone. X-Trace is the control: an ordinary header that
    // has to survive.
    HttpRequest withCredentials(const std::string& target, int status = 302) {
        HttpRequest r;
        r.method = "POST";
        r.body = "user=me";
        r.url = origin.url("/start", {"status=" + std::to_string(status), hexParam("location", target)});
        r.headers.set("Authorization", "Bearer secret");
        r.headers.set("Proxy-Authorization", "Basic eA==");
        r.headers.set("X-Api-Key", "k");
        r.headers.set("Cookie", "sid=1");
        r.headers.set("X-Amz-Security-Token", "session-token");
        r.headers.set("X-Amz-Date", "20240101T000000Z");
        r.headers.set("X-Service-Key", "scheme-key");
        r.headers.set("X-Trace", "kept");
        // Written in lower case on purpose: the match with "X-Service-Key" must not depend on
        // case.
        r.credentialHeaders = {"x-service-key"};
        return r;
    }

    // A failed send is reported here and gives an empty object, so the caller's checks fail one by
    // one instead of reading a result that is not there.
    static nlohmann::json landing(const HttpResult& result) {
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
        return result ? nlohmann::json::parse(result->body) : nlohmann::json::object();
    }

    CookieServer origin, otherHost, otherPort;
    HttpClient client{std::make_shared<CurlTransport>()};
};

TEST_F(RedirectCredentials, HopsToAnotherHostOrPortCarryNoCredentials) {
    for (auto* server : {&otherHost, &otherPort}) {
        SCOPED_TRACE(server->baseUrl());
        const auto result = client.send(withCredentials(server->url("/landing")));
        auto seen = landing(result);
        EXPECT_EQ(seen["path"], "/landing");
        // A POST answered by 302 goes on as a GET without its body, so the form data does not
        // reach the other server either.
        EXPECT_EQ(seen["method"], "GET");
        EXPECT_EQ(seen["body"], "");
        for (const char* name : kCredentials) EXPECT_FALSE(seen["headers"].contains(name)) << name;
        EXPECT_EQ(seen["headers"]["X-Trace"], "kept");
        EXPECT_EQ(seen["headers"]["Host"], server->host() + ":" + std::to_string(server->port()));
        ASSERT_TRUE(result);
        // The result names the request of the last hop, not the one the caller made.
        EXPECT_EQ(result->request.url, server->url("/landing"));
    }
}

TEST_F(RedirectCredentials, SameOriginHopsKeepCredentialsAndA307KeepsTheBody) {
    // 307 demands the same method and body again, and the target is the origin itself, so nothing
    // may be dropped.
    auto seen = landing(client.send(withCredentials(origin.url("/landing"), 307)));
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["body"], "user=me");
    for (const char* name : kCredentials) EXPECT_TRUE(seen["headers"].contains(name)) << name;
}

TEST_F(RedirectCredentials, ACredentialDroppedOnceStaysDroppedWhenTheChainComesBack) {
    // The chain is origin /start, otherHost /away, origin /back. Comparing only the last target
    // with the first would bring the credentials back, although another host chose that URL.
    const std::string back = origin.url("/back");
    auto seen =
        landing(client.send(withCredentials(otherHost.url("/away", {"status=302", hexParam("location", back)}))));
    EXPECT_EQ(seen["path"], "/back");
    for (const char* name : kCredentials) EXPECT_FALSE(seen["headers"].contains(name)) << name;
}

TEST_F(RedirectCredentials, LimitsAndUnfollowableLocations) {
    std::string url = origin.url("/end");
    // Built from the end backwards, so `url` finishes as /hop1, leading to /hop2, /hop3 and /end.
    // With two redirects allowed, /hop1 and /hop2 are followed and the 302 of /hop3 is the answer.
    for (int i = 3; i >= 1; --i)
        url = origin.url("/hop" + std::to_string(i), {"status=302", hexParam("location", url)});
    HttpRequest chain;
    chain.url = url;
    chain.maxRedirects = 2;
    // Every status is let through, so that the 302 is returned as a result and not as a
    // badResponse error.
    chain.validateStatus = [](std::optional<int>) { return true; };
    const auto stopped = client.send(chain);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->statusCode, 302);  // the third redirect answer comes back as it is
    EXPECT_EQ(nlohmann::json::parse(stopped->body)["path"], "/hop3");

    HttpRequest notFollowed = chain;
    notFollowed.followRedirects = false;
    EXPECT_EQ(nlohmann::json::parse(client.send(notFollowed)->body)["path"], "/hop1");

    HttpRequest elsewhere;
    // A redirect may not lead out of HTTP to another scheme. The error quotes the location so that
    // the user can see where the server pointed.
    elsewhere.url = origin.url("/r", {"status=302", hexParam("location", "ftp://127.0.0.2/file")});
    const auto refused = client.send(elsewhere);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Redirect failed: cannot follow the location \"ftp://127.0.0.2/file\"");
}

// Here the credential's header name comes from the request's auth settings, so the send itself has
// to tell the transport that X-Service-Key is a credential.
TEST(RedirectCredentialsOfASend, TheApiKeyOfTheAuthSchemeStaysWithItsHost) {
    CookieServer origin, other;
    origin.start("127.0.0.2");
    other.start("127.0.0.3");
    SendFixture fx;
    auto request = getRequest(origin.url("/start", {"status=302", hexParam("location", other.url("/landing"))}));
    request.auth.type = AuthType::apiKey;
    request.auth.apiKey = "X-Service-Key";
    request.auth.apiValue = "scheme-key";
    auto seen = echoed(fx.send(request));
    EXPECT_EQ(seen["path"], "/landing");
    EXPECT_FALSE(seen["headers"].contains("X-Service-Key"));
    // Shows that the key was sent to the origin; without this, its absence at the other host would
    // prove nothing.
    ASSERT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(origin.requests()[0].header("X-Service-Key"), "scheme-key");
}

}  // namespace
}  // namespace tolvo::testkit
