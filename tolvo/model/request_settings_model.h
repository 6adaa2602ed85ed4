/*
 * Defines the settings as plain value types: a model that holds six sections by value, some with
 * smaller structs inside. The member initialisers are the defaults that a missing section gets on
 * reading, so changing one changes how stored records without that section are read. Each struct
 * pairs toMap with a static fromMap, and the model adds the text form on top. Changes go through
 * copyWith, which returns a new model and leaves the old one alone.
 */
#pragma once

// The HTTP settings of one request, one collection, or the system-wide
// defaults, in six sections, each taking its values from the system level, the
// collection level or its own values. The map form is stored as JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/date_time.h"
#include "model/json_read.h"

namespace tolvo {

// The order of the enumerators here and in the enums below must match the name tables in the
// source file, which pair by position. A new value needs its text at the same place there. The
// word override is special only in a member function or class declaration, so it is a legal name
// here.
enum class InheritanceMode { system, collection, override };
enum class TLSVersion { tls10, tls11, tls12, tls13 };
enum class ProxyType { http, https, socks5, system };
enum class BackoffStrategy { linear, exponential, fibonacci };
enum class RequestPriority { low, normal, high };
enum class CachePolicy { defaultPolicy, noCache, onlyCache };

// These overloads give the exact texts that toMap stores, so they are not free to change for
// display.
std::string_view enumName(InheritanceMode value);
std::string_view enumName(TLSVersion value);
std::string_view enumName(ProxyType value);
std::string_view enumName(BackoffStrategy value);
std::string_view enumName(RequestPriority value);
std::string_view enumName(CachePolicy value);
// "TLS 1.0" .. "TLS 1.3".
std::string_view tlsVersionLabel(TLSVersion value);

// One mode for each of the six sections of the model. The order of the fields matters, because
// fromMap fills them by position.
struct SectionInheritanceModes {
    InheritanceMode httpMode = InheritanceMode::system;
    InheritanceMode securityMode = InheritanceMode::system;
    InheritanceMode proxyMode = InheritanceMode::system;
    InheritanceMode headersMode = InheritanceMode::system;
    InheritanceMode retryMode = InheritanceMode::system;
    InheritanceMode performanceMode = InheritanceMode::system;

    // The defaulted comparison covers a new field by itself; hasOverrides, toMap, fromMap and
    // toString do not and need an edit.
    bool operator==(const SectionInheritanceModes&) const = default;
    bool hasOverrides() const;
    Json toMap() const;
    static SectionInheritanceModes fromMap(const Json& map);
    std::string toString() const;
};

// RetryConfiguration has a maxRetries and a retryInterval too, with defaults of 3 and 1000 against
// 0 and 1 here. The two pairs are separate values and must not be mixed up.
struct HttpConfiguration {
    std::int64_t connectionTimeout = 30;  // seconds
    std::int64_t requestTimeout = 30;     // seconds
    std::int64_t totalTimeout = 30;       // seconds
    std::int64_t maxRetries = 0;          // stored and validated only
    std::int64_t retryInterval = 1;       // stored and validated only
    bool followRedirects = true;
    std::int64_t maxRedirects = 10;

    bool operator==(const HttpConfiguration&) const = default;
    Json toMap() const;
    static HttpConfiguration fromMap(const Json& map);
};

struct ClientCertificateConfig {
    bool enabled = false;
    std::string certificatePath{};
    std::string keyPath{};
    std::string passphrase{};
    // Free text, so reading keeps a value that is not known here.
    std::string format = "PEM";

    bool operator==(const ClientCertificateConfig&) const = default;
    Json toMap() const;
    static ClientCertificateConfig fromMap(const Json& map);
};

// The defaults are repeated as fallbacks in fromMap; change both together.
struct TLSVersionRange {
    TLSVersion minimum = TLSVersion::tls12;
    TLSVersion maximum = TLSVersion::tls13;

    bool operator==(const TLSVersionRange&) const = default;
    Json toMap() const;
    static TLSVersionRange fromMap(const Json& map);
};

struct SecurityConfiguration {
    bool sslVerification = true;  // false accepts any server certificate
    ClientCertificateConfig clientCertificate{};
    TLSVersionRange tlsVersion{};
    std::int64_t maxResponseSizeMB = 0;  // 0: no limit

    bool operator==(const SecurityConfiguration&) const = default;
    Json toMap() const;
    static SecurityConfiguration fromMap(const Json& map);
};

struct ProxyAuthentication {
    // Separate from the enabled flag of the proxy itself, so the login can be switched off while
    // its name and password stay stored.
    bool enabled = false;
    std::string username{};
    std::string password{};

