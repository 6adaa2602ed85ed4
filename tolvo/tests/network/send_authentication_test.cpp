/*
 * Sends requests with credentials set to servers on this machine and judges the result from what
 * those servers received. Schemes that need one request go to an echo server, whose JSON answer
 * repeats the headers and query it got, so a lost or altered header shows. Digest and NTLM go to a
 * server that challenges first, and proxy credentials to a proxy that counts what it relays. The
 * fixture's constructor starts the echo server, since a test needs its address before it can build
 * a request.
 */
#include <gtest/gtest.h>

#include "send_fixture.h"
#include "testing/auth_challenge_server.h"
#include "testing/auth_proxy_server.h"

namespace tolvo::testkit {
namespace {

class SendAuthentication : public ::testing::Test {
protected:
    EchoServer echo;
    SendFixture fx;
    SendAuthentication() { echo.start(); }

    // Returns the headers as the server saw them, not as the client meant to send them. A missing
    // name indexed on this temporary gives a JSON null, so the comparison fails instead of
    // throwing.
    nlohmann::json headersSentWith(const Auth& auth, const std::string& path = "/x?a=1") {
        auto r = getRequest(echo.baseUrl() + path);
        r.auth = auth;
        return echoed(fx.send(r))["headers"];
    }
};

TEST_F(SendAuthentication, SimpleSchemesSetTheirHeader) {
    Auth basic;
    basic.type = AuthType::basic;
    // Name and password are both empty, yet the header is still sent: the one byte ":" encodes to
    // "Og==" in Base64.
    EXPECT_EQ(headersSentWith(basic)["Authorization"], "Basic Og==");  // only the colon
    Auth bearer;
    bearer.type = AuthType::bearer;
    bearer.token = "{{t}}";
    auto r = getRequest(echo.baseUrl() + "/");
    r.auth = bearer;
    // The placeholder is resolved from the extra variables before the header is built, so the
    // server sees "tok" and not "{{t}}".
    EXPECT_EQ(echoed(fx.send(r, std::nullopt, {{"t", "tok"}}))["headers"]["Authorization"], "Bearer tok");
    Auth key;
    key.type = AuthType::apiKey;
    key.apiKey = "X-Key";
    key.apiValue = "v";
    EXPECT_EQ(headersSentWith(key)["X-Key"], "v");
    Auth jwt;
    jwt.type = AuthType::jwt;
    jwt.jwtSecret = "s";
    jwt.jwtPayload = "{\"sub\":1}";
    jwt.jwtHeaderName = "X-Jwt";
    jwt.jwtPrefix = "";
    // An empty prefix falls back to "Bearer ". The "ey" after it is how any JSON object starting
    // with {" looks in Base64url, and rfind from position 0 can match only at the start.
    EXPECT_EQ(headersSentWith(jwt)["X-Jwt"].get<std::string>().rfind("Bearer ey", 0), 0u);
    jwt.jwtPayload = "not json";
    // A payload that is not JSON yields no token. The request still goes out, only without the
    // header.
    EXPECT_FALSE(headersSentWith(jwt).contains("X-Jwt"));
    Auth oauth2;
    oauth2.type = AuthType::oauth2;
    oauth2.oauth2AccessToken = "at";
    EXPECT_EQ(headersSentWith(oauth2)["Authorization"], "Bearer at");
}

TEST_F(SendAuthentication, ApiKeyInTheQuery) {
    Auth key;
    key.type = AuthType::apiKey;
    key.apiKey = "api_key";
    key.apiValue = "secret value";
    key.apiIn = "query";
    auto r = getRequest(echo.baseUrl() + "/q?api_key=old&b=1");
    r.auth = key;
    // The new value takes the place of the old one, ahead of b=1, instead of being appended as a
    // second api_key. The blank is written as %20, not as a plus sign.
    EXPECT_EQ(echoed(fx.send(r))["query"], "api_key=secret%20value&b=1");
    r.auth.apiValue = "";
    // An empty value leaves the query as it was written, so "old" survives.
    EXPECT_EQ(echoed(fx.send(r))["query"], "api_key=old&b=1");
}

TEST_F(SendAuthentication, SignersAddTheirHeaders) {
    Auth aws;
    aws.type = AuthType::awsSigV4;
    aws.awsSigV4AccessKey = "AK";
    aws.awsSigV4SecretKey = "SK";
    aws.awsSigV4Region = "us-east-1";
    aws.awsSigV4Service = "execute-api";
    const auto awsHeaders = headersSentWith(aws);
    // Only the start is compared, because the rest of the value depends on the time of signing.
    EXPECT_EQ(awsHeaders["Authorization"].get<std::string>().rfind("AWS4-HMAC-SHA256 Credential=AK/", 0), 0u);
    EXPECT_TRUE(awsHeaders.contains("X-Amz-Date"));
    Auth oauth1;
    oauth1.type = AuthType::oauth1;
    oauth1.oauth1ConsumerKey = "ck";
    oauth1.oauth1ConsumerSecret = "cs";
    EXPECT_EQ(headersSentWith(oauth1)["Authorization"].get<std::string>().rfind("OAuth oauth_consumer_key=\"ck\"", 0),
              0u);
    Auth hawk;
    hawk.type = AuthType::hawk;
    hawk.hawkId = "id";
    hawk.hawkKey = "key";
    EXPECT_EQ(headersSentWith(hawk)["Authorization"].get<std::string>().rfind("Hawk id=\"id\"", 0), 0u);
}

TEST(SendHandshakes, DigestAnswersTheChallengeOnce) {
    AuthChallengeServer server;
    SendFixture fx;
    auto r = getRequest(server.baseUrl() + "/digest");
    r.auth.type = AuthType::digest;
    r.auth.digestUsername = "Mufasa";
    r.auth.digestPassword = "Circle Of Life";
    // One send covers the whole handshake: the 401 with the challenge is answered inside it, and
    // the caller sees just the final 200.
    const auto ok = fx.send(r);
    EXPECT_EQ(ok.statusCode, 200);
    EXPECT_EQ(ok.response.body, "welcome");
    // The digest is computed over the request path, so the uri field must hold the path and not
    // the full URL.
    EXPECT_NE(server.digestAnswer().find("uri=\"/digest\""), std::string::npos);

    // A refused answer must end the exchange: the 401 that follows it comes back as an ordinary
    // result, with its status text.
    r.auth.digestPassword = "wrong";
    const auto refused = fx.send(r);
    EXPECT_EQ(refused.statusCode, 401);
    EXPECT_EQ(refused.statusMessage, "Unauthorized");
}

// A bare 401 has no WWW-Authenticate header to compute a digest from. It is then a normal answer
// to hand on, not a failed send.
TEST(SendHandshakes, DigestWithoutChallengeReturnsThe401) {
    LoopbackServer plain;
    plain.http().Get("/locked", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
    plain.start();
    SendFixture fx;
    auto r = getRequest(plain.baseUrl() + "/locked");
    r.auth.type = AuthType::digest;
    r.auth.digestUsername = "u";
    const auto result = fx.send(r);
    EXPECT_EQ(result.statusCode, 401);
    EXPECT_EQ(result.statusMessage, "Unauthorized");
}

TEST(SendHandshakes, NtlmRunsThreeLegsOnOneConnection) {
    AuthChallengeServer server;
    SendFixture fx;
    auto r = getRequest(server.baseUrl() + "/ntlm");
    r.auth.type = AuthType::ntlm;
    r.auth.ntlmUsername = "User";
    r.auth.ntlmPassword = "Password";
    r.auth.ntlmDomain = "Domain";
    const auto ok = fx.send(r);
    EXPECT_EQ(ok.statusCode, 200);
    EXPECT_EQ(ok.response.body, "welcome");
    const auto ports = server.ntlmClientPorts();
    // NTLM authenticates a connection rather than a request. Equal client ports show that all
    // three legs shared one connection; on a new one the server's challenge from the second leg
    // would no longer apply. The size is asserted first because the indexing below relies on it.
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], ports[2]);
    EXPECT_EQ(ports[1], ports[2]);

