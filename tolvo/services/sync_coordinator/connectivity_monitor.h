#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "network/backend/network_checker.h"

namespace tolvo {

// Tells listeners when the machine's kinds of network change.
class ConnectivityMonitor {
public:
    using Listener = std::function<void(const std::vector<ConnectivityKind>&)>;

    virtual ~ConnectivityMonitor() = default;
    [[nodiscard]] virtual Subscription subscribe(Listener listener) = 0;
};

// True for a change that lists no kind at all, or only "none".
bool isDisconnected(const std::vector<ConnectivityKind>& kinds);

// Reads a ConnectivitySource at a fixed interval and reports each change;
// a source that fails to answer counts as no connection. Polls only while
// someone listens.
class PollingConnectivityMonitor : public ConnectivityMonitor {
public:
    PollingConnectivityMonitor(std::shared_ptr<ConnectivitySource> source, TimerFactory& timers,
                               std::chrono::milliseconds interval = std::chrono::seconds(5));
    ~PollingConnectivityMonitor() override;

    Subscription subscribe(Listener listener) override;

    // The process-wide monitor over the machine's interfaces.
    static PollingConnectivityMonitor& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(PollingConnectivityMonitor* object);

private:
    void poll();
    void release(std::uint64_t id);

    std::shared_ptr<ConnectivitySource> source_;
    TimerFactory& timers_;
    std::chrono::milliseconds interval_;
    std::unique_ptr<Timer> timer_;
    std::vector<ConnectivityKind> last_;
    std::vector<std::pair<std::uint64_t, Listener>> listeners_;
    std::uint64_t nextId_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
