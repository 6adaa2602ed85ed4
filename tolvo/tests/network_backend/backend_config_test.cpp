// Which backend the application talks to, and that a build naming none sends nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/preferences_store.h"
#include "network/backend/backend_config.h"
#include "network/backend/curl_backend_transport.h"
#include "network/backend/network_checker.h"
#include "testing/raw_reply_server.h"

namespace tolvo {
namespace {

// Config and the environment belong to the whole process, so what one test sets would reach the
// next. The variable is cleared before and after each test; the proxy variables and Config are
// reset afterwards.
struct BackendConfigTest : ::testing::Test {
    void SetUp() override { unsetenv(Config::kBaseUrlVariable); }
    void TearDown() override {
        unsetenv(Config::kBaseUrlVariable);
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "no_proxy"}) unsetenv(name);
        Config::resetForTesting();
    }
};

TEST_F(BackendConfigTest, TheFlagWinsOverTheVariableInEitherSpelling) {
    struct Case {
        std::vector<std::string> arguments;
        const char* variable;
        std::optional<std::string> expected;
    };
    // An empty variable counts as unset. A flag whose value is missing or empty is passed over, so
    // "--backend-url" alone leaves the choice to the variable, and with no variable the result is
    // empty.
    const std::vector<Case> cases = {
        {{}, nullptr, std::nullopt},
        {{}, "", std::nullopt},
        {{}, "http://from-variable", "http://from-variable"},
        {{"--backend-url", "http://from-flag"}, "http://from-variable", "http://from-flag"},
        {{"--other", "--backend-url=http://from-flag"}, "http://from-variable", "http://from-flag"},
        // A flag without its value names nothing.
        {{"--backend-url"}, "http://from-variable", "http://from-variable"},
        {{"--backend-url="}, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + " / " + (c.variable ? c.variable : "(unset)"));
        if (c.variable)
            setenv(Config::kBaseUrlVariable, c.variable, 1);
        else
            unsetenv(Config::kBaseUrlVariable);
        // The override is returned and not stored, so the cases cannot influence one another
        // through Config.
        EXPECT_EQ(Config::startupOverride(c.arguments), c.expected);
    }
}

TEST_F(BackendConfigTest, AnOverrideBeatsTheSettingInEveryEnvironment) {
    InMemoryPreferencesStore preferences;
    // The setting names the production address, while staging is selected below; the override must
    // win for both.
    preferences.setString(Config::kProdBaseUrlKey, "http://setting");
    Config::loadSettings(preferences);
    Config::overrideBaseUrl("http://override/");
    Config::setupEnv(ApiEnvironment::staging);
    // The trailing slash of the override is cut off, so that a path starting with a slash can be
    // appended without doubling it.
    EXPECT_EQ(Config::baseUrl(), "http://override");
    EXPECT_EQ(Config::baseUrlOf(ApiEnvironment::prod), "http://override");
    EXPECT_TRUE(Config::hasBackend());
    // Loaded again from settings that name none, both are the build's defaults once more.
    Config::loadSettings(InMemoryPreferencesStore());
    EXPECT_EQ(Config::baseUrlOf(ApiEnvironment::prod), Config::defaultProdBaseUrl());
    EXPECT_EQ(Config::baseUrlOf(ApiEnvironment::staging), Config::defaultStagingBaseUrl());
}

TEST_F(BackendConfigTest, AReservedNameIsNoBackendAndIsNeverContacted) {
    // Every request of this process would go through this proxy if it were sent at all.
    testkit::RawReplyServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // Covers the spellings libcurl reads: http_proxy counts in lower case only, https_proxy in
    // either case.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        setenv(name, proxy.baseUrl().c_str(), 1);
    // An entry left in no_proxy could exempt the name from the proxy, and an attempt to send would
    // then go unnoticed.
    unsetenv("no_proxy");

    Config::overrideBaseUrl("https://api.example.invalid");
    Config::setupEnv(ApiEnvironment::prod);
    // The override is accepted as text, but the top-level name "invalid" is reserved and never
    // resolves, so it does not count as a backend.
    EXPECT_FALSE(Config::hasBackend());

    // Given the address directly and not through Config, so the transport has to refuse the name
    // by itself.
    CurlBackendTransport transport;
    BackendRequest request;
    request.baseUrl = "https://api.example.invalid";
    request.path = "/api/v1/auth/me";
    const auto result = transport.perform(request);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, BackendErrorKind::connectionError);

    // Always lists a network, so a negative check below can only be due to the address.
    struct Up : ConnectivitySource {
        Result<std::vector<ConnectivityKind>> currentKinds() override {
            return std::vector<ConnectivityKind>{ConnectivityKind::ethernet};
        }
    };
    // The address is read from Config at each check. That is why this same checker sees the new
    // address set further down, without being rebuilt.
    NetworkChecker checker(
        std::make_shared<Up>(), [] { return Config::baseUrlIfSet(); }, std::make_shared<CurlBackendTransport>());
    EXPECT_FALSE(checker.hasConnectionNow());
    // A failed name lookup would also give a connection error. Zero connections at the proxy is
    // what proves that no attempt was made.
    EXPECT_EQ(proxy.connections(), 0);

    // A name the build may contact goes out (here, to the proxy).
    Config::overrideBaseUrl("http://api.example.test");
    // The address set above uses plain http, so the proxy's canned 200 is itself the answer. With
    // https the proxy would only be asked to open a tunnel.
    Config::setupEnv(ApiEnvironment::prod);
    EXPECT_TRUE(Config::hasBackend());
    EXPECT_TRUE(checker.hasConnectionNow());
    // A lower bound, because the test depends on the request going out and not on how many
    // connections it takes.
    EXPECT_GE(proxy.connections(), 1);
}

}  // namespace
}  // namespace tolvo
