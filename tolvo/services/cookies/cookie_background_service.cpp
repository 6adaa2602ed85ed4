#include "services/cookies/cookie_background_service.h"

#include "common/json/ordered_json.h"
#include "core/cookies/cookie_log.h"
#include "core/cookies/cookie_text.h"
#include "core/event_loop.h"

#include <algorithm>
#include <cstdio>

namespace tolvo {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

long long msBetween(Clock::TimePoint from, Clock::TimePoint to) {
    return duration_cast<milliseconds>(to - from).count();
}

CookieBackgroundService::TaskRunner threadPoolRunner() {
    return [](std::function<void()> work, std::function<void(std::exception_ptr)> done) {
        startOnThreadPool([work = std::move(work), done = std::move(done)] {
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            postToEventLoop([done, failure] { done(failure); });
        });
    };
}

}  // namespace

std::string toString(MaintenanceTaskType type) {
    switch (type) {
        case MaintenanceTaskType::cleanup:
            return "MaintenanceTaskType.cleanup";
        case MaintenanceTaskType::cacheMaintenance:
            return "MaintenanceTaskType.cacheMaintenance";
        case MaintenanceTaskType::statisticsUpdate:
            return "MaintenanceTaskType.statisticsUpdate";
        case MaintenanceTaskType::securityAudit:
            return "MaintenanceTaskType.securityAudit";
        case MaintenanceTaskType::healthCheck:
            return "MaintenanceTaskType.healthCheck";
    }
    return "MaintenanceTaskType.cleanup";
}

tolvo::common::OrderedJson MaintenanceStatistics::toJson() const {
    return {{"cleanupOperations", cleanupOperations},
            {"cleanupErrors", cleanupErrors},
            {"expiredCookiesRemoved", expiredCookiesRemoved},
            {"cacheMaintenanceOperations", cacheMaintenanceOperations},
            {"cacheMaintenanceErrors", cacheMaintenanceErrors},
            {"statisticsUpdates", statisticsUpdates},
            {"statisticsErrors", statisticsErrors},
            {"securityAudits", securityAudits},
            {"securityAuditErrors", securityAuditErrors},
            {"totalUptime", totalUptime.count()}};
}

CookieBackgroundService::CookieBackgroundService(std::shared_ptr<CookieCacheMaintenance> cache,
                                                 MaintenanceConfig config,
                                                 std::shared_ptr<ICookieRepository> repository,
                                                 std::shared_ptr<CookieSecurityService> security, const Clock& clock,
                                                 TimerFactory& timers, TaskRunner runner)
    : cache_(std::move(cache)),
      config_(std::move(config)),
      repository_(std::move(repository)),
      security_(std::move(security)),
      clock_(clock),
      timers_(timers),
      runner_(runner ? std::move(runner) : threadPoolRunner()) {}

CookieBackgroundService::~CookieBackgroundService() {
    *alive_ = false;
}

Future<void> CookieBackgroundService::start() {
    if (running_) {
        cookie_log::maintenanceStarted("background_service (already running)");
        return makeReadyFuture();
    }
    cookie_log::maintenanceStarted("background_service");
    running_ = true;
    startTimers();
    Promise<void> started;
    runHealthCheck([this, started] {
        appendEvent("Background service started successfully");
        cookie_log::maintenanceCompleted("background_service_start");
        started.resolve();
    });
    return started.future();
}

void CookieBackgroundService::startTimers() {
    const auto enabled = [&](MaintenanceTaskType t) {
        return std::find(config_.enabledTasks.begin(), config_.enabledTasks.end(), t) != config_.enabledTasks.end();
    };
    const std::pair<MaintenanceTaskType, std::chrono::seconds> plan[] = {
        {MaintenanceTaskType::cleanup, config_.cleanupInterval},
        {MaintenanceTaskType::cacheMaintenance, config_.cacheMaintenanceInterval},
        {MaintenanceTaskType::statisticsUpdate, config_.statisticsUpdateInterval},
        {MaintenanceTaskType::securityAudit, config_.securityAuditInterval},
        {MaintenanceTaskType::healthCheck, config_.healthCheckInterval},
    };
    for (const auto& [type, interval] : plan) {
        if (type != MaintenanceTaskType::healthCheck && !enabled(type)) continue;
        timers_by_type_[type] =
            timers_.startRepeating(duration_cast<milliseconds>(interval), [this, type = type] { runTask(type); });
    }
}

