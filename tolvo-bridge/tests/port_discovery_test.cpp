/*
 * Tests how the bridge finds its server: it builds the port file's path from the environment,
 * takes the port from the first line and asks that port for /health. The fixture points APPDATA at
 * the temporary folder that the fake server also uses, so both sides meet at the same file.
 * Waiting repeats the discovery, and a fake clock makes its sleeps take no real time.
 */
#include "port_discovery.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_clock.h"
#include "log.h"
#include "testing/fake_mcp_server.h"
#include "testing/temp_dir.h"

namespace tolvo::bridge {
namespace {

using testkit::FakeMcpServer;
using testkit::TempDir;

class PortDiscoveryTest : public ::testing::Test {
protected:
    // Runs before each test, so a test that unsets APPDATA does not affect the next one.
    PortDiscoveryTest() { ::setenv("APPDATA", appData.path().c_str(), 1); }

    void writePortFile(const std::string& content) { appData.write("Tolvo/mcp.port", content); }

    TempDir appData;
    FakeMcpServer server{appData.path()};
};

TEST_F(PortDiscoveryTest, PortFileLivesUnderTheRoamingAppDataFolder) {
    // Each variable is unset before the next one is tried, and the last fallback adds .config to
    // HOME.
    EXPECT_EQ(portFilePath(), appData.path() / "Tolvo" / "mcp.port");
    ::unsetenv("APPDATA");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(portFilePath(), std::filesystem::path("/cfg/Tolvo/mcp.port"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/dev", 1);
    EXPECT_EQ(portFilePath(), std::filesystem::path("/home/dev/.config/Tolvo/mcp.port"));
}

TEST_F(PortDiscoveryTest, TakesTheFirstLineOfAHealthyServersPortFile) {
    server.start();
    const auto port = std::to_string(server.port());
    // White space before the number is skipped, what follows the first line feed is ignored, and
    // the line feed itself may be absent.
    for (const std::string& content : {port + "\n1234", " \n\t" + port + "\n1234\n", port}) {
        writePortFile(content);
        EXPECT_EQ(discoverPort(), port) << content;
    }
    EXPECT_EQ(server.requests().back().path, "/health");
}

TEST_F(PortDiscoveryTest, AnythingButAPortNumberMeansNoServer) {
    // Lines end at the line feed alone, so in "52452\r\n1234" the carriage return stays with the
    // number and makes it invalid. The other rows keep signs, hosts and paths out of the URL that
    // is later built from the port.
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {" \n\t ", "port file is empty"},
        {"", "port file is empty"},
        {"52452\r\n1234", "port file holds no valid port: \"52452\r\""},
        {"0\n1", "port file holds no valid port: \"0\""},
        {"65536", "port file holds no valid port: \"65536\""},
        {"-80", "port file holds no valid port: \"-80\""},
        {"80@example.com", "port file holds no valid port: \"80@example.com\""},
        {"80/../x", "port file holds no valid port: \"80/../x\""},
        {"evil.example:80", "port file holds no valid port: \"evil.example:80\""},
    };
    for (const auto& c : cases) {
        writePortFile(c.content);
        const auto port = discoverPort();
        ASSERT_FALSE(port) << c.content;
        EXPECT_EQ(port.error().message, c.error);
    }
    // The lowest and highest ports allowed; 0 and 65536, just outside, are refused above.
    EXPECT_TRUE(isValidPort("1"));
    EXPECT_TRUE(isValidPort("65535"));
}

TEST_F(PortDiscoveryTest, ReportsAMissingFileAndAnUnhealthyOrSilentServer) {
    auto missing = discoverPort();
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("port file not found: open " + portFilePath().string() + ": "))
        << missing.error().message;

    // Starting the server also puts its port file in place, so discovery now gets as far as the
    // health check.
    server.start();
    server.setHealthStatus(503);
    auto unhealthy = discoverPort();
    ASSERT_FALSE(unhealthy);
    EXPECT_EQ(unhealthy.error().message, "health returned 503");

    const auto port = std::to_string(server.port());
    server.stop();
    // Written again by hand, so that the file names a port where nothing listens, whatever
    // stopping did to it.
    writePortFile(port + "\n1");
    auto silent = discoverPort();
    ASSERT_FALSE(silent);
    EXPECT_TRUE(
        silent.error().message.starts_with("health check failed: Get \"http://127.0.0.1:" + port + "/health\": "))
        << silent.error().message;
}

TEST_F(PortDiscoveryTest, WaitingFindsAServerThatAppearsAndLogsOnlyThen) {
    std::string logText;
    log::setSink([&](std::string_view line) { logText.append(line); });
    test::FakeClock clock;
    server.start();
    // The first attempt succeeds, so there is no waiting and nothing is logged.
    EXPECT_EQ(waitForServer(std::chrono::seconds(30), clock), std::to_string(server.port()));
    EXPECT_EQ(logText, "");

    server.stop();
    // The server comes up only after the fourth sleep. The waiting line is still expected just
    // once, which shows that it is not repeated for each attempt.
    clock.onSleep = [&](int sleeps) {
        if (sleeps == 4) server.start();
    };
    const auto found = waitForServer(std::chrono::seconds(30), clock);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, std::to_string(server.port()));
    EXPECT_EQ(logText, "[tolvo-bridge] Waiting for Tolvo server...\n[tolvo-bridge] Tolvo server found on port " +
                           std::to_string(server.port()) + "\n");
    // Detaches the sink, whose lambda refers to the local logText.
    log::setSink(nullptr);
}

}  // namespace
}  // namespace tolvo::bridge
