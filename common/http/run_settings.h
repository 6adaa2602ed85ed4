#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvo::common {

// How a request reaches its server beyond its time-out, redirect and certificate flags: the
// parts of the desktop application's request settings that Send honours and a run honours alike.
// This is the one reader of them: the console tool reads a payload's, a git directory's and an
// exchange file's requests by it, and the application the settings an import brings.
// A payload, a CI suite and a git directory's request file carry them under the keys below, each
// only where it differs from the default, so requests without settings keep their files as they were:
//   "connectTimeout": seconds (30); "maxRedirects": hops (10; 0 follows none);
//   "tlsVersion": {"minimum", "maximum"} of "tls12" and "tls13" ("tls12", "tls13");
//   "retry": {"maxRetries", "retryInterval" (ms), "backoffStrategy", "statusCodes",
//             "networkErrors", "timeoutErrors"} when retries are on;
//   "proxy": {"type", "host", "port", "username", "password", "bypassList"} when a proxy is set
//            (a username or password only when the proxy asks for credentials);
//   "clientCertificate": {"certificatePath", "keyPath", "passphrase", "format"} when one is shown;
//   "customHeaders": [{"key", "value", "enabled"}] (references resolved when sent) and
//   "overrideDefaultHeaders" (true: the enabled custom headers are the request's only headers);
//   "cachePolicy": "noCache" or "onlyCache" ("defaultPolicy"); "compression": false (true);
//   "maxResponseSizeMB": a larger response is refused (0: no limit).
struct RetrySettings {
    bool enabled = false;
    int maxRetries = 3;
    std::int64_t retryIntervalMs = 1000;
    std::string backoffStrategy = "exponential";  // linear, exponential or fibonacci
    std::vector<int> statusCodes{500, 502, 503, 504};
    bool networkErrors = true;
    bool timeoutErrors = true;
    bool operator==(const RetrySettings&) const = default;
};

struct ProxySettings {
    bool enabled = false;
    std::string type = "http";  // http, https, socks5 or system
    std::string host;
    std::int64_t port = 0;
    bool authenticate = false;
    std::string username;
    std::string password;  // a committed file holds a {{reference}} here, filled from the run's variables
    std::vector<std::string> bypassList;
    bool operator==(const ProxySettings&) const = default;
};

struct ClientCertificateSettings {
    bool enabled = false;
    std::string certificatePath;
    std::string keyPath;
    std::string passphrase;  // a committed file holds a {{reference}} here
    std::string format = "PEM";
    bool operator==(const ClientCertificateSettings&) const = default;
};

struct CustomHeader {
    std::string key, value;
    bool enabled = true;
    bool operator==(const CustomHeader&) const = default;
};

struct TransportSettings {
    double connectTimeout = 30;  // seconds; 0: none
    int maxRedirects = 10;
    std::string tlsMinimum = "tls12";
    std::string tlsMaximum = "tls13";
    RetrySettings retry;
    ProxySettings proxy;
    ClientCertificateSettings clientCertificate;
    std::vector<CustomHeader> customHeaders;
    bool overrideDefaultHeaders = false;
    std::string cachePolicy = "defaultPolicy";  // defaultPolicy, noCache or onlyCache
    bool compression = true;                    // false: no Accept-Encoding is asked for
    std::int64_t maxResponseSizeMB = 0;
    bool operator==(const TransportSettings&) const = default;
};

// The bounds a run keeps a read value in, whatever a file says.
inline constexpr int kMaxRedirectsBound = 1000;
inline constexpr int kMaxRetriesBound = 100;
inline constexpr std::int64_t kMaxRetryIntervalMs = 300000;
inline constexpr double kMaxTimeoutSeconds = 86400;

