#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future.h"
#include "core/logging/sync_logger.h"
#include "core/timer.h"
#include "network/backend/network_checker.h"
#include "services/sync/sync_circuit_breaker.h"
#include "services/sync_coordinator/batch_sync_runner.h"
#include "services/sync_coordinator/connectivity_monitor.h"
#include "services/sync_coordinator/sync_coordinator_records.h"

namespace tolvo {

struct SyncRequestFlags {
    bool force = false;
    bool bypassCircuitBreaker = false;
    bool manualTrigger = false;
};

// Decides when a cloud sync of a workspace may run, runs it, and tells the
// rest of the application what happened through one event stream. Lives on
// the UI event loop; every wait is a Future continuation there.
class SyncCoordinator {
public:
    using TokenGetter = std::function<Future<std::optional<std::string>>()>;
    // Whether every key version the workspace's data names is at hand; false
    // means "degraded". An error is logged and never stops a sync.
    using KeyReadinessCheck = std::function<Future<Result<bool>>(std::int64_t workspaceId)>;
    using EnvironmentPull =
        std::function<Future<Result<void>>(const std::string& accessToken, bool force, std::int64_t workspaceId)>;

    struct Options {
        std::shared_ptr<BatchSyncRunner> batchSync;
        TokenGetter getAccessToken;
        // Awaited right before each run of syncNow.
        std::function<Future<void>()> beforeSync;
        EnvironmentPull syncEnvironments;
        KeyReadinessCheck ensureAllKeysAvailable;
        std::function<bool()> isLocalMode;
        NetworkChecker* networkChecker = nullptr;     // required
        ConnectivityMonitor* connectivity = nullptr;  // required
        Clock* clock = nullptr;                       // required
        TimerFactory* timers = nullptr;               // required
        SyncLogger logger;
    };

    static constexpr std::chrono::milliseconds debounceWindow{2000};
    static constexpr std::chrono::milliseconds defaultPeriodicInterval{300000};
    static constexpr std::chrono::milliseconds minimumPeriodicInterval{30000};
    // While a workspace is offline with the machine's network up (the backend stopped), the
    // backend is asked again after these waits, doubling from the first to the last.
    static constexpr std::chrono::milliseconds firstReachabilityProbe{2000};
    static constexpr std::chrono::milliseconds longestReachabilityProbe{60000};

    // Throws std::invalid_argument when the network checker, connectivity monitor, clock or
    // timers are missing.
    explicit SyncCoordinator(Options options);
    ~SyncCoordinator();
    SyncCoordinator(const SyncCoordinator&) = delete;
    SyncCoordinator& operator=(const SyncCoordinator&) = delete;

    BroadcastChannel<SyncCoordinatorEvent>& syncEvents() { return events_; }

    void registerWorkspace(std::int64_t workspaceId);
    void unregisterWorkspace(std::int64_t workspaceId);
    // A viewer's syncs pull and never push. Takes the role's text ("viewer", ...) or none.
    void setUserRole(const std::optional<std::string>& role);
    bool isViewer() const { return isViewer_; }

    Future<SyncCoordinatorResult> syncNow(std::int64_t workspaceId, SyncRequestFlags flags = {});
    Future<SyncCoordinatorResult> performInitialSync(std::int64_t workspaceId);
    // The end of the run of the workspace under way (none when no run is), whatever its outcome.
    std::optional<Future<void>> runUnderWay(std::int64_t workspaceId) const { return runInFlight(workspaceId); }

    void startPeriodicSync(std::chrono::milliseconds interval);
    void stopPeriodicSync();
    void notifyPeriodicSyncCompleted();
    std::optional<Clock::TimePoint> nextPeriodicSyncAt() const { return nextPeriodicSyncAt_; }
    std::chrono::milliseconds periodicInterval() const { return periodicInterval_; }

    void startConnectivityMonitoring();
    void stopConnectivityMonitoring();
    Future<void> onNetworkReconnect();
    // When the backend will be asked again, while a workspace is offline.
    std::optional<Clock::TimePoint> nextReachabilityProbeAt() const { return nextProbeAt_; }

    SyncCoordinatorState stateOf(std::int64_t workspaceId) const;
    std::vector<std::int64_t> registeredWorkspaces() const;
    SyncCircuitBreaker& circuitBreaker() { return *circuitBreaker_; }

    void dispose();

private:
    struct InFlight {
        std::uint64_t id = 0;
        Future<void> done;
    };
    class RunClaim;

    void updateState(std::int64_t workspaceId, const SyncCoordinatorState& state);
    void emitEvent(SyncCoordinatorEvent event);
    bool shouldDebounce(std::int64_t workspaceId) const;
    void emitProgress(std::int64_t workspaceId, const BatchSyncProgress& progress);
    Future<void> checkKeyReadiness(std::int64_t workspaceId, const std::string& degradedText);

    std::shared_ptr<RunClaim> claimRun(std::int64_t workspaceId);
    std::optional<Future<void>> runInFlight(std::int64_t workspaceId) const;

    Future<SyncCoordinatorResult> syncWhenOnline(std::int64_t workspaceId, SyncCoordinatorState readState,
                                                 std::shared_ptr<RunClaim> claim);
    Future<SyncCoordinatorResult> runSync(std::int64_t workspaceId, SyncCoordinatorState readState, std::string token,
                                          std::shared_ptr<RunClaim> claim);
    SyncCoordinatorResult finishRun(std::int64_t workspaceId, const SyncCoordinatorState& startedState,
                                    const Result<BatchSyncResult>& outcome);

    Future<SyncCoordinatorResult> initialSyncNow(std::int64_t workspaceId, std::shared_ptr<RunClaim> claim);
    Future<SyncCoordinatorResult> runInitialSync(std::int64_t workspaceId, std::string token,
                                                 std::shared_ptr<RunClaim> claim);

    void schedulePeriodicTick();
    void onPeriodicTick();
    void onConnectivityChanged(const std::vector<ConnectivityKind>& kinds);
    void markAllOffline(bool offline, bool onlyThoseOffline);
    void probeUntilReachable();
    void stopProbing();
    bool anyOffline() const;
    void onCircuitBreakerStateChanged(CircuitBreakerState state);

    Options options_;
    Clock& clock_;
    TimerFactory& timers_;
    NetworkChecker& networkChecker_;
    ConnectivityMonitor& connectivity_;
    std::unique_ptr<SyncCircuitBreaker> circuitBreaker_;
    SyncCircuitBreaker::ListenerId breakerListener_ = 0;
    std::unique_ptr<Timer> periodicTimer_;
    Subscription connectivitySubscription_;
    bool wasOffline_ = false;
    std::unique_ptr<Timer> probeTimer_;
    std::chrono::milliseconds probeDelay_ = firstReachabilityProbe;
    std::optional<Clock::TimePoint> nextProbeAt_;
    std::vector<std::pair<std::int64_t, SyncCoordinatorState>> states_;
    BroadcastChannel<SyncCoordinatorEvent> events_;
    bool closed_ = false;
    std::chrono::milliseconds periodicInterval_ = defaultPeriodicInterval;
    std::optional<Clock::TimePoint> nextPeriodicSyncAt_;
    bool isViewer_ = false;
    std::map<std::int64_t, InFlight> inFlight_;
    std::uint64_t nextRunId_ = 1;
    // Continuations stop once the coordinator is gone.
    std::unique_ptr<QObject> lifetime_ = std::make_unique<QObject>();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
