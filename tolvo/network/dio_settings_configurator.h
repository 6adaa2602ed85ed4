#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/logging/app_logger.h"
#include "model/request_settings_model.h"
#include "network/header_map.h"
#include "network/http_chain.h"
#include "network/transfer_options.h"

namespace tolvo {

// Turns effective request settings into the options of one transfer and the
// headers it adds. Nothing is kept on the client between sends.
class DioSettingsConfigurator {
public:
    explicit DioSettingsConfigurator(AppLogger logger = AppLogger::shared().scoped("network", "Request"))
        : logger_(std::move(logger)) {}

    TransferOptions transferOptions(const RequestSettingsModel& settings) const;
    // Cache-Control and Pragma as the cache policy asks.
    HttpHeaders baseHeaders(const RequestSettingsModel& settings) const;

    static HeaderMap applyCustomHeaders(const HeaderMap& headers, const HeaderConfiguration& section);
    // Why settings cannot carry a send, naming the setting and the tab that holds it; none when
    // they can. `headers` is the header section with its variables replaced.
    static std::optional<std::string> sendProblem(const SecurityConfiguration& security,
                                                  const ProxyConfiguration& proxy, const HeaderConfiguration& headers);
    static bool shouldRetry(const HttpError& error, const RetryConfiguration& retry);
    // Milliseconds before retry number `attempt` (counted from 0); never overflows, at most maxRetryDelay.
    static std::int64_t calculateRetryDelay(std::int64_t attempt, std::int64_t interval, BackoffStrategy strategy);
    static constexpr std::int64_t maxRetryDelayMs = 300000;
    // "PROXY host:port", "HTTPS host:port", "SOCKS5 host:port" or "DIRECT".
    static std::string buildProxyUrl(const ProxyConfiguration& proxy);
    static bool shouldBypassProxy(const std::string& url, const std::vector<std::string>& bypassList);
    TLSVersion mapTlsVersion(TLSVersion version) const;
    // Checks that the certificate can be used; a certificate that cannot is logged and left out.
    bool loadClientCertificate(const ClientCertificateConfig& certificate) const;

private:
    AppLogger logger_;
};

}  // namespace tolvo
