#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/request_settings_model.h"
#include "network/cancel_token.h"

namespace tolvo {

struct ProxyRoute {
    ProxyType type = ProxyType::http;
    std::string host;
    std::int64_t port = 0;
    bool authenticate = false;
    std::string username;
    std::string password;
    std::vector<std::string> bypassList;
};

// How one execution talks to the network. It belongs to that execution only:
// nothing of it stays on the client for later or concurrent sends.
struct TransferOptions {
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::milliseconds receiveTimeout{30000};  // longest wait for the next bytes of the answer
    std::chrono::milliseconds sendTimeout{30000};     // longest time to send the request
    // Longest time of one attempt as a whole, from connecting to the last byte of the answer
    // of its last redirect hop; 0: no such bound.
    std::chrono::milliseconds totalTimeout{0};
    bool verifyPeer = true;
    std::optional<ProxyRoute> proxy;
    std::optional<ClientCertificateConfig> clientCertificate;
    std::optional<TLSVersionRange> tlsRange;  // none: the TLS library's own range
    std::int64_t maxResponseSizeMB = 0;       // 0: no limit
    bool keepAlive = true;
    bool compression = true;
    bool http11Only = false;  // connection-bound schemes (NTLM) need one HTTP/1.1 connection
    std::optional<RetryConfiguration> retry;
    CancelTokenPtr cancel;
};

}  // namespace tolvo
