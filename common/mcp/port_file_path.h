#pragma once

#include <filesystem>

namespace tolvo::common {

// The file in which the desktop application announces its MCP server's port and in which
// tolvo-bridge looks for it: "Tolvo/mcp.port" under the roaming application-data folder, which
// is APPDATA when set and not empty, else $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path mcpPortFilePath();

}  // namespace tolvo::common
