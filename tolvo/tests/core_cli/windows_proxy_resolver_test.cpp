/*
 * Feeds made-up proxy settings through WindowsProxyResolver::environmentWithSystemProxy and
 * compares the child environment that comes back. FixedSettings supplies the settings or a
 * failure, resolve wraps it in a single call, and var reads one variable from the result. The
 * tests cover how a server string and a bypass list turn into variables, which variables already
 * present are kept, and when nothing may change.
 */
#include "core/cli/windows_proxy_resolver.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvo {
namespace {

class FixedSettings : public InternetProxySettingsSource {
public:
    explicit FixedSettings(std::optional<InternetProxySettings> s, bool fails = false)
        : s_(std::move(s)), fails_(fails) {}
    // The failure flag is checked first, so a failing source throws whatever settings it was
    // given.
    std::optional<InternetProxySettings> read() const override {
        if (fails_) throw std::runtime_error("access denied");
        return s_;
    }

private:
    std::optional<InternetProxySettings> s_;
    bool fails_;
};

// The default environment holds one unrelated variable, so a test can see that it survives.
ChildEnvironment resolve(InternetProxySettings s, ChildEnvironment env = {{"PATH", "/bin"}}) {
    return WindowsProxyResolver::environmentWithSystemProxy(FixedSettings(std::move(s)), std::move(env));
}

// An absent variable gives nullopt and not an empty string, so a case can demand that it is not
// set at all.
std::optional<std::string> var(const ChildEnvironment& env, const char* name) {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
}

TEST(WindowsProxyResolverTest, DerivesProxyVariablesFromTheSettings) {
    struct Case {
        const char* server;
        std::optional<std::string> http, https, all;
    };
    for (const Case& c : {
             // A bare server serves http and https but not ALL_PROXY. A lone http entry also fills
             // HTTPS_PROXY, while a lone https entry leaves HTTP_PROXY unset. With nothing before
             // the equals sign, the whole text counts as a bare server.
             Case{"proxy1:8080", "http://proxy1:8080", "http://proxy1:8080", std::nullopt},
             Case{"http=proxy1:80;https=proxy2:443;socks=proxy3:1080", "http://proxy1:80", "http://proxy2:443",
                  "socks5://proxy3:1080"},
             Case{"HTTP=proxy1:80", "http://proxy1:80", "http://proxy1:80", std::nullopt},
             Case{"ftp=proxy1:21", std::nullopt, std::nullopt, std::nullopt},
             Case{"https=https://proxy2:443", std::nullopt, "https://proxy2:443", std::nullopt},
             Case{"=proxy1:80", "http://=proxy1:80", "http://=proxy1:80", std::nullopt},
         }) {
        auto env = resolve({.proxyEnable = 1, .proxyServer = c.server});
        EXPECT_EQ(var(env, "HTTP_PROXY"), c.http) << c.server;
        EXPECT_EQ(var(env, "http_proxy"), c.http) << c.server;
        EXPECT_EQ(var(env, "HTTPS_PROXY"), c.https) << c.server;
        EXPECT_EQ(var(env, "https_proxy"), c.https) << c.server;
        EXPECT_EQ(var(env, "ALL_PROXY"), c.all) << c.server;
        EXPECT_EQ(var(env, "PATH"), "/bin");
    }
}

TEST(WindowsProxyResolverTest, BypassListKeepsOrderAndExistingVariablesWin) {
    auto env = resolve({.proxyEnable = 1, .proxyServer = "p:1", .proxyOverride = "<local>; *.corp ;;10.*"},
                       {{"HTTP_PROXY", "http://mine:3"}});
    EXPECT_EQ(var(env, "NO_PROXY"), "localhost,127.0.0.1,*.corp,10.*");
    EXPECT_EQ(var(env, "no_proxy"), "localhost,127.0.0.1,*.corp,10.*");
    // The two spellings are separate keys: the preset upper-case one stays, and the lower-case one
    // is still filled from the settings.
    EXPECT_EQ(var(env, "HTTP_PROXY"), "http://mine:3");
    EXPECT_EQ(var(env, "http_proxy"), "http://p:1");
}

TEST(WindowsProxyResolverTest, OffMissingOrUnreadableSettingsLeaveTheEnvironmentAsItIs) {
    const ChildEnvironment base{{"PATH", "/bin"}};
    EXPECT_EQ(resolve({.proxyEnable = 0, .proxyServer = "p:1"}), base);
    EXPECT_EQ(resolve({.proxyServer = "p:1"}), base);
    // A configuration script address without a server yields no variables.
    EXPECT_EQ(resolve({.proxyEnable = 1, .autoConfigUrl = "http://pac"}), base);
    EXPECT_EQ(WindowsProxyResolver::environmentWithSystemProxy(FixedSettings(std::nullopt), base), base);
    // The exception thrown by read() must end inside the resolver, which then returns the
    // environment unchanged.
    EXPECT_EQ(WindowsProxyResolver::environmentWithSystemProxy(FixedSettings(std::nullopt, true), base), base);
    EXPECT_EQ(WindowsProxyResolver::environmentWithSystemProxy(EnvironmentProxySettingsSource(), base), base);
}

}  // namespace
}  // namespace tolvo
