/*
 * Watches the network kinds by polling a source on a repeating timer and telling listeners when
 * the reading differs from the last one. The first subscription takes the starting reading and
 * starts the timer; the release of the last one stops it. Subscriptions share a flag with the
 * monitor, so they may outlive it.
 */
#include "services/sync_coordinator/connectivity_monitor.h"

#include <algorithm>

#include "core/installed_instance.h"

namespace tolvo {

namespace {

std::vector<ConnectivityKind> readKinds(ConnectivitySource& source) {
    auto kinds = source.currentKinds();
    if (!kinds) return {ConnectivityKind::none};
    return *kinds;
}

}  // namespace

// A list that holds "none" beside another kind counts as connected.
bool isDisconnected(const std::vector<ConnectivityKind>& kinds) {
    return kinds.empty() || (kinds.size() == 1 && kinds.front() == ConnectivityKind::none);
}

PollingConnectivityMonitor::PollingConnectivityMonitor(std::shared_ptr<ConnectivitySource> source, TimerFactory& timers,
                                                       std::chrono::milliseconds interval)
    : source_(std::move(source)), timers_(timers), interval_(interval) {}

PollingConnectivityMonitor::~PollingConnectivityMonitor() {
    *alive_ = false;
}

PollingConnectivityMonitor& PollingConnectivityMonitor::shared() {
    if (auto* installed = InstalledInstance<PollingConnectivityMonitor>::installed()) return *installed;
    static PollingConnectivityMonitor monitor(std::make_shared<InterfaceConnectivitySource>(), TimerFactory::system());
    return monitor;
}

void PollingConnectivityMonitor::install(PollingConnectivityMonitor* object) {
    InstalledInstance<PollingConnectivityMonitor>::install(object);
}

Subscription PollingConnectivityMonitor::subscribe(Listener listener) {
    const auto id = nextId_++;
    if (listeners_.empty()) {
        // The baseline is read before the timer starts, so a new listener hears of later changes,
        // not of the present state.
        last_ = readKinds(*source_);
        timer_ = timers_.startRepeating(interval_, [this] { poll(); });
    }
    listeners_.emplace_back(id, std::move(listener));
    return Subscription([this, id, alive = alive_] {
        // After the destructor has cleared the flag, this must not be touched.
        if (*alive) release(id);
    });
}

void PollingConnectivityMonitor::release(std::uint64_t id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    if (listeners_.empty()) timer_.reset();
}

void PollingConnectivityMonitor::poll() {
    auto kinds = readKinds(*source_);
    if (kinds == last_) return;
    last_ = kinds;
    // Iterates over a copy because a listener may subscribe or release during its call, which
    // would invalidate iterators into listeners_.
    const auto targets = listeners_;
    for (const auto& [id, listener] : targets) listener(kinds);
}

}  // namespace tolvo
