/*
 * Works the path out anew from the environment on each call, and counts a variable set to an empty
 * text as unset.
 */
#include "common/mcp/port_file_path.h"

#include <cstdlib>
#include <string>

namespace tolvo::common {
namespace {

std::string environment(const char* name) {
    // getenv gives null for an unset variable, and no std::string may be built from null.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::filesystem::path roamingAppData() {
    if (auto appData = environment("APPDATA"); !appData.empty()) return appData;
    if (auto config = environment("XDG_CONFIG_HOME"); !config.empty()) return config;
    return std::filesystem::path(environment("HOME")) / ".config";
}

}  // namespace

std::filesystem::path mcpPortFilePath() {
    return roamingAppData() / "Tolvo" / "mcp.port";
}

}  // namespace tolvo::common
