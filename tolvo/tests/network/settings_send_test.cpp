// How the request settings reach a send: the total time-out, the TLS range, the system's proxy,
// and settings that cannot carry a send, each seen from the server's end.
#include <gtest/gtest.h>

#include "send_fixture.h"
#include "testing/auth_proxy_server.h"
#include "testing/scoped_env.h"
#include "testing/slow_server.h"
#include "testing/tls_loopback_server.h"

namespace tolvo {
namespace {

using namespace testkit;

// With verification on, the handshake would fail on the certificate, and the TLS test could not
// tell that from a version mismatch.
RequestSettingsModel unchecked() {
    RequestSettingsModel s;
    s.securityConfiguration.sslVerification = false;  // the test server's certificate is its own
    return s;
}

TEST(SettingsSend, TheTotalTimeoutEndsAnAnswerThatKeepsTrickling) {
    TrickleServer server;
    SendFixture fx;
    RequestSettingsModel settings;
    // Counted in seconds, as the message checked below shows. A body that keeps trickling never
    // leaves the line idle for long, so only a limit on the whole exchange can end it.
    settings.httpConfiguration.totalTimeout = 1;  // the pauses between bytes stay far below the others
    const auto r = fx.send(getRequest(server.baseUrl() + "/trickle"), settings);
    // An answer cut off midway has no status of its own: the code is 0, and the reason is in
    // statusMessage and failure.
    EXPECT_EQ(r.statusCode, 0);
    EXPECT_EQ(r.statusMessage, "Total Timeout");
    const std::string message = r.failure.value_or("");
    // Number and unit are joined by a no-break space (U+00A0); an ordinary space here would not
    // match.
    EXPECT_NE(message.find("total timeout of 1\u00a0s"), std::string::npos) << message;
    EXPECT_NE(message.find("Total Timeout"), std::string::npos) << "the record names the setting";
    EXPECT_LT(server.written(), TrickleServer::kBytes) << "the answer was cut before its end";
    // The time-out is final: the send is not repeated, so the server sees a single request.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SettingsSend, TheTlsRangeAppliesWithAndWithoutAClientCertificate) {
    // Two servers that speak TLS 1.2 at most, one of them asking for a client certificate.
    TlsLoopbackServer plain(false, /*highestTls12=*/true);
    TlsLoopbackServer asking(true, /*highestTls12=*/true);
    struct Case {
        bool clientCertificate;
        TLSVersion minimum;
        bool reaches;
    };
    // Both servers stop at TLS 1.2. A minimum of 1.3 leaves no common version and must fail, while
    // a minimum of 1.2 leaves exactly one. Each is tried with and without a client certificate, so
    // that setting a certificate cannot loosen the range unnoticed.
    const std::vector<Case> cases{
        {false, TLSVersion::tls13, false},
        {true, TLSVersion::tls13, false},
        {false, TLSVersion::tls12, true},
        {true, TLSVersion::tls12, true},
    };
    SendFixture fx;
    for (const auto& c : cases) {
        TlsLoopbackServer& server = c.clientCertificate ? asking : plain;
        const std::string name = std::string(c.clientCertificate ? "with" : "without") + " a certificate, minimum " +
                                 std::string(tlsVersionLabel(c.minimum));
        // The cases share the two servers, so the count is compared with its value before this
        // send and not with a fixed number.
        const int before = server.requestCount();
        auto settings = unchecked();
        settings.securityConfiguration.tlsVersion.minimum = c.minimum;
        if (c.clientCertificate)
            settings.securityConfiguration.clientCertificate = {true, server.certificates().clientCert.string(),
                                                                server.certificates().clientKey.string(), "", "PEM"};
        const auto r = fx.send(getRequest(server.baseUrl() + "/"), settings);
        if (c.reaches) {
            EXPECT_EQ(r.statusCode, 200) << name << ": " << r.failure.value_or("");
            EXPECT_EQ(server.requestCount(), before + 1) << name;
            EXPECT_EQ(server.lastVersion(), "TLSv1.2") << name;
        } else {
            // The handshake fails before any HTTP is written, which is why the request count must
            // not move.
            EXPECT_EQ(r.statusMessage, "SSL/TLS Error") << name << ": " << r.failure.value_or("");
            EXPECT_EQ(server.requestCount(), before) << name;
        }
    }

    // A server that speaks 1.3 is held to the highest version the settings allow.
    TlsLoopbackServer modern;
    // The first send proves that 1.3 is reachable with the default maximum, so the 1.2 seen after
    // it can only come from the cap.
    auto capped = unchecked();
    EXPECT_EQ(fx.send(getRequest(modern.baseUrl() + "/"), capped).statusCode, 200);
    EXPECT_EQ(modern.lastVersion(), "TLSv1.3");
    // The same fixture sends again, so a connection still open at 1.3 must not be used for this
    // request; it would break the new maximum.
    capped.securityConfiguration.tlsVersion.maximum = TLSVersion::tls12;
    EXPECT_EQ(fx.send(getRequest(modern.baseUrl() + "/"), capped).statusCode, 200);
    EXPECT_EQ(modern.lastVersion(), "TLSv1.2");
}

TEST(SettingsSend, TheSystemProxyIsTheOneOfTheEnvironment) {
    EchoServer target;
    target.start();
    AuthProxyServer proxy;
    SendFixture fx;
    RequestSettingsModel settings;
    settings.proxyConfiguration.enabled = true;
    settings.proxyConfiguration.type = ProxyType::system;
    // The environment supplies the proxy's address, and the settings still supply the credentials
    // it asks for.
    settings.proxyConfiguration.authentication = {true, "proxyuser", "proxypass"};
    const auto url = target.baseUrl() + "/through";

    // No proxy in the environment: straight to the server.
    {
        // An empty value counts as no proxy, and it also masks one that the machine running the
        // test may have set.
        ScopedEnv none("http_proxy", "");
        EXPECT_EQ(fx.send(getRequest(url), settings).statusCode, 200);
        EXPECT_EQ(proxy.relayed(), 0);
    }
    // Stays in force to the end of the test, so the later sends that avoid the proxy do so with
    // its address still in the environment.
    ScopedEnv http("http_proxy", proxy.baseUrl());
    EXPECT_EQ(fx.send(getRequest(url), settings).statusCode, 200);
    EXPECT_EQ(proxy.relayed(), 1);
    // One request came directly and one through the proxy, so the target has two while the proxy
    // counts one.
    EXPECT_EQ(target.requests().size(), 2u);
    {
        // Kept to this block so that it does not also cover the last send, where the absent proxy
        // section alone must keep the proxy out.
        ScopedEnv bypass("no_proxy", "127.0.0.1");
        EXPECT_EQ(fx.send(getRequest(url), settings).statusCode, 200);
        EXPECT_EQ(proxy.relayed(), 1) << "no_proxy names the target";
    }
    // A send without the proxy section never takes the environment's proxy.
    EXPECT_EQ(fx.send(getRequest(url), RequestSettingsModel{}).statusCode, 200);
    EXPECT_EQ(proxy.relayed(), 1);
    // Direct, relayed, bypassed and without a proxy section: four requests arrived, one of them by
    // the proxy.
    EXPECT_EQ(target.requests().size(), 4u);
}

TEST(SettingsSend, SettingsThatCannotCarryASendStopItAndNameTheSetting) {
    struct Case {
        const char* name;
        std::function<void(RequestSettingsModel&)> edit;
        std::string says;
    };
    const std::vector<Case> cases{
        {"proxy without a host",
         [](RequestSettingsModel& s) {
             // The host stays empty; the valid port below leaves that as the only thing to object
             // to.
             s.proxyConfiguration.enabled = true;
             s.proxyConfiguration.port = 8080;
         },
         "Proxy host cannot be empty when proxy is enabled (Request Settings, Proxy tab)"},
        {"header name with a blank",
         [](RequestSettingsModel& s) {
             // C3 BC and C3 AF are the UTF-8 bytes of two accented letters. The message has to
             // repeat the name with these bytes unchanged.
             s.headerConfiguration.customHeaders = {{"Bad Name: \xC3\xBCn\xC3\xAF", "v", true}};
         },
         "Invalid header key format: Bad Name: \xC3\xBCn\xC3\xAF (Request Settings, Headers tab)"},
        {"header name that a variable makes invalid",
         [](RequestSettingsModel& s) {
             // Names are checked after variables are resolved: "{{name}}" becomes "Bad Name"
             // through the extra variables of the send, and the blank makes it invalid.
             s.headerConfiguration.customHeaders = {{"{{name}}", "v", true}};
         },
         "Invalid header key format: Bad Name (Request Settings, Headers tab)"},
        {"TLS range upside down",
         [](RequestSettingsModel& s) {
             // The minimum comes first, so this range runs from 1.3 down to 1.2 and contains no
             // version.
             s.securityConfiguration.tlsVersion = {TLSVersion::tls13, TLSVersion::tls12};
         },
         "Minimum TLS version cannot be higher than maximum TLS version (Request Settings, Security tab)"},
    };
    EchoServer echo;
    echo.start();
    SendFixture fx;
    for (const auto& c : cases) {
        // Fresh settings for each case, so that one bad field cannot hide or cause the message of
        // another.
        RequestSettingsModel settings;
        c.edit(settings);
        const auto r = fx.send(getRequest(echo.baseUrl() + "/x"), settings, {{"name", "Bad Name"}});
        EXPECT_EQ(r.statusMessage, "Invalid Settings") << c.name;
        // The failure is optional, and an empty optional never equals a string, so this also
        // proves that a failure was set.
        EXPECT_EQ(r.failure, "The request was not sent: " + c.says + ".") << c.name;
        EXPECT_TRUE(r.notSent) << c.name;
    }
    // The settings are checked before a connection is used: after all the cases the server has not
    // seen one request.
    EXPECT_TRUE(echo.requests().empty());

    // A disabled header, a name made of a variable and a disabled proxy do not stop anything.
    RequestSettingsModel fine;
    // The last member tells whether the header is active. The name with a blank is switched off
    // and so not checked, while "X-{{name}}" resolves to the valid "X-Tenant".
    fine.headerConfiguration.customHeaders = {{"Bad Name", "v", false}, {"X-{{name}}", "v", true}};
    // Above 65535, the highest port there is, but accepted because the proxy is not enabled.
    fine.proxyConfiguration.port = 70000;
    const auto sent = fx.send(getRequest(echo.baseUrl() + "/x"), fine, {{"name", "Tenant"}});
    EXPECT_EQ(sent.statusCode, 200);
    EXPECT_FALSE(sent.notSent);
    // Index 0 is this request, since none of the cases above reached the server.
    EXPECT_EQ(echo.requests().at(0).header("X-Tenant"), "v");
}

}  // namespace
}  // namespace tolvo
