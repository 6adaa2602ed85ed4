#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/crypto/digest.h"
#include "common/text/base64.h"
#include "common/text/hex.h"
#include "internal/http/auth.h"
#include "internal/http/aws_v4.h"
#include "internal/http/client.h"
#include "testing/fake_oauth_server.h"
#include "testing/loopback_server.h"

namespace {

using namespace tolvo::cli;
using namespace tolvo::cli::http;
namespace common = tolvo::common;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));  // 2023-11-14T22:13:20Z

OutgoingRequest outgoing(const std::string& url = "https://h.example/p") {
    OutgoingRequest r;
    r.method = "GET";
    r.url = url;
    return r;
}

config::AuthConfig authOf(const std::string& type) {
    config::AuthConfig a;
    a.type = type;
    return a;
}

struct Fixed {
    std::chrono::system_clock::time_point t = kNow;
    AuthEnvironment env(TokenCache* cache = nullptr) {
        return AuthEnvironment{cache, [this] { return t; }};
    }
};

TEST(ApplyAuth, SimpleSchemes) {
    auto r = outgoing();
    ApplyAuth(r, authOf("basic"), {});
    EXPECT_EQ(r.headers.get("Authorization"), "Basic Og==");

    auto basic = authOf("basic");
    basic.username = "{{user}}";
    basic.password = "p";
    ApplyAuth(r, basic, {{"user", "u"}});
    EXPECT_EQ(r.headers.get("Authorization"), "Basic dTpw");

    auto bearer = authOf("bearer");
    bearer.token = "{{t}}";
    ApplyAuth(r, bearer, {{"t", "abc"}});
    EXPECT_EQ(r.headers.get("Authorization"), "Bearer abc");

    auto none = outgoing();
    for (const char* type : {"", "none", "digest", "inherit", "Bearer"}) ApplyAuth(none, authOf(type), {});
    ApplyAuth(none, std::nullopt, {});
    EXPECT_TRUE(none.headers.entries().empty());
}

TEST(ApplyAuth, ApiKeyInQueryReplacesEarlierValuesAndSorts) {
    auto key = authOf("apikey");
    key.key = "api_key";
    key.value = "{{k}}";
    key.in = "query";
    auto r = outgoing("https://h/p?z=1&api_key=old&a=2&api_key=older#frag");
    ApplyAuth(r, key, {{"k", "new v"}});
    // As on Send: in place of the first pair of its name, escaped as a secret; the query as written.
    EXPECT_EQ(r.url, "https://h/p?z=1&api_key=new%20v&a=2#frag");
    EXPECT_TRUE(r.headers.entries().empty());

    key.in = "header";
    key.key = "x-api-key";
    auto h = outgoing("https://h/p?q=1");
    ApplyAuth(h, key, {{"k", "v"}});
    ASSERT_EQ(h.headers.entries().size(), 1u);
    EXPECT_EQ(h.headers.entries()[0], (std::pair<std::string, std::string>{"x-api-key", "v"}))
        << "the name goes as written";
    EXPECT_EQ(h.url, "https://h/p?q=1");
}

std::string jwtPart(const std::string& token, int index) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (std::size_t dot; (dot = token.find('.', pos)) != std::string::npos; pos = dot + 1)
        parts.push_back(token.substr(pos, dot - pos));
    parts.push_back(token.substr(pos));
    return parts.at(index);
}

nlohmann::json jwtJson(const std::string& token, int index) {
    std::string b64 = jwtPart(token, index);
    for (char& c : b64) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (b64.size() % 4) b64 += '=';
    return nlohmann::json::parse(*common::base64Decode(b64, {.skipLineBreaks = true}));
}

