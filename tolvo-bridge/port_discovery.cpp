/*
 * Finds the server by reading a port number from a file and asking that port for its health. A
 * port counts as found only after a 200 reply, so a file left behind by a server that has gone is
 * not enough by itself. waitForServer() repeats the whole search, file included, so a port that
 * changes while it waits is picked up.
 */
#include "port_discovery.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/mcp/port_file_path.h"
#include "http_client.h"
#include "log.h"
#include "text_util.h"

namespace tolvo::bridge {
namespace {

constexpr std::chrono::seconds kHealthTimeout{2};

std::expected<std::string, Error> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(Error{"open " + path.string() + ": " + std::strerror(errno)});
    std::ostringstream content;
    // An empty file makes this insertion set failbit on `content`, but str() still gives an empty
    // string, which readPortFile() reports as an empty port file.
    content << in.rdbuf();
    if (in.bad()) return std::unexpected(Error{"read " + path.string() + ": " + std::strerror(errno)});
    return content.str();
}

std::expected<void, Error> probeHealth(const std::string& port) {
    HttpRequest request;
    request.url = loopbackUrl(port, "/health");
    request.timeout = kHealthTimeout;
    auto response = performRequest(request);
    if (!response) return std::unexpected(wrapError("health check failed: ", response.error()));
    if (response->status != 200) return std::unexpected(Error{"health returned " + std::to_string(response->status)});
    return {};
}

}  // namespace

std::filesystem::path portFilePath() {
    return common::mcpPortFilePath();
}

bool isValidPort(std::string_view port) {
    // At most five digits keep `value` at or below 99999, so the int cannot overflow: "65536" is
    // computed and then refused by the range check, while "00080" passes as 80.
    if (port.empty() || port.size() > 5) return false;
    int value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

std::expected<std::string, Error> readPortFile(const std::filesystem::path& path) {
    auto content = readWholeFile(path);
    if (!content) return std::unexpected(wrapError("port file not found: ", content.error()));
    const std::string_view trimmed = trimSpace(*content);
    // Without a line feed find() gives npos, and substr() then takes the whole text.
    const std::string_view firstLine = trimmed.substr(0, trimmed.find('\n'));
    if (firstLine.empty()) return std::unexpected(Error{"port file is empty"});
    // Anything but a plain port number would let the file steer requests away from 127.0.0.1.
    if (!isValidPort(firstLine))
        return std::unexpected(Error{"port file holds no valid port: \"" + std::string(firstLine) + "\""});
    return std::string(firstLine);
}

std::expected<std::string, Error> discoverPort() {
    auto port = readPortFile(portFilePath());
    if (!port) return port;
    if (auto healthy = probeHealth(*port); !healthy) return std::unexpected(healthy.error());
    return port;
}

std::expected<std::string, Error> waitForServer(std::chrono::seconds maxWait, Clock& clock) {
    const auto deadline = clock.now() + maxWait;
    if (auto port = discoverPort()) return port;
    log::info("Waiting for Tolvo server...");
    // The deadline is checked before each pause: with maxWait 30 and searches that take no time,
    // pauses start at seconds 0 to 29 and the last search runs at 30. Slow searches can end past
    // the deadline, as each health check has a time-out of 2 seconds.
    while (clock.now() < deadline) {
        clock.sleepFor(std::chrono::seconds(1));
        if (auto port = discoverPort()) {
            log::info("Tolvo server found on port " + *port);
            return port;
        }
    }
    return std::unexpected(Error{"Tolvo server not available after " + formatSeconds(maxWait)});
}

}  // namespace tolvo::bridge
