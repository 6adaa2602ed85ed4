#include <gtest/gtest.h>

#include "core/validation/rate_limiter.h"
#include "core/validation/staleness_config.h"
#include "testing/fake_clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiterTest, DelaysGrowThenLockOutAndResetEndsIt) {
    FakeClock clock;
    RateLimiter limiter(clock);
    const std::string key = "ada@example.com";
    EXPECT_TRUE(limiter.checkAllowed(key).allowed);
    limiter.recordFailedAttempt(key);
    auto denied = limiter.checkAllowed(key);
    EXPECT_FALSE(denied.allowed);
    EXPECT_EQ(denied.getMessage(), "Please wait before trying again.");
    EXPECT_EQ(denied.retryAfter, 2000ms);
    clock.setNow(clock.now() + 2500ms);
    EXPECT_TRUE(limiter.checkAllowed(key).allowed);

    for (auto delay : {4s, 8s, 16s}) {
        limiter.recordFailedAttempt(key);
        EXPECT_EQ(limiter.checkAllowed(key).retryAfter, delay);
        clock.setNow(clock.now() + delay - 600ms);
        EXPECT_TRUE(limiter.checkAllowed(key).allowed);  // 0.6 s left is less than a whole second
    }
    limiter.recordFailedAttempt(key);  // the 5th
    auto locked = limiter.checkAllowed(key);
    EXPECT_EQ(locked.getMessage(), "Too many failed attempts. Please try again later.");
    EXPECT_EQ(locked.retryAfter, 900000ms);
    clock.setNow(clock.now() + 600s);
    limiter.recordFailedAttempt(key);  // locked again from now
    EXPECT_EQ(limiter.checkAllowed(key).retryAfter, 900000ms);
    limiter.resetAttempts(key);
    EXPECT_TRUE(limiter.checkAllowed(key).allowed);
    limiter.recordFailedAttempt(key);
    EXPECT_EQ(limiter.checkAllowed(key).retryAfter, 2000ms);  // counts as the first again
}

TEST(RateLimiterTest, QuietKeysAreForgottenAndLockOutsExpire) {
    FakeClock clock;
    RateLimiter limiter(clock);
    limiter.recordFailedAttempt("k");
    limiter.recordFailedAttempt("k");
    clock.setNow(clock.now() + 301s);
    EXPECT_TRUE(limiter.checkAllowed("k").allowed);
    limiter.recordFailedAttempt("k");
    EXPECT_EQ(limiter.checkAllowed("k").retryAfter, 2000ms);

    for (int i = 0; i < 5; ++i) limiter.recordFailedAttempt("l");
    clock.setNow(clock.now() + 900s);
    EXPECT_TRUE(limiter.checkAllowed("l").allowed);
    limiter.recordFailedAttempt("l");
    EXPECT_EQ(limiter.checkAllowed("l").retryAfter, 2000ms);
}

TEST(RateLimitResultTest, Messages) {
    struct Case {
        RateLimitResult result;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{true, std::nullopt, std::nullopt}, "Request allowed"},
        {{false, std::nullopt, std::nullopt}, "Request denied"},
        {{false, 1000ms, std::nullopt}, "Please wait 1 second before trying again."},
        {{false, 59000ms, std::nullopt}, "Please wait 59 seconds before trying again."},
        {{false, 120000ms, std::nullopt}, "Please wait 2 minutes before trying again."},
        {{false, 61000ms, "custom"}, "custom"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result.getMessage(), c.text);
}

TEST(StalenessConfigTest, ThresholdsAndAges) {
    FakeClock clock;
    EXPECT_EQ(StalenessConfig::getThreshold("organizations"), 300s);
    EXPECT_EQ(StalenessConfig::getThreshold("workspaces"), 120s);
    EXPECT_EQ(StalenessConfig::getThreshold("environments"), 120s);
    try {
        StalenessConfig::getThreshold("Organizations");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid entity type: Organizations");
    }
    EXPECT_TRUE(StalenessConfig::isStale(std::nullopt, 120s, clock));
    EXPECT_FALSE(StalenessConfig::isEntityStale("workspaces", clock.now() - 120s, clock));
    EXPECT_TRUE(StalenessConfig::isEntityStale("workspaces", clock.now() - 121s, clock));
}

}  // namespace
}  // namespace tolvo
