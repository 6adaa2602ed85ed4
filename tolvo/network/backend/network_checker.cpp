/*
 * Finds out whether the backend can be reached, going from cheap tests to the costly one. The base
 * URL has to name a usable host, then a network interface has to be up unless the backend is on
 * this machine, and after that a HEAD request goes out. hasConnection runs the blocking
 * hasConnectionNow in the background. Exceptions on the way count as not reachable.
 */
#include "network/backend/network_checker.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

#include "core/installed_instance.h"
#include "core/reserved_host.h"
#include "network/backend/backend_config.h"
#include "network/backend/curl_backend_transport.h"

namespace tolvo {

namespace {

ConnectivityKind kindOf(const QNetworkInterface& i) {
    switch (i.type()) {
        case QNetworkInterface::Wifi:
            return ConnectivityKind::wifi;
        case QNetworkInterface::Ethernet:
            return ConnectivityKind::ethernet;
        case QNetworkInterface::Virtual:
            return ConnectivityKind::vpn;
        default:
            return ConnectivityKind::other;
    }
}

// A backend on this machine (the test backend, a developer's own) is reached over the loopback
// interface, which the machine has even when it has no network at all.
bool onThisMachine(const std::string& url) {
    const QString host = QUrl(QString::fromStdString(url)).host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) return true;
    return QHostAddress(host).isLoopback();
}

}  // namespace

Result<std::vector<ConnectivityKind>> InterfaceConnectivitySource::currentKinds() {
    std::vector<ConnectivityKind> kinds;
    for (const auto& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack)) continue;
        // An interface can be enabled yet have no link, such as an unplugged cable, so both flags
        // are needed.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) continue;
        kinds.push_back(kindOf(i));
    }
    if (kinds.empty()) kinds.push_back(ConnectivityKind::none);
    return kinds;
}

// Without a transport the checker makes its own libcurl one.
NetworkChecker::NetworkChecker(std::shared_ptr<ConnectivitySource> source,
                               std::function<std::optional<std::string>()> baseUrl,
                               std::shared_ptr<BackendTransport> transport, std::chrono::milliseconds limit)
    : source_(std::move(source)),
      baseUrl_(std::move(baseUrl)),
      transport_(transport ? std::move(transport) : std::make_shared<CurlBackendTransport>()),
      limit_(limit) {}

NetworkChecker& NetworkChecker::shared() {
    // Looked up on each call, so an install after the first use still takes effect, though a
    // reference taken earlier keeps pointing to the former object.
    if (auto* installed = InstalledInstance<NetworkChecker>::installed()) return *installed;
    static NetworkChecker checker(std::make_shared<InterfaceConnectivitySource>(), &Config::baseUrlIfSet);
    return checker;
}

void NetworkChecker::install(NetworkChecker* object) {
    InstalledInstance<NetworkChecker>::install(object);
}

Future<bool> NetworkChecker::hasConnection() {
    // The task holds a bare this pointer, so the checker must outlive it.
    return runInBackground([this] { return hasConnectionNow(); });
}

bool NetworkChecker::hasConnectionNow() {
    try {
        const auto base = baseUrl_();
        if (!base || !namesUsableHost(*base)) return false;
        if (!onThisMachine(*base)) {
            const auto kinds = source_->currentKinds();
            if (!kinds || kinds->empty()) return false;
            if (kinds->size() == 1 && kinds->front() == ConnectivityKind::none) return false;
        }
        BackendRequest head;
        head.method = "HEAD";
        // The base URL serves as an absolute path, so url() gives it back unchanged.
        head.path = *base;
        head.baseUrl = *base;
        head.timeouts = {limit_, limit_, limit_};
        const auto answer = transport_->perform(head);
        // A 401 or 500 still proves that a server answered.
        return answer && answer->statusCode > 0;
    } catch (...) {
        return false;
    }
}

}  // namespace tolvo
