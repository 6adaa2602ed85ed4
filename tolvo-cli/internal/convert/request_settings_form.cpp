#include "internal/convert/request_settings_form.h"

#include <algorithm>
#include <cmath>

#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

using transport_detail::child;
using transport_detail::flag;
using transport_detail::real;
using transport_detail::text;
using transport_detail::whole;

constexpr double kDaySeconds = 86400;

std::int64_t milliseconds(double seconds) {
    return static_cast<std::int64_t>(std::llround(std::clamp(seconds, 0.0, kDaySeconds) * 1000));
}

double seconds(const Json& object, const char* key, double absent) {
    return std::clamp(real(object, key, absent * 1000) / 1000, 0.0, kDaySeconds);
}

std::string oneOf(std::string given, std::initializer_list<const char*> known, const char* absent) {
    for (const char* k : known)
        if (given == k) return given;
    return absent;
}

}  // namespace

Json requestSettingsObject(const IntermediateRequestSettings& s) {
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
            if (onlyReferences(p.password)) proxy["password"] = p.password;
        }
        Json bypass = Json::array();
        for (const auto& entry : p.bypassList) bypass.push_back(entry);
        if (!bypass.empty()) proxy["bypass_list"] = std::move(bypass);
        o["proxy"] = std::move(proxy);
    }
    if (const auto& c = t.clientCertificate; c.enabled) {
        Json cert{{"certificate_path", c.certificatePath}};
        if (!c.keyPath.empty()) cert["key_path"] = c.keyPath;
        if (onlyReferences(c.passphrase)) cert["passphrase"] = c.passphrase;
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
    TransportSettings& t = s.Transport;
    s.Timeout = seconds(o, "timeout_ms", s.Timeout);
    s.ReceiveTimeout = seconds(o, "receive_timeout_ms", s.ReceiveTimeout);
    t.connectTimeout = seconds(o, "connect_timeout_ms", t.connectTimeout);
    s.FollowRedirects = flag(o, "follow_redirects", true);
    t.maxRedirects = static_cast<int>(whole(o, "max_redirects", t.maxRedirects, 0, kMaxRedirectsBound));
    s.VerifySsl = flag(o, "verify_ssl", true);
    if (const Json* tls = child(o, "tls_version"); tls && tls->is_object()) {
        t.tlsMinimum = transport_detail::tlsName(text(*tls, "minimum"), "tls12");
        t.tlsMaximum = transport_detail::tlsName(text(*tls, "maximum"), "tls13");
    }
    if (const Json* retry = child(o, "retry"); retry && retry->is_object()) {
        auto& r = t.retry;
        r.enabled = true;
        r.maxRetries = static_cast<int>(whole(*retry, "max_retries", r.maxRetries, 0, kMaxRetriesBound));
        r.retryIntervalMs = whole(*retry, "retry_interval_ms", r.retryIntervalMs, 0, kMaxRetryIntervalMs);
        r.backoffStrategy =
            oneOf(text(*retry, "backoff_strategy"), {"linear", "exponential", "fibonacci"}, "exponential");
        if (const Json* codes = child(*retry, "status_codes"); codes && codes->is_array()) {
            r.statusCodes.clear();
            for (const auto& c : *codes)
                if (c.is_number_integer() && c.get<std::int64_t>() >= 100 && c.get<std::int64_t>() <= 999)
                    r.statusCodes.push_back(static_cast<int>(c.get<std::int64_t>()));
        }
        r.networkErrors = flag(*retry, "network_errors", true);
        r.timeoutErrors = flag(*retry, "timeout_errors", true);
    }
    if (const Json* proxy = child(o, "proxy"); proxy && proxy->is_object()) {
        auto& p = t.proxy;
        p.enabled = true;
        p.type = oneOf(text(*proxy, "type"), {"http", "https", "socks5", "system"}, "http");
        p.host = text(*proxy, "host");
        p.port = whole(*proxy, "port", 0, 0, 65535);
        p.authenticate = child(*proxy, "username") || child(*proxy, "password");
        p.username = text(*proxy, "username");
        p.password = text(*proxy, "password");
        if (const Json* list = child(*proxy, "bypass_list"); list && list->is_array())
            for (const auto& entry : *list)
                if (entry.is_string()) p.bypassList.push_back(entry.get<std::string>());
    }
    if (const Json* cert = child(o, "client_certificate"); cert && cert->is_object()) {
        auto& c = t.clientCertificate;
        c.certificatePath = text(*cert, "certificate_path");
        c.enabled = !c.certificatePath.empty();
        c.keyPath = text(*cert, "key_path");
        c.passphrase = text(*cert, "passphrase");
        c.format = text(*cert, "format", "PEM");
    }
    if (const Json* list = child(o, "custom_headers"); list && list->is_array())
        for (const auto& h : *list)
            if (h.is_object()) t.customHeaders.push_back({text(h, "key"), text(h, "value"), flag(h, "enabled", true)});
    t.overrideDefaultHeaders = flag(o, "override_default_headers", false);
    t.cachePolicy = oneOf(text(o, "cache_policy"), {"noCache", "onlyCache"}, "defaultPolicy");
    t.compression = flag(o, "compression", true);
    t.maxResponseSizeMB = whole(o, "max_response_size_mb", 0, 0, 1 << 20);
    return s;
}

}  // namespace tolvo::cli::convert
