// Cookie maintenance on the fake clock, statistics and the security audit.
#include "core/event_loop.h"
#include "jar_fixture.h"
#include "services/cookies/cookie_background_service.h"
#include "services/cookies/cookie_statistics_service.h"
#include "testing/fake_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

namespace tolvo {
namespace {

using namespace std::chrono;
using ::testing::Contains;
using ::testing::ElementsAre;

class CountingCache : public CookieCacheMaintenance {
public:
    int cleanups = 0;
    nlohmann::json getStatistics() override { return nlohmann::json::object(); }
    void performCleanup() override { ++cleanups; }
};

// Runs the work at once; holds the completion back while `hold` is set.
struct ManualRunner {
    bool hold = false;
    std::deque<std::pair<std::function<void()>, std::function<void(std::exception_ptr)>>> pending;

    CookieBackgroundService::TaskRunner runner() {
        return [this](std::function<void()> work, std::function<void(std::exception_ptr)> done) {
            pending.emplace_back(std::move(work), std::move(done));
            if (!hold) completeAll();
        };
    }
    void completeAll() {
        while (!pending.empty()) {
            auto [work, done] = std::move(pending.front());
            pending.pop_front();
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            done(failure);
        }
    }
};

class CookieMaintenanceTest : public ::testing::Test {
protected:
    CookieTime fakeNow() const {
        return floor<microseconds>(CookieTime(duration_cast<microseconds>(clock.now().time_since_epoch())));
    }

    HttpCookieModel expiredCookie(std::string name) {
        auto c = testkit::cookie(std::move(name), "1", "example.com");
        c.expires = fakeNow() - hours(1);
        return c;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : service.events()) out.push_back(e.message);
        return out;
    }

