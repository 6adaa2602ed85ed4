#include <gtest/gtest.h>

#include "network/dio_settings_configurator.h"

namespace tolvo {
namespace {

TEST(RequestSettings, RetryDelays) {
    struct Case {
        BackoffStrategy strategy;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases{{BackoffStrategy::linear, {1000, 2000, 3000, 4000, 5000}},
                                  {BackoffStrategy::exponential, {1000, 2000, 4000, 8000, 16000}},
                                  {BackoffStrategy::fibonacci, {1000, 1000, 2000, 3000, 5000}}};
    for (const auto& c : cases)
        for (std::int64_t n = 0; n < 5; ++n)
            EXPECT_EQ(DioSettingsConfigurator::calculateRetryDelay(n, 1000, c.strategy), c.expected[n]);
}

TEST(RequestSettings, RetryDelaysAreCappedAndNeverOverflowToZero) {
    constexpr auto cap = DioSettingsConfigurator::maxRetryDelayMs;
    for (auto strategy : {BackoffStrategy::exponential, BackoffStrategy::fibonacci})
        for (std::int64_t n : {30, 64, 100, 1000000})
            EXPECT_EQ(DioSettingsConfigurator::calculateRetryDelay(n, 1000, strategy), cap) << n;
    EXPECT_EQ(DioSettingsConfigurator::calculateRetryDelay(3, std::numeric_limits<std::int64_t>::max(),
                                                           BackoffStrategy::exponential),
              cap);
    EXPECT_EQ(DioSettingsConfigurator::calculateRetryDelay(1000000, 1000, BackoffStrategy::linear), cap);
}

TEST(RequestSettings, ProxyBypassList) {
    const std::vector<std::string> star{"*.example.com"}, bare{" Example.com "};
    for (const auto& list : {star, bare}) {
        EXPECT_TRUE(DioSettingsConfigurator::shouldBypassProxy("http://example.com/a", list));
        EXPECT_TRUE(DioSettingsConfigurator::shouldBypassProxy("https://api.EXAMPLE.com/", list));
        EXPECT_FALSE(DioSettingsConfigurator::shouldBypassProxy("http://badexample.com/", list));
    }
    EXPECT_FALSE(DioSettingsConfigurator::shouldBypassProxy("http://example.com/", {}));
}

TEST(RequestSettings, ProxyRuleTexts) {
    ProxyConfiguration p;
    p.host = "proxy";
    p.port = 8080;
    const std::vector<std::pair<ProxyType, std::string>> cases{{ProxyType::http, "PROXY proxy:8080"},
                                                               {ProxyType::https, "HTTPS proxy:8080"},
                                                               {ProxyType::socks5, "SOCKS5 proxy:8080"},
                                                               {ProxyType::system, "DIRECT"}};
    for (const auto& [type, text] : cases) {
        p.type = type;
        EXPECT_EQ(DioSettingsConfigurator::buildProxyUrl(p), text);
    }
}

TEST(RequestSettings, CustomHeadersMergeOrReplace) {
    HeaderMap own;
    own.set("Accept", "text/plain");
    own.set("X-Own", "1");
    HeaderConfiguration section;
    section.customHeaders = {{"Accept", "application/json", true}, {"X-Off", "no", false}, {"X-New", "2", true}};
    const auto merged = DioSettingsConfigurator::applyCustomHeaders(own, section);
    EXPECT_EQ(merged.entries(),
              (std::vector<HeaderMap::Entry>{{"Accept", "application/json"}, {"X-Own", "1"}, {"X-New", "2"}}));
    section.overrideDefaultHeaders = true;
    section.customHeaders = {{"X-Off", "no", false}};
    EXPECT_TRUE(DioSettingsConfigurator::applyCustomHeaders(own, section).empty());
}

TEST(RequestSettings, TransferOptionsFollowTheSections) {
    RequestSettingsModel s;
    s.httpConfiguration.connectionTimeout = 5;
    s.httpConfiguration.requestTimeout = 7;
    s.httpConfiguration.totalTimeout = 9;
    s.securityConfiguration.tlsVersion = {TLSVersion::tls11, TLSVersion::tls12};
    s.securityConfiguration.sslVerification = false;
    s.securityConfiguration.maxResponseSizeMB = 2;
    s.securityConfiguration.clientCertificate = {true, "/nonexistent/cert.pem", "", "", "PEM"};
    s.proxyConfiguration.enabled = true;
    s.proxyConfiguration.type = ProxyType::system;
    s.performanceConfiguration.cachePolicy = CachePolicy::onlyCache;
    const DioSettingsConfigurator configurator;
    const auto o = configurator.transferOptions(s);
    EXPECT_EQ(o.connectTimeout, std::chrono::seconds(5));
    EXPECT_EQ(o.receiveTimeout, std::chrono::seconds(7));
    EXPECT_EQ(o.totalTimeout, std::chrono::seconds(9));
    // The range goes with every send; what the TLS library no longer speaks becomes TLS 1.2.
    EXPECT_EQ(o.tlsRange, (TLSVersionRange{TLSVersion::tls12, TLSVersion::tls12}));
    EXPECT_FALSE(o.verifyPeer);
    EXPECT_EQ(o.maxResponseSizeMB, 2);
    EXPECT_FALSE(o.clientCertificate);  // a missing file is left out
    ASSERT_TRUE(o.proxy);               // "system": the environment's proxy, looked up per URL
    EXPECT_EQ(o.proxy->type, ProxyType::system);
    EXPECT_FALSE(o.retry);
    const auto base = configurator.baseHeaders(s);
    EXPECT_EQ(base.get("Cache-Control"), "only-if-cached");
    EXPECT_FALSE(base.has("Pragma"));
    s.performanceConfiguration.cachePolicy = CachePolicy::defaultPolicy;
    EXPECT_FALSE(configurator.baseHeaders(s).has("Cache-Control"));
}

TEST(RequestSettings, TlsMinimumBelowTwelveBecomesTwelve) {
    const DioSettingsConfigurator configurator;
    EXPECT_EQ(configurator.mapTlsVersion(TLSVersion::tls10), TLSVersion::tls12);
    EXPECT_EQ(configurator.mapTlsVersion(TLSVersion::tls13), TLSVersion::tls13);
}

}  // namespace
}  // namespace tolvo
