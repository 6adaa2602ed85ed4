#pragma once

#include <QThreadPool>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/event_loop.h"
#include "services/sync_coordinator/sync_coordinator.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"

namespace tolvo::testkit {

// The machine's network kinds, set by the test.
class SettableConnectivity : public ConnectivitySource {
public:
    Result<std::vector<ConnectivityKind>> currentKinds() override {
        std::lock_guard lock(mutex_);
        return kinds_;
    }
    void set(std::vector<ConnectivityKind> kinds) {
        std::lock_guard lock(mutex_);
        kinds_ = std::move(kinds);
    }

private:
    std::mutex mutex_;
    std::vector<ConnectivityKind> kinds_{ConnectivityKind::wifi};
};

// A sync run that answers from a script, or holds its answer until the test releases it.
class ScriptedSyncRun : public BatchSyncRunner {
public:
    struct Call {
        std::string token;
        bool pullOnly = false;
        std::int64_t workspaceId = 0;
    };

    Future<Result<BatchSyncResult>> call(const std::string& token, bool pullOnly, BatchSyncProgressCallback onProgress,
                                         std::int64_t workspaceId) override {
        calls.push_back({token, pullOnly, workspaceId});
        for (const auto& p : progress) onProgress(p);
        if (hold) {
            held.emplace_back();
            return held.back().future();
        }
        if (answers.empty()) return makeReadyFuture(Result<BatchSyncResult>(BatchSyncResult{}));
        auto answer = answers.front();
        answers.pop_front();
        return makeReadyFuture(std::move(answer));
    }

    void releaseHeld(Result<BatchSyncResult> answer = BatchSyncResult{}) {
        auto promise = held.front();
        held.pop_front();
        promise.resolve(std::move(answer));
    }

    std::vector<Call> calls;
    std::deque<Result<BatchSyncResult>> answers;
    std::vector<BatchSyncProgress> progress;
    bool hold = false;
    std::deque<Promise<Result<BatchSyncResult>>> held;
};

// A coordinator over a scripted run, a real connection check against a
// loopback server, and the fake clock for debounce, breaker and timers.
struct CoordinatorHarness {
    FakeClock clock;
    EchoServer backend;
    std::shared_ptr<SettableConnectivity> source = std::make_shared<SettableConnectivity>();
    // Read by connection checks on workers while the test may change it.
    std::mutex baseUrlMutex;
    std::string baseUrl;
    NetworkChecker checker{source,
                           [this]() -> std::optional<std::string> {
                               std::lock_guard lock(baseUrlMutex);
                               return baseUrl;
                           },
                           nullptr, std::chrono::seconds(2)};
    PollingConnectivityMonitor monitor{source, clock};
    std::shared_ptr<ScriptedSyncRun> run = std::make_shared<ScriptedSyncRun>();
    std::optional<std::string> token = std::string("access-token");
    bool localMode = false;
    Result<bool> keysReady = true;
    Result<void> environmentAnswer;
    std::vector<std::pair<std::int64_t, bool>> environmentPulls;
    std::unique_ptr<SyncCoordinator> coordinator;
    std::vector<SyncCoordinatorEvent> events;
    Subscription subscription;

    CoordinatorHarness() {
        backend.start();
        baseUrl = backend.baseUrl();
        SyncCoordinator::Options o;
        o.batchSync = run;
        o.getAccessToken = [this] { return makeReadyFuture(token); };
        o.syncEnvironments = [this](const std::string&, bool force, std::int64_t id) {
            environmentPulls.emplace_back(id, force);
            return makeReadyFuture(environmentAnswer);
        };
        o.ensureAllKeysAvailable = [this](std::int64_t) { return makeReadyFuture(keysReady); };
        o.isLocalMode = [this] { return localMode; };
        o.networkChecker = &checker;
        o.connectivity = &monitor;
        o.clock = &clock;
        o.timers = &clock;
        coordinator = std::make_unique<SyncCoordinator>(std::move(o));
        subscription =
            coordinator->syncEvents().subscribe([this](const SyncCoordinatorEvent& e) { events.push_back(e); });
    }

    ~CoordinatorHarness() {
        subscription.cancel();
        coordinator.reset();
        // A connection check the test did not wait for (one started by coming back online) still
        // reads the checker, its source and the base URL on a worker: it ends before they go.
        QThreadPool::globalInstance()->waitForDone();
    }

    // The machine's interfaces all go down under a backend elsewhere (a loopback backend is
    // asked whatever the interfaces say).
    void loseTheNetwork(std::vector<ConnectivityKind> kinds = {ConnectivityKind::none}) {
        source->set(std::move(kinds));
        std::lock_guard lock(baseUrlMutex);
        baseUrl = "http://192.0.2.1:9";
    }

    void makeBackendUnreachable() {
        std::lock_guard lock(baseUrlMutex);
        baseUrl = "http://127.0.0.1:1";
    }

    SyncCoordinatorResult sync(std::int64_t id, SyncRequestFlags flags = {}) {
        return coordinator->syncNow(id, flags).wait();
    }

    // The types of the events seen so far, then forgets them.
    std::vector<SyncCoordinatorEventType> takeTypes() {
        drainEvents();
        std::vector<SyncCoordinatorEventType> types;
        for (const auto& e : events) types.push_back(e.type);
        events.clear();
        return types;
    }

    void failRuns(int count) {
        for (int i = 0; i < count; ++i) {
            run->answers.push_back(fail("network", "Connection refused"));
            sync(1, {.force = true});
            clock.advance(std::chrono::seconds(3));
        }
    }
};

}  // namespace tolvo::testkit
