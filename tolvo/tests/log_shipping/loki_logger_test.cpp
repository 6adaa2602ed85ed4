#include "log_shipping/loki_logger.h"

#include <thread>

#include "core/logging/app_logger.h"
#include "core/preferences_store.h"
#include "core/this_platform.h"
#include "log_shipping/logging_context.h"
#include "shipper_fixture.h"
#include "testing/event_loop_wait.h"
#include "testing/temp_dir.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

class LokiLoggerTest : public ShipperTest {
protected:
    void SetUp() override {
        ShipperTest::SetUp();
        platform.device = DeviceInformation{"MACHINE-1", "PC", "Windows 11 Pro", "Windows 11 (Build 22631)", "pc"};
        LokiLogger::resetForTesting();
    }
    void TearDown() override {
        LokiLogger::resetForTesting();
        ShipperTest::TearDown();
    }

    // The shipper's collaborators on this test's clock, preferences, platform and folder.
    ShipperServices services() {
        ShipperServices services;
        services.clock = &clock;
        services.timers = &clock;
        services.preferences = &prefs;
        services.platform = &platform;
        services.queueDirectory = dir.path() / "pending_logs";
        return services;
    }
    void start(LokiConfig c) {
        ShipperServices services = this->services();
        services.resolver = [](const std::string&) { return makeReadyFuture(true); };
        ASSERT_TRUE(LokiLogger::initialize(std::move(c), services).has_value());
        drainEvents();
    }

    std::size_t queuedFiles() const {
        const auto d = dir.path() / "pending_logs";
        if (!std::filesystem::exists(d)) return 0;
        return std::distance(std::filesystem::directory_iterator(d), std::filesystem::directory_iterator());
    }

    FixedPlatformInfo platform;
    InMemoryPreferencesStore prefs;
    testkit::TempDir dir;
};

TEST_F(LokiLoggerTest, ShipsTheExactLineLabelsAndMetadataOfAFacadeCall) {
    config.version = "1.4.2";
    config.buildNumber = "57";
    start(config);
    const AppLogger log = AppLogger::shared().scoped("data", "Collection");
    log.warning("Node moved", {.function = "moveNode",
                               .error = LogError("conflict"),
                               .metadata = LogMetadata{{"platform", "mars"}, {"node_id", 42}}});
    ASSERT_TRUE(waitForPushes(1));
    const auto body = server.pushes()[0].body;
    const auto& stream = body["streams"][0];
    // The lines name the platform the application runs on.
    const std::string platformName(thisPlatformName());
    EXPECT_EQ(stream["stream"].dump(), R"({"app":"apilumo","service_name":"tolvo-windows","environment":"production",)"
                                       R"("platform":")" +
                                           platformName +
                                           R"(","level":"warn","component":"Collection","category":"data"})");
    EXPECT_EQ(stream["values"][0][1],
              "[WARN] Collection:moveNode Node moved | device_id=\"MACHINE-1\", app_version=\"1.4.2\", "
              "build_number=\"57\", platform=\"mars\", context_type=\"personal\", node_id=\"42\", error=\"conflict\"");
    EXPECT_EQ(stream["values"][0][2].dump(), R"x({"device_id":"MACHINE-1","os_version":"Windows 11 (Build 22631)",)x"
                                             R"x("device_model":"pc","host_name":"pc"})x");
}

TEST_F(LokiLoggerTest, WithoutAMonitoringHostNothingIsKeptQueuedOrSentUntilOneIsNamed) {
    // The shipper keeps its services, and the last one's are used after the loop.
    int lookups = 0;
    int clients = 0;
    for (const std::string url :
         {"https://monitoring.tolvo.invalid/loki/api/v1/push", "", "https://LOGS.Example.Invalid./loki/api/v1/push"}) {
        SCOPED_TRACE(url);
        LokiLogger::resetForTesting();
        lookups = 0;
        clients = 0;
        ShipperServices services = this->services();
        services.resolver = [&](const std::string&) {
            ++lookups;
            return makeReadyFuture(false);
        };
        services.makeHttpClient = [&] {
            ++clients;
            return std::make_shared<CurlLogHttpClient>();
        };
        ASSERT_TRUE(LokiLogger::initialize(config.copyWithCredentials(url, "pw", "user"), services).has_value());
        for (int i = 0; i < 150; ++i) AppLogger::shared().info("line " + std::to_string(i));
        AppLogger::shared().error("failed");
        clock.advance(1h);  // flush intervals and retry cycles
        drainEvents();
        EXPECT_EQ(lookups, 0);
        EXPECT_EQ(clients, 0);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "pending_logs"));
    }
    // Credentials that name a host start the shipping; nothing of before is sent.
    LokiLogger::reconfigure(server.pushUrl(), "pw", "user").wait();
    AppLogger::shared().error("after", {.function = "f"});
    ASSERT_TRUE(waitForPushes(1));
    ASSERT_EQ(server.lines().size(), 1u);
    EXPECT_TRUE(server.lines()[0].starts_with("[ERROR] App:f after"));
}

