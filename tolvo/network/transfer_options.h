#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/request_settings_model.h"
#include "network/cancel_token.h"

namespace tolvo {

// Without a size limit of the request settings, a response body is cut here, counted both as
// received and as decoded: the body kept is the exact beginning of the one sent.
inline constexpr std::int64_t kDefaultResponseBodyCapBytes = 100LL * 1024 * 1024;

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
    std::int64_t maxResponseSizeMB = 0;       // 0: the body is cut at bodyCapBytes instead of refused
    std::int64_t bodyCapBytes = kDefaultResponseBodyCapBytes;
    bool keepAlive = true;
    bool compression = true;
    bool http11Only = false;  // connection-bound schemes (NTLM) need one HTTP/1.1 connection
    std::optional<RetryConfiguration> retry;
    CancelTokenPtr cancel;
};

}  // namespace tolvo