    r.auth.ntlmPassword = "wrong";
    EXPECT_EQ(fx.send(r).statusCode, 401);
}

TEST(SendProxy, CredentialsGoOnlyWithTheRequestThatAsksForThem) {
    EchoServer target;
    target.start();
    AuthProxyServer proxy;
    SendFixture fx;
    // One fixture sends by proxy, directly and by proxy again, so settings or credentials left
    // over from an earlier send would show in the status or in the relay count.
    RequestSettingsModel viaProxy;
    viaProxy.proxyConfiguration.enabled = true;
    viaProxy.proxyConfiguration.host = "127.0.0.1";
    viaProxy.proxyConfiguration.port = proxy.port();
    viaProxy.proxyConfiguration.authentication = {true, "proxyuser", "proxypass"};
    const auto relayed = fx.send(getRequest(target.baseUrl() + "/via"), viaProxy);
    ASSERT_EQ(relayed.statusCode, 200) << relayed.toJson();
    EXPECT_EQ(echoed(relayed)["path"], "/via");
    EXPECT_EQ(proxy.relayed(), 1);

    EXPECT_EQ(fx.send(getRequest(target.baseUrl() + "/direct")).statusCode, 200);  // no proxy now
    EXPECT_EQ(proxy.relayed(), 1);

    // Without credentials the caller gets the proxy's own 407, and the relay count stays at 1.
    viaProxy.proxyConfiguration.authentication.enabled = false;
    EXPECT_EQ(fx.send(getRequest(target.baseUrl() + "/via"), viaProxy).statusCode, 407);
    // The list holds the target's host, so this send skips the proxy although it is still enabled,
    // and needs no credentials.
    viaProxy.proxyConfiguration.bypassList = {"127.0.0.1"};
    EXPECT_EQ(fx.send(getRequest(target.baseUrl() + "/bypassed"), viaProxy).statusCode, 200);
    EXPECT_EQ(proxy.relayed(), 1);
}

}  // namespace
}  // namespace tolvo::testkit
