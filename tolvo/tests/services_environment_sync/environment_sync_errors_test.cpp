/*
 * Checks the value types of environment sync without a server or database: how backend errors turn
 * into user-facing ones, and how the results of a run describe themselves and compare. Conversion
 * looks at the message text before it falls back on the error type, so wording chosen elsewhere
 * affects the outcome. Results are stamped from the clock passed to them, which lets a test
 * control their moment.
 */
#include <gtest/gtest.h>

#include "services/environment_sync/environment_sync_exception.h"
#include "services/environment_sync/environment_sync_result.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using Code = EnvironmentSyncErrorCode;

TEST(EnvironmentSyncErrors, BackendErrorsBecomeUserFacingErrors) {
    struct Case {
        BackendException error;
        Code code;
        const char* message;
        std::optional<int> status;
    };
    // The order of the rules matters. "Environment NOT FOUND (429)" becomes notFound with 404, so
    // that text wins over the 429 next to it and is matched regardless of case. Network errors are
    // told apart by wording and carry no status; one that mentions neither a timeout nor a
    // connection error, such as "Too many requests. Please try again later.", ends as offline.
    const Case cases[] = {
        {ServerException("Environment NOT FOUND (429)"), Code::notFound, "Environment no longer exists", 404},
        {ServerException("HTTP 429 from proxy"), Code::rateLimited, "Too many requests", 429},
        {ServerException("boom"), Code::serverError, "Something went wrong on our end", 500},
        {NotFoundException("gone"), Code::notFound, "Environment no longer exists", 404},
        {NetworkException("Request timeout. Please check your connection."), Code::timeout, "Request timed out", {}},
        {NetworkException("Connection error. Please check your internet connection."),
         Code::connectionFailed,
         "Unable to connect to server",
         {}},
        {NetworkException("Too many requests. Please try again later."), Code::offline, "No internet connection", {}},
        {ValidationException("Environment already exists"), Code::conflict, "A name already exists", 409},
        {ValidationException("name must not be empty"), Code::validationFailed, "name must not be empty", 400},
        {AuthException("403 Forbidden"), Code::forbidden, "You don't have permission to create environment", 403},
        {AuthException("Invalid or expired token"), Code::unauthorized, "Session expired", 401},
    };
    for (const auto& c : cases) {
        // The second argument names the attempted action and is worked into the forbidden message.
        const auto e = EnvironmentSyncException::convert(c.error, "create environment");
        EXPECT_EQ(e.code(), c.code) << c.error.toString();
        EXPECT_EQ(e.message(), c.message) << c.error.toString();
        EXPECT_EQ(e.statusCode(), c.status) << c.error.toString();
    }
    // An exception from outside the backend gets a general text; its own "disk full" does not
    // reach the user.
    const auto other = EnvironmentSyncException::convert(std::runtime_error("disk full"), "sync");
    // The HTTP part is printed when there is a status, as the rate limit below shows, and left out
    // here.
    EXPECT_EQ(other.toString(), "EnvironmentSyncException: An unexpected error occurred [unknown]");
    EXPECT_EQ(EnvironmentSyncException::rateLimited().toString(),
              "EnvironmentSyncException: Too many requests [rateLimited] (HTTP 429)");
    EXPECT_EQ(EnvironmentSyncException::conflict("key").message(), "A key with this name already exists");
    EXPECT_EQ(toString(Code::connectionFailed), "EnvironmentSyncErrorCode.connectionFailed");
    // A timeout may pass on a second try, while a missing environment stays missing.
    EXPECT_TRUE(EnvironmentSyncException::timeout().isRetryable());
    EXPECT_FALSE(EnvironmentSyncException::notFound().isRetryable());
}

TEST(EnvironmentSyncResults, SummariesFollowTheFirstRuleThatApplies) {
    FakeClock clock;
    using R = EnvironmentSyncResult;
    // A failure gives its message or "Sync failed", then a skip gives its reason or "Sync
    // skipped", and after that the counts decide. Zero counts are dropped, and so is a group
    // without any: 2 added and 1 deleted environments with 5 updated variables read "Environments:
    // +2, -1 | Variables: ~5".
    const std::pair<R, const char*> cases[] = {
        {R::failure(std::nullopt, std::nullopt, false, clock), "Sync failed"},
        {R::failure(std::nullopt, "Network unavailable. Using cached data.", true, clock),
         "Network unavailable. Using cached data."},
        {R::skippedWith(std::nullopt, clock), "Sync skipped"},
        {R::succeeded({}, {}, clock), "Already up to date"},
        {R::succeeded({}, {.varDeleted = 3}, clock), "Variables: -3"},
        {R::succeeded({}, {.envAdded = 2, .envDeleted = 1, .varUpdated = 5}, clock),
         "Environments: +2, -1 | Variables: ~5"},
        {R::succeeded({}, {.envAdded = 1, .envUpdated = 1, .envDeleted = 1}, clock), "Environments: +1, ~1, -1"},
    };
    for (const auto& [result, summary] : cases) EXPECT_EQ(result.summary(), summary);

    // 35900 microseconds are cut to 35 ms, not rounded to 36.
    const auto done = R::succeeded(std::chrono::microseconds(35900), {.envAdded = 1, .varAdded = 2}, clock);
    EXPECT_EQ(done.toString(),
              "EnvironmentSyncResult(success: true, skipped: false, isOffline: false, envAdded: 1, envUpdated: 0, "
              "envDeleted: 0, varAdded: 2, varUpdated: 0, varDeleted: 0, duration: 35ms)");
    EXPECT_EQ(done.durationMs(), 35);
    EXPECT_FALSE(R::skippedWith("x", clock).durationMs());
    // A skipped run counts as a success but has no duration, so callers that care whether anything
    // ran must look at skipped too.
    EXPECT_TRUE(R::skippedWith("x", clock).success);
}

TEST(EnvironmentSyncResults, EqualityIgnoresTheDurationButNotTheMoment) {
    FakeClock clock;
    // These two differ in duration alone, 1 ms against 9 ms, and must compare equal.
    const auto a = EnvironmentSyncResult::succeeded(std::chrono::milliseconds(1), {.envAdded = 1}, clock);
    const auto b = EnvironmentSyncResult::succeeded(std::chrono::milliseconds(9), {.envAdded = 1}, clock);
    EXPECT_EQ(a, b);
    // One millisecond on the clock is enough to make an otherwise identical result unequal.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_NE(a, EnvironmentSyncResult::succeeded(std::chrono::milliseconds(1), {.envAdded = 1}, clock));
}

}  // namespace
}  // namespace tolvo
