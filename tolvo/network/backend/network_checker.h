#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/future.h"
#include "network/backend/backend_types.h"

namespace tolvo {

enum class ConnectivityKind { none, wifi, ethernet, mobile, vpn, other };

// Which kinds of network the machine has right now.
class ConnectivitySource {
public:
    virtual ~ConnectivitySource() = default;
    virtual Result<std::vector<ConnectivityKind>> currentKinds() = 0;
};

// The interfaces that are up and not loopback (Qt's view of them).
class InterfaceConnectivitySource : public ConnectivitySource {
public:
    Result<std::vector<ConnectivityKind>> currentKinds() override;
};

// Whether the backend can be reached: a HEAD request to the base URL, with
// any status counting as reachable. A backend elsewhere is asked only while the machine has a
// network interface other than loopback; one on a loopback address is always asked. Never
// fails: every failure is false.
class NetworkChecker {
public:
    NetworkChecker(std::shared_ptr<ConnectivitySource> source, std::function<std::optional<std::string>()> baseUrl,
                   std::shared_ptr<BackendTransport> transport = nullptr,
                   std::chrono::milliseconds limit = std::chrono::seconds(5));

    // Over the machine's interfaces and the base URL of Config.
    static NetworkChecker& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(NetworkChecker* object);

    Future<bool> hasConnection();
    // The same, blocking; call it off the UI thread.
    bool hasConnectionNow();

private:
    std::shared_ptr<ConnectivitySource> source_;
    std::function<std::optional<std::string>()> baseUrl_;
    std::shared_ptr<BackendTransport> transport_;
    std::chrono::milliseconds limit_;
};

}  // namespace tolvo
