/*
 * Checks the sign-in services from the HTTP answer up to the sentence a user reads. The fixture
 * points both services at one client and a fake backend, whose scripted answers show how status
 * codes and bodies become typed failures. Further tests wire the token store into the client to
 * follow refresh, forced sign-out and a new sign-in, and drive expiry and retry timing without
 * real waiting. The last two cover the tables that turn failure texts and codes into messages.
 */
#include <gtest/gtest.h>

#include "core/auth/token_expiry_manager.h"
#include "core/credential_store.h"
#include "core/events/org_access_event_bus.h"
#include "services/auth/auth_api_service.h"
#include "services/auth/auth_error_messages.h"
#include "services/auth/retry_helper.h"
#include "services/auth/token_interceptor_wiring.h"
#include "services/auth/workos_auth_error.h"
#include "services/auth/workos_auth_service.h"
#include "testing/fake_backend.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;
using testkit::FakeBackend;

// Member order matters: the client takes the backend's address and pointers to both buses, the
// services share the client, and the token repository uses the credentials, bus and clock declared
// above it.
class AccountServicesTest : public ::testing::Test {
protected:
    std::shared_ptr<AppDioClient> makeClient() {
        BackendClientSetup s;
        // An empty optional stands for a device without an id, so requests are made without one
        // being supplied.
        s.deviceId = [] { return std::optional<std::string>(); };
        s.orgAccessBus = &orgBus;
        s.suspensionBus = &suspensionBus;
        return std::make_shared<AppDioClient>(backend.baseUrl(), s);
    }
    FakeBackend backend;
    OrgAccessEventBus orgBus;
    AccountSuspensionEventBus suspensionBus;
    std::shared_ptr<AppDioClient> client = makeClient();
    AuthApiService api{client};
    WorkOSAuthService workos{client};
    FakeClock clock;
    SessionExpirationEventBus bus{clock};
    InMemoryCredentialStore credentials;
    // The last argument stands in for sleeping and returns at once, so a wait the repository asks
    // for costs no test time.
    AuthTokenRepository tokens{credentials, bus, clock, [](std::chrono::milliseconds) {}};
};

TEST_F(AccountServicesTest, SessionsAreListedWithTheBearer) {
    const auto user = backend.addUser("ada@example.com", "pw-long-enough", "Ada");
    const auto t = backend.issueTokens(user.id);
    const auto sessions = api.getSessions(t.accessToken);
    ASSERT_TRUE(sessions.has_value()) << sessions.error().toString();
    ASSERT_EQ(sessions->data.sessions.size(), 1u);
    EXPECT_TRUE(sessions->data.sessions[0].isCurrent);
    EXPECT_EQ(sessions->data.total, 1);
    EXPECT_EQ(backend.requestsTo("GET", "/api/v0/auth/sessions").at(0).header("Authorization"),
              "Bearer " + t.accessToken);
}

// Each step scripts one answer and then makes the call that meets it. The backend's own text
// survives for the 401 and the 422, but a 503 gets a fixed sentence and its "down" is dropped. A
// body that can't be read, or a 200 that reports no success, gives the text of the operation that
// failed.
TEST_F(AccountServicesTest, RefusalsAndUnreadableAnswersOfTheAccountService) {
    backend.respondWith("GET", "/api/v0/auth/sessions", 401, {{"success", false}, {"error", "Token revoked"}});
    EXPECT_EQ(api.getSessions("t").error(), AuthException("Token revoked"));
    backend.respondWith("GET", "/api/v0/auth/sessions", 404, "not json");
    EXPECT_EQ(api.getSessions("t").error(), ServerException("Unable to load sessions. Please try again."));
    backend.respondWith("GET", "/api/v0/auth/sessions", 503, {{"success", false}, {"error", "down"}});
    EXPECT_EQ(api.getSessions("t").error(),
              ServerException("Our servers are having trouble. Please try again in a moment."));
    backend.respondWith("POST", "/api/v0/auth/register", 200, {{"success", false}});
    EXPECT_EQ(api.registerUser({"a@b.c", "pw", "A", {}}).error(),
              ServerException("Unable to create account. Please try again."));
    backend.respondWith("PUT", "/api/v0/auth/me", 422, {{"success", false}, {"error", "Name too long"}});
    EXPECT_EQ(api.updateProfile("t", {"x"}).error(), ValidationException("Name too long"));
    // Success is claimed, but the data has no tokens and the user has nothing but an id. Such an
    // answer must end as a failed sign-in and not as a half-filled session.
    backend.respondWith("POST", "/api/v0/auth/login", 200,
                        {{"success", true}, {"data", {{"user", {{"id", 1}}}, {"expires_in", 3600.9}}}});
    EXPECT_EQ(api.login({"a@b.c", "pw", {}}).error(), ServerException("Unable to sign in. Please try again."));
    EXPECT_EQ(nlohmann::json::parse(
                  VerifyCodeRequest{"a@b.c", "1", VerifyCodeType::passwordReset}.toJson().dump())["code_type"],
              "password_reset");
    // The text form hides the token, so that printing a request doesn't reveal it.
    EXPECT_EQ(RefreshTokenRequest{"secret"}.toString(), "RefreshTokenRequest(refreshToken: [REDACTED])");
}

