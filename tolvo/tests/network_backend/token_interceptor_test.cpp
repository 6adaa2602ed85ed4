/*
 * Takes the token interceptor of an AppDioClient through the life of a session: adding the bearer,
 * refreshing after a 401, resending the request and signing out when no refresh can help. The
 * interceptor reaches the stored tokens through callbacks over one shared TokenBox and is given a
 * second, plain client for its own requests. A forced end of the session shows in two places, the
 * sign-out counter in the box and an event on the session bus, which the tests read after draining
 * the event loop. The last test checks the static phrase and path helpers alone.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/events/org_access_event_bus.h"
#include "network/backend/app_token_interceptor.h"
#include "network/backend/token_refresh_call.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_backend.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using testkit::FakeBackend;

// The stored tokens as the token callbacks see them.
struct TokenBox {
    // Taken by every token callback, so a refresh replaces both tokens and raises the save count
    // as one step.
    std::mutex mutex;
    std::string access, refresh;
    int saves = 0, signOuts = 0;
};

class TokenInterceptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        user = backend.addUser("ada@example.com", "correct horse", "Ada Lovelace").id;
        const auto t = backend.issueTokens(user);
        box.access = t.accessToken;
        box.refresh = t.refreshToken;
        BackendClientSetup setup;
        setup.deviceId = [] { return std::optional<std::string>("dev-1"); };
        setup.orgAccessBus = &orgBus;
        setup.suspensionBus = &suspensionBus;
        client = std::make_shared<AppDioClient>(backend.baseUrl(), setup);
        // Only client gets the interceptor added below. What goes out through retry does not pass
        // it, so a refresh request cannot start a refresh of its own.
        retry = AppDioClient::plain(backend.baseUrl(), setup);
        // The wait function records the delay and returns at once, so the back-off costs no test
        // time and its lengths can be compared.
        interceptor = std::make_shared<AppTokenInterceptor>(
            retry, callbacks(), bus, [this](std::chrono::milliseconds d) { waits.push_back(d); });
        client->addInterceptor(interceptor);
        subscription = bus.stream().subscribe([this](const SessionExpiredEvent& e) { events.push_back(e); });
    }

    TokenInterceptorCallbacks callbacks() {
        TokenInterceptorCallbacks c;
        c.getAccessToken = [this] {
            std::lock_guard lock(box.mutex);
            // Wraps the string even when it is empty: a missing token reaches the interceptor as
            // an empty string and not as nullopt.
            return std::optional<std::string>(box.access);
        };
        c.getRefreshToken = [this] {
            std::lock_guard lock(box.mutex);
            return std::optional<std::string>(box.refresh);
        };
        c.saveTokens = [this](const std::string& a, const std::string& r) {
            std::lock_guard lock(box.mutex);
            box.access = a;
            box.refresh = r;
            ++box.saves;
        };
        c.onRefreshFailed = [this] {
            std::lock_guard lock(box.mutex);
            // Counts only and leaves the tokens in the box, so a later request still finds
            // whatever was stored.
            ++box.signOuts;
        };
        // The refresh call shares expiresIn with the fixture and stores the token lifetime there,
        // which is how a test can see it change from 0 to 3600.
        c.refreshTokens = makeRefreshTokensCall(retry, expiresIn);
        return c;
    }

    BackendResult get(const std::string& path) { return client->send(client->makeRequest("GET", path, {}, {})); }

    FakeBackend backend;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    FakeClock clock;
    // Built from clock, which therefore has to be declared before it.
    SessionExpirationEventBus bus{clock};
    TokenBox box;
    std::int64_t user = 0;
    std::shared_ptr<std::atomic<std::int64_t>> expiresIn = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<AppDioClient> client, retry;
    std::shared_ptr<AppTokenInterceptor> interceptor;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<SessionExpiredEvent> events;
    // Declared after events, so it is destroyed before the vector its callback writes to.
    Subscription subscription;
};

TEST_F(TokenInterceptorTest, SendsTheBearerOnlyToTheBackendAndNotToSignInPaths) {
    testkit::EchoServer other;
    other.start();
    ASSERT_TRUE(get("/api/v0/auth/me").has_value());
    get("/api/v0/auth/login");
    get(other.baseUrl() + "/steal");

    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/auth/me").at(0).header("Authorization"), "Bearer " + box.access);
    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/auth/login").at(0).header("Authorization"), "");
    // The result of the call to the other server is not checked, so its arrival is awaited for up
    // to five seconds before at(0) reads it.
    ASSERT_TRUE(runEventLoopUntil([&] { return !other.requests().empty(); }, 5000));
    EXPECT_EQ(other.requests().at(0).header("Authorization"), "");
}

TEST_F(TokenInterceptorTest, AnEmptyStoredTokenLeavesTheCallersHeader) {
    // With nothing stored the interceptor must not replace the header by a bare "Bearer ".
    box.access.clear();
    RequestOptions options;
    options.headers.set("Authorization", "Bearer mine");
    client->send(client->makeRequest("GET", "/api/v0/anything", {}, options));
    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/anything").at(0).header("Authorization"), "Bearer mine");
}

TEST_F(TokenInterceptorTest, AnExpiredTokenIsRefreshedOnceAndTheRequestResent) {
    backend.expireAccessTokens();
    // Copied before the request, because the refresh replaces the refresh token as well as the
    // access token.
    const auto oldRefresh = box.refresh;
    const auto answer = get("/api/v0/auth/me");
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->statusCode, 200);
    EXPECT_EQ(backend.refreshCount(), 1);
    EXPECT_NE(box.refresh, oldRefresh);
    EXPECT_EQ(*expiresIn, 3600);
    const auto resent = backend.requestsTo("GET", "/api/v0/auth/me");
    // The first request carried the expired token and was refused, the second is the resend. By
    // now box.access holds the token saved by the refresh, so the resend is compared with the new
    // one.
    ASSERT_EQ(resent.size(), 2u);
    EXPECT_EQ(resent[1].header("Authorization"), "Bearer " + box.access);
    EXPECT_EQ(resent[1].header("X-Device-ID"), "dev-1");
}

TEST_F(TokenInterceptorTest, ConcurrentUnauthorizedAnswersShareOneRefresh) {
    backend.expireAccessTokens();
    // Whether a 401 is handled while the refresh runs or after it ended, it shares that refresh.
    std::vector<Future<BackendResult>> calls;
    // All four calls are started before the first wait, so their 401 answers can overlap.
    for (int i = 0; i < 4; ++i) calls.push_back(client->get("/api/v0/auth/me"));
    for (auto& c : calls) {
        const auto& r = c.wait();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->statusCode, 200);
    }
    EXPECT_EQ(backend.refreshCount(), 1);
    EXPECT_EQ(box.saves, 1);
}

TEST_F(TokenInterceptorTest, AnUnauthorizedAnswerAfterAnotherCallersRefreshIsResentWithTheNewToken) {
    backend.expireAccessTokens();
    // Keeps the request at the backend until releaseHeld, which leaves room to change the stored
    // tokens while it is under way.
    backend.holdNext("GET", "/api/v0/auth/me");
    auto call = client->get("/api/v0/auth/me");
    // The store may only change once the request has arrived; otherwise it could already go out
    // with the new token and never meet a 401.
    ASSERT_TRUE(runEventLoopUntil([&] { return backend.requestsTo("GET", "/api/v0/auth/me").size() == 1; }, 10000));
    // While it was out, another caller refreshed: the store holds the new tokens.
    const auto fresh = backend.issueTokens(user);
    {
        std::lock_guard lock(box.mutex);
        box.access = fresh.accessToken;
        box.refresh = fresh.refreshToken;
    }
    backend.releaseHeld();
    const auto& answer = call.wait();
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->statusCode, 200);
    // The resend takes the token that is already in the store, so no refresh is spent on it.
    EXPECT_EQ(backend.refreshCount(), 0);
    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/auth/me").at(1).header("Authorization"),
              "Bearer " + fresh.accessToken);
}

TEST_F(TokenInterceptorTest, UnauthorizedOnSignInPathsOrWithoutTheCodeIsPassedOn) {
    // The two answers fail different conditions: this one has the UNAUTHORIZED code but comes from
    // a sign-in path, the next comes from an ordinary path but has no code. Both reach the caller
    // as plain 401 answers.
    backend.respondWith("POST", "/api/v0/auth/refresh", 401, {{"success", false}, {"code", "UNAUTHORIZED"}});
    backend.respondWith("GET", "/api/v0/plain", 401, {{"success", false}, {"error", "no code"}});
    const auto refresh =
        client->send(client->makeRequest("POST", "/api/v0/auth/refresh", nlohmann::json::object(), {}));
    const auto plain = get("/api/v0/plain");
    ASSERT_TRUE(refresh.has_value());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(refresh->statusCode, 401);
    EXPECT_EQ(plain->statusCode, 401);
    EXPECT_EQ(backend.refreshCount(), 0);
}

TEST_F(TokenInterceptorTest, ATerminatedSessionSignsOutWithoutRefreshing) {
    backend.respondWith("GET", "/api/v0/auth/me", 401,
                        {{"success", false}, {"code", "UNAUTHORIZED"}, {"error", "Your Session Has Been Terminated"}});
    const auto outcome = get("/api/v0/auth/me");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, BackendErrorKind::badResponse);
    // The caller gets an error with a fixed text and the 401 answer attached, while the event
    // below carries the backend's own wording.
    EXPECT_EQ(outcome.error().message, "Session terminated: Signed Out");
    EXPECT_EQ(outcome.error().response->statusCode, 401);
    EXPECT_EQ(backend.refreshCount(), 0);
    EXPECT_EQ(box.signOuts, 1);
    drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, SessionExpirationReason::tokenRevoked);
    EXPECT_EQ(events[0].message, "Your Session Has Been Terminated");
}

TEST_F(TokenInterceptorTest, ThreeFailedRefreshesWaitTwoAndFourSecondsThenSignOutOnce) {
    backend.expireAccessTokens();
    // The last argument scripts the failure for three requests, one for each refresh attempt.
    backend.respondWith("POST", "/api/v0/auth/refresh", 503, {{"success", false}}, 3);
    const auto outcome = get("/api/v0/auth/me");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message, "Token refresh failed");
    EXPECT_EQ(outcome.error().cause, "Token refresh failed after 3 attempts. Please login again.");
    // Two seconds pass after the first failure and four after the second. The third failure ends
    // the session without another wait.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(2), std::chrono::seconds(4)}));
    EXPECT_EQ(box.signOuts, 1);
    drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, SessionExpirationReason::refreshFailed);
}

TEST_F(TokenInterceptorTest, ARefreshAnswered404EndsAfterTheFirstAttempt) {
    backend.expireAccessTokens();
    backend.respondWith("POST", "/api/v0/auth/refresh", 404, {{"success", false}, {"error", "Session not found"}});
    const auto outcome = get("/api/v0/auth/me");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().cause, "Session expired: Session Ended");
    // No recorded wait means no second attempt was prepared: a 404 says the session is gone, and
    // repeating the refresh would not bring it back.
    EXPECT_TRUE(waits.empty());
    drainEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, SessionExpirationReason::sessionNotFound);
}

TEST_F(TokenInterceptorTest, AfterAForcedSignOutRefreshesFailFastUntilANewSessionStarts) {
    backend.expireAccessTokens();
    box.refresh.clear();
    EXPECT_EQ(get("/api/v0/auth/me").error().cause, "No refresh token available. Please login again.");
    // The second failure has another cause than the first: after the sign-out the interceptor no
    // longer looks for a refresh token, and the sign-out count stays at 1.
    EXPECT_EQ(get("/api/v0/auth/me").error().cause, "Session expired. Please login again.");
    EXPECT_EQ(box.signOuts, 1);

    // Signing in again starts a new session: its first expired token refreshes as usual.
    const auto t = backend.issueTokens(user);
    box.refresh = t.refreshToken;
    // An access token the backend does not know forces a 401, so the request can succeed only by
    // way of a refresh with the new refresh token.
    box.access = "stale";
    // Ends the fail-fast state left by the forced sign-out, which storing new tokens does not do
    // by itself.
    interceptor->onNewSession();
    const auto answer = get("/api/v0/auth/me");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->statusCode, 200);
    EXPECT_EQ(backend.refreshCount(), 1);
}

TEST(TokenInterceptorPhrases, DeadSessionPhrasesOfRefreshFailures) {
    using R = SessionExpirationReason;
    // A nullopt means that no phrase matched, so the failure gives no reason to end the session at
    // once.
    const std::vector<std::pair<std::string, std::optional<R>>> cases{
        {"token refresh failed: status code of 404", R::sessionNotFound},
        {"your session has expired", R::refreshTokenExpired},
        {"ended for security reasons", R::replayAttackDetected},
        {"please sign in again", R::replayAttackDetected},
        {"session could not be found", R::sessionNotFound},
        {"account suspended", R::accountDeactivated},
        {"status code of 500", std::nullopt},
    };
    for (const auto& [text, reason] : cases)
        EXPECT_EQ(AppTokenInterceptor::checkForImmediateLogout(text), reason) << text;
    EXPECT_TRUE(AppTokenInterceptor::isAuthEndpoint("/api/v0/auth/workos/magic-link/verify"));
    // Logout also lies below /api/v0/auth/, so sharing that prefix is not enough to count as a
    // sign-in path.
    EXPECT_FALSE(AppTokenInterceptor::isAuthEndpoint("/api/v0/auth/logout"));
}

}  // namespace
}  // namespace tolvo