void CookieBackgroundService::schedule(MaintenanceTaskType type, Work work, Finish finish) {
    if (!running_) return;
    const bool busy = std::any_of(runningTasks_.begin(), runningTasks_.end(),
                                  [&](const MaintenanceTask& t) { return t.type == type; });
    if (busy) return;
    runningTasks_.push_back(MaintenanceTask{type, clock_.now(), std::nullopt, std::nullopt});
    runner_(std::move(work), [this, alive = alive_, type, finish = std::move(finish)](std::exception_ptr failure) {
        if (!*alive) return;
        finish(failure);
        const auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(),
                                     [&](const MaintenanceTask& t) { return t.type == type; });
        if (it == runningTasks_.end()) return;
        const auto end = clock_.now();
        const long long ms = msBetween(it->startTime, end);
        runningTasks_.erase(it);
        if (failure) {
            appendEvent("Task " + toString(type) + " failed: " + failureText(failure));
            cookie_log::operationError(failureText(failure), "maintenance_" + toString(type));
        } else {
            appendEvent("Task " + toString(type) + " completed in " + std::to_string(ms) + "ms");
        }
    });
}

void CookieBackgroundService::runTask(MaintenanceTaskType type) {
    const auto started = clock_.now();
    switch (type) {
        case MaintenanceTaskType::cleanup: {
            auto outcome = std::make_shared<CleanupOutcome>();
            const auto now = clock_.now();
            schedule(
                type,
                [repository = repository_, cache = cache_, outcome, now] {
                    cookie_log::maintenanceStarted("cleanup");
                    std::vector<HttpCookieModel> expired;
                    const auto cutoff = std::chrono::floor<std::chrono::microseconds>(now);
                    for (const auto& c : repository->getAllCookies())
                        if (c.expires && *c.expires < cutoff) expired.push_back(c);
                    if (expired.empty()) return;
                    outcome->foundExpired = true;
                    cookie_log::maintenanceStarted("cleanup_processing");
                    for (const auto& c : expired)
                        if (c.source == cookie_source::automatic && c.id)
                            outcome->deleted += repository->deleteCookie(*c.id);
                    for (const auto& c : expired)
                        if (c.source != cookie_source::automatic && c.id && c.enabled &&
                            repository->updateCookieEnabledStatus(*c.id, false))
                            ++outcome->disabled;
                    if (cache) cache->performCleanup();
                },
                [this, outcome, started](std::exception_ptr failure) {
                    if (failure) {
                        ++stats_.cleanupErrors;
                        cookie_log::operationError(failureText(failure), "cleanup");
                        return;
                    }
                    lastCleanup_ = clock_.now();
                    if (!outcome->foundExpired) {
                        cookie_log::maintenanceCompleted("cleanup", {{"expiredFound", 0}});
                        return;
                    }
                    ++stats_.cleanupOperations;
                    stats_.expiredCookiesRemoved += outcome->deleted + outcome->disabled;
                    cookie_log::maintenanceCompleted("cleanup", {{"deletedCount", outcome->deleted},
                                                                 {"disabledCount", outcome->disabled},
                                                                 {"durationMs", msBetween(started, clock_.now())}});
                    cookie_log::expiredRemoved(static_cast<std::size_t>(outcome->deleted + outcome->disabled));
                });
            break;
        }
        case MaintenanceTaskType::cacheMaintenance: {
            auto freedKb = std::make_shared<long long>(0);
            schedule(
                type,
                [cache = cache_, freedKb] {
                    cookie_log::maintenanceStarted("cache_maintenance");
                    if (!cache) return;
                    const auto memory = [](const nlohmann::json& s) {
                        return s.contains("memoryUsage") && s["memoryUsage"].is_number()
                                   ? s["memoryUsage"].get<long long>()
                                   : 0LL;
                    };
                    const long long before = memory(cache->getStatistics());
                    cache->performCleanup();
                    *freedKb = before - memory(cache->getStatistics());
                },
                [this, freedKb, started](std::exception_ptr failure) {
                    if (failure) {
                        ++stats_.cacheMaintenanceErrors;
                        cookie_log::operationError(failureText(failure), "cache_maintenance");
                        return;
                    }
                    ++stats_.cacheMaintenanceOperations;
                    lastCacheMaintenance_ = clock_.now();
                    cookie_log::maintenanceCompleted(
                        "cache_maintenance",
                        {{"durationMs", msBetween(started, clock_.now())}, {"freedMemoryKB", *freedKb}});
                });
            break;
        }
        case MaintenanceTaskType::statisticsUpdate:
            schedule(
                type, [] { cookie_log::maintenanceStarted("statistics_update"); },
                [this, started](std::exception_ptr failure) {
                    if (failure) {
                        ++stats_.statisticsErrors;
                        cookie_log::operationError(failureText(failure), "statistics_update");
                        return;
                    }
                    stats_.totalUptime = running_ && lastCleanup_
                                             ? duration_cast<milliseconds>(clock_.now() - *lastCleanup_)
                                             : milliseconds(0);
                    ++stats_.statisticsUpdates;
                    cookie_log::maintenanceCompleted("statistics_update",
                                                     {{"durationMs", msBetween(started, clock_.now())}});
                });
            break;
        case MaintenanceTaskType::securityAudit:
            schedule(
                type,
                [security = security_] {
                    cookie_log::maintenanceStarted("security_audit");
                    if (security) security->performSecurityAudit();
                },
                [this, started](std::exception_ptr failure) {
                    if (failure) {
                        ++stats_.securityAuditErrors;
                        cookie_log::operationError(failureText(failure), "security_audit");
                        return;
                    }
                    ++stats_.securityAudits;
                    cookie_log::maintenanceCompleted("security_audit",
                                                     {{"durationMs", msBetween(started, clock_.now())}});
                });
            break;
        case MaintenanceTaskType::healthCheck:
            // The health check never fails as a task: its probe failure becomes an issue of the report.
            if (!running_) return;
            if (std::any_of(runningTasks_.begin(), runningTasks_.end(),
                            [](const MaintenanceTask& t) { return t.type == MaintenanceTaskType::healthCheck; }))
                return;
            runningTasks_.push_back(MaintenanceTask{type, clock_.now(), std::nullopt, std::nullopt});
            runHealthCheck([this] {
                const auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(), [](const MaintenanceTask& t) {
                    return t.type == MaintenanceTaskType::healthCheck;
                });
                if (it == runningTasks_.end()) return;
                const long long ms = msBetween(it->startTime, clock_.now());
                runningTasks_.erase(it);
                appendEvent("Task " + toString(MaintenanceTaskType::healthCheck) + " completed in " +
                            std::to_string(ms) + "ms");
            });
            break;
    }
}