// The hosted service maps answers differently from the account service above: here a 422 is an
// AuthException, there it was a ValidationException. Among the server errors, 503 has a fixed
// sentence, 501 passes on the backend's text, and 505 with a plain text body falls back to the
// service's own words.
TEST_F(AccountServicesTest, HostedSignInFailuresTakeTheServersTextOrTheServicesOwn) {
    backend.respondWith("POST", "/api/v0/auth/workos/email/login", 422,
                        {{"success", false}, {"error", "Invalid credentials"}});
    EXPECT_EQ(workos.signIn({"a@b.c", "x", {}}).error(), AuthException("Invalid credentials"));
    // A success with an empty data object still counts as a failure, because there is no session
    // to read from it.
    backend.respondWith("POST", "/api/v0/auth/workos/email/register", 200,
                        {{"success", true}, {"data", nlohmann::json::object()}});
    EXPECT_EQ(workos.signUp({"a@b.c", "x", "A", "B", {}}).error(),
              ServerException("Unable to create account. Please try again."));
    backend.respondWith("POST", "/api/v0/auth/workos/email/login", 503, {{"error", "down"}});
    EXPECT_EQ(workos.signIn({"a@b.c", "x", {}}).error(),
              ServerException("Server error. Please try again in a moment."));
    backend.respondWith("POST", "/api/v0/auth/workos/email/login", 501, {{"error", "Not implemented"}});
    EXPECT_EQ(workos.signIn({"a@b.c", "x", {}}).error(), ServerException("Not implemented"));
    backend.respondWith("POST", "/api/v0/auth/workos/email/login", 505, "plain text");
    EXPECT_EQ(workos.signIn({"a@b.c", "x", {}}).error(), ServerException("Sign in failed"));
    const auto link = workos.sendMagicLink({"a@b.c", std::nullopt});
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->data.expiresInSeconds, 600);
}