TEST_F(LokiLoggerTest, LevelThresholdBatchingAndTheTwentySecondFlush) {
    start(config);  // production: info and up
    AppLogger::shared().debug("hidden");
    AppLogger::shared().info("first", {.function = "a"});
    AppLogger::shared().info("second", {.function = "b"});
    drainEvents();
    EXPECT_EQ(server.pushCount(), 0u);
    clock.advance(20s);
    ASSERT_TRUE(waitForPushes(1));
    ASSERT_EQ(server.lines().size(), 2u);
    EXPECT_TRUE(server.lines()[0].starts_with("[INFO] App:a first | device_id=\"MACHINE-1\""));
}

TEST_F(LokiLoggerTest, DevelopmentConfigurationShipsDebugLines) {
    auto dev = LokiConfig::development("1", "1").copyWithCredentials(server.pushUrl(), "pw", "user");
    start(dev);
    AppLogger::shared().debug("seen", {.function = "f"});
    AppLogger::shared().error("now");
    ASSERT_TRUE(waitForPushes(1));
    EXPECT_TRUE(server.lines()[0].starts_with("[DEBUG] App:f seen"));
}

TEST_F(LokiLoggerTest, SecretsNeverLeaveTheProcess) {
    start(config);
    AppLogger::shared().error("Request failed",
                              {.metadata = LogMetadata{{"headers", {{"Authorization", "Bearer abc"}, {"Accept", "x"}}},
                                                       {"refresh_token", "r-123"},
                                                       {"url", "https://api.example"}}});
    ASSERT_TRUE(waitForPushes(1));
    const std::string line = server.lines()[0];
    EXPECT_EQ(line.find("Bearer abc"), std::string::npos);
    EXPECT_EQ(line.find("r-123"), std::string::npos);
    EXPECT_NE(line.find("refresh_token=\"[REDACTED]\""), std::string::npos);
    EXPECT_NE(line.find("url=\"https://api.example\""), std::string::npos);
    for (const auto& d : diagnostics) EXPECT_EQ(d.find("pw"), std::string::npos) << d;
}

TEST_F(LokiLoggerTest, UndeliveredBatchesGoToDiskAndRejectedOnesAreDropped) {
    start(config);
    server.script({{503, "busy"}, {400, "bad"}});
    AppLogger::shared().error("kept");
    ASSERT_TRUE(waitForPushes(1));
    ASSERT_TRUE(runEventLoopUntil([&] { return queuedFiles() == 1; }, 10000));
    EXPECT_TRUE(sawDiagnostic("LokiLogger: Batch send failed, persisting to disk: HTTP 503: busy"));

    AppLogger::shared().error("dropped");
    ASSERT_TRUE(waitForPushes(2));
    ASSERT_TRUE(
        runEventLoopUntil([&] { return sawDiagnostic("Batch discarded (non-retryable): HTTP 400: bad"); }, 10000));
    EXPECT_EQ(queuedFiles(), 1u);

    clock.advance(5min);  // the retry cycle resends the kept batch
    ASSERT_TRUE(waitForPushes(3));
    ASSERT_TRUE(runEventLoopUntil([&] { return queuedFiles() == 0; }, 10000));
    EXPECT_EQ(server.lines().back(), server.lines().front());
}

TEST_F(LokiLoggerTest, LinesFromWorkerThreadsAreShippedInCallOrder) {
    start(config);
    std::thread worker([] {
        for (int i = 0; i < 3; ++i) AppLogger::shared().info("worker " + std::to_string(i), {.function = "run"});
        AppLogger::shared().error("worker done", {.function = "run"});
    });
    worker.join();
    ASSERT_TRUE(waitForPushes(1));
    const auto lines = server.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("[INFO] App:run worker 0"));
    EXPECT_TRUE(lines[3].starts_with("[ERROR] App:run worker done"));
}

TEST_F(LokiLoggerTest, InitialiseOnceAndReconfigureOnlyOnNewCredentials) {
    EXPECT_THROW(LokiLogger::instance(), std::logic_error);
    start(config);
    start(config);
    EXPECT_TRUE(sawDiagnostic("LokiLogger: Already initialized, skipping"));

    AppLogger::shared().info("buffered");
    LokiLogger::reconfigure(config.lokiUrl, "pw", "user").wait();
    EXPECT_FALSE(sawDiagnostic("Reconfiguring"));
    EXPECT_EQ(server.pushCount(), 0u);

    testkit::FakeLokiServer other;
    LokiLogger::reconfigure(other.pushUrl(), "pw2", "user2").wait();
    EXPECT_TRUE(sawDiagnostic("LokiLogger: Reconfigured successfully for " + other.pushUrl()));
    ASSERT_TRUE(waitForPushes(1));  // the buffered line left with the old credentials
    EXPECT_EQ(server.lines(), std::vector<std::string>{server.lines()[0]});
    AppLogger::shared().error("after");
    ASSERT_TRUE(runEventLoopUntil([&] { return other.pushCount() == 1; }, 10000));
    EXPECT_EQ(other.pushes()[0].authorization, "Basic dXNlcjI6cHcy");
    EXPECT_EQ(LokiLogger::instance().config().environment, "production");
}

}  // namespace
}  // namespace tolvo
