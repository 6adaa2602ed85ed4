#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "clock.h"
#include "error.h"

namespace tolvo::bridge {

// Where the application announces its MCP port: "Tolvo/mcp.port" under the
// roaming application-data folder (APPDATA when set, else $XDG_CONFIG_HOME,
// else ~/.config).
std::filesystem::path portFilePath();

// A port as the bridge accepts it: decimal digits naming 1..65535.
bool isValidPort(std::string_view port);

// The port named by the file's first line.
std::expected<std::string, Error> readPortFile(const std::filesystem::path& path);

// The port of a server that answers GET /health with 200. Logs nothing.
std::expected<std::string, Error> discoverPort();

// Discovers the port, polling once a second until `maxWait` has passed.
std::expected<std::string, Error> waitForServer(std::chrono::seconds maxWait, Clock& clock);

}  // namespace tolvo::bridge
