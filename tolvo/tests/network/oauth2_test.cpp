/*
 * Runs OAuth 2 token requests, token renewal and the browser sign-in against loopback servers, so
 * whole flows go over real HTTP without an outside provider. The token tests check how answers are
 * parsed and what form reaches the endpoint. The refresh tests drive OAuth2AutoRefresher with a
 * fake clock, and a server that holds its answer makes two sends overlap at a known point. The
 * browser tests replace the browser by a function that follows the authorization URL straight to
 * the redirect URI. That function runs inside the authorization call, so the callback arrives on
 * the thread that is about to wait for it.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <thread>

#include "network/oauth2_authorization_service.h"
#include "network/oauth2_token_service.h"
#include "send_fixture.h"
#include "testing/fake_clock.h"
#include "testing/fake_oauth_server.h"

namespace tolvo::testkit {
namespace {

TEST(OAuth2Tokens, AnswersAreParsedIntoRecords) {
    // Parsing takes the current time as an argument, so the expiry can be checked exactly: 1000 s
    // plus expires_in=60 must give 1060 s.
    const auto now = Clock::TimePoint(std::chrono::seconds(1000));
    struct Case {
        int status;
        std::string body;
        bool success;
        std::string error;
        std::string description;
    };
    // The rows separate an error the server named from an answer that cannot be read: a JSON array
    // and an HTML page both give decode_error with their status. The last row fixes the
    // precedence: an answer that has an access_token is a success even if it also holds an "error"
    // member.
    const std::vector<Case> cases{
        {400, R"({"error":"invalid_grant"})", false, "invalid_grant", "Token request failed with status 400"},
        {200, "[1]", false, "decode_error", "Could not parse token response (status 200)"},
        {500, "<html>oops</html>", false, "decode_error", "Could not parse token response (status 500)"},
        {200, R"({"token_type":"bearer"})", false, "decode_error", "Response missing access_token"},
        {200, R"({"error":"x","access_token":"a"})", true, "", ""},
    };
    for (const auto& c : cases) {
        const auto r = OAuth2TokenService::parseResponse(c.status, c.body, now);
        EXPECT_EQ(r.success, c.success) << c.body;
        if (!c.success) {
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(r.errorDescription, c.description);
        }
    }
    // A body in form encoding is read as well as JSON. Its values are percent-decoded ("a%20b"
    // becomes "a b"), and the textual "60" still gives a number of seconds.
    const auto form = OAuth2TokenService::parseResponse(200, "access_token=a%20b&token_type=bearer&expires_in=60", now);
    EXPECT_TRUE(form.success);
    EXPECT_EQ(form.accessToken, "a b");
    EXPECT_EQ(form.tokenType, "bearer");
    EXPECT_EQ(form.expiresAt, now + std::chrono::seconds(60));
    EXPECT_EQ(form.toString(),
              "OAuth2TokenResponse(success, tokenType: bearer, expiresIn: 60, hasRefreshToken: false)");
    // Fractions are cut off, not rounded (3599.9 gives 3599), so a token is not taken to live
    // longer than the server said. Text that is no number gives no lifetime instead of zero.
    EXPECT_EQ(OAuth2TokenService::parseExpiresIn(3599.9), 3599);
    EXPECT_EQ(OAuth2TokenService::parseExpiresIn("3600"), 3600);
    EXPECT_EQ(OAuth2TokenService::parseExpiresIn("soon"), std::nullopt);
}

TEST(OAuth2Tokens, RequestsGoToTheEndpointAsForms) {
    FakeOAuthServer server;
    server.start();
    OAuth2TokenService service;
    // The form is compared as a whole, which fixes the order of its fields. The space in the code
    // goes out as "+", the empty client secret is still written as "client_secret=", and no
    // code_verifier field appears.
    const auto ok =
        service.exchangeAuthorizationCode("cid", "", "the code", "http://127.0.0.1/cb", "", server.tokenUrl());
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(ok.accessToken, "tok-1");
    const auto [body, contentType] = server.lastForm();
    EXPECT_EQ(body,
              "grant_type=authorization_code&code=the+code&redirect_uri=http%3A%2F%2F127.0.0.1%2Fcb&client_id=cid&"
              "client_secret=");
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");

    // Both URLs are turned down before anything is sent, which the request count shows by staying
    // at the 1 from the exchange above.
    EXPECT_EQ(service.refreshToken("c", std::nullopt, "r", std::nullopt, "ftp://x/token").error, "invalid_request");
    EXPECT_EQ(service.refreshToken("c", std::nullopt, "r", std::nullopt, "").errorDescription, "Token URL is required");
    EXPECT_EQ(server.tokenRequests(), 1);
    // A refused connection is reported as an error in the returned record, so callers need no
    // exception handling for network trouble.
    const auto closed = service.refreshToken("c", std::nullopt, "r", std::nullopt, "http://127.0.0.1:1/token");
    EXPECT_EQ(closed.error, "network_error");
}

// A token endpoint that holds its answer until released, so that concurrent refreshes overlap.
struct GatedTokenServer : LoopbackServer {
    // Guards `open` and is held while `calls` goes up. One condition variable serves both the
    // handlers waiting for release and the tests waiting for calls, so its signals must use
    // notify_all: notify_one could wake the wrong kind of waiter.
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    // Atomic because the tests also read it without taking the lock.
    std::atomic<int> calls{0};
    std::string answer = R"({"access_token":"fresh","refresh_token":"rotated","expires_in":3600})";

    GatedTokenServer() {
        http().Post("/token", [this](const httplib::Request&, httplib::Response& res) {
            // The call is counted and announced before the handler starts to wait, so a test can
            // see that a request has arrived while its answer is still held. The wait gives up
            // after 10 s and answers anyway, so a test that never releases does not hang here.
            std::unique_lock lock(mu);
            ++calls;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
            res.set_content(answer, "application/json");
        });
        start();
    }
    // Lets a held handler go when a test leaves early; it would otherwise sit out its 10 s.
    ~GatedTokenServer() { release(); }
    bool waitForCalls(int count) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return calls.load() >= count; });
    }
    // `open` stays true afterwards, so later requests are answered at once; a test that needs no
    // overlap calls this up front. The lock is dropped before the signal so that woken threads can
    // take it straight away.
    void release() {
        {
            std::lock_guard lock(mu);
            open = true;
        }
        cv.notify_all();
    }
};

// Polls `done` (a safety net of 30 s) where the thing waited for has no signal of its own.
bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Time running out returns false instead of failing the test here, so the caller can still
    // release the server and join its threads before it reports.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Builds a request whose token runs out `left` after the fake clock's time; a negative value means
// it has already expired. The expiry is stored as local date and time text, so the refresher has
// to parse it back.
RequestData expiringRequest(const std::string& tokenUrl, const FakeClock& clock, std::chrono::seconds left) {
    RequestData r;
    r.auth.type = AuthType::oauth2;
    r.auth.oauth2AccessToken = "old";
    r.auth.oauth2RefreshToken = "refresh-1";
    r.auth.oauth2TokenURL = tokenUrl;
    r.auth.oauth2ClientId = "cid";
    r.auth.oauth2TokenExpiresAt = isoLocalDateTime(clock.now() + left);
    return r;
}

TEST(OAuth2Refresh, OnlyTokensAboutToExpireAreRefreshedOnceForConcurrentSends) {
    GatedTokenServer server;
    FakeClock clock;
    std::vector<Auth> stored;
    // The callback may run on either of the sending threads, so the list it fills needs its own
    // lock.
    std::mutex storedMu;
    OAuth2AutoRefresher refresher(std::make_shared<OAuth2TokenService>(), clock,
                                  [&](const RequestData&, const Auth& a) {
                                      std::lock_guard lock(storedMu);
                                      stored.push_back(a);
                                  });
    const std::string url = server.baseUrl() + "/token";
    // With 31 s left the token is used as it is, while the 30 s used further down starts a
    // refresh: the two values pin the threshold from both sides.
    EXPECT_EQ(refresher.refreshIfNeeded(expiringRequest(url, clock, std::chrono::seconds(31)))->auth.oauth2AccessToken,
              "old");
    auto noExpiry = expiringRequest(url, clock, std::chrono::seconds(0));
    // An expiry that cannot be read counts as unknown, not as past, so the token is sent unchanged
    // and the endpoint sees no call.
    noExpiry.auth.oauth2TokenExpiresAt = "not a date";
    EXPECT_EQ(refresher.refreshIfNeeded(noExpiry)->auth.oauth2AccessToken, "old");
    EXPECT_EQ(server.calls.load(), 0);

    const auto request = expiringRequest(url, clock, std::chrono::seconds(30));
    RequestData first, second;
    std::thread a([&] { first = refresher.refreshIfNeeded(request).value(); });
    // The second thread starts only when the first one's request is being held at the endpoint, so
    // it is sure to find a refresh in progress.
    EXPECT_TRUE(server.waitForCalls(1));
    std::thread b([&] { second = refresher.refreshIfNeeded(request).value(); });
    // The waiting send is looked up by token URL and client id, the pair that two sends must share
    // to join one refresh. Releasing the server before this would let the first refresh finish
    // early, and the second send might then never meet it.
    const bool joined = waitFor([&] { return OAuth2AutoRefresher::sendsWaitingForRefresh(url, "cid") == 1; });
    server.release();
    // Both joins come before `first`, `second` and `stored` are read, which makes those plain
    // reads free of a race with the threads.
    a.join();
    b.join();
    EXPECT_TRUE(joined) << "the second send joins the running refresh";
    EXPECT_EQ(server.calls.load(), 1);
    EXPECT_EQ(first.auth.oauth2AccessToken, "fresh");
    EXPECT_EQ(second.auth.oauth2AccessToken, "fresh");
    EXPECT_EQ(first.auth.oauth2RefreshToken, "rotated");
    // The renewal is stored once, by the send that asked for it.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].oauth2RefreshToken, "rotated");
}

TEST(OAuth2Refresh, AnswerWithoutRefreshTokenKeepsTheOldOneAndSendsTheNewToken) {
    GatedTokenServer server;
    // The answer has neither a refresh token nor a lifetime, and it is set before the first
    // request since the handler reads it. Releasing now makes the server answer without holding.
    server.answer = R"({"access_token":"fresh"})";
    server.release();
    EchoServer echo;
    echo.start();
    FakeClock clock;
    auto request = expiringRequest(server.baseUrl() + "/token", clock, std::chrono::seconds(-5));
    OAuth2AutoRefresher refresher(std::make_shared<OAuth2TokenService>(), clock);
    const auto refreshed = refresher.refreshIfNeeded(request);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->auth.oauth2RefreshToken, "refresh-1");
    // The old expiry is cleared, not kept: left in place, it would mark the fresh token as already
    // expired and every later send would refresh again.
    EXPECT_TRUE(refreshed->auth.oauth2TokenExpiresAt.empty());

    // `request` itself still holds "old" and the past expiry, so the data source has to refresh on
    // its own. The echo then proves that the new token is the one that went out.
    DioRequestDataSource source(
        {.tokenRefresher = std::make_shared<OAuth2AutoRefresher>(std::make_shared<OAuth2TokenService>(), clock)});
    request.url = echo.baseUrl() + "/api";
    const auto sent = source.executeBlocking(request, nullptr, {}, std::nullopt);
    ASSERT_TRUE(sent);
    EXPECT_EQ(echoed(*sent)["headers"]["Authorization"], "Bearer fresh");
}

// Send refreshes an expiring token the way the record authenticates its client: by a Basic
// header, which a server that takes nothing else accepts, or in the form body.
TEST(OAuth2Refresh, TheRefreshAuthenticatesTheClientAsTheRecordSays) {
    FakeOAuthServer server;
    server.acceptOnlyBasic("Basic Y2lkOnMzY3JldA==");
    server.answer(200, {{"access_token", "fresh"}});
    server.start();
    FakeClock clock;
    auto request = expiringRequest(server.tokenUrl(), clock, std::chrono::seconds(-5));
    request.auth.oauth2ClientSecret = "s3cret";
    OAuth2AutoRefresher refresher(std::make_shared<OAuth2TokenService>(), clock);
    request.auth.oauth2ClientAuthentication = "header";
    EXPECT_EQ(refresher.refreshIfNeeded(request)->auth.oauth2AccessToken, "fresh");
    // With header authentication the form carries no client_id and no client_secret; the
    // credentials travel in one place only.
    EXPECT_EQ(server.lastForm().first, "grant_type=refresh_token&refresh_token=refresh-1");

    // Refused in the body: the token has run out, so the send is refused with the server's answer.
    request.auth.oauth2ClientAuthentication = "body";
    // The earlier refresh handed back a changed copy and left `request` as it was, so this call
    // starts again from the expired token.
    const auto refused = refresher.refreshIfNeeded(request);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("failed: Token request failed with status 401 (invalid_client)."), std::string::npos)
        << refused.error();
    EXPECT_EQ(server.lastForm().first,
              "grant_type=refresh_token&refresh_token=refresh-1&client_id=cid&client_secret=s3cret");
    // In body mode no Authorization header is sent at all, so the two ways never mix.
    EXPECT_EQ(server.lastAuthorization(), "");
}

// Plays the provider: reads the authorization URL and sends the browser to the redirect URI.
struct FakeBrowser {
    // Recorded even when `opens` is false; a test can read here which authorization URL the
    // service built.
    std::string openedUrl{};
    std::string callbackQuery{};  // added to the redirect; "{state}" is replaced by the state sent
    bool opens = true;

    // Returns false where a real browser could not be started. Otherwise it performs the redirect
    // before returning, so the callback server must already be listening when the service calls
    // this.
    bool open(const std::string& url) {
        openedUrl = url;
        if (!opens) return false;
        httplib::Request parsed;
        const auto q = url.find('?');
        httplib::detail::parse_query_text(url.substr(q + 1), parsed.params);
        const std::string redirect = parsed.get_param_value("redirect_uri");
        std::string query = callbackQuery;
        // Putting in the state that was really sent makes the callback match this flow; a query
        // without the placeholder goes out as written, which is how a wrong state is played. The 7
        // is the length of "{state}".
        if (const auto at = query.find("{state}"); at != std::string::npos)
            query.replace(at, 7, parsed.get_param_value("state"));
        const auto pathStart = redirect.find('/', redirect.find("://") + 3);
        httplib::Client client(redirect.substr(0, pathStart));
        client.Get(redirect.substr(pathStart) + "?" + query);  // arrives before the wait begins
        return true;
    }
};

TEST(OAuth2Browser, PkceFlowEndsInATokenFromTheEndpoint) {
    FakeOAuthServer tokens;
    tokens.start();
    FakeBrowser browser{.callbackQuery = "code=abc&state={state}"};
    bool foreground = false;
    OAuth2AuthorizationService service(
        std::make_shared<OAuth2TokenService>(), [&](const std::string& url) { return browser.open(url); },
        [&] { foreground = true; });
    // Port 0 asks for any free port, so parallel runs do not collide; the service has to put the
    // port it got into the redirect URI. The URL already has a client_id, which must not survive
    // next to the real one.
    const auto result = service.authorizeWithPKCE("https://provider.test/authorize?client_id=old&x=1", "cid",
                                                  "http://127.0.0.1:0/callback", "", tokens.tokenUrl());
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(foreground);
    httplib::Params sent;
    httplib::detail::parse_query_text(browser.openedUrl.substr(browser.openedUrl.find('?') + 1), sent);
    EXPECT_EQ(sent.count("client_id"), 1u);
    EXPECT_EQ(sent.find("client_id")->second, "cid");
    // An empty scope leaves the parameter out instead of sending "scope=".
    EXPECT_EQ(sent.count("scope"), 0u);
    EXPECT_EQ(sent.find("state")->second.size(), 43u);
    EXPECT_EQ(sent.find("code_challenge_method")->second, "S256");
    const std::string form = tokens.lastForm().first;
    // The 14 is the length of "code_verifier=". If the verifier were the last field, the search
    // for "&" would find nothing and the rest of the form would be taken.
    const auto verifierAt = form.find("code_verifier=") + 14;
    const std::string verifier = form.substr(verifierAt, form.find('&', verifierAt) - verifierAt);
    // 43 characters is the shortest verifier that PKCE allows.
    EXPECT_EQ(verifier.size(), 43u);
    // The challenge went to the authorization page and the verifier to the token endpoint.
    // Deriving one from the other shows that both requests used the same pair, without which a
    // provider would refuse the code.
    EXPECT_EQ(PKCEPair::generateCodeChallenge(verifier), sent.find("code_challenge")->second);
}

TEST(OAuth2Browser, FailuresBecomeAuthorizationErrors) {
    FakeBrowser denied{.callbackQuery = "error=access_denied&state={state}"};
    OAuth2AuthorizationService service(std::make_shared<OAuth2TokenService>(),
                                       [&](const std::string& url) { return denied.open(url); });
    // Turns the outcome into text so that each failure is one comparison. An exception of another
    // type is not caught here and fails the test.
    auto message = [&](auto run) -> std::string {
        try {
            run();
        } catch (const OAuth2AuthorizationException& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] {
                  service.authorizeWithAuthorizationCode("https://p.test/a", "c", "s", "http://127.0.0.1:0/cb", {},
                                                         "https://p.test/t");
              }),
              "access_denied");
    // The service's lambda refers to `denied` by reference, so this change reaches the service
    // built above.
    denied.opens = false;
    EXPECT_EQ(message([&] {
                  service.authorizeWithPKCE("https://p.test/a", "c", "http://127.0.0.1:0/cb", {}, "https://p.test/t");
              }),
              "Failed to open browser");

    // A callback with a foreign state neither completes nor ends the flow: the service goes on
    // waiting until its time-out. That is set to 200 ms here to keep the test short.
    FakeBrowser wrongState{.callbackQuery = "code=abc&state=forged"};
    OAuth2AuthorizationService impatient(
        std::make_shared<OAuth2TokenService>(), [&](const std::string& url) { return wrongState.open(url); }, {},
        std::chrono::milliseconds(200));
    EXPECT_EQ(message([&] {
                  impatient.authorizeWithPKCE("https://p.test/a", "c", "http://127.0.0.1:0/cb", {}, "https://p.test/t");
              }),
              "Authorization timed out. Please try again.");
}

TEST(OAuth2Browser, CallbackServerPortRules) {
    // A port counts only if it is written and is not 80; both other cases give no value.
    EXPECT_EQ(OAuth2CallbackServer::extractPort("http://localhost:9000/cb"), 9000);
    EXPECT_EQ(OAuth2CallbackServer::extractPort("http://localhost/cb"), std::nullopt);
    EXPECT_EQ(OAuth2CallbackServer::extractPort("http://localhost:80/cb"), std::nullopt);
    // The port really bound is inserted while host and path stay as registered.
    EXPECT_EQ(OAuth2AuthorizationService::buildEffectiveRedirectUri("http://localhost/callback", 8123),
              "http://localhost:8123/callback");
    // start(0) returns the port the system chose. Binding the same one again must throw, since a
    // callback could otherwise reach the wrong flow.
    OAuth2CallbackServer first;
    const int port = first.start(0);
    OAuth2CallbackServer second;
    EXPECT_THROW(second.start(port), OAuth2CallbackServerException);
}

}  // namespace
}  // namespace tolvo::testkit
