#include "internal/convert/request_settings_form.h"

#include <algorithm>
#include <cmath>

#include "common/secrets/secret_rules.h"
#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

using transport_detail::flag;
using transport_detail::seconds;

std::int64_t milliseconds(double duration) {
    return static_cast<std::int64_t>(std::llround(std::clamp(duration, 0.0, kMaxTimeoutSeconds) * 1000));
}

// The names the exchange file gives the transport settings.
constexpr TransportNames kExchangeFileNames{.connectTimeout = "connect_timeout_ms",
                                            .connectTimeoutUnitsPerSecond = 1000,
                                            .maxRedirects = "max_redirects",
                                            .tlsVersion = "tls_version",
                                            .retry = "retry",
                                            .maxRetries = "max_retries",
                                            .retryInterval = "retry_interval_ms",
                                            .backoffStrategy = "backoff_strategy",
                                            .statusCodes = "status_codes",
                                            .networkErrors = "network_errors",
                                            .timeoutErrors = "timeout_errors",
                                            .proxy = "proxy",
                                            .bypassList = "bypass_list",
                                            .clientCertificate = "client_certificate",
                                            .certificatePath = "certificate_path",
                                            .keyPath = "key_path",
                                            .customHeaders = "custom_headers",
                                            .overrideDefaultHeaders = "override_default_headers",
                                            .cachePolicy = "cache_policy",
                                            .compression = "compression",
                                            .maxResponseSizeMB = "max_response_size_mb"};

std::string oneOf(std::string given, std::initializer_list<const char*> known, const char* absent) {
    for (const char* k : known)
        if (given == k) return given;
    return absent;
}

}  // namespace

Json requestSettingsObject(const IntermediateRequestSettings& s, bool maskSecrets) {
    const IntermediateRequestSettings d;
    const TransportSettings& t = s.Transport;
    const TransportSettings& dt = d.Transport;
    Json o = Json::object();
    if (s.Timeout != d.Timeout) o["timeout_ms"] = milliseconds(s.Timeout);
    if (s.ReceiveTimeout != d.ReceiveTimeout) o["receive_timeout_ms"] = milliseconds(s.ReceiveTimeout);
    if (t.connectTimeout != dt.connectTimeout) o["connect_timeout_ms"] = milliseconds(t.connectTimeout);
    if (!s.FollowRedirects) o["follow_redirects"] = false;
    if (t.maxRedirects != dt.maxRedirects) o["max_redirects"] = t.maxRedirects;
    if (!s.VerifySsl) o["verify_ssl"] = false;
    if (t.tlsMinimum != dt.tlsMinimum || t.tlsMaximum != dt.tlsMaximum)
        o["tls_version"] = Json{{"minimum", t.tlsMinimum}, {"maximum", t.tlsMaximum}};
    if (const auto& r = t.retry; r.enabled) {
        Json codes = Json::array();
        for (const int c : r.statusCodes) codes.push_back(c);
        o["retry"] = Json{{"max_retries", r.maxRetries},           {"retry_interval_ms", r.retryIntervalMs},
                          {"backoff_strategy", r.backoffStrategy}, {"status_codes", std::move(codes)},
                          {"network_errors", r.networkErrors},     {"timeout_errors", r.timeoutErrors}};
    }
    if (const auto& p = t.proxy; p.enabled) {
        Json proxy{{"type", p.type}, {"host", p.host}, {"port", p.port}};
        if (p.authenticate) {
            proxy["username"] = p.username;
            if (!maskSecrets || common::onlyReferences(p.password)) proxy["password"] = p.password;
        }
        Json bypass = Json::array();
        for (const auto& entry : p.bypassList) bypass.push_back(entry);
        if (!bypass.empty()) proxy["bypass_list"] = std::move(bypass);
        o["proxy"] = std::move(proxy);
    }
    if (const auto& c = t.clientCertificate; c.enabled) {
        Json cert{{"certificate_path", c.certificatePath}};
        if (!c.keyPath.empty()) cert["key_path"] = c.keyPath;
        if (!maskSecrets || common::onlyReferences(c.passphrase)) cert["passphrase"] = c.passphrase;
        cert["format"] = c.format;
        o["client_certificate"] = std::move(cert);
    }
    if (!t.customHeaders.empty()) {
        Json list = Json::array();
        for (const auto& h : t.customHeaders)
            list.push_back(Json{{"key", h.key}, {"value", h.value}, {"enabled", h.enabled}});
        o["custom_headers"] = std::move(list);
    }
    if (t.overrideDefaultHeaders) o["override_default_headers"] = true;
    if (t.cachePolicy != dt.cachePolicy) o["cache_policy"] = t.cachePolicy;
    if (!t.compression) o["compression"] = false;
    if (t.maxResponseSizeMB > 0) o["max_response_size_mb"] = t.maxResponseSizeMB;
    return o;
}

IntermediateRequestSettings requestSettingsOf(const Json& o) {
    IntermediateRequestSettings s;
    if (!o.is_object()) return s;
    s.Timeout = seconds(o, "timeout_ms", s.Timeout, 1000);
    s.ReceiveTimeout = seconds(o, "receive_timeout_ms", s.ReceiveTimeout, 1000);
    s.FollowRedirects = flag(o, "follow_redirects", true);
    s.VerifySsl = flag(o, "verify_ssl", true);
    TransportSettings& t = s.Transport;
    t = readTransport(o, kExchangeFileNames);
    // The file is read into the application's settings, which know these names alone.
    t.retry.backoffStrategy = oneOf(t.retry.backoffStrategy, {"linear", "exponential", "fibonacci"}, "exponential");
    t.proxy.type = oneOf(t.proxy.type, {"http", "https", "socks5", "system"}, "http");
    return s;
}

}  // namespace tolvo::cli::convert
