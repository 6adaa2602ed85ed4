/*
 * Reads and writes the request settings as JSON and gives the stored names of their enumerations.
 * RequestSettingsModel::fromMap hands each nested object to the fromMap of its section through
 * readSection, and toMap builds the same nesting in reverse. Missing data falls back to defaults
 * at two levels, the whole section or the single key, so both levels have to agree on the same
 * defaults. Enumerations pass through the name tables at the top in both directions. No state is
 * kept between calls.
 */
#include "model/request_settings_model.h"

#include "model/enum_names.h"

namespace tolvo {
namespace {

// The texts pair with the enumerators by position, so each table must follow the order of its enum
// in the header. These texts are also the stored form: after a rename, readEnum no longer knows
// the old text and returns the fallback for records already saved.
constexpr auto kInheritanceModes = enumNames<InheritanceMode>("system", "collection", "override");
constexpr auto kTlsVersions = enumNames<TLSVersion>("tls10", "tls11", "tls12", "tls13");
// Labels for display. No reader here looks them up, so a stored "TLS 1.2" is not recognised as a
// version; the stored form is "tls12".
constexpr auto kTlsLabels = enumNames<TLSVersion>("TLS 1.0", "TLS 1.1", "TLS 1.2", "TLS 1.3");
constexpr auto kProxyTypes = enumNames<ProxyType>("http", "https", "socks5", "system");
constexpr auto kBackoffStrategies = enumNames<BackoffStrategy>("linear", "exponential", "fibonacci");
constexpr auto kPriorities = enumNames<RequestPriority>("low", "normal", "high");
constexpr auto kCachePolicies = enumNames<CachePolicy>("defaultPolicy", "noCache", "onlyCache");

// The value whose name equals the stored text exactly; the fallback for any
// other text, another case, or a value that is not a text.
template <typename E, std::size_t N>
E readEnum(const Json& map, std::string_view key, const EnumNames<E, N>& names, E fallback) {
    const Json* value = json_read::present(map, key);
    // The type test has to come before get_ref, which throws on a JSON value that is not a string.
    // With it, a stored number or list gives the fallback instead of failing the whole read.
    if (!value || !value->is_string()) return fallback;
    return names.fromName(value->get_ref<const std::string&>()).value_or(fallback);
}

// An absent section becomes a default-built Section, while one of another kind is an error:
// {"proxyConfiguration": "none"} fails instead of quietly turning into default proxy settings.
// Section needs a default constructor and a static fromMap.
template <typename Section>
Section readSection(const Json& map, std::string_view key) {
    const Json* value = json_read::present(map, key);
    if (!value) return Section{};
    if (!value->is_object()) json_read::typeError(key, "an object");
    return Section::fromMap(*value);
}

// Each section's fromMap calls this first, so the check also holds when one is called directly and
// not through readSection.
const Json& requireMap(const Json& map) {
    return json_read::requireObject(map, "settings section");
}

// Returns null for an absent list, so that the caller can tell it from an empty one and keep its
// own default. The pointer leads into map and is valid only as long as map lives unchanged.
const Json* presentList(const Json& map, std::string_view key) {
    const Json* list = json_read::present(map, key);
    if (list && !list->is_array()) json_read::typeError(key, "a list");
    return list;
}

// Writes an absent number as null instead of dropping the key, so the set of keys in the stored
// object does not depend on the values.
Json nullable(const std::optional<std::int64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json nullableTime(const std::optional<TimePoint>& time) {
    return time ? Json(toEpochMilliseconds(*time)) : Json(nullptr);
}

// The inverse of nullableTime. Absence is kept apart from zero: a stored 0 is a real time, the
// Unix epoch, and not a missing one.
std::optional<TimePoint> readTime(const Json& map, std::string_view key) {
    auto millis = json_read::optionalInteger(map, key);
    if (!millis) return std::nullopt;
    return fromEpochMilliseconds(*millis);
}

// For toString only; the JSON form uses nullable, which gives a JSON null and not the text "null".
std::string nullableText(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "null";
}

}  // namespace

std::string_view enumName(InheritanceMode value) {
    return kInheritanceModes.name(value);
}
std::string_view enumName(TLSVersion value) {
    return kTlsVersions.name(value);
}
std::string_view enumName(ProxyType value) {
    return kProxyTypes.name(value);
}
std::string_view enumName(BackoffStrategy value) {
    return kBackoffStrategies.name(value);
}
std::string_view enumName(RequestPriority value) {
    return kPriorities.name(value);
}
std::string_view enumName(CachePolicy value) {
    return kCachePolicies.name(value);
}
std::string_view tlsVersionLabel(TLSVersion value) {
    return kTlsLabels.name(value);
}

// Only override counts. With proxyMode set to collection and the other five set to system the
// result is false. The modes are listed by hand, so a new section must be added here as well as in
// toMap, fromMap and toString.
bool SectionInheritanceModes::hasOverrides() const {
    for (InheritanceMode mode : {httpMode, securityMode, proxyMode, headersMode, retryMode, performanceMode})
        if (mode == InheritanceMode::override) return true;
    return false;
}

Json SectionInheritanceModes::toMap() const {
    // The braces become a JSON object because each element is a pair that starts with a text. An
    // element of another shape would turn the whole value into an array.
    return Json{{"httpMode", enumName(httpMode)},   {"securityMode", enumName(securityMode)},
                {"proxyMode", enumName(proxyMode)}, {"headersMode", enumName(headersMode)},
                {"retryMode", enumName(retryMode)}, {"performanceMode", enumName(performanceMode)}};
}

SectionInheritanceModes SectionInheritanceModes::fromMap(const Json& map) {
    requireMap(map);
    auto mode = [&](std::string_view key) { return readEnum(map, key, kInheritanceModes, InheritanceMode::system); };
    // Filled by position. All six values have the same type, so the compiler would not notice two
    // in the wrong order; the list must follow the field order of the struct.
    return {mode("httpMode"),    mode("securityMode"), mode("proxyMode"),
            mode("headersMode"), mode("retryMode"),    mode("performanceMode")};
}

std::string SectionInheritanceModes::toString() const {
    return "SectionInheritanceModes(http: " + std::string(enumName(httpMode)) +
           ", security: " + std::string(enumName(securityMode)) + ", proxy: " + std::string(enumName(proxyMode)) +
           ", headers: " + std::string(enumName(headersMode)) + ", retry: " + std::string(enumName(retryMode)) +
           ", performance: " + std::string(enumName(performanceMode)) + ")";
}

Json HttpConfiguration::toMap() const {
    return Json{{"connectionTimeout", connectionTimeout},
                {"requestTimeout", requestTimeout},
                {"totalTimeout", totalTimeout},
                {"maxRetries", maxRetries},
                {"retryInterval", retryInterval},
                {"followRedirects", followRedirects},
                {"maxRedirects", maxRedirects}};
}

HttpConfiguration HttpConfiguration::fromMap(const Json& map) {
    requireMap(map);
    // The default-built object supplies the fallback of each read below, which leaves the header
    // as the only place that holds these defaults. For example {"requestTimeout": 5} gives a
    // request timeout of 5 and leaves the other two timeouts at 30.
    HttpConfiguration http;
    http.connectionTimeout = json_read::integer(map, "connectionTimeout", http.connectionTimeout);
    http.requestTimeout = json_read::integer(map, "requestTimeout", http.requestTimeout);
    http.totalTimeout = json_read::integer(map, "totalTimeout", http.totalTimeout);
    http.maxRetries = json_read::integer(map, "maxRetries", http.maxRetries);
    http.retryInterval = json_read::integer(map, "retryInterval", http.retryInterval);
    http.followRedirects = json_read::flag(map, "followRedirects", http.followRedirects);
    http.maxRedirects = json_read::integer(map, "maxRedirects", http.maxRedirects);
    return http;
}

Json ClientCertificateConfig::toMap() const {
    return Json{{"enabled", enabled},
                {"certificatePath", certificatePath},
                {"keyPath", keyPath},
                {"passphrase", passphrase},
                {"format", format}};
}

ClientCertificateConfig ClientCertificateConfig::fromMap(const Json& map) {
    requireMap(map);
    ClientCertificateConfig config;
    config.enabled = json_read::flag(map, "enabled", config.enabled);
    config.certificatePath = json_read::text(map, "certificatePath");
    config.keyPath = json_read::text(map, "keyPath");
    config.passphrase = json_read::text(map, "passphrase");
    // The format is plain text and not an enumeration, so an unfamiliar text is kept as it is and
    // not replaced by the default.
    config.format = json_read::text(map, "format", config.format);
    return config;
}

Json TLSVersionRange::toMap() const {
    return Json{{"minimum", enumName(minimum)}, {"maximum", enumName(maximum)}};
}

// Each end falls back on its own: {"minimum": "tls13"} reads as tls13 to tls13. The fallbacks
// repeat the member defaults of the struct and must stay equal to them, because a missing
// tlsVersion section takes those defaults without coming through here.
TLSVersionRange TLSVersionRange::fromMap(const Json& map) {
    requireMap(map);
    return {readEnum(map, "minimum", kTlsVersions, TLSVersion::tls12),
            readEnum(map, "maximum", kTlsVersions, TLSVersion::tls13)};
}

Json SecurityConfiguration::toMap() const {
    Json map = Json::object();
    map["sslVerification"] = sslVerification;
    map["clientCertificate"] = clientCertificate.toMap();
    map["tlsVersion"] = tlsVersion.toMap();
    map["maxResponseSizeMB"] = maxResponseSizeMB;
    return map;
}

SecurityConfiguration SecurityConfiguration::fromMap(const Json& map) {
    requireMap(map);
    SecurityConfiguration security;
    // The literal fallbacks here and for maxResponseSizeMB repeat the member defaults. If one side
    // changes, a missing key and a missing section would give different settings.
    security.sslVerification = json_read::flag(map, "sslVerification", true);
    security.clientCertificate = readSection<ClientCertificateConfig>(map, "clientCertificate");
    security.tlsVersion = readSection<TLSVersionRange>(map, "tlsVersion");
    security.maxResponseSizeMB = json_read::integer(map, "maxResponseSizeMB", 0);
    return security;
}

Json ProxyAuthentication::toMap() const {
    return Json{{"enabled", enabled}, {"username", username}, {"password", password}};
}

ProxyAuthentication ProxyAuthentication::fromMap(const Json& map) {
    requireMap(map);
    // By position again: username and password are both texts, so swapping them would still
    // compile.
    return {json_read::flag(map, "enabled", false), json_read::text(map, "username"), json_read::text(map, "password")};
}

Json ProxyConfiguration::toMap() const {
    Json map = Json::object();
    map["enabled"] = enabled;
    map["type"] = enumName(type);
    map["host"] = host;
    map["port"] = port;
    map["authentication"] = authentication.toMap();
    map["bypassList"] = bypassList;
    return map;
}

ProxyConfiguration ProxyConfiguration::fromMap(const Json& map) {
    requireMap(map);
    ProxyConfiguration proxy;
    proxy.enabled = json_read::flag(map, "enabled", false);
    proxy.type = readEnum(map, "type", kProxyTypes, ProxyType::http);
    proxy.host = json_read::text(map, "host");
    proxy.port = json_read::integer(map, "port", 0);
    proxy.authentication = readSection<ProxyAuthentication>(map, "authentication");
    // An absent list leaves bypassList empty, as it was built. The first element that is not a
    // string fails the whole read, so no entry is dropped silently.
    if (const Json* list = presentList(map, "bypassList")) {
        for (const Json& host : *list) {
            if (!host.is_string()) json_read::typeError("bypassList", "a list of strings");
            proxy.bypassList.push_back(host.get<std::string>());
        }
    }
    return proxy;
}

Json CustomHeader::toMap() const {
    return Json{{"key", key}, {"value", value}, {"enabled", enabled}};
}

// Stricter than the sections: key and value go through the required reader, and only enabled has a
// fallback, so a row stored without that key counts as enabled.
CustomHeader CustomHeader::fromMap(const Json& map) {
    json_read::requireObject(map, "customHeaders element");
    return {json_read::requiredText(map, "key"), json_read::requiredText(map, "value"),
            json_read::flag(map, "enabled", true)};
}

Json HeaderConfiguration::toMap() const {
    Json map = Json::object();
    map["customHeaders"] = json_read::rowMaps(customHeaders);
    map["overrideDefaultHeaders"] = overrideDefaultHeaders;
    return map;
}

HeaderConfiguration HeaderConfiguration::fromMap(const Json& map) {
    requireMap(map);
    return {json_read::rows<CustomHeader>(map, "customHeaders"), json_read::flag(map, "overrideDefaultHeaders", false)};
}

Json RetryConditions::toMap() const {
    Json map = Json::object();
    map["statusCodes"] = statusCodes;
    map["networkErrors"] = networkErrors;
    map["timeoutErrors"] = timeoutErrors;
    return map;
}

RetryConditions RetryConditions::fromMap(const Json& map) {
    requireMap(map);
    RetryConditions conditions;
    if (const Json* list = presentList(map, "statusCodes")) {
        // The default-built object already holds 500, 502, 503 and 504. Without the clear, a
        // stored [429] would read as those four followed by 429. It runs only when the list is
        // present, so an absent key keeps the four codes and a stored [] gives no codes at all.
        conditions.statusCodes.clear();
        for (const Json& code : *list) {
            // Checked before get, which would convert a fraction such as 500.5 to 500 without
            // complaint.
            if (!json_read::isWholeNumber(code)) json_read::typeError("statusCodes", "a list of whole numbers");
            conditions.statusCodes.push_back(code.get<std::int64_t>());
        }
    }
    conditions.networkErrors = json_read::flag(map, "networkErrors", true);
    conditions.timeoutErrors = json_read::flag(map, "timeoutErrors", true);
    return conditions;
}

Json RetryConfiguration::toMap() const {
    Json map = Json::object();
    map["enabled"] = enabled;
    map["maxRetries"] = maxRetries;
    map["retryInterval"] = retryInterval;
    map["backoffStrategy"] = enumName(backoffStrategy);
    map["retryConditions"] = retryConditions.toMap();
    return map;
}

RetryConfiguration RetryConfiguration::fromMap(const Json& map) {
    requireMap(map);
    RetryConfiguration retry;
    retry.enabled = json_read::flag(map, "enabled", false);
    retry.maxRetries = json_read::integer(map, "maxRetries", retry.maxRetries);
    retry.retryInterval = json_read::integer(map, "retryInterval", retry.retryInterval);
    // The fallback equals the member default in the header, as does the false for enabled above.
    // The two numbers take theirs from the object itself.
    retry.backoffStrategy = readEnum(map, "backoffStrategy", kBackoffStrategies, BackoffStrategy::exponential);
    retry.retryConditions = readSection<RetryConditions>(map, "retryConditions");
    return retry;
}

Json PerformanceConfiguration::toMap() const {
    return Json{{"priority", enumName(priority)},
                {"cachePolicy", enumName(cachePolicy)},
                {"compressionEnabled", compressionEnabled},
                {"keepAlive", keepAlive}};
}

PerformanceConfiguration PerformanceConfiguration::fromMap(const Json& map) {
    requireMap(map);
    // Follows the field order of the struct. The two flags at the end have the same type, so their
    // order is not checked by the compiler.
    return {readEnum(map, "priority", kPriorities, RequestPriority::normal),
            readEnum(map, "cachePolicy", kCachePolicies, CachePolicy::defaultPolicy),
            json_read::flag(map, "compressionEnabled", true), json_read::flag(map, "keepAlive", true)};
}

// Nests the map of each section under its own key. A new field of the model needs a line here and
// one in fromMap, or it is lost when the settings are saved and loaded.
Json RequestSettingsModel::toMap() const {
    Json map = Json::object();
    map["id"] = nullable(id);
    map["requestId"] = nullable(requestId);
    map["collectionId"] = nullable(collectionId);
    map["inheritanceMode"] = enumName(inheritanceMode);
    map["sectionModes"] = sectionModes.toMap();
    map["httpConfiguration"] = httpConfiguration.toMap();
    map["securityConfiguration"] = securityConfiguration.toMap();
    map["proxyConfiguration"] = proxyConfiguration.toMap();
    map["headerConfiguration"] = headerConfiguration.toMap();
    map["retryConfiguration"] = retryConfiguration.toMap();
    map["performanceConfiguration"] = performanceConfiguration.toMap();
    map["createdAt"] = nullableTime(createdAt);
    map["updatedAt"] = nullableTime(updatedAt);
    return map;
}

std::string RequestSettingsModel::toJson() const {
    return json_read::dump(toMap());
}

// An empty object gives a model equal to a default-built one: no ids, no times, mode system and
// default sections. A section that fails to read ends the whole call, so the caller never gets a
// half-filled model.
RequestSettingsModel RequestSettingsModel::fromMap(const Json& map) {
    json_read::requireObject(map, "request settings");
    RequestSettingsModel settings;
    settings.id = json_read::optionalInteger(map, "id");
    settings.requestId = json_read::optionalInteger(map, "requestId");
    settings.collectionId = json_read::optionalInteger(map, "collectionId");
    settings.inheritanceMode = readEnum(map, "inheritanceMode", kInheritanceModes, InheritanceMode::system);
    settings.sectionModes = readSection<SectionInheritanceModes>(map, "sectionModes");
    settings.httpConfiguration = readSection<HttpConfiguration>(map, "httpConfiguration");
    settings.securityConfiguration = readSection<SecurityConfiguration>(map, "securityConfiguration");
    settings.proxyConfiguration = readSection<ProxyConfiguration>(map, "proxyConfiguration");
    settings.headerConfiguration = readSection<HeaderConfiguration>(map, "headerConfiguration");
    settings.retryConfiguration = readSection<RetryConfiguration>(map, "retryConfiguration");
    settings.performanceConfiguration = readSection<PerformanceConfiguration>(map, "performanceConfiguration");
    settings.createdAt = readTime(map, "createdAt");
    settings.updatedAt = readTime(map, "updatedAt");
    return settings;
}

// Parses first and then goes through fromMap, so the text form has the same defaults and the same
// errors as the map form.
RequestSettingsModel RequestSettingsModel::fromJson(std::string_view text) {
    return fromMap(json_read::parseObject(text));
}

// Takes changes by value, which lets the proxy, header and retry sections be moved out of it with
// their strings and lists instead of copied. The object itself stays unchanged.
RequestSettingsModel RequestSettingsModel::copyWith(RequestSettingsChanges changes) const {
    RequestSettingsModel copy = *this;
    // Assigns one optional to another. The test keeps an absent change from erasing the id already
    // there.
    if (changes.requestId) copy.requestId = changes.requestId;
    if (changes.collectionId) copy.collectionId = changes.collectionId;
    if (changes.inheritanceMode) copy.inheritanceMode = *changes.inheritanceMode;
    if (changes.sectionModes) copy.sectionModes = *changes.sectionModes;
    // Replaces the section as a whole. A change built as a fresh HttpConfiguration with only
    // requestTimeout set also puts the other fields back to their defaults.
    if (changes.httpConfiguration) copy.httpConfiguration = *changes.httpConfiguration;
    if (changes.securityConfiguration) copy.securityConfiguration = *changes.securityConfiguration;
    if (changes.proxyConfiguration) copy.proxyConfiguration = std::move(*changes.proxyConfiguration);
    if (changes.headerConfiguration) copy.headerConfiguration = std::move(*changes.headerConfiguration);
    if (changes.retryConfiguration) copy.retryConfiguration = std::move(*changes.retryConfiguration);
    if (changes.performanceConfiguration) copy.performanceConfiguration = *changes.performanceConfiguration;
    return copy;
}

// Shows the ids and the inheritance modes only. The contents of the six sections are left out, and
// with them the proxy password and the certificate passphrase, as are the times.
std::string RequestSettingsModel::toString() const {
    return "RequestSettingsModel(id: " + nullableText(id) + ", requestId: " + nullableText(requestId) +
           ", collectionId: " + nullableText(collectionId) + ", inheritanceMode: InheritanceMode." +
           std::string(enumName(inheritanceMode)) + ", sectionModes: " + sectionModes.toString() + ")";
}

}  // namespace tolvo
