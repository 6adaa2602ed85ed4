#include "core/validation/settings_validator.h"

#include <gtest/gtest.h>

namespace tolvo {
namespace {

using Strings = std::vector<std::string>;

TEST(SettingsValidatorTest, DefaultSettingsAreValidWithoutMessages) {
    EXPECT_EQ(SettingsValidator::validateSettings(RequestSettingsModel{}), ValidationResult::valid());
}

TEST(SettingsValidatorTest, HttpSectionTimeoutsAndLimits) {
    struct Case {
        HttpConfiguration http;
        Strings errors, warnings;
    };
    auto http = [](std::int64_t c, std::int64_t r, std::int64_t t) {
        HttpConfiguration h;
        h.connectionTimeout = c;
        h.requestTimeout = r;
        h.totalTimeout = t;
        return h;
    };
    HttpConfiguration limits = http(30, 30, 30);
    limits.maxRetries = 11;
    limits.retryInterval = -1;
    limits.maxRedirects = -1;
    const std::vector<Case> cases = {
        {http(40, 30, 30), {"Connection timeout cannot exceed request timeout"}, {}},
        {http(0, 30, 30), {"Connection timeout must be at least 1 second"}, {}},
        {http(300, 600, 900), {}, {}},
        {http(301, 601, 901),
         {},
         {"Connection timeout exceeds recommended maximum (300s)", "Request timeout exceeds recommended maximum (600s)",
          "Total timeout exceeds recommended maximum (900s)"}},
        {http(30, 60, 40), {"Request timeout cannot exceed total timeout"}, {}},
        {limits,
         {"Retry interval cannot be negative", "Max redirects cannot be negative"},
         {"Max retries exceeds recommended maximum (10)"}},
    };
    for (const auto& c : cases) {
        const auto r = SettingsValidator::validateHttpConfiguration(c.http);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.isValid, c.errors.empty());
    }
}

TEST(SettingsValidatorTest, SecuritySection) {
    SecurityConfiguration s;
    s.sslVerification = false;
    s.clientCertificate.enabled = true;
    s.clientCertificate.format = "jks";
    s.tlsVersion = {TLSVersion::tls11, TLSVersion::tls10};
    s.maxResponseSizeMB = 1001;
    const auto r = SettingsValidator::validateSecurityConfiguration(s);
    EXPECT_EQ(r.errors, (Strings{"Certificate path is required when client certificate is enabled",
                                 "Key path is required when client certificate is enabled",
                                 "Invalid certificate format. Must be one of: PEM, DER, P12, PKCS12",
                                 "Minimum TLS version cannot be higher than maximum TLS version"}));
    EXPECT_EQ(r.warnings, (Strings{"SSL certificate verification is disabled - this reduces security",
                                   "TLS versions below 1.2 are deprecated and less secure",
                                   "Max response size exceeds 1GB - this may impact performance"}));
}

TEST(SettingsValidatorTest, ProxyHostsPortsAuthAndBypassList) {
    for (const std::string host :
         {"proxy-1.corp-net.example", "10.0.0.1", "::1", "2001:0db8:85a3:0000:0000:8a2e:0370:7334"}) {
        EXPECT_TRUE(SettingsValidator::isValidHostname(host) || SettingsValidator::isValidIPAddress(host)) << host;
    }
    for (const std::string host : {"bad_host", "2001:db8::1", "-edge.example"}) {
        EXPECT_FALSE(SettingsValidator::isValidHostname(host) || SettingsValidator::isValidIPAddress(host)) << host;
    }
    ProxyConfiguration p;
    EXPECT_EQ(SettingsValidator::validateProxyConfiguration(p), ValidationResult::valid());
    p.enabled = true;
    p.host = "bad_host";
    p.port = 70000;
    p.authentication.enabled = true;
    p.bypassList = {" ", "localhost", ""};
    const auto r = SettingsValidator::validateProxyConfiguration(p);
    EXPECT_EQ(r.errors, (Strings{"Invalid proxy host format", "Proxy port must be between 1 and 65535",
                                 "Proxy username cannot be empty when authentication is enabled"}));
    EXPECT_EQ(r.warnings, (Strings{"Proxy password is empty - authentication may fail",
                                   "Empty entries in proxy bypass list will be ignored",
                                   "Empty entries in proxy bypass list will be ignored"}));

    // The system's proxy brings its own address: host and port are not asked for.
    p.type = ProxyType::system;
    p.host.clear();
    p.port = 0;
    EXPECT_EQ(SettingsValidator::validateProxyConfiguration(p).errors,
              Strings{"Proxy username cannot be empty when authentication is enabled"});
}

TEST(SettingsValidatorTest, HeadersDuplicatesFormatAndReservedNames) {
    HeaderConfiguration h;
    h.customHeaders = {{"X-Trace", "1", true},      {"x-trace", "2", true},  {"X-TRACE", "3", false},
                       {"Bad Key", "v", true},      {"", "v", true},         {"Host", "h", true},
                       {"X-{{tenant}}", "v", true}, {"{{name}}", "v", true}, {"X {{a}}", "v", true},
                       {"X-{{open", "v", true}};
    const auto r = SettingsValidator::validateHeaderConfiguration(h);
    // Variable references are replaced when the request is sent; the rest must be token characters.
    EXPECT_EQ(r.errors, (Strings{"Invalid header key format: Bad Key", "Header key cannot be empty",
                                 "Invalid header key format: X {{a}}", "Invalid header key format: X-{{open"}));
    EXPECT_EQ(r.warnings, (Strings{"Duplicate header key: x-trace (appears 2 times)",
                                   "Modifying reserved header: Host (may be overridden by HTTP client)"}));
}

TEST(SettingsValidatorTest, RetrySectionOnlyWhenEnabled) {
    RetryConfiguration r;
    r.retryConditions.statusCodes = {42, 503};
    r.retryInterval = 50;
    EXPECT_EQ(SettingsValidator::validateRetryConfiguration(r), ValidationResult::valid());
    r.enabled = true;
    auto result = SettingsValidator::validateRetryConfiguration(r);
    EXPECT_EQ(result.errors, Strings{"Invalid HTTP status code for retry: 42"});
    EXPECT_EQ(result.warnings, Strings{"Retry interval below 100ms may cause rapid retry attempts"});
    r.retryConditions.statusCodes = {503};
    EXPECT_TRUE(SettingsValidator::validateRetryConfiguration(r).isValid);
}

}  // namespace
}  // namespace tolvo
