#pragma once

#include "common/json/ordered_json.h"
#include "core/clock.h"
#include "core/cookies/i_cookie_repository.h"
#include "core/future.h"
#include "core/timer.h"
#include "services/cookies/cookie_security_service.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvo {

enum class MaintenanceTaskType { cleanup, cacheMaintenance, statisticsUpdate, securityAudit, healthCheck };
// "MaintenanceTaskType.cleanup"
std::string toString(MaintenanceTaskType type);

struct MaintenanceConfig {
    std::vector<MaintenanceTaskType> enabledTasks{MaintenanceTaskType::cleanup, MaintenanceTaskType::healthCheck};
    std::chrono::seconds cleanupInterval{300};
    std::chrono::seconds cacheMaintenanceInterval{7200};
    std::chrono::seconds statisticsUpdateInterval{3600};
    std::chrono::seconds securityAuditInterval{604800};
    std::chrono::seconds healthCheckInterval{900};
};

struct MaintenanceTask {
    MaintenanceTaskType type;
    Clock::TimePoint startTime;
    std::optional<Clock::TimePoint> endTime;
    std::optional<std::chrono::milliseconds> duration;
};

struct MaintenanceEvent {
    Clock::TimePoint timestamp;
    std::string message;
};

struct HealthReport {
    Clock::TimePoint timestamp;
    bool isHealthy = true;
    std::vector<std::string> issues;
};

struct MaintenanceStatistics {
    int cleanupOperations = 0;
    int cleanupErrors = 0;
    int expiredCookiesRemoved = 0;
    int cacheMaintenanceOperations = 0;
    int cacheMaintenanceErrors = 0;
    int statisticsUpdates = 0;
    int statisticsErrors = 0;
    int securityAudits = 0;
    int securityAuditErrors = 0;
    std::chrono::milliseconds totalUptime{0};

    tolvo::common::OrderedJson toJson() const;
};

// The application's cookie caches as the maintenance sees them.
class CookieCacheMaintenance {
public:
    virtual ~CookieCacheMaintenance() = default;
    virtual nlohmann::json getStatistics() = 0;
    virtual void performCleanup() = 0;
};

// Keeps the cookie jar tidy on periodic timers while a user is signed in.
class CookieBackgroundService {
public:
    // Runs `work` off the UI thread, then `done` on the UI event loop with the failure, if any.
    using TaskRunner = std::function<void(std::function<void()> work, std::function<void(std::exception_ptr)> done)>;
    static constexpr std::size_t maxEvents = 100;

    CookieBackgroundService(std::shared_ptr<CookieCacheMaintenance> cache, MaintenanceConfig config,
                            std::shared_ptr<ICookieRepository> repository,
                            std::shared_ptr<CookieSecurityService> security, const Clock& clock = Clock::system(),
                            TimerFactory& timers = TimerFactory::system(), TaskRunner runner = {});
    ~CookieBackgroundService();
    CookieBackgroundService(const CookieBackgroundService&) = delete;
    CookieBackgroundService& operator=(const CookieBackgroundService&) = delete;

    // Completes after the first health check.
    Future<void> start();
    // Completes when the running tasks ended, or after 30 seconds.
    Future<void> stop();

    bool isRunning() const { return running_; }
    const MaintenanceStatistics& statistics() const { return stats_; }
    const std::vector<MaintenanceEvent>& events() const { return events_; }
    const std::vector<MaintenanceTask>& runningTasks() const { return runningTasks_; }
    std::optional<Clock::TimePoint> lastCleanup() const { return lastCleanup_; }

private:
    struct CleanupOutcome {
        int deleted = 0;
        int disabled = 0;
        bool foundExpired = false;
    };
    using Work = std::function<void()>;
    using Finish = std::function<void(std::exception_ptr)>;

    void startTimers();
    void schedule(MaintenanceTaskType type, Work work, Finish finish);
    void runTask(MaintenanceTaskType type);
    void runHealthCheck(std::function<void()> then = {});
    HealthReport buildHealthReport(std::exception_ptr probeFailure) const;
    void appendEvent(std::string message);
    void finishStop(Promise<void> promise);

    std::shared_ptr<CookieCacheMaintenance> cache_;
    MaintenanceConfig config_;
    std::shared_ptr<ICookieRepository> repository_;
    std::shared_ptr<CookieSecurityService> security_;
    const Clock& clock_;
    TimerFactory& timers_;
    TaskRunner runner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::map<MaintenanceTaskType, std::unique_ptr<Timer>> timers_by_type_;
    std::unique_ptr<Timer> stopWait_;
    bool running_ = false;
    std::optional<Clock::TimePoint> lastCleanup_;
    std::optional<Clock::TimePoint> lastCacheMaintenance_;
    MaintenanceStatistics stats_;
    std::vector<MaintenanceTask> runningTasks_;
    std::vector<MaintenanceEvent> events_;
};

}  // namespace tolvo