namespace transport_detail {

// TLS 1.0 and 1.1 are not offered: a range that names them starts (or ends) at TLS 1.2, as Send's does.
inline std::string tlsName(const std::string& given, const std::string& absent) {
    if (given == "tls13") return "tls13";
    if (given == "tls10" || given == "tls11" || given == "tls12") return "tls12";
    return absent;
}

template <class J>
const J* child(const J& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

template <class J>
std::string text(const J& object, const char* key, std::string absent = {}) {
    const J* v = child(object, key);
    return v && v->is_string() ? v->template get<std::string>() : absent;
}

template <class J>
double real(const J& object, const char* key, double absent) {
    const J* v = child(object, key);
    if (!v || !v->is_number()) return absent;
    const double d = v->template get<double>();
    return d == d ? d : absent;  // NaN reads as absent
}

// A time-out that `object` counts in `unitsPerSecond` under `key`, in seconds within a day.
template <class J>
double seconds(const J& object, const char* key, double absentSeconds, double unitsPerSecond = 1) {
    return std::clamp(real(object, key, absentSeconds * unitsPerSecond) / unitsPerSecond, 0.0, kMaxTimeoutSeconds);
}

template <class J>
std::int64_t whole(const J& object, const char* key, std::int64_t absent, std::int64_t low, std::int64_t high) {
    const double d = real(object, key, static_cast<double>(absent));
    return static_cast<std::int64_t>(std::clamp(d, static_cast<double>(low), static_cast<double>(high)));
}

template <class J>
bool flag(const J& object, const char* key, bool absent) {
    const J* v = child(object, key);
    return v && v->is_boolean() ? v->template get<bool>() : absent;
}

}  // namespace transport_detail

// The names a file gives the settings, and the units its connect time-out is counted in: a
// payload's and a git directory's are kTransportNames. The members named nowhere here are the
// same in every file: a TLS range's "minimum" and "maximum"; a proxy's "type", "host", "port",
// "username" and "password"; a certificate's "passphrase" and "format"; a custom header's "key",
// "value" and "enabled".
struct TransportNames {
    const char* connectTimeout;
    double connectTimeoutUnitsPerSecond;
    const char* maxRedirects;
    const char* tlsVersion;
    const char* retry;
    const char* maxRetries;
    const char* retryInterval;
    const char* backoffStrategy;
    const char* statusCodes;
    const char* networkErrors;
    const char* timeoutErrors;
    const char* proxy;
    const char* bypassList;
    const char* clientCertificate;
    const char* certificatePath;
    const char* keyPath;
    const char* customHeaders;
    const char* overrideDefaultHeaders;
    const char* cachePolicy;
    const char* compression;
    const char* maxResponseSizeMB;
};

inline constexpr TransportNames kTransportNames{.connectTimeout = "connectTimeout",
                                                .connectTimeoutUnitsPerSecond = 1,
                                                .maxRedirects = "maxRedirects",
                                                .tlsVersion = "tlsVersion",
                                                .retry = "retry",
                                                .maxRetries = "maxRetries",
                                                .retryInterval = "retryInterval",
                                                .backoffStrategy = "backoffStrategy",
                                                .statusCodes = "statusCodes",
                                                .networkErrors = "networkErrors",
                                                .timeoutErrors = "timeoutErrors",
                                                .proxy = "proxy",
                                                .bypassList = "bypassList",
                                                .clientCertificate = "clientCertificate",
                                                .certificatePath = "certificatePath",
                                                .keyPath = "keyPath",
                                                .customHeaders = "customHeaders",
                                                .overrideDefaultHeaders = "overrideDefaultHeaders",
                                                .cachePolicy = "cachePolicy",
                                                .compression = "compression",
                                                .maxResponseSizeMB = "maxResponseSizeMB"};

// The settings among the members of `object` (a request's JSON object), under the names `names`
// gives them; what is absent or of another type reads as its default, a number out of bounds as
// its nearest bound.
template <class J>
TransportSettings readTransport(const J& object, const TransportNames& names = kTransportNames) {
    using namespace transport_detail;
    const TransportSettings defaults;
    TransportSettings t;
    t.connectTimeout =
        seconds(object, names.connectTimeout, defaults.connectTimeout, names.connectTimeoutUnitsPerSecond);
    t.maxRedirects = static_cast<int>(whole(object, names.maxRedirects, defaults.maxRedirects, 0, kMaxRedirectsBound));
    if (const J* tls = child(object, names.tlsVersion); tls && tls->is_object()) {
        t.tlsMinimum = tlsName(text(*tls, "minimum"), defaults.tlsMinimum);
        t.tlsMaximum = tlsName(text(*tls, "maximum"), defaults.tlsMaximum);
    }
    if (const J* retry = child(object, names.retry); retry && retry->is_object()) {
        auto& r = t.retry;
        r.enabled = true;
        r.maxRetries = static_cast<int>(whole(*retry, names.maxRetries, r.maxRetries, 0, kMaxRetriesBound));
        r.retryIntervalMs = whole(*retry, names.retryInterval, r.retryIntervalMs, 0, kMaxRetryIntervalMs);
        r.backoffStrategy = text(*retry, names.backoffStrategy, r.backoffStrategy);
        if (const J* codes = child(*retry, names.statusCodes); codes && codes->is_array()) {
            r.statusCodes.clear();
            for (const auto& c : *codes)
                if (c.is_number_integer() && c.template get<std::int64_t>() >= 100 &&
                    c.template get<std::int64_t>() <= 999)
                    r.statusCodes.push_back(static_cast<int>(c.template get<std::int64_t>()));
        }
        r.networkErrors = flag(*retry, names.networkErrors, true);
        r.timeoutErrors = flag(*retry, names.timeoutErrors, true);
    }
    if (const J* proxy = child(object, names.proxy); proxy && proxy->is_object()) {
        auto& p = t.proxy;
        p.enabled = true;
        p.type = text(*proxy, "type", p.type);
        p.host = text(*proxy, "host");
        p.port = whole(*proxy, "port", 0, 0, 65535);
        p.authenticate = child(*proxy, "username") || child(*proxy, "password");
        p.username = text(*proxy, "username");
        p.password = text(*proxy, "password");
        if (const J* list = child(*proxy, names.bypassList); list && list->is_array())
            for (const auto& entry : *list)
                if (entry.is_string()) p.bypassList.push_back(entry.template get<std::string>());
    }
    if (const J* cert = child(object, names.clientCertificate); cert && cert->is_object()) {
        auto& c = t.clientCertificate;
        c.certificatePath = text(*cert, names.certificatePath);
        c.enabled = !c.certificatePath.empty();
        c.keyPath = text(*cert, names.keyPath);
        c.passphrase = text(*cert, "passphrase");
        c.format = text(*cert, "format", c.format);
    }
    if (const J* list = child(object, names.customHeaders); list && list->is_array())
        for (const auto& h : *list)
            if (h.is_object()) t.customHeaders.push_back({text(h, "key"), text(h, "value"), flag(h, "enabled", true)});
    t.overrideDefaultHeaders = flag(object, names.overrideDefaultHeaders, false);
    if (const std::string policy = text(object, names.cachePolicy); policy == "noCache" || policy == "onlyCache")
        t.cachePolicy = policy;
    t.compression = flag(object, names.compression, true);
    t.maxResponseSizeMB = whole(object, names.maxResponseSizeMB, 0, 0, 1 << 20);
    return t;
}

// A run request's own time-outs and flags besides its transport: "timeout" (the whole exchange)
// and "receiveTimeout" in seconds, "followRedirects", "verifySsl".
struct RunRequestSettings {
    double timeout = 30;
    double receiveTimeout = 30;
    bool followRedirects = true;
    bool verifySsl = true;
    TransportSettings transport;
    bool operator==(const RunRequestSettings&) const = default;
};

// The settings of a run request (its JSON object). A time-out is kept within a day; one below a
// second (0, which some writers use for "none", among them) is no time-out a request can be given
// and reads as its default, as an absent one does.
template <class J>
RunRequestSettings readRunRequestSettings(const J& object) {
    using namespace transport_detail;
    const RunRequestSettings defaults;
    const auto aSecondOrMore = [&](const char* key, double absent) {
        const double d = seconds(object, key, absent);
        return d < 1 ? absent : d;
    };
    RunRequestSettings s;
    s.timeout = aSecondOrMore("timeout", defaults.timeout);
    s.receiveTimeout = aSecondOrMore("receiveTimeout", defaults.receiveTimeout);
    s.followRedirects = flag(object, "followRedirects", defaults.followRedirects);
    s.verifySsl = flag(object, "verifySsl", defaults.verifySsl);
    s.transport = readTransport(object);
    if (s.transport.connectTimeout < 1) s.transport.connectTimeout = defaults.transport.connectTimeout;
    return s;
}

// Adds to `object` the keys of the settings that differ from the defaults.
template <class J>
void writeTransport(const TransportSettings& t, J& object) {
    const TransportSettings defaults;
    if (t.connectTimeout != defaults.connectTimeout) object["connectTimeout"] = t.connectTimeout;
    if (t.maxRedirects != defaults.maxRedirects) object["maxRedirects"] = t.maxRedirects;
    if (t.tlsMinimum != defaults.tlsMinimum || t.tlsMaximum != defaults.tlsMaximum) {
        J tls = J::object();
        tls["minimum"] = t.tlsMinimum;
        tls["maximum"] = t.tlsMaximum;
        object["tlsVersion"] = std::move(tls);
    }
    if (t.retry.enabled) {
        J retry = J::object();
        retry["maxRetries"] = t.retry.maxRetries;
        retry["retryInterval"] = t.retry.retryIntervalMs;
        retry["backoffStrategy"] = t.retry.backoffStrategy;
        J codes = J::array();
        for (const int c : t.retry.statusCodes) codes.push_back(c);
        retry["statusCodes"] = std::move(codes);
        retry["networkErrors"] = t.retry.networkErrors;
        retry["timeoutErrors"] = t.retry.timeoutErrors;
        object["retry"] = std::move(retry);
    }
    if (t.proxy.enabled) {
        J proxy = J::object();
        proxy["type"] = t.proxy.type;
        proxy["host"] = t.proxy.host;
        proxy["port"] = t.proxy.port;
        if (t.proxy.authenticate) {
            proxy["username"] = t.proxy.username;
            proxy["password"] = t.proxy.password;
        }
        J list = J::array();
        for (const auto& entry : t.proxy.bypassList) list.push_back(entry);
        proxy["bypassList"] = std::move(list);
        object["proxy"] = std::move(proxy);
    }
    if (t.clientCertificate.enabled) {
        J cert = J::object();
        cert["certificatePath"] = t.clientCertificate.certificatePath;
        cert["keyPath"] = t.clientCertificate.keyPath;
        cert["passphrase"] = t.clientCertificate.passphrase;
        cert["format"] = t.clientCertificate.format;
        object["clientCertificate"] = std::move(cert);
    }
    if (!t.customHeaders.empty()) {
        J list = J::array();
        for (const auto& h : t.customHeaders) {
            J row = J::object();
            row["key"] = h.key;
            row["value"] = h.value;
            row["enabled"] = h.enabled;
            list.push_back(std::move(row));
        }
        object["customHeaders"] = std::move(list);
    }
    if (t.overrideDefaultHeaders) object["overrideDefaultHeaders"] = true;
    if (t.cachePolicy != defaults.cachePolicy) object["cachePolicy"] = t.cachePolicy;
    if (!t.compression) object["compression"] = false;
    if (t.maxResponseSizeMB > 0) object["maxResponseSizeMB"] = t.maxResponseSizeMB;
}

// The keys writeTransport writes.
inline constexpr const char* kTransportKeys[] = {
    "connectTimeout", "maxRedirects",      "tlsVersion",       "retry",
    "proxy",          "clientCertificate", "customHeaders",    "overrideDefaultHeaders",
    "cachePolicy",    "compression",       "maxResponseSizeMB"};

}  // namespace tolvo::common