void CookieBackgroundService::runHealthCheck(std::function<void()> then) {
    runner_([repository = repository_] { repository->getAllCookies(); },
            [this, alive = alive_, then = std::move(then)](std::exception_ptr probeFailure) {
                if (!*alive) return;
                try {
                    const HealthReport report = buildHealthReport(probeFailure);
                    if (!report.isHealthy) {
                        appendEvent("Health check detected issues: " + joinTexts(report.issues, ", "));
                    }
                } catch (const std::exception& e) {
                    cookie_log::operationError(e.what(), "health_check");
                }
                if (then) then();
            });
}

HealthReport CookieBackgroundService::buildHealthReport(std::exception_ptr probeFailure) const {
    HealthReport report;
    report.timestamp = clock_.now();
    if (probeFailure) {
        report.issues.push_back("Database connectivity issue: " + failureText(probeFailure));
    } else {
        if (lastCleanup_ && report.timestamp - *lastCleanup_ > std::chrono::seconds(2 * 300))
            report.issues.push_back("Cleanup task overdue");
        if (lastCacheMaintenance_ && report.timestamp - *lastCacheMaintenance_ > std::chrono::seconds(2 * 7200))
            report.issues.push_back("Cache maintenance overdue");
        if (runningTasks_.size() > 3) report.issues.push_back("High number of concurrent maintenance tasks");
        const int ops = stats_.cleanupOperations + stats_.cacheMaintenanceOperations + stats_.statisticsUpdates;
        const int errors = stats_.cleanupErrors + stats_.cacheMaintenanceErrors + stats_.statisticsErrors;
        if (ops > 0 && double(errors) / ops > 0.1) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.1f%%", double(errors) / ops * 100.0);
            report.issues.push_back(std::string("High maintenance error rate: ") + rate);
        }
    }
    report.isHealthy = report.issues.empty();
    return report;
}

void CookieBackgroundService::appendEvent(std::string message) {
    events_.push_back(MaintenanceEvent{clock_.now(), std::move(message)});
    if (events_.size() > maxEvents) events_.erase(events_.begin(), events_.end() - maxEvents);
}

Future<void> CookieBackgroundService::stop() {
    if (!running_) {
        cookie_log::maintenanceStarted("background_service_stop (not running)");
        return makeReadyFuture();
    }
    cookie_log::maintenanceStarted("background_service_stop");
    running_ = false;
    timers_by_type_.clear();
    Promise<void> stopped;
    if (runningTasks_.empty()) {
        finishStop(stopped);
        return stopped.future();
    }
    const auto deadline = clock_.now() + std::chrono::seconds(30);
    stopWait_ = timers_.startRepeating(milliseconds(100), [this, stopped, deadline] {
        if (!runningTasks_.empty() && clock_.now() < deadline) return;
        if (!runningTasks_.empty()) cookie_log::healthCheck({{"tasksStillRunning", runningTasks_.size()}});
        stopWait_->stop();
        finishStop(stopped);
    });
    return stopped.future();
}

void CookieBackgroundService::finishStop(Promise<void> promise) {
    appendEvent("Background service stopped");
    cookie_log::maintenanceCompleted("background_service_stop");
    promise.resolve();
}

}  // namespace tolvo
