/*
 * Takes a sync request through a row of gates, runs it as a chain of future continuations and
 * reports states and outcomes as events. syncNow checks local mode, debounce, circuit breaker and
 * running syncs at once, then waits for connection, token and key check before runSync and
 * finishRun. performInitialSync has its own shorter path, which asks neither debounce nor breaker
 * and rebuilds the state from blank. Both paths hold a RunClaim in inFlight_ until they end. The
 * periodic timer and the connectivity handling start no sync themselves: they publish events and
 * keep the offline flags in states_. After dispose, events and state updates are dropped.
 */
#include "services/sync_coordinator/sync_coordinator.h"

#include <algorithm>

#include "core/logging/app_logger.h"
#include "core/required.h"
#include "services/sync_coordinator/sync_result_mapping.h"

namespace tolvo {

using EventType = SyncCoordinatorEventType;
using Status = SyncCoordinatorResultStatus;

// Marks a workspace as having a sync under way from its first wait to its
// end, so that a second request cannot slip in while the first still waits
// for the connection check, the token or the key check.
class SyncCoordinator::RunClaim {
public:
    // Keeps only a weak reference to the owner's alive_, because a continuation may hold the claim
    // longer than the coordinator lives.
    RunClaim(SyncCoordinator& owner, std::int64_t workspaceId, std::uint64_t id)
        : owner_(owner), alive_(owner.alive_), workspaceId_(workspaceId), id_(id) {}
    // Frees the workspace when the last copy of the claim goes without an explicit release, for
    // example when a continuation is dropped; otherwise later requests would keep getting
    // alreadySyncing.
    ~RunClaim() { release(); }

    Future<void> done() const { return finished_.future(); }