// Goes through three stages on one client: a refresh that works, a refresh that is refused and
// signs the user out, and a new sign-in after which refreshing works again. The order matters,
// since the third stage needs the signed-out state left by the second.
TEST_F(AccountServicesTest, TheWiredInterceptorRefreshesThroughTheTokenStoreAndANewSignInReopensIt) {
    std::atomic<int> signOuts{0};
    TokenInterceptorWiring wiring(
        client, tokens, [&] { ++signOuts; }, bus, [](std::chrono::milliseconds) {});
    const auto user = backend.addUser("ada@example.com", "pw-long-enough", "Ada");
    auto t = backend.issueTokens(user.id);
    ASSERT_TRUE(
        tokens.saveTokens(AuthTokenModel::fromApiResponse(t.accessToken, t.refreshToken, 3600, user.id, clock)));

    // By the fake clock the stored token is valid for another 3600 seconds, so it is the backend's
    // refusal that leads to the refresh. The caller sees just the final 200, while the store now
    // holds a different access token for the same user.
    backend.expireAccessTokens();
    auto me = client->send(client->makeRequest("GET", "/api/v0/auth/me", {}, {}));
    ASSERT_TRUE(me.has_value());
    EXPECT_EQ(me->statusCode, 200);
    EXPECT_NE(tokens.getAccessToken(), t.accessToken);
    EXPECT_EQ(tokens.getUserId(), user.id);

    backend.expireAccessTokens();
    backend.revokeRefreshTokens();
    // With the refresh refused there is nothing left to retry with: the request fails, the
    // sign-out callback runs exactly once and the stored tokens are gone.
    backend.respondWith("POST", "/api/v0/auth/refresh", 404, {{"success", false}});
    EXPECT_FALSE(client->send(client->makeRequest("GET", "/api/v0/auth/me", {}, {})).has_value());
    EXPECT_EQ(signOuts, 1);
    EXPECT_FALSE(tokens.hasTokens());

    t = backend.issueTokens(user.id);
    // Saving new tokens is enough to lower the sign-out flag; nothing is called on the wiring
    // itself. The expired token that follows must then be refreshed as in the first stage.
    ASSERT_TRUE(
        tokens.saveTokens(AuthTokenModel::fromApiResponse(t.accessToken, t.refreshToken, 3600, user.id, clock)));
    EXPECT_FALSE(wiring.logoutTriggered());
    backend.expireAccessTokens();
    me = client->send(client->makeRequest("GET", "/api/v0/auth/me", {}, {}));
    ASSERT_TRUE(me.has_value());
    EXPECT_EQ(me->statusCode, 200);
}

TEST_F(AccountServicesTest, TokenStoreReadsAndWrites) {
    // The time is a whole minute plus 250 ms, and 3600 seconds more keep that fraction, so the
    // stored text ends in ":00.250" in a time zone with a whole-minute offset.
    clock.setNow(Clock::TimePoint(std::chrono::microseconds(1767261600250000)));  // some local time .250
    ASSERT_TRUE(tokens.updateTokens("a", 3600, "r"));
    const auto stored = *credentials.peek(AuthTokenRepository::kTokenExpiresAtKey);
    EXPECT_TRUE(stored.ends_with(":00.250")) << stored;
    EXPECT_EQ(tokens.getTokenExpiryDate(), clock.now() + 3600s);
    // Seven microseconds more turn the fraction into six digits, .250007. A lifetime of 0 makes
    // the expiry equal to the current time.
    clock.setNow(clock.now() + 7us);
    ASSERT_TRUE(tokens.updateTokens("a", 0, "r"));
    EXPECT_TRUE(credentials.peek(AuthTokenRepository::kTokenExpiresAtKey)->ends_with(".250007"));

    // A number followed by other characters is refused as a whole, not read as 4.
    credentials.write(AuthTokenRepository::kUserIdKey, "4x2");
    EXPECT_FALSE(tokens.getUserId().has_value());
    credentials.write(AuthTokenRepository::kUserIdKey, "42");
    EXPECT_EQ(tokens.getUserId(), 42);
    // An empty access token still counts as stored, so hasTokens must not be taken to mean that
    // the token is usable.
    credentials.write(AuthTokenRepository::kAccessTokenKey, "");
    EXPECT_TRUE(tokens.hasTokens());
    credentials.write(AuthTokenRepository::kTokenExpiresAtKey, "soon");
    EXPECT_FALSE(tokens.getTokenExpiryDate().has_value());

    // The device id outlives a sign-out: clearing the tokens leaves it in place, and asking again
    // returns the same one.
    const auto uuid = tokens.getOrCreateDeviceUuid();
    ASSERT_TRUE(uuid.has_value());
    ASSERT_TRUE(tokens.clearTokens());
    EXPECT_FALSE(tokens.hasTokens());
    EXPECT_EQ(tokens.getOrCreateDeviceUuid(), uuid);

    std::vector<SessionExpiredEvent> events;
    auto sub = bus.stream().subscribe([&](const SessionExpiredEvent& e) { events.push_back(e); });
    EXPECT_EQ(tokens.requireAccessToken().error(), AuthException("Not authenticated"));
    // The second refusal gives the same error but no second event, so listeners hear of one lost
    // session once. Events are delivered through the queue, hence the drain before counting.
    EXPECT_EQ(tokens.requireAccessToken().error(), AuthException("Not authenticated"));
    drainEvents();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reason, SessionExpirationReason::sessionNotFound);
}

