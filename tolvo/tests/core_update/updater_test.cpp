#include <openssl/evp.h>

#include <gtest/gtest.h>
#include <QByteArray>

#include "core/event_loop.h"
#include "core/logging/console_diagnostics.h"
#include "core/update/appcast_updater.h"
#include "core/update/auto_update_service.h"
#include "core/update/debug_settings.h"
#include "testing/event_loop_wait.h"
#include "testing/fake_clock.h"
#include "testing/loopback_server.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

std::string b64(const unsigned char* data, std::size_t n) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n)).toBase64().toStdString();
}

// A fresh Ed25519 key pair for signing test packages.
struct SigningKey {
    EVP_PKEY* key = nullptr;
    SigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~SigningKey() { EVP_PKEY_free(key); }
    std::string publicKey() const {
        unsigned char raw[32];
        size_t n = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &n);
        return b64(raw, n);
    }
    std::string sign(const std::string& message) const {
        unsigned char sig[64];
        size_t n = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(ctx);
        return b64(sig, n);
    }
};

struct RecordingInstaller : UpdateInstaller {
    std::vector<std::string> installed;
    Result<void> install(const std::filesystem::path& package, const std::string& version) override {
        installed.push_back(version + ":" + testkit::readFile(package));
        return {};
    }
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        setConsoleDiagnosticHandler([this](const std::string& t) { diagnostics.push_back(t); });
        server.http().Get("/stable/appcast.xml", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(feed, "application/xml");
        });
        server.http().Get("/pkg/tolvo-1.2.0.exe", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/octet-stream");
        });
        server.start();
    }
    void TearDown() override { setConsoleDiagnosticHandler(nullptr); }

    std::string appcast(const std::string& signature) {
        return R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
               R"(<item><title>1.1.0</title><sparkle:version>1.1.0</sparkle:version><enclosure url="x" length="1"/></item>)"
               R"(<item><title>1.2.0</title><enclosure url=")" +
               server.baseUrl() + R"(/pkg/tolvo-1.2.0.exe" sparkle:version="1.2.0" length="7" sparkle:edSignature=")" +
               signature + R"("/></item></channel></rss>)";
    }

    AppcastUpdater::Outcome check(AppcastUpdater& updater) {
        auto f = updater.check();
        EXPECT_TRUE(runEventLoopUntil([&] { return f.isReady(); }, 10000));
        return f.value();
    }

    AppcastUpdater updaterFor(std::string version) {
        AppcastUpdater u(std::move(version), installer, dir.path(), clock);
        u.setAppcastUrl(server.baseUrl() + "/stable/appcast.xml");
        EXPECT_TRUE(u.setEdDsaPublicKey(key.publicKey()).has_value());
        return u;
    }

    testkit::LoopbackServer server;
    testkit::TempDir dir;
    FakeClock clock;
    SigningKey key;
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    std::string package = "PAYLOAD";
    std::string feed;
    std::vector<std::string> diagnostics;
};

TEST_F(UpdaterTest, InstallsOnlyANewerReleaseWithAValidSignature) {
    feed = appcast(key.sign(package));
    auto updater = updaterFor("1.0.0");
    auto result = check(updater);
    EXPECT_EQ(result.kind, AppcastUpdater::Outcome::Kind::installed) << result.message;
    EXPECT_EQ(installer->installed, std::vector<std::string>{"1.2.0:PAYLOAD"});

    auto current = updaterFor("1.2.0");
    EXPECT_EQ(check(current).kind, AppcastUpdater::Outcome::Kind::upToDate);
}

TEST_F(UpdaterTest, RefusesWhatCannotBeVerified) {
    SigningKey other;
    struct Case {
        std::string signature;
        bool withKey;
    };
    for (const Case& c : {Case{other.sign(package), true}, Case{key.sign("tampered"), true}, Case{"", true},
                          Case{key.sign(package), false}}) {
        feed = appcast(c.signature);
        AppcastUpdater updater("1.0.0", installer, dir.path(), clock);
        updater.setAppcastUrl(server.baseUrl() + "/stable/appcast.xml");
        if (c.withKey) updater.setEdDsaPublicKey(key.publicKey());
        const auto result = check(updater);
        EXPECT_EQ(result.kind, AppcastUpdater::Outcome::Kind::refused) << result.message;
    }
    EXPECT_TRUE(installer->installed.empty());
}

TEST_F(UpdaterTest, BadKeysFeedsAndTheLinuxInstaller) {
    AppcastUpdater updater("1.0.0", std::make_shared<UnavailableUpdateInstaller>(), dir.path(), clock);
    EXPECT_FALSE(updater.setEdDsaPublicKey("c2hvcnQ="));
    EXPECT_TRUE(updater.setEdDsaPublicKey(key.publicKey()));
    updater.setAppcastUrl(server.baseUrl() + "/stable/appcast.xml");
    feed = "not xml <";
    EXPECT_EQ(check(updater).kind, AppcastUpdater::Outcome::Kind::failed);
    feed = appcast(key.sign(package));
    const auto result = check(updater);
    EXPECT_EQ(result.kind, AppcastUpdater::Outcome::Kind::failed);
    EXPECT_EQ(result.message, "No update installer is available on this platform");
    updater.setAppcastUrl(server.baseUrl() + "/missing.xml");
    EXPECT_EQ(check(updater).message, "Feed download failed: HTTP 404 for " + server.baseUrl() + "/missing.xml");
}