    // Works once; later calls, including the destructor's, do nothing.
    void release() {
        if (released_) return;
        released_ = true;
        // alive_ is the coordinator's last member and so is destroyed first. A claim let go while
        // the other members are being destroyed therefore finds it expired and leaves inFlight_
        // alone.
        if (!alive_.expired()) {
            auto it = owner_.inFlight_.find(workspaceId_);
            // The entry may already belong to a later run. If run 1 is under way and an initial
            // sync claims the workspace as run 2, the end of run 1 finds id 2 here and must leave
            // the entry, or a third request could start beside run 2.
            if (it != owner_.inFlight_.end() && it->second.id == id_) owner_.inFlight_.erase(it);
        }
        // Resolved after the entry is gone, so whoever waited on this run no longer finds it in
        // the map.
        finished_.resolve();
    }

private:
    SyncCoordinator& owner_;
    std::weak_ptr<bool> alive_;
    std::int64_t workspaceId_;
    std::uint64_t id_;
    bool released_ = false;
    Promise<void> finished_;
};

// The initializers read options_, not the parameter, which has been moved from by then. The
// breaker comes last because it uses clock_ and timers_.
SyncCoordinator::SyncCoordinator(Options options)
    : options_(std::move(options)),
      clock_(required(options_.clock, "SyncCoordinator: clock")),
      timers_(required(options_.timers, "SyncCoordinator: timers")),
      networkChecker_(required(options_.networkChecker, "SyncCoordinator: network checker")),
      connectivity_(required(options_.connectivity, "SyncCoordinator: connectivity monitor")),
      circuitBreaker_(std::make_unique<SyncCircuitBreaker>(clock_, timers_, options_.logger)) {
    breakerListener_ =
        circuitBreaker_->addStateListener([this](CircuitBreakerState state) { onCircuitBreakerStateChanged(state); });
}

SyncCoordinator::~SyncCoordinator() {
    *alive_ = false;
    if (!closed_) dispose();
}

// ---- state and events ----

SyncCoordinatorState SyncCoordinator::stateOf(std::int64_t workspaceId) const {
    // A plain search is used because states_ is a vector kept in the order in which workspaces
    // were added.
    for (const auto& [id, state] : states_) {
        if (id == workspaceId) return state;
    }
    // An unknown workspace gets a blank state, so callers can't tell it from one that is
    // registered but has never synced.
    return {};
}

std::vector<std::int64_t> SyncCoordinator::registeredWorkspaces() const {
    std::vector<std::int64_t> ids;
    for (const auto& entry : states_) ids.push_back(entry.first);
    return ids;
}

void SyncCoordinator::updateState(std::int64_t workspaceId, const SyncCoordinatorState& state) {
    // Without this check a run that ends after dispose would put its workspace back into the
    // cleared list.
    if (closed_) return;
    auto it = std::find_if(states_.begin(), states_.end(), [&](const auto& e) { return e.first == workspaceId; });
    if (it == states_.end()) {
        // A sync of a workspace that was never registered adds it here, with a stateChanged event
        // but no workspaceRegistered; a later registerWorkspace then finds it known and stays
        // silent.
        states_.emplace_back(workspaceId, state);
    } else {
        it->second = state;
    }
    auto event = SyncCoordinatorEvent::of(EventType::stateChanged, workspaceId);
    event.state = state;
    emitEvent(std::move(event));
}

void SyncCoordinator::emitEvent(SyncCoordinatorEvent event) {
    if (closed_) return;
    events_.publish(std::move(event));
}

// The window is measured from the start of the last run, not its end. With a start at 10.000 s, a
// request at 11.999 s is debounced and one at 12.000 s is not. Without a recorded start nothing is
// debounced.
bool SyncCoordinator::shouldDebounce(std::int64_t workspaceId) const {
    const auto started = stateOf(workspaceId).lastSyncStarted;
    return started && clock_.now() - *started < debounceWindow;
}

void SyncCoordinator::emitProgress(std::int64_t workspaceId, const BatchSyncProgress& progress) {
    auto event = SyncCoordinatorEvent::of(EventType::syncProgress, workspaceId);
    event.progress = mapBatchProgress(progress);
    emitEvent(std::move(event));
}

void SyncCoordinator::registerWorkspace(std::int64_t workspaceId) {
    const bool known =
        std::any_of(states_.begin(), states_.end(), [&](const auto& e) { return e.first == workspaceId; });
    // Registering twice keeps the existing state and sends no second event.
    if (known || closed_) return;
    states_.emplace_back(workspaceId, SyncCoordinatorState{});
    emitEvent(SyncCoordinatorEvent::of(EventType::workspaceRegistered, workspaceId));
}

// The event goes out even for an unknown id. A run under way is not stopped and keeps its entry in
// inFlight_.
void SyncCoordinator::unregisterWorkspace(std::int64_t workspaceId) {
    std::erase_if(states_, [&](const auto& e) { return e.first == workspaceId; });
    emitEvent(SyncCoordinatorEvent::of(EventType::workspaceUnregistered, workspaceId));
}

void SyncCoordinator::setUserRole(const std::optional<std::string>& role) {
    // The comparison is exact and case-sensitive; no role, or any other text, means not a viewer.
    isViewer_ = role && *role == "viewer";
}

// ---- single run per workspace ----

std::shared_ptr<SyncCoordinator::RunClaim> SyncCoordinator::claimRun(std::int64_t workspaceId) {
    // Ids only grow, so release can tell a run from a later one of the same workspace.
    const auto id = nextRunId_++;
    auto claim = std::make_shared<RunClaim>(*this, workspaceId, id);
    // Replaces an existing entry without asking. Callers must look at runInFlight first: syncNow
    // refuses when there is one, performInitialSync keeps its future to wait on.
    inFlight_[workspaceId] = InFlight{id, claim->done()};
    return claim;
}

std::optional<Future<void>> SyncCoordinator::runInFlight(std::int64_t workspaceId) const {
    auto it = inFlight_.find(workspaceId);
    if (it == inFlight_.end()) return std::nullopt;
    return it->second.done;
}

// An error, a false answer and a true answer all let the sync go on; they differ only in what is
// logged. Callers chain on the returned future just to keep the order.
Future<void> SyncCoordinator::checkKeyReadiness(std::int64_t workspaceId, const std::string& degradedText) {
    if (!options_.ensureAllKeysAvailable) return makeReadyFuture();
    return options_.ensureAllKeysAvailable(workspaceId)
        .then(lifetime_.get(), [this, workspaceId, degradedText](const Result<bool>& ready) {
            if (!ready) {
                options_.logger.logSyncProgress(
                    workspaceId, "encryption",
                    "Encryption readiness check failed (non-blocking): " + LogError(ready.error()).text);
            } else if (!*ready) {
                options_.logger.logSyncProgress(workspaceId, "encryption", degradedText);
            }
        });
}

// ---- syncNow ----

Future<SyncCoordinatorResult> SyncCoordinator::syncNow(std::int64_t workspaceId, SyncRequestFlags flags) {
    // Comes first, so in local mode a manual trigger doesn't reset the breaker and no event is
    // sent.
    if (options_.isLocalMode && options_.isLocalMode()) {
        options_.logger.logSyncSkipped(workspaceId, "local mode");
        return makeReadyFuture(SyncCoordinatorResult::of(Status::notAuthenticated));
    }
    // A manual request closes the matter of past failures before any other gate, so the breaker is
    // reset even if the request is then turned down as alreadySyncing.
    if (flags.manualTrigger) circuitBreaker_->reset();
    // The flags open different gates: force skips only the debounce, bypassCircuitBreaker only the
    // breaker, manualTrigger both. None of them skips the check for a run under way.
    if (!flags.force && !flags.manualTrigger && shouldDebounce(workspaceId)) {
        emitEvent(SyncCoordinatorEvent::of(EventType::debounced, workspaceId));
        return makeReadyFuture(SyncCoordinatorResult::of(Status::debounced));
    }
    if (!flags.bypassCircuitBreaker && !flags.manualTrigger && !circuitBreaker_->canAttempt()) {
        options_.logger.logSyncSkipped(workspaceId, "Circuit breaker open - sync blocked");
        const auto retryAfter = circuitBreaker_->timeUntilRecovery();
        auto event = SyncCoordinatorEvent::of(EventType::circuitBreakerBlocked, workspaceId);
        event.retryAfter = retryAfter;
        emitEvent(std::move(event));
        return makeReadyFuture(SyncCoordinatorResult::circuitBreakerOpen(retryAfter));
    }
    // This copy is taken before the waits, and the offline and started states are built from it
    // later.
    const auto readState = stateOf(workspaceId);
    // isSyncing is set only in runSync, after the waits; the entry in inFlight_ covers the time
    // before that.
    if (readState.isSyncing || runInFlight(workspaceId)) {
        emitEvent(SyncCoordinatorEvent::of(EventType::alreadySyncing, workspaceId));
        return makeReadyFuture(SyncCoordinatorResult::of(Status::alreadySyncing));
    }
    // Must be taken before the first wait, with nothing asynchronous between the check above and
    // this line.
    auto claim = claimRun(workspaceId);
    return networkChecker_.hasConnection().then(
        lifetime_.get(), [this, workspaceId, readState, claim](bool online) -> Future<SyncCoordinatorResult> {
            if (!online) {
                // Released before the event goes out, so a listener that asks for a sync again
                // finds the workspace free.
                claim->release();
                emitEvent(SyncCoordinatorEvent::of(EventType::offline, workspaceId));
                // No start time is recorded and the breaker is not charged, so an offline attempt
                // neither debounces nor blocks the next one.
                updateState(workspaceId, readState.copyWith({.isOffline = true}));
                probeUntilReachable();
                return makeReadyFuture(SyncCoordinatorResult::of(Status::offline));
            }
            return syncWhenOnline(workspaceId, readState, claim);
        });
}

Future<SyncCoordinatorResult> SyncCoordinator::syncWhenOnline(std::int64_t workspaceId, SyncCoordinatorState readState,
                                                              std::shared_ptr<RunClaim> claim) {
    return options_.getAccessToken().then(
        lifetime_.get(),
        [this, workspaceId, readState,
         claim](const std::optional<std::string>& token) -> Future<SyncCoordinatorResult> {
            // An empty token counts as none. The state stays as it was and the breaker is not
            // charged.
            if (!token || token->empty()) {
                claim->release();
                emitEvent(SyncCoordinatorEvent::of(EventType::notAuthenticated, workspaceId));
                return makeReadyFuture(SyncCoordinatorResult::of(Status::notAuthenticated));
            }
            return checkKeyReadiness(workspaceId, "Proceeding with sync despite missing key versions")
                .then(lifetime_.get(), [this, workspaceId, readState, token = *token, claim] {
                    return runSync(workspaceId, readState, token, claim);
                });
        });
}

Future<SyncCoordinatorResult> SyncCoordinator::runSync(std::int64_t workspaceId, SyncCoordinatorState readState,
                                                       std::string token, std::shared_ptr<RunClaim> claim) {
    // The end of the run builds on this state, so that it keeps the start time the debounce reads.
    const auto startedState =
        readState.copyWith({.isSyncing = true, .isOffline = false, .lastSyncStarted = clock_.now()});
    // The state is stored before syncStarted is sent, so a listener that reads stateOf sees
    // isSyncing.
    updateState(workspaceId, startedState);
    emitEvent(SyncCoordinatorEvent::of(EventType::syncStarted, workspaceId));
    auto before = options_.beforeSync ? options_.beforeSync() : makeReadyFuture();
    return before
        .then(lifetime_.get(),
              [this, workspaceId, token] {
                  // isViewer_ is read only after beforeSync has finished, so a role set during
                  // that wait still counts for this run.
                  return options_.batchSync->call(
                      token, isViewer_,
                      [this, workspaceId](const BatchSyncProgress& p) { emitProgress(workspaceId, p); }, workspaceId);
              })
        .then(lifetime_.get(), [this, workspaceId, startedState, claim](const Result<BatchSyncResult>& outcome) {
            auto answer = finishRun(workspaceId, startedState, outcome);
            // Released only after finishRun has stored the end state. An initial sync waiting for
            // this run starts on the release, and in the other order this run's end state could
            // overwrite the state of the new one.
            claim->release();
            return answer;
        });
}

SyncCoordinatorResult SyncCoordinator::finishRun(std::int64_t workspaceId, const SyncCoordinatorState& startedState,
                                                 const Result<BatchSyncResult>& outcome) {
    if (!outcome) {
        // One breaker serves all workspaces of the coordinator, so failures in one can block syncs
        // of another.
        circuitBreaker_->recordFailure();
        // Listeners and the state get the friendly text, while the log gets the error itself.
        const auto message = userFriendlySyncErrorMessage(LogError(outcome.error()).text);
        options_.logger.logSyncFailure(workspaceId, LogError(outcome.error()));
        updateState(workspaceId, startedState.copyWith({.isSyncing = false, .lastError = message}));
        emitEvent(SyncCoordinatorEvent::syncFailed(message, workspaceId));
        return SyncCoordinatorResult::failed(message);
    }
    const auto result = mapBatchResultToWorkspaceResult(*outcome);
    // The call can come back without an error and still report an unsuccessful sync; that counts
    // as a failure for the breaker too.
    if (!result.success) {
        circuitBreaker_->recordFailure();
        const auto message = result.errorMessage.value_or("Unknown error");
        updateState(workspaceId, startedState.copyWith({.isSyncing = false, .lastError = message}));
        emitEvent(SyncCoordinatorEvent::syncFailed(message, workspaceId));
        return SyncCoordinatorResult::failed(message);
    }
    // lastError takes the notice about rejected changes even though the run succeeded, so a text
    // there does not by itself mean a failed run.
    circuitBreaker_->recordSuccess();
    updateState(workspaceId, startedState.copyWith({.isSyncing = false,
                                                    .lastSyncCompleted = clock_.now(),
                                                    .lastError = rejectedChangesNotice(result)}));
    emitEvent(SyncCoordinatorEvent::syncCompleted(result, workspaceId));
    return SyncCoordinatorResult::success(result);
}

// ---- initial sync ----

Future<SyncCoordinatorResult> SyncCoordinator::performInitialSync(std::int64_t workspaceId) {
    // A run already under way finishes first, so that two pulls of one
    // workspace never apply at the same time.
    auto earlier = runInFlight(workspaceId);
    // The earlier run is looked up before this line because the claim replaces its entry. Claiming
    // before the wait makes syncNow answer alreadySyncing meanwhile, and a further initial sync
    // queues behind this one: run 3 waits for run 2, which waits for run 1.
    auto claim = claimRun(workspaceId);
    if (!earlier) return initialSyncNow(workspaceId, claim);
    return earlier->then(lifetime_.get(), [this, workspaceId, claim] { return initialSyncNow(workspaceId, claim); });
}

Future<SyncCoordinatorResult> SyncCoordinator::initialSyncNow(std::int64_t workspaceId,
                                                              std::shared_ptr<RunClaim> claim) {
    return options_.getAccessToken().then(
        lifetime_.get(),
        [this, workspaceId, claim](const std::optional<std::string>& token) -> Future<SyncCoordinatorResult> {
            // Unlike syncNow, this path asks for the token before the connection, and a missing
            // token or connection is told only through the result, with no event or state change.
            if (!token || token->empty()) {
                claim->release();
                return makeReadyFuture(SyncCoordinatorResult::of(Status::notAuthenticated));
            }
            return networkChecker_.hasConnection().then(
                lifetime_.get(),
                [this, workspaceId, token = *token, claim](bool online) -> Future<SyncCoordinatorResult> {
                    if (!online) {
                        claim->release();
                        return makeReadyFuture(SyncCoordinatorResult::of(Status::offline));
                    }
                    return checkKeyReadiness(workspaceId, "Initial sync proceeding despite missing key versions")
                        .then(lifetime_.get(),
                              [this, workspaceId, token, claim] { return runInitialSync(workspaceId, token, claim); });
                });
        });
}

Future<SyncCoordinatorResult> SyncCoordinator::runInitialSync(std::int64_t workspaceId, std::string token,
                                                              std::shared_ptr<RunClaim> claim) {
    // Starts from a blank state, so an earlier error, offline flag or completion time is dropped.
    updateState(workspaceId, SyncCoordinatorState{}.copyWith({.isSyncing = true, .lastSyncStarted = clock_.now()}));
    emitEvent(SyncCoordinatorEvent::of(EventType::initialSyncStarted, workspaceId));
    options_.logger.logSyncStart(workspaceId, "initial_batch_pull");
    // The second argument is the place where runSync passes isViewer_; the fixed true makes the
    // initial sync pull without pushing, whatever the role.
    auto run = options_.batchSync->call(
        token, true, [this, workspaceId](const BatchSyncProgress& p) { emitProgress(workspaceId, p); }, workspaceId);
    return run.then(
        lifetime_.get(),
        [this, workspaceId, token, claim](const Result<BatchSyncResult>& outcome) -> Future<SyncCoordinatorResult> {
            if (!outcome) {
                const auto message = userFriendlySyncErrorMessage(LogError(outcome.error()).text);
                options_.logger.logSyncFailure(workspaceId, LogError(outcome.error()));
                // isSyncing is not named because the blank state already has it off. The breaker
                // is not told of a failed initial sync.
                updateState(workspaceId, SyncCoordinatorState{}.copyWith({.lastError = message}));
                emitEvent(SyncCoordinatorEvent::syncFailed(message, workspaceId));
                claim->release();
                return makeReadyFuture(SyncCoordinatorResult::failed(message));
            }
            const auto result = mapBatchResultToWorkspaceResult(*outcome);
            // Environments are pulled only after the batch call has come back without an error,
            // and without the hook an empty success takes their place. The workspace stays
            // isSyncing until this step is over.
            auto environments = options_.syncEnvironments ? options_.syncEnvironments(token, true, workspaceId)
                                                          : makeReadyFuture(Result<void>{});
            return environments.then(lifetime_.get(), [this, workspaceId, result, claim](const Result<void>& env) {
                if (!env) {
                    options_.logger.logSyncProgress(
                        workspaceId, "initial_env_pull",
                        "Initial env pull failed (non-fatal): " + LogError(env.error()).text);
                }
                // The start time is not carried over, so a syncNow right after an initial sync is
                // not debounced.
                updateState(workspaceId, SyncCoordinatorState{}.copyWith({.lastSyncCompleted = clock_.now()}));
                auto event = SyncCoordinatorEvent::of(EventType::initialSyncCompleted, workspaceId);
                event.result = result;
                emitEvent(std::move(event));
                claim->release();
                return SyncCoordinatorResult::success(result);
            });
        });
}

// ---- periodic sync ----

void SyncCoordinator::startPeriodicSync(std::chrono::milliseconds interval) {
    // Shorter intervals are raised to the minimum: 10000 ms becomes 30000 ms.
    periodicInterval_ = std::max(interval, minimumPeriodicInterval);
    // Also announces periodicSyncStopped, so listeners see a stop before each start, even the
    // first.
    stopPeriodicSync();
    schedulePeriodicTick();
    auto event = SyncCoordinatorEvent::of(EventType::periodicSyncStarted);
    event.interval = periodicInterval_;
    emitEvent(std::move(event));
}

void SyncCoordinator::stopPeriodicSync() {
    periodicTimer_.reset();
    // An empty time also means that periodic sync is off; notifyPeriodicSyncCompleted and
    // onPeriodicTick test it before they arm the timer again.
    nextPeriodicSyncAt_.reset();
    emitEvent(SyncCoordinatorEvent::of(EventType::periodicSyncStopped));
}

// Restarts the countdown so that a full interval follows the end of a sync. With 300 s, a tick at
// 300 s and an end at 320 s, the next tick comes at 620 s instead of 600 s.
void SyncCoordinator::notifyPeriodicSyncCompleted() {
    if (nextPeriodicSyncAt_) schedulePeriodicTick();
}

void SyncCoordinator::schedulePeriodicTick() {
    periodicTimer_.reset();
    nextPeriodicSyncAt_ = clock_.now() + periodicInterval_;
    periodicTimer_ = timers_.startSingleShot(periodicInterval_, [this] { onPeriodicTick(); });
}

void SyncCoordinator::onPeriodicTick() {
    // Only announces the tick for each workspace. The ids are a copy, so a listener may register
    // or unregister workspaces meanwhile.
    for (const auto& id : registeredWorkspaces()) emitEvent(SyncCoordinatorEvent::of(EventType::periodicTick, id));
    // A listener may have called stopPeriodicSync during the tick; the empty time then keeps the
    // timer from being armed again.
    if (nextPeriodicSyncAt_) schedulePeriodicTick();
}

// ---- connectivity ----

void SyncCoordinator::startConnectivityMonitoring() {
    // The old subscription goes first, so that calling this twice doesn't deliver each change
    // twice.
    connectivitySubscription_.cancel();
    connectivitySubscription_ =
        connectivity_.subscribe([this](const std::vector<ConnectivityKind>& kinds) { onConnectivityChanged(kinds); });
}

void SyncCoordinator::stopConnectivityMonitoring() {
    connectivitySubscription_.cancel();
}

void SyncCoordinator::onConnectivityChanged(const std::vector<ConnectivityKind>& kinds) {
    if (isDisconnected(kinds)) {
        // Stands for the machine's own network being down, not for an unreachable backend, which
        // shows only in the isOffline flags of the workspaces.
        wasOffline_ = true;
        stopProbing();  // the next change of the interfaces asks the backend
        emitEvent(SyncCoordinatorEvent::of(EventType::wentOffline));
        markAllOffline(true, false);
        return;
    }
    // Changes between working connections end here; only the first one after a loss goes on.
    if (!wasOffline_) return;
    // Must be cleared before the backend is asked, because probeUntilReachable does nothing while
    // it is set.
    wasOffline_ = false;
    emitEvent(SyncCoordinatorEvent::of(EventType::cameOnline));
    // An interface that is up doesn't prove that the backend answers, so the offline flags stay
    // until it does.
    networkChecker_.hasConnection().then(lifetime_.get(), [this](bool reachable) {
        if (reachable) {
            onNetworkReconnect();
        } else {
            probeUntilReachable();
        }
    });
}

// Clears the offline flags and tells listeners, but starts no sync; the returned future is already
// resolved.
Future<void> SyncCoordinator::onNetworkReconnect() {
    stopProbing();
    emitEvent(SyncCoordinatorEvent::of(EventType::networkReconnected));
    markAllOffline(false, true);
    return makeReadyFuture();
}

// An outage of the backend itself changes no interface, so nothing else would end it: the
// backend is asked again, at growing intervals, until it answers or no workspace waits for it.
void SyncCoordinator::probeUntilReachable() {
    // Keeps to one timer at a time, however many workspaces report being offline. While the
    // machine's network is down, the next interface change takes over.
    if (probeTimer_ || closed_ || wasOffline_) return;
    nextProbeAt_ = clock_.now() + probeDelay_;
    probeTimer_ = timers_.startSingleShot(probeDelay_, [this] {
        // The fired timer must be cleared, or the check at the top of probeUntilReachable would
        // refuse to arm the next one.
        probeTimer_.reset();
        nextProbeAt_.reset();
        if (!anyOffline()) return stopProbing();
        // Doubled before the answer is known, for the next wait: 2, 4, 8, 16, 32 and then 60 s, as
        // 64 is capped.
        probeDelay_ = std::min(probeDelay_ * 2, longestReachabilityProbe);
        networkChecker_.hasConnection().then(lifetime_.get(), [this](bool reachable) {
            if (reachable) {
                onNetworkReconnect();
            } else {
                probeUntilReachable();
            }
        });
    });
}

void SyncCoordinator::stopProbing() {
    probeTimer_.reset();
    nextProbeAt_.reset();
    // Back to the first wait, so that the next outage is probed quickly again.
    probeDelay_ = firstReachabilityProbe;
}

bool SyncCoordinator::anyOffline() const {
    return std::ranges::any_of(states_, [](const auto& entry) { return entry.second.isOffline; });
}

void SyncCoordinator::markAllOffline(bool offline, bool onlyThoseOffline) {
    // Walks over a copy, because updateState publishes events and a listener may change states_
    // during the loop.
    for (const auto& [id, state] : std::vector(states_)) {
        // Leaves online workspaces out on a reconnect, so they send no needless stateChanged
        // event.
        if (onlyThoseOffline && !state.isOffline) continue;
        updateState(id, state.copyWith({.isOffline = offline}));
    }
}

void SyncCoordinator::onCircuitBreakerStateChanged(CircuitBreakerState state) {
    auto event = SyncCoordinatorEvent::of(EventType::circuitBreakerStateChanged);
    event.breakerState = state;
    emitEvent(std::move(event));
}

// ---- lifecycle ----

void SyncCoordinator::dispose() {
    if (closed_) return;
    // Comes before closed_ is set, since emitEvent would otherwise swallow the periodicSyncStopped
    // event.
    stopPeriodicSync();
    stopConnectivityMonitoring();
    stopProbing();
    // The listener holds this coordinator, so it is removed before the breaker is shut down.
    circuitBreaker_->removeStateListener(breakerListener_);
    circuitBreaker_->dispose();
    closed_ = true;
    // From here on stateOf gives a blank state for any workspace, and updateState adds none back.
    states_.clear();
}

}  // namespace tolvo
