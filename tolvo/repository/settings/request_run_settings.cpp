/*
 * Translates stored request settings into the values a run request carries, and such a request
 * back into settings. `of` computes the time-outs and flags itself and leaves the rest to
 * transportOf, which writes a member only where it differs from what a run assumes.
 * ownSettingsOfRun goes the other way: it fills the sections from the parsed run and then derives
 * their modes by comparison with a default model. The reader feeds the repository's merged
 * settings into `of`.
 */
#include "repository/settings/request_run_settings.h"

#include <algorithm>
#include <cmath>

#include "common/http/run_settings.h"
#include "core/clock.h"

namespace tolvo {

namespace {

// TLS 1.0 and 1.1 are not offered: Send starts (or ends) such a range at TLS 1.2.
std::string_view offeredTls(TLSVersion version) {
    return enumName(version == TLSVersion::tls13 ? TLSVersion::tls13 : TLSVersion::tls12);
}

// An absent member means the run's own default, so the literals tested here (30, 10, "tls12" to
// "tls13") must stay equal to what the reader of run requests assumes; otherwise a value left out
// would come back as another one.
Json transportOf(const RequestSettingsModel& settings) {
    Json out = Json::object();
    const auto& http = settings.httpConfiguration;
    // Send connects within 5 seconds when connections are not kept alive.
    const std::int64_t connect =
        settings.performanceConfiguration.keepAlive ? std::clamp<std::int64_t>(http.connectionTimeout, 0, 86400) : 5;
    // With keepAlive off the value is 5 and is written. With it on, 30 is left out, 100000 is
    // written as 86400 and a negative value as 0.
    if (connect != 30) out["connectTimeout"] = connect;
    // The test looks at the stored value, the clamp only at what is written: 10 is left out, 5000
    // becomes 1000 and -1 becomes 0.
    if (http.maxRedirects != 10) out["maxRedirects"] = std::clamp<std::int64_t>(http.maxRedirects, 0, 1000);
    const auto& security = settings.securityConfiguration;
    const std::string_view lowest = offeredTls(security.tlsVersion.minimum);
    const std::string_view highest = offeredTls(security.tlsVersion.maximum);
    // Both ends are written even if only one differs: a stored range of TLS 1.0 to 1.2 becomes
    // "tls12" to "tls12".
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
    // An enabled certificate without a path counts as none.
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

// Finds the enumerator whose enumName equals the text. Only listed values can match, so a new
// enumerator must be added to the caller's list or its name reads as `absent`.
template <class E>
E named(const std::string& name, std::initializer_list<E> values, E absent) {
    for (const E value : values)
        if (enumName(value) == name) return value;
    return absent;
}

std::int64_t wholeSeconds(double seconds) {
    return std::llround(seconds);
}

}  // namespace

// Fields not set from the run, keepAlive among them, keep the model's default. The 5 seconds that
// transportOf writes for keepAlive off therefore return as a connection time-out of 5.
RequestSettingsModel ownSettingsOfRun(const Json& run) {
    // One reader of a run request's settings and their bounds, the console tool's too.
    const common::RunRequestSettings read = common::readRunRequestSettings(run);
    const common::TransportSettings& t = read.transport;
    RequestSettingsModel out;
    HttpConfiguration& http = out.httpConfiguration;
    // The names shift between the two sides: the run's timeout is the total time-out and its
    // receiveTimeout the request time-out, the same pairing that `of` uses.
    http.totalTimeout = wholeSeconds(read.timeout);
    http.requestTimeout = wholeSeconds(read.receiveTimeout);
    http.connectionTimeout = wholeSeconds(t.connectTimeout);
    http.followRedirects = read.followRedirects;
    http.maxRedirects = t.maxRedirects;

    SecurityConfiguration& security = out.securityConfiguration;
    security.sslVerification = read.verifySsl;
    const auto tls = [](const std::string& name) { return name == "tls13" ? TLSVersion::tls13 : TLSVersion::tls12; };
    security.tlsVersion.minimum = tls(t.tlsMinimum);
    security.tlsVersion.maximum = tls(t.tlsMaximum);
    // A disabled certificate copies nothing, so leftover paths cannot make the security section
    // differ from the defaults and become an override. Proxy and retry below follow the same rule.
    if (const auto& cert = t.clientCertificate; cert.enabled) {
        auto& c = security.clientCertificate;
        c.enabled = true;
        c.certificatePath = cert.certificatePath;
        c.keyPath = cert.keyPath;
        c.passphrase = cert.passphrase;
        if (!cert.format.empty()) c.format = cert.format;
    }
    security.maxResponseSizeMB = t.maxResponseSizeMB;

    if (const auto& proxy = t.proxy; proxy.enabled) {
        auto& p = out.proxyConfiguration;
        p.enabled = true;
        p.type = named(proxy.type, {ProxyType::http, ProxyType::https, ProxyType::socks5, ProxyType::system},
                       ProxyType::http);
        p.host = proxy.host;
        p.port = proxy.port;
        p.authentication.enabled = proxy.authenticate;
        p.authentication.username = proxy.username;
        p.authentication.password = proxy.password;
        p.bypassList = proxy.bypassList;
    }

    for (const auto& h : t.customHeaders)
        out.headerConfiguration.customHeaders.push_back({.key = h.key, .value = h.value, .enabled = h.enabled});
    out.headerConfiguration.overrideDefaultHeaders = t.overrideDefaultHeaders;

    if (const auto& retry = t.retry; retry.enabled) {
        auto& r = out.retryConfiguration;
        r.enabled = true;
        r.maxRetries = retry.maxRetries;
        r.retryInterval = retry.retryIntervalMs;
        r.backoffStrategy = named(retry.backoffStrategy,
                                  {BackoffStrategy::linear, BackoffStrategy::exponential, BackoffStrategy::fibonacci},
                                  BackoffStrategy::exponential);
        r.retryConditions.statusCodes.assign(retry.statusCodes.begin(), retry.statusCodes.end());
        r.retryConditions.networkErrors = retry.networkErrors;
        r.retryConditions.timeoutErrors = retry.timeoutErrors;
    }

    auto& performance = out.performanceConfiguration;
    // The default policy is not in the list because a name that matches neither entry, an empty
    // one included, already yields it.
    performance.cachePolicy =
        named(t.cachePolicy, {CachePolicy::noCache, CachePolicy::onlyCache}, CachePolicy::defaultPolicy);
    performance.compressionEnabled = t.compression;

    // The modes have to wait until the sections are filled, since each compares a finished section
    // with an untouched model. A run that differs only in its redirect limit gets httpMode
    // override and system for the other five.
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

// Reads the section values and ignores their modes, so stored settings must be merged across the
// levels before they come here.
RequestRunSettings RequestRunSettings::of(const RequestSettingsModel& settings) {
    constexpr std::int64_t kDay = 86400;
    const auto& http = settings.httpConfiguration;
    RequestRunSettings out;
    // Unset (zero or negative) and more than a day both give 86400: 0 and 100000 end up alike,
    // while 45 stays 45.
    out.timeoutSeconds = static_cast<double>(http.totalTimeout > 0 ? std::min(http.totalTimeout, kDay) : kDay);
    // Here unset stays 0 instead of becoming a day; a set value is still capped at one.
    out.receiveTimeoutSeconds = static_cast<double>(http.requestTimeout > 0 ? std::min(http.requestTimeout, kDay) : 0);
    out.followRedirects = http.followRedirects;
    out.verifySsl = settings.securityConfiguration.sslVerification;
    out.transport = transportOf(settings);
    return out;
}

// The deleter does nothing, so the caller keeps ownership of the database and must keep it alive
// as long as this reader. The null tab repository makes the settings repository create its own.
RequestRunSettingsReader::RequestRunSettingsReader(WorkspaceDatabase& db)
    : settings_(fixedWorkspaceDatabase(std::shared_ptr<WorkspaceDatabase>(&db, [](WorkspaceDatabase*) {})), nullptr,
                &Clock::system()) {}

// No collection id is passed, so the repository finds it by walking up from the request's node.
// Without a workspace id, settings held by a tab are not consulted.
RequestRunSettings RequestRunSettingsReader::forRequest(std::int64_t requestId,
                                                        std::optional<std::int64_t> workspaceId) {
    return RequestRunSettings::of(settings_.getEffectiveSettings({.requestId = requestId, .workspaceId = workspaceId}));
}

}  // namespace tolvo