TEST_F(UpdaterTest, VersionsCompareNumerically) {
    EXPECT_EQ(Appcast::compareVersions("1.10.0", "1.9.9"), 1);
    EXPECT_EQ(Appcast::compareVersions("1.2", "1.2.0"), 0);
    EXPECT_EQ(Appcast::compareVersions("0.8.1", "0.9"), -1);
}

// Records what the service asks of the updater.
struct RecordingUpdater : PlatformUpdater {
    std::vector<std::string> calls;
    void setAppcastUrl(const std::string& url) override { calls.push_back("feed " + url); }
    Result<void> setEdDsaPublicKey(const std::string& key) override {
        calls.push_back("key");
        if (key.empty()) return fail("update", "empty key");
        return {};
    }
    void setAutomaticCheckInterval(int seconds) override { calls.push_back("interval " + std::to_string(seconds)); }
    void checkForUpdates(bool background) override { calls.push_back(background ? "check background" : "check now"); }
};

TEST_F(UpdaterTest, ServiceFollowsThePreferenceAndInitialisesOnce) {
    InMemoryPreferencesStore prefs;
    RecordingUpdater updater;
    AutoUpdateService service(updater, prefs, "https://releases.example/stable/appcast.xml", key.publicKey());
    service.initialize();
    service.initialize();
    EXPECT_EQ(updater.calls, (std::vector<std::string>{"feed https://releases.example/stable/appcast.xml", "key",
                                                       "interval 3600", "check background"}));
    EXPECT_TRUE(std::find(diagnostics.begin(), diagnostics.end(), "[AutoUpdate] EdDSA pub key applied") !=
                diagnostics.end());
    EXPECT_EQ(diagnostics.back(),
              "[AutoUpdate] Initialized — env: Production, autoCheck: true, feed: "
              "https://releases.example/stable/appcast.xml");

    updater.calls.clear();
    service.setAutoCheckEnabled(false);
    EXPECT_EQ(prefs.getBool(AutoUpdateService::kAutoUpdateKey), false);
    EXPECT_EQ(updater.calls, std::vector<std::string>{"interval 0"});
    EXPECT_EQ(diagnostics.back(), "[AutoUpdate] Auto-check disabled");

    RecordingUpdater second;
    AutoUpdateService off(second, prefs, "https://releases.example/stable/appcast.xml", "");
    off.initialize();
    EXPECT_EQ(second.calls,
              (std::vector<std::string>{"feed https://releases.example/stable/appcast.xml", "key", "interval 0"}));
    service.checkForUpdates();
    EXPECT_EQ(updater.calls.back(), "check now");
}

TEST(DebugSettingsTest, StoredEnvironmentIsDroppedAndBuildNumbersDecideBackdrops) {
    InMemoryPreferencesStore prefs;
    prefs.setString(DebugSettings::kEnvironmentKey, "staging");
    EXPECT_EQ(DebugSettings::initialize(prefs).apiEnvironment(), DebugSettings::ApiEnvironment::prod);
    EXPECT_FALSE(prefs.contains(DebugSettings::kEnvironmentKey));

    struct Case {
        std::string text;
        int build;
        bool windows11, acrylic;
    };
    for (const auto& c : std::vector<Case>{{"Windows 11 Pro 10.0 (build 22000)", 22000, true, true},
                                           {"Windows 10 Build 17133", 17133, false, false},
                                           {"Linux 6.1.0", 0, false, false}}) {
        WindowsVersionHelper::resetForTesting(c.text);
        EXPECT_EQ(WindowsVersionHelper::buildNumber(), c.build);
        EXPECT_EQ(WindowsVersionHelper::isWindows11OrLater(), c.windows11);
        EXPECT_EQ(WindowsVersionHelper::supportsAcrylic(), c.acrylic);
    }
    WindowsVersionHelper::resetForTesting();
}

// The process objects go, and the updater with them, while the feed is still downloading: the
// feed, arriving later on the event loop, reaches nothing that went; the check ends as cancelled,
// no outcome is handed on and no package is fetched.
TEST_F(UpdaterTest, AFeedThatArrivesAfterTheUpdaterHasGoneIsLeftAloneAndTheCheckCancelled) {
    Promise<Result<std::string>> download;
    int fetches = 0;
    int outcomes = 0;
    auto updater = std::make_unique<AppcastUpdater>("1.0.0", installer, dir.path(), clock, [&](const std::string&) {
        ++fetches;
        return download.future();
    });
    updater->setAppcastUrl(server.baseUrl() + "/stable/appcast.xml");
    ASSERT_TRUE(updater->setEdDsaPublicKey(key.publicKey()).has_value());
    updater->setOutcomeHandler([&](const AppcastUpdater::Outcome&, bool) { ++outcomes; });
    const auto checked = updater->check();
    updater->checkForUpdates(true);
    updater.reset();
    download.resolve(appcast(key.sign(package)));
    ASSERT_TRUE(runEventLoopUntil([&] { return checked.isReady(); }, 10000));
    drainEvents();
    EXPECT_TRUE(isFutureCancelled(checked.error()));
    EXPECT_EQ(outcomes, 0);
    EXPECT_EQ(fetches, 2) << "only the two feeds";
    EXPECT_TRUE(installer->installed.empty());
}

}  // namespace
}  // namespace tolvo
