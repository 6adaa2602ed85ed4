#include "repository/settings/request_run_settings.h"

#include <algorithm>
#include <cmath>

#include "core/clock.h"

namespace tolvo {

namespace {

// TLS 1.0 and 1.1 are not offered: Send starts (or ends) such a range at TLS 1.2.
std::string_view offeredTls(TLSVersion version) {
    return enumName(version == TLSVersion::tls13 ? TLSVersion::tls13 : TLSVersion::tls12);
}

Json transportOf(const RequestSettingsModel& settings) {
    Json out = Json::object();
    const auto& http = settings.httpConfiguration;
    // Send connects within 5 seconds when connections are not kept alive.
    const std::int64_t connect =
        settings.performanceConfiguration.keepAlive ? std::clamp<std::int64_t>(http.connectionTimeout, 0, 86400) : 5;
    if (connect != 30) out["connectTimeout"] = connect;
    if (http.maxRedirects != 10) out["maxRedirects"] = std::clamp<std::int64_t>(http.maxRedirects, 0, 1000);
    const auto& security = settings.securityConfiguration;
    const std::string_view lowest = offeredTls(security.tlsVersion.minimum);
    const std::string_view highest = offeredTls(security.tlsVersion.maximum);
    if (lowest != "tls12" || highest != "tls13")
        out["tlsVersion"] = Json{{"minimum", std::string(lowest)}, {"maximum", std::string(highest)}};
    if (const auto& retry = settings.retryConfiguration; retry.enabled) {
        Json codes = Json::array();
        for (const auto code : retry.retryConditions.statusCodes) codes.push_back(code);
        out["retry"] = Json{{"maxRetries", retry.maxRetries},
                            {"retryInterval", retry.retryInterval},
                            {"backoffStrategy", std::string(enumName(retry.backoffStrategy))},
                            {"statusCodes", std::move(codes)},
                            {"networkErrors", retry.retryConditions.networkErrors},
                            {"timeoutErrors", retry.retryConditions.timeoutErrors}};
    }
    if (const auto& proxy = settings.proxyConfiguration; proxy.enabled) {
        Json p{{"type", std::string(enumName(proxy.type))}, {"host", proxy.host}, {"port", proxy.port}};
        if (proxy.authentication.enabled) {
            p["username"] = proxy.authentication.username;
            p["password"] = proxy.authentication.password;
        }
        Json bypass = Json::array();
        for (const auto& entry : proxy.bypassList) bypass.push_back(entry);
        p["bypassList"] = std::move(bypass);
        out["proxy"] = std::move(p);
    }
    if (const auto& cert = security.clientCertificate; cert.enabled && !cert.certificatePath.empty())
        out["clientCertificate"] = Json{{"certificatePath", cert.certificatePath},
                                        {"keyPath", cert.keyPath},
                                        {"passphrase", cert.passphrase},
                                        {"format", cert.format}};
    const auto& headers = settings.headerConfiguration;
    if (!headers.customHeaders.empty()) {
        Json list = Json::array();
        for (const auto& h : headers.customHeaders)
            list.push_back(Json{{"key", h.key}, {"value", h.value}, {"enabled", h.enabled}});
        out["customHeaders"] = std::move(list);
    }
    if (headers.overrideDefaultHeaders) out["overrideDefaultHeaders"] = true;
    const auto& performance = settings.performanceConfiguration;
    if (performance.cachePolicy != CachePolicy::defaultPolicy)
        out["cachePolicy"] = std::string(enumName(performance.cachePolicy));
    if (!performance.compressionEnabled) out["compression"] = false;
    if (security.maxResponseSizeMB > 0) out["maxResponseSizeMB"] = security.maxResponseSizeMB;
    return out;
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

double number(const Json& object, const char* key, double absent, double low, double high) {
    const Json* v = member(object, key);
    if (!v || !v->is_number()) return absent;
    const double d = v->get<double>();
    return std::isnan(d) ? absent : std::clamp(d, low, high);
}

std::int64_t whole(const Json& object, const char* key, std::int64_t absent, std::int64_t low, std::int64_t high) {
    return std::llround(
        number(object, key, static_cast<double>(absent), static_cast<double>(low), static_cast<double>(high)));
}

bool flag(const Json& object, const char* key, bool absent) {
    const Json* v = member(object, key);
    return v && v->is_boolean() ? v->get<bool>() : absent;
}

std::string text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

template <class E>
E named(const std::string& name, std::initializer_list<E> values, E absent) {
    for (const E value : values)
        if (enumName(value) == name) return value;
    return absent;
}

}  // namespace

RequestSettingsModel ownSettingsOfRun(const Json& run) {
    constexpr std::int64_t kDay = 86400;
    RequestSettingsModel out;
    HttpConfiguration& http = out.httpConfiguration;
    http.totalTimeout = whole(run, "timeout", 30, 0, kDay);
    http.requestTimeout = whole(run, "receiveTimeout", 30, 0, kDay);
    http.connectionTimeout = whole(run, "connectTimeout", 30, 0, kDay);
    http.followRedirects = flag(run, "followRedirects", true);
    http.maxRedirects = whole(run, "maxRedirects", 10, 0, 1000);

    SecurityConfiguration& security = out.securityConfiguration;
    security.sslVerification = flag(run, "verifySsl", true);
    if (const Json* tls = member(run, "tlsVersion"); tls && tls->is_object()) {
        security.tlsVersion.minimum =
            named(text(*tls, "minimum"), {TLSVersion::tls12, TLSVersion::tls13}, TLSVersion::tls12);
        security.tlsVersion.maximum =
            named(text(*tls, "maximum"), {TLSVersion::tls12, TLSVersion::tls13}, TLSVersion::tls13);
    }
    if (const Json* cert = member(run, "clientCertificate"); cert && cert->is_object()) {
        auto& c = security.clientCertificate;
        c.certificatePath = text(*cert, "certificatePath");
        c.enabled = !c.certificatePath.empty();
        c.keyPath = text(*cert, "keyPath");
        c.passphrase = text(*cert, "passphrase");
        if (const std::string format = text(*cert, "format"); !format.empty()) c.format = format;
    }
    security.maxResponseSizeMB = whole(run, "maxResponseSizeMB", 0, 0, 1 << 20);

    if (const Json* proxy = member(run, "proxy"); proxy && proxy->is_object()) {
        auto& p = out.proxyConfiguration;
        p.enabled = true;
        p.type = named(text(*proxy, "type"), {ProxyType::http, ProxyType::https, ProxyType::socks5, ProxyType::system},
                       ProxyType::http);
        p.host = text(*proxy, "host");
        p.port = whole(*proxy, "port", 0, 0, 65535);
        p.authentication.enabled = member(*proxy, "username") || member(*proxy, "password");
        p.authentication.username = text(*proxy, "username");
        p.authentication.password = text(*proxy, "password");
        if (const Json* list = member(*proxy, "bypassList"); list && list->is_array())
            for (const auto& entry : *list)
                if (entry.is_string()) p.bypassList.push_back(entry.get<std::string>());
    }

    if (const Json* list = member(run, "customHeaders"); list && list->is_array())
        for (const auto& h : *list)
            if (h.is_object())
                out.headerConfiguration.customHeaders.push_back(
                    {.key = text(h, "key"), .value = text(h, "value"), .enabled = flag(h, "enabled", true)});
    out.headerConfiguration.overrideDefaultHeaders = flag(run, "overrideDefaultHeaders", false);

    if (const Json* retry = member(run, "retry"); retry && retry->is_object()) {
        auto& r = out.retryConfiguration;
        r.enabled = true;
        r.maxRetries = whole(*retry, "maxRetries", 3, 0, 100);
        r.retryInterval = whole(*retry, "retryInterval", 1000, 0, 300000);
        r.backoffStrategy = named(text(*retry, "backoffStrategy"),
                                  {BackoffStrategy::linear, BackoffStrategy::exponential, BackoffStrategy::fibonacci},
                                  BackoffStrategy::exponential);
        if (const Json* codes = member(*retry, "statusCodes"); codes && codes->is_array()) {
            r.retryConditions.statusCodes.clear();
            for (const auto& c : *codes)
                if (c.is_number_integer() && c.get<std::int64_t>() >= 100 && c.get<std::int64_t>() <= 999)
                    r.retryConditions.statusCodes.push_back(c.get<std::int64_t>());
        }
        r.retryConditions.networkErrors = flag(*retry, "networkErrors", true);
        r.retryConditions.timeoutErrors = flag(*retry, "timeoutErrors", true);
    }

    auto& performance = out.performanceConfiguration;
    performance.cachePolicy =
        named(text(run, "cachePolicy"), {CachePolicy::noCache, CachePolicy::onlyCache}, CachePolicy::defaultPolicy);
    performance.compressionEnabled = flag(run, "compression", true);

    const RequestSettingsModel defaults;
    const auto mode = [](bool differs) { return differs ? InheritanceMode::override : InheritanceMode::system; };
    out.sectionModes = SectionInheritanceModes{
        .httpMode = mode(out.httpConfiguration != defaults.httpConfiguration),
        .securityMode = mode(out.securityConfiguration != defaults.securityConfiguration),
        .proxyMode = mode(out.proxyConfiguration != defaults.proxyConfiguration),
        .headersMode = mode(out.headerConfiguration != defaults.headerConfiguration),
        .retryMode = mode(out.retryConfiguration != defaults.retryConfiguration),
        .performanceMode = mode(out.performanceConfiguration != defaults.performanceConfiguration)};
    out.inheritanceMode = mode(out.sectionModes.hasOverrides());
    return out;
}

RequestRunSettings RequestRunSettings::of(const RequestSettingsModel& settings) {
    constexpr std::int64_t kDay = 86400;
    const auto& http = settings.httpConfiguration;
    RequestRunSettings out;
    out.timeoutSeconds = static_cast<double>(http.totalTimeout > 0 ? std::min(http.totalTimeout, kDay) : kDay);
    out.receiveTimeoutSeconds = static_cast<double>(http.requestTimeout > 0 ? std::min(http.requestTimeout, kDay) : 0);
    out.followRedirects = http.followRedirects;
    out.verifySsl = settings.securityConfiguration.sslVerification;
    out.transport = transportOf(settings);
    return out;
}

RequestRunSettingsReader::RequestRunSettingsReader(WorkspaceDatabase& db)
    : settings_(fixedWorkspaceDatabase(std::shared_ptr<WorkspaceDatabase>(&db, [](WorkspaceDatabase*) {})), nullptr,
                &Clock::system()) {}

RequestRunSettings RequestRunSettingsReader::forRequest(std::int64_t requestId,
                                                        std::optional<std::int64_t> workspaceId) {
    return RequestRunSettings::of(settings_.getEffectiveSettings({.requestId = requestId, .workspaceId = workspaceId}));
}

}  // namespace tolvo