    bool operator==(const ProxyAuthentication&) const = default;
    Json toMap() const;
    static ProxyAuthentication fromMap(const Json& map);
};

struct ProxyConfiguration {
    bool enabled = false;
    ProxyType type = ProxyType::http;
    std::string host{};
    std::int64_t port = 0;
    ProxyAuthentication authentication{};
    // Compared element by element, so the same hosts in another order make two configurations
    // unequal.
    std::vector<std::string> bypassList{};

    bool operator==(const ProxyConfiguration&) const = default;
    Json toMap() const;
    static ProxyConfiguration fromMap(const Json& map);
};

struct CustomHeader {
    std::string key{};
    std::string value{};
    bool enabled = true;

    bool operator==(const CustomHeader&) const = default;
    Json toMap() const;
    static CustomHeader fromMap(const Json& map);
};

struct HeaderConfiguration {
    // A list and not a map: it keeps the order of the rows and can hold the same key twice, or a
    // disabled row next to an enabled one.
    std::vector<CustomHeader> customHeaders{};
    // true: the enabled custom headers are the request's only headers.
    bool overrideDefaultHeaders = false;

    bool operator==(const HeaderConfiguration&) const = default;
    Json toMap() const;
    static HeaderConfiguration fromMap(const Json& map);
};

struct RetryConditions {
    // These codes apply when none are stored. An empty list is a value of its own, stored as []
    // and read back as empty.
    std::vector<std::int64_t> statusCodes{500, 502, 503, 504};
    bool networkErrors = true;
    bool timeoutErrors = true;

    bool operator==(const RetryConditions&) const = default;
    Json toMap() const;
    static RetryConditions fromMap(const Json& map);
};

struct RetryConfiguration {
    bool enabled = false;
    std::int64_t maxRetries = 3;
    std::int64_t retryInterval = 1000;  // milliseconds, base delay
    BackoffStrategy backoffStrategy = BackoffStrategy::exponential;
    RetryConditions retryConditions{};

    bool operator==(const RetryConfiguration&) const = default;
    Json toMap() const;
    static RetryConfiguration fromMap(const Json& map);
};

struct PerformanceConfiguration {
    RequestPriority priority = RequestPriority::normal;  // stored and edited only
    CachePolicy cachePolicy = CachePolicy::defaultPolicy;
    bool compressionEnabled = true;
    bool keepAlive = true;

    bool operator==(const PerformanceConfiguration&) const = default;
    Json toMap() const;
    static PerformanceConfiguration fromMap(const Json& map);
};

// The input of copyWith, where an absent field means no change. Sections are replaced whole, so to
// alter one field, copy the current section, edit the copy and pass that.
struct RequestSettingsChanges {
    std::optional<std::int64_t> requestId{};
    std::optional<std::int64_t> collectionId{};
    std::optional<InheritanceMode> inheritanceMode{};
    std::optional<SectionInheritanceModes> sectionModes{};
    std::optional<HttpConfiguration> httpConfiguration{};
    std::optional<SecurityConfiguration> securityConfiguration{};
    std::optional<ProxyConfiguration> proxyConfiguration{};
    std::optional<HeaderConfiguration> headerConfiguration{};
    std::optional<RetryConfiguration> retryConfiguration{};
    std::optional<PerformanceConfiguration> performanceConfiguration{};
};

struct RequestSettingsModel {
    std::optional<std::int64_t> id{};
    std::optional<std::int64_t> requestId{};
    std::optional<std::int64_t> collectionId{};
    // A mode for the settings as a whole, next to the one per section in sectionModes. The model
    // stores both and does not work out which values win.
    InheritanceMode inheritanceMode = InheritanceMode::system;
    SectionInheritanceModes sectionModes{};
    HttpConfiguration httpConfiguration{};
    SecurityConfiguration securityConfiguration{};
    ProxyConfiguration proxyConfiguration{};
    HeaderConfiguration headerConfiguration{};
    RetryConfiguration retryConfiguration{};
    PerformanceConfiguration performanceConfiguration{};
    // The model never sets the times on its own: they come from fromMap or from whoever fills the
    // fields. They count in the comparison below, so two records that differ only in updatedAt are
    // unequal.
    std::optional<TimePoint> createdAt{};
    std::optional<TimePoint> updatedAt{};

    bool operator==(const RequestSettingsModel&) const = default;

    // All 13 keys in a fixed order; absent ids and times as null, times as
    // milliseconds since the Unix epoch.
    Json toMap() const;
    std::string toJson() const;
    // Missing keys take their defaults, unknown enumeration texts the
    // enumeration's default; a value of the wrong kind fails with RecordReadError.
    static RequestSettingsModel fromMap(const Json& map);
    static RequestSettingsModel fromJson(std::string_view text);

    // id, createdAt and updatedAt are kept; nothing can be cleared.
    RequestSettingsModel copyWith(RequestSettingsChanges changes) const;
    std::string toString() const;
};

}  // namespace tolvo
