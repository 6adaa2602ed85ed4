#pragma once

#include <atomic>
#include <string>

#include "testing/loopback_server.h"

namespace tolvo::testkit {

// A forward HTTP proxy on loopback that asks for Basic credentials ("proxyuser" / "proxypass"):
// without them it answers 407, with them it relays the request to its target and the answer back.
class AuthProxyServer : public LoopbackServer {
public:
    AuthProxyServer();
    int relayed() const { return relayed_.load(); }
    int refused() const { return refused_.load(); }

private:
    std::atomic<int> relayed_{0};
    std::atomic<int> refused_{0};
};

}  // namespace tolvo::testkit