// A refresh is due 300 seconds before expiry. With 60 seconds left that moment has passed, so the
// callback runs inside scheduleRefresh itself.
TEST(TokenExpiryManager, RefreshesFiveMinutesBeforeExpiryOrAtOnce) {
    FakeClock clock;
    int refreshes = 0;
    TokenExpiryManager manager(
        [&] {
            ++refreshes;
            return makeReadyFuture(Result<void>());
        },
        clock, clock);
    manager.scheduleRefresh(clock.now() + 60s);
    EXPECT_EQ(refreshes, 1);
    manager.scheduleRefresh(clock.now() + 3600s);
    // Scheduling again replaces the earlier timer and doesn't add one, otherwise a single expiry
    // would cause two refreshes.
    manager.scheduleRefresh(clock.now() + 3600s);
    EXPECT_EQ(clock.activeTimerCount(), 1);
    // 3600 - 300 = 3300 seconds, less one millisecond: at 3,299,999 ms nothing may have run, and
    // the next millisecond fires the refresh.
    clock.advance(std::chrono::milliseconds((3600 - 300) * 1000 - 1));
    EXPECT_EQ(refreshes, 1);
    clock.advance(1ms);
    EXPECT_EQ(refreshes, 2);
    manager.scheduleRefresh(clock.now() + 3600s);
    // After cancelling, even passing the whole lifetime leaves the count at 2.
    manager.cancelRefresh();
    clock.advance(3600s);
    EXPECT_EQ(refreshes, 2);
}

TEST(RetryHelper, RetriesNetworkAndServerFailuresThreeTimes) {
    std::vector<std::pair<int, std::chrono::milliseconds>> retries;
    int runs = 0;
    const auto onRetry = [&](int n, std::chrono::milliseconds w, const BackendException&) {
        retries.push_back({n, w});
    };
    // Takes the place of the real waiting, so the 7 seconds of delays are reported to onRetry but
    // not spent.
    const auto none = [](std::chrono::milliseconds) {};
    auto failing = RetryHelper::retry<int>(
        [&]() -> AttemptOutcome<int> {
            ++runs;
            return std::unexpected(AttemptFailure(NetworkException("offline")));
        },
        onRetry, none);
    // Four runs are the first attempt plus three retries. The wait doubles each time, from 1000 to
    // 2000 to 4000 ms.
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(retries, (std::vector<std::pair<int, std::chrono::milliseconds>>{{1, 1000ms}, {2, 2000ms}, {3, 4000ms}}));
    runs = 0;
    // A refused sign-in would be refused again, so it is reported after a single run.
    RetryHelper::retry<int>(
        [&]() -> AttemptOutcome<int> {
            ++runs;
            return std::unexpected(AttemptFailure(AuthException("no")));
        },
        onRetry, none);
    EXPECT_EQ(runs, 1);
    // Raw transport errors are sorted by the same rule: a 503 may pass and is worth another try,
    // while a 404 or a cancelled request is final. An empty result means that it must not be
    // retried.
    BackendError bad;
    bad.kind = BackendErrorKind::badResponse;
    bad.response = BackendResponse{};
    bad.response->statusCode = 503;
    EXPECT_TRUE(RetryHelper::retryable(bad).has_value());
    bad.response->statusCode = 404;
    EXPECT_FALSE(RetryHelper::retryable(bad).has_value());
    bad.kind = BackendErrorKind::cancel;
    bad.response.reset();
    EXPECT_FALSE(RetryHelper::retryable(bad).has_value());
}