TEST(ApplyAuth, JwtSignsWithHmacAndKeepsTheHeaderHonest) {
    Fixed clock;
    struct Case {
        const char* algorithm;
        const char* payload;
        const char* headers;
        const char* wantAlg;
        const char* wantToken;  // signed with `openssl dgst -<sha> -hmac sekrit -binary`, base64url
        nlohmann::json wantClaims;
        nlohmann::json wantExtraHeader;
    } cases[] = {
        {"",
         "",
         "",
         "HS256",
         "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpYXQiOjE3MDAwMDAwMDB9.2VO_WORO1yU5BmaEmAfnXmjoPv-1Q95HGH85uMBjbKw",
         {{"iat", 1700000000}},
         nullptr},
        {"hs512",
         R"({"sub":"{{who}}","iat":5})",
         "",
         "HS512",
         "eyJhbGciOiJIUzUxMiIsInR5cCI6IkpXVCJ9.eyJpYXQiOjUsInN1YiI6Im1lIn0."
         "9krWYS2UfbvO5VFSZR0uiBPWUiTbkA-IOPAgmbAT1sLOp7rZzuo8BAcMDEy18xJ7lwbf_-4IxtqFQFfqr7vh1Q",
         {{"sub", "me"}, {"iat", 5}},
         nullptr},
        {"HS384",
         "not json",
         "not json",
         "HS384",
         "eyJhbGciOiJIUzM4NCIsInR5cCI6IkpXVCJ9.eyJpYXQiOjE3MDAwMDAwMDB9."
         "FEQsM1MfZGI-2xon2eknKK3_Q5vgDS21q2xVSVfpl7M3N7uaSr0WCvBph7sy6U9o",
         {{"iat", 1700000000}},
         nullptr},
        {"RS256",
         "",
         R"({"kid":"k1"})",
         "HS256",
         "eyJhbGciOiJIUzI1NiIsImtpZCI6ImsxIiwidHlwIjoiSldUIn0.eyJpYXQiOjE3MDAwMDAwMDB9."
         "uG3Azdt8e92opu4HtBOxjAG-bP_z_1nTbDNuJpcxLGs",
         {{"iat", 1700000000}},
         {{"kid", "k1"}}},
        // A header text cannot relabel the signed token as unsigned.
        {"",
         "",
         R"({"alg":"none","typ":"at+jwt"})",
         "HS256",
         "eyJhbGciOiJIUzI1NiIsInR5cCI6ImF0K2p3dCJ9.eyJpYXQiOjE3MDAwMDAwMDB9.pv9XcJBL2TM7COs4xBJd7IuNzZ6YOx4E7zmLCJ-0O-"
         "c",
         {{"iat", 1700000000}},
         {{"typ", "at+jwt"}}},
    };
    for (const auto& c : cases) {
        auto jwt = authOf("jwt");
        jwt.secret = "{{s}}";
        jwt.algorithm = c.algorithm;
        jwt.payload = c.payload;
        jwt.headers = c.headers;
        auto r = outgoing();
        ApplyAuth(r, jwt, {{"s", "sekrit"}, {"who", "me"}}, clock.env());
        const std::string auth = r.headers.get("Authorization");
        ASSERT_THAT(auth, StartsWith("Bearer ")) << c.algorithm;
        const std::string token = auth.substr(7);
        const auto header = jwtJson(token, 0);
        EXPECT_EQ(header["alg"], c.wantAlg) << c.algorithm;
        if (c.wantExtraHeader.is_object())
            for (const auto& [k, v] : c.wantExtraHeader.items()) EXPECT_EQ(header[k], v);
        else
            EXPECT_EQ(header["typ"], "JWT");
        EXPECT_EQ(jwtJson(token, 1), c.wantClaims) << c.algorithm;
        EXPECT_EQ(token, c.wantToken) << c.algorithm;
    }
}