    FakeClock clock;
    testkit::Jar jar;
    ManualRunner manual;
    std::shared_ptr<CountingCache> cache = std::make_shared<CountingCache>();
    CookieBackgroundService service{
        cache, MaintenanceConfig{}, jar.repository, std::make_shared<CookieSecurityService>(clock), clock,
        clock, manual.runner()};
};

TEST_F(CookieMaintenanceTest, StartRunsAHealthCheckThenCleanupAndHealthTimers) {
    auto session = expiredCookie("session");
    session.sessionCookie = true;  // still found by cleanup
    jar.repository->insertCookie(session);
    jar.repository->insertCookie(expiredCookie("old"));
    jar.repository->insertCookie(testkit::cookie("fresh", "1", "example.com"));

    EXPECT_TRUE(service.start().isReady());
    service.start();  // a second start only logs
    EXPECT_EQ(clock.activeTimerCount(), 2);
    EXPECT_THAT(messages(), ElementsAre("Background service started successfully"));

    clock.advance(seconds(299));
    EXPECT_EQ(service.statistics().cleanupOperations, 0);
    clock.advance(seconds(1));
    EXPECT_EQ(service.statistics().cleanupOperations, 1);
    EXPECT_EQ(service.statistics().expiredCookiesRemoved, 2);
    EXPECT_EQ(cache->cleanups, 1);
    for (const auto& c : jar.memory->rows) EXPECT_EQ(c.enabled, c.name == "fresh") << c.name;
    EXPECT_THAT(messages(), Contains("Task MaintenanceTaskType.cleanup completed in 0ms"));

    clock.advance(seconds(600));  // two more cleanups find only disabled ones, then the health check
    EXPECT_EQ(service.statistics().expiredCookiesRemoved, 2);
    EXPECT_THAT(messages(), Contains("Task MaintenanceTaskType.healthCheck completed in 0ms"));

    EXPECT_TRUE(service.stop().isReady());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(messages().back(), "Background service stopped");
    clock.advance(seconds(900));
    EXPECT_EQ(service.statistics().cleanupOperations, 3);
}

TEST_F(CookieMaintenanceTest, CleanupWithoutExpiredCookiesOnlyRefreshesItsTime) {
    service.start();
    clock.advance(seconds(300));
    EXPECT_EQ(service.statistics().cleanupOperations, 0);
    EXPECT_EQ(service.lastCleanup(), clock.now());
}

TEST_F(CookieMaintenanceTest, ATaskNeverOverlapsItselfAndReportsItsDuration) {
    service.start();
    manual.hold = true;
    clock.advance(seconds(300));
    ASSERT_EQ(manual.pending.size(), 1u);
    clock.advance(seconds(300));  // the first cleanup still runs
    EXPECT_EQ(manual.pending.size(), 1u);
    clock.setNow(clock.now() + milliseconds(12));
    manual.completeAll();
    EXPECT_EQ(messages().back(), "Task MaintenanceTaskType.cleanup completed in 300012ms");
}

TEST_F(CookieMaintenanceTest, StopWaitsForRunningTasksAtMostThirtySeconds) {
    service.start();
    manual.hold = true;
    clock.advance(seconds(300));
    auto stopped = service.stop();
    clock.advance(milliseconds(500));
    EXPECT_FALSE(stopped.isReady());
    manual.completeAll();
    clock.advance(milliseconds(100));
    EXPECT_TRUE(stopped.isReady());

    service.start();
    manual.completeAll();
    clock.advance(seconds(300));
    ASSERT_FALSE(manual.pending.empty());
    auto gaveUp = service.stop();
    clock.advance(seconds(29));
    EXPECT_FALSE(gaveUp.isReady());
    clock.advance(seconds(1));
    EXPECT_TRUE(gaveUp.isReady());
}

TEST_F(CookieMaintenanceTest, FailuresAndTheEventLogLimit) {
    // The cache cleans once, then fails: the task fails, counts, and the health check reports the rate.
    struct FlakyCache : CountingCache {
        void performCleanup() override {
            if (++cleanups > 1) throw std::runtime_error("cache locked");
        }
    };
    jar.repository->insertCookie(expiredCookie("old"));
    CookieBackgroundService flaky{
        std::make_shared<FlakyCache>(), MaintenanceConfig{}, jar.repository, nullptr, clock, clock, manual.runner()};
    flaky.start();
    clock.advance(seconds(600));
    EXPECT_EQ(flaky.statistics().cleanupOperations, 1);
    EXPECT_EQ(flaky.statistics().cleanupErrors, 1);
    EXPECT_EQ(flaky.events().back().message, "Task MaintenanceTaskType.cleanup failed: cache locked");
    clock.advance(seconds(300));
    std::vector<std::string> flakyMessages;
    for (const auto& e : flaky.events()) flakyMessages.push_back(e.message);
    EXPECT_THAT(flakyMessages, Contains("Health check detected issues: High maintenance error rate: 100.0%"));

    service.start();
    for (int i = 0; i < 120; ++i) clock.advance(seconds(300));
    EXPECT_EQ(service.events().size(), CookieBackgroundService::maxEvents);
}

TEST_F(CookieMaintenanceTest, OtherTasksRunOnlyWhenEnabled) {
    MaintenanceConfig config;
    config.enabledTasks = {MaintenanceTaskType::statisticsUpdate, MaintenanceTaskType::securityAudit};
    CookieBackgroundService s{cache, config, jar.repository, std::make_shared<CookieSecurityService>(clock),
                              clock, clock,  manual.runner()};
    s.start();
    EXPECT_EQ(clock.activeTimerCount(), 3);  // the two tasks and the health check
    clock.advance(seconds(3600));
    EXPECT_EQ(s.statistics().statisticsUpdates, 1);
    EXPECT_EQ(s.statistics().totalUptime, milliseconds(0));  // no cleanup has happened
    EXPECT_EQ(s.statistics().cleanupOperations, 0);
    clock.advance(hours(24 * 7));
    EXPECT_EQ(s.statistics().securityAudits, 1);
}

TEST(CookieStatistics, CountsOneWorkspace) {
    testkit::Jar jar;
    auto secure = testkit::cookie("s", "1", "example.com");
    secure.secure = true;
    auto off = testkit::cookie("d", "1", "example.com");
    off.enabled = false;
    auto old = testkit::cookie("e", "1", "example.com");
    old.expires = cookieNow() - seconds(5);
    auto other = testkit::cookie("w", "1", "example.com");
    other.workspaceId = 2;
    for (const auto& c : {secure, off, old, other}) jar.repository->insertCookie(c);
    CookieStatisticsService stats(jar.repository);
    EXPECT_EQ(stats.getQuickStats(1), (QuickStats{3, 1, 1, 1}));
    jar.memory->failing = true;
    EXPECT_EQ(stats.getQuickStats(1), QuickStats{});
}

TEST(CookieSecurity, ComplianceOverTheLastSevenDays) {
    FakeClock clock;
    CookieSecurityService security(clock);
    EXPECT_EQ(security.performSecurityAudit().status, ComplianceStatus::unknown);
    for (int i = 0; i < 9; ++i) security.record({clock.now(), "a", "example.com", "set", false, ""});
    security.record({clock.now(), "b", "example.com", "set", true, "sent over http"});
    EXPECT_EQ(security.performSecurityAudit().status, ComplianceStatus::partiallyCompliant);
    security.record({clock.now() - hours(24 * 8), "c", "example.com", "set", true, ""});  // too old to count
    EXPECT_EQ(security.performSecurityAudit().entriesReviewed, 10);
    clock.advance(hours(24 * 8));
    EXPECT_EQ(security.performSecurityAudit().status, ComplianceStatus::unknown);
}

}  // namespace
}  // namespace tolvo