TEST(AuthErrorMessages, OperationTablesThenCommonThenTheTextThenTheFallback) {
    using O = AuthOperation;
    // The same text can match several entries, so the operation decides: "email already used;
    // already verified" gives the registration message for signup and the verified message for
    // emailVerification. Matching ignores case. A text that matches nothing is shown with a
    // capital first letter if it reads like a sentence. An exception name in front, a line break,
    // an empty text or 301 characters lead to the operation's fallback, and an operation value
    // outside the table gets the general one.
    const std::vector<std::tuple<std::string, O, std::string>> cases{
        {"INVALID CREDENTIALS", O::login, "The email or password you entered is incorrect. Please try again."},
        {"rate limit hit", O::login, "Too many attempts. Please wait a few minutes and try again."},
        {"too many requests", O::forgotPassword, "Please wait a few minutes before requesting another reset link."},
        {"email already used; already verified", O::signup,
         "This email is already registered. Try signing in instead."},
        {"email already used; already verified", O::emailVerification, "Your email is already verified."},
        {"code not found", O::verifyCode, "No verification code found. Please request a new one."},
        {"matches previous password", O::resetPassword,
         "Your new password must be different from your previous password."},
        {"gateway timeout", O::login, "Connection timed out. Please check your internet and try again."},
        {"Our servers are having trouble. Please try again in a moment.", O::login,
         "Our servers are having trouble. Please try again in a moment."},
        {"something odd happened", O::signup, "Something odd happened"},
        {"ServerException: boom", O::login, "Unable to sign in. Please try again."},
        {"two\nlines", O::tokenRefresh, "Your session has ended. Please sign in again."},
        {"", O::joinOrganization, "Unable to join organization. Please try again."},
        {std::string(301, 'x'), O::verifyCode, "Unable to verify code. Please try again."},
        {"Exception: x", static_cast<O>(8), "Something went wrong. Please try again."},
    };
    for (const auto& [text, op, expected] : cases)
        EXPECT_EQ(AuthErrorMessages::getUserFriendlyMessage(text, op), expected) << text;
}

TEST(WorkOSAuthError, RefusalsAreSortedByTheirCodeAndNeverByTheirWords) {
    using T = WorkOSAuthErrorType;
    struct Case {
        BackendException failure;
        T type;
        std::string message;
    };
    // Known codes choose the type. Some also bring a fixed sentence, while WEAK_PASSWORD keeps the
    // backend's wording with a capital first letter, as it may state the required length. An
    // unknown code is treated like a missing one: the type is unknown and the text stays. Network
    // failures take a sentence of their own, and server failures keep theirs.
    const std::vector<Case> cases{
        {AuthException("Invalid credentials", "INVALID_CREDENTIALS"), T::invalidCredentials,
         "Invalid email or password"},
        {AuthException("password must be at least 10 characters", "WEAK_PASSWORD"), T::weakPassword,
         "Password must be at least 10 characters"},
        {AuthException("This account has been disabled", "ACCOUNT_DISABLED"), T::accountDisabled,
         "This account has been disabled"},
        {AuthException("Too many tries", "RATE_LIMITED"), T::rateLimited,
         "Too many attempts. Please wait and try again."},
        // Without a code the words decide nothing: the backend's sentence is shown as it is.
        {AuthException("Your membership was disabled by an administrator"), T::unknown,
         "Your membership was disabled by an administrator"},
        {AuthException("Please generate a new code"), T::unknown, "Please generate a new code"},
        {AuthException("Invalid credentials", "SOMETHING_NEW"), T::unknown, "Invalid credentials"},
        {AuthException(std::string(301, 'a')), T::unknown, "Something went wrong. Please try again."},
        {NetworkException("Connection timed out. Please check your internet and try again."), T::networkError,
         "Unable to connect. Check your internet connection."},
        {ServerException("Unable to create account. Please try again."), T::serverError,
         "Unable to create account. Please try again."},
    };
    for (const auto& c : cases) {
        const auto e = WorkOSAuthError::fromException(c.failure, std::string("a@b.c"));
        EXPECT_EQ(e.type, c.type) << c.failure.toString();
        EXPECT_EQ(e.message, c.message) << c.failure.toString();
        EXPECT_EQ(e.email, "a@b.c");
        // The full text of the failure is kept beside the friendly message, so replacing the
        // wording loses nothing needed for diagnosis.
        EXPECT_EQ(e.technicalDetails, c.failure.toString());
    }
    // A failure of this program's own is told as it is, whatever words it holds.
    const auto local = WorkOSAuthError::fromMessage("The keychain is disabled", "The keychain is disabled");
    EXPECT_EQ(local.type, T::unknown);
    EXPECT_EQ(local.message, "The keychain is disabled");
}

}  // namespace
}  // namespace tolvo