TEST(ApplyAuth, OAuth2StoredTokenWinsEvenWhenEmpty) {
    tolvo::testkit::FakeOAuthServer server;
    server.start();
    TokenCache cache;
    auto oauth = authOf("oauth2");
    oauth.token = "{{missing_is_empty}}";
    oauth.clientId = "id";
    oauth.clientSecret = "secret";
    oauth.tokenUrl = server.tokenUrl();
    auto r = outgoing();
    ApplyAuth(r, oauth, {{"missing_is_empty", ""}}, {&cache, {}});
    EXPECT_EQ(r.headers.get("Authorization"), "Bearer ");
    EXPECT_EQ(server.tokenRequests(), 0);

    // Without a token and a secret no token can be had: the request is refused, naming the grant.
    oauth.token.clear();
    oauth.clientSecret.clear();
    auto none = outgoing();
    const auto refused = ApplyAuth(none, oauth, {}, {&cache, {}});
    EXPECT_FALSE(none.headers.has("Authorization"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused,
              "The run could not get a token for the OAuth 2.0 Client Credentials grant: the grant needs a client ID "
              "and a client secret to request a token.");
    EXPECT_EQ(server.tokenRequests(), 0);
}

TEST(ApplyAuth, OAuth2ClientCredentialsAreFetchedOnceAndCached) {
    tolvo::testkit::FakeOAuthServer server;
    server.start();
    Fixed clock;
    TokenCache cache([&clock] { return clock.t; });
    auto oauth = authOf("oauth2");
    oauth.clientId = "{{cid}}";
    oauth.clientSecret = "s3cret";
    oauth.tokenUrl = "{{tokenUrl}}";
    oauth.scope = "read write";
    oauth.clientAuthentication = "header";
    const templating::Variables vars{{"cid", "client-1"}, {"tokenUrl", server.tokenUrl()}};
    for (int i = 0; i < 2; ++i) {
        auto r = outgoing();
        ApplyAuth(r, oauth, vars, clock.env(&cache));
        EXPECT_EQ(r.headers.get("Authorization"), "Bearer tok-1");
    }
    EXPECT_EQ(server.tokenRequests(), 1);
    const auto [body, contentType] = server.lastForm();
    EXPECT_EQ(body, "grant_type=client_credentials&scope=read+write");
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(server.lastAuthorization(), "Basic Y2xpZW50LTE6czNjcmV0");
}

// A server that takes only HTTP Basic: "header" sends the client that way (id and secret
// form-encoded before base64); the body form is what such a server refuses, and it is what a
// record without the choice (stored before it existed) keeps sending.
TEST(ApplyAuth, OAuth2ClientAuthenticationByHeaderOrBody) {
    struct Case {
        std::string placement;
        std::string bearer;
        std::string form;
        std::string authorization;
    };
    const Case cases[] = {
        {"", "", "client_id=my+client&client_secret=p%40ss%3Aw%2Frd&grant_type=client_credentials", ""},
        {"header", "Bearer tok-1", "grant_type=client_credentials", "Basic bXkrY2xpZW50OnAlNDBzcyUzQXclMkZyZA=="},
        {"body", "", "client_id=my+client&client_secret=p%40ss%3Aw%2Frd&grant_type=client_credentials", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("placement " + c.placement);
        tolvo::testkit::FakeOAuthServer server;
        server.acceptOnlyBasic("Basic bXkrY2xpZW50OnAlNDBzcyUzQXclMkZyZA==");
        server.start();
        TokenCache cache;
        auto oauth = authOf("oauth2");
        oauth.clientId = "my client";
        oauth.clientSecret = "p@ss:w/rd";
        oauth.tokenUrl = server.tokenUrl();
        oauth.clientAuthentication = c.placement;
        auto r = outgoing();
        ApplyAuth(r, oauth, {}, {&cache, {}});
        EXPECT_EQ(r.headers.has("Authorization") ? r.headers.get("Authorization") : "", c.bearer);
        EXPECT_EQ(server.lastForm().first, c.form);
        EXPECT_EQ(server.lastAuthorization(), c.authorization);
    }
}

TEST(ApplyAuth, OAuth2CachedTokenExpiresWhenItsAnswerSays) {
    tolvo::testkit::FakeOAuthServer server;
    server.answer(200, {{"access_token", "short"}, {"expires_in", 60}});
    server.start();
    Fixed clock;
    TokenCache cache([&clock] { return clock.t; });
    auto oauth = authOf("oauth2");
    oauth.clientId = "c";
    oauth.clientSecret = "s";
    oauth.tokenUrl = server.tokenUrl();
    auto r = outgoing();
    ApplyAuth(r, oauth, {}, clock.env(&cache));
    clock.t += std::chrono::seconds(29);
    ApplyAuth(r, oauth, {}, clock.env(&cache));
    EXPECT_EQ(server.tokenRequests(), 1);
    // Within 30 seconds of its end it is renewed before the request goes, as on Send.
    server.answer(200, {{"access_token", "fresh"}});
    clock.t += std::chrono::seconds(2);
    ApplyAuth(r, oauth, {}, clock.env(&cache));
    EXPECT_EQ(server.tokenRequests(), 2);
    EXPECT_EQ(r.headers.get("Authorization"), "Bearer fresh");
}

TEST(ApplyAuth, OAuth2RefusesErrorAnswersAndRedirects) {
    struct Case {
        int status;
        nlohmann::json body;
        bool viaRedirect;
    } cases[] = {
        {400, {{"access_token", "looks-valid"}, {"error", "invalid_client"}}, false},
        {200, {{"token_type", "Bearer"}}, false},
        {200, {{"access_token", ""}}, false},
        {200, {{"access_token", "would-leak"}}, true},
    };
    for (const auto& c : cases) {
        tolvo::testkit::FakeOAuthServer server;
        server.answer(c.status, c.body);
        server.start();
        TokenCache cache;
        auto oauth = authOf("oauth2");
        oauth.clientId = "c";
        oauth.clientSecret = "s";
        oauth.tokenUrl = c.viaRedirect ? server.movedUrl() : server.tokenUrl();
        for (int i = 0; i < 2; ++i) {
            auto r = outgoing();
            // Not sent at all: without its token it would go out unauthenticated.
            EXPECT_TRUE(ApplyAuth(r, oauth, {}, {&cache, {}}).has_value()) << c.body.dump();
            EXPECT_FALSE(r.headers.has("Authorization")) << c.body.dump();
        }
        // Nothing was cached, so each request asked again; a redirect was never followed.
        EXPECT_EQ(server.tokenRequests(), c.viaRedirect ? 0 : 2) << c.body.dump();
    }
}

TEST(AwsV4, PartsOfTheCanonicalRequest) {
    EXPECT_EQ(awsV4CanonicalURI("https://h"), "/");
    EXPECT_EQ(awsV4CanonicalURI("https://h/a%20b/%7Ex/c%2Fd"), "/a%20b/~x/c/d");
    EXPECT_EQ(awsV4CanonicalQueryString("https://h/p?b=2&a=1"), "a=1&b=2");
    EXPECT_EQ(awsV4CanonicalQueryString("https://h/p?a=1&a-b=2&s=x/y"), "a-b=2&a=1&s=x%2Fy");
    EXPECT_EQ(awsV4CanonicalQueryString("https://h/p"), "");
    EXPECT_EQ(awsV4URIEncode("a/b c*", false), "a/b%20c%2A");
    EXPECT_EQ(awsV4URIEncode("a/b", true), "a%2Fb");
    EXPECT_EQ(common::hexLower(
                  awsV4DeriveSigningKey("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20120215", "us-east-1", "iam")),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
    auto r = outgoing();
    r.headers.set("X-Spaced", "  a  b  ");
    r.headers.set("Host", "h");
    const auto [lines, signedHeaders] = awsV4CanonicalHeaders(r);
    EXPECT_EQ(lines, "host:h\nx-spaced:a  b\n");
    EXPECT_EQ(signedHeaders, "host;x-spaced");
    EXPECT_EQ(awsV4HashedPayload(r), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

config::AuthConfig awsAuth() {
    auto a = authOf("aws_v4");
    a.accessKey = "AKID";
    a.secretKey = "{{sk}}";
    a.region = "eu-west-1";
    a.service = "execute-api";
    return a;
}

TEST(AwsV4, SignsTheRequestWithoutTheHeaderItReplaces) {
    Fixed clock;
    auto r = outgoing("https://api.example:8443/v1/items?b=2&a=1");
    r.headers.set("Authorization", "Bearer stale");
    r.headers.set("User-Agent", "Tolvo-CLI/0.2.0");
    auto a = awsAuth();
    a.sessionToken = "sess";
    ApplyAuth(r, a, {{"sk", "secret"}}, clock.env());
    EXPECT_EQ(r.headers.get("X-Amz-Date"), "20231114T221320Z");
    EXPECT_EQ(r.headers.get("X-Amz-Security-Token"), "sess");
    EXPECT_EQ(r.headers.get("Host"), "api.example:8443");
    const std::string auth = r.headers.get("Authorization");
    EXPECT_THAT(auth, StartsWith("AWS4-HMAC-SHA256 Credential=AKID/20231114/eu-west-1/execute-api/aws4_request, "
                                 "SignedHeaders=host;user-agent;x-amz-date;x-amz-security-token, Signature="));

    // The signature a server computes over what is sent: the canonical request (the four signed
    // headers, the empty body's hash) written out by hand and signed with `openssl dgst -mac HMAC`
    // along the key chain "AWS4secret" -> 20231114 -> eu-west-1 -> execute-api -> aws4_request.
    EXPECT_THAT(auth, testing::EndsWith("Signature=7111cae9429017744b9a8f3d74edbb168f23b36ab8b8fde33154236a613c4c9a"));
}

TEST(AwsV4, IncompleteCredentialsLeaveTheRequestUnsigned) {
    auto a = awsAuth();
    a.region.clear();
    auto r = outgoing();
    ApplyAuth(r, a, {{"sk", "secret"}});
    EXPECT_TRUE(r.headers.entries().empty());
}

TEST(AwsV4, TheBodyIsStillSentInFull) {
    tolvo::testkit::EchoServer echo;
    echo.start();
    config::Request req;
    req.method = "PUT";
    req.url = echo.baseUrl() + "/obj";
    req.body = config::RequestBody{"raw", "payload bytes", "text/plain"};
    req.auth = awsAuth();
    auto r = Client(ClientOptions{}).Execute({{"sk", "secret"}}, req);
    ASSERT_TRUE(r) << r.error();
    const auto j = nlohmann::json::parse(r->Body);
    EXPECT_EQ(j["body"], "payload bytes");
    EXPECT_THAT(j["headers"]["Authorization"].get<std::string>(),
                HasSubstr("SignedHeaders=accept;content-type;host;user-agent;x-amz-date,"));
}

}  // namespace
