#include <cstdio>
#include <cstring>
#include <string>

namespace {

void printHelp(const char* self) {
    std::fprintf(stderr,
                 "tolvo-bridge \u2014 MCP server bridge for Tolvo\n"
                 "\n"
                 "Usage:\n"
                 "  tolvo-bridge [flags]\n"
                 "\n"
                 "Description:\n"
                 "  Connects AI coding assistants to the Tolvo app via the MCP (Model Context\n"
                 "  Protocol) standard. Enables AI agents to create, send, and manage API\n"
                 "  requests directly through Tolvo.\n"
                 "\n"
                 "  Features:\n"
                 "    - Automatic connection to the running Tolvo app\n"
                 "    - Transparent reconnection if Tolvo restarts\n"
                 "    - Session management handled automatically\n"
                 "\n"
                 "Setup:\n"
                 "  # Claude Code\n"
                 "  claude mcp add tolvo -- %s\n"
                 "\n"
                 "  # Claude Desktop (claude_desktop_config.json)\n"
                 "  {\n"
                 "    \"mcpServers\": {\n"
                 "      \"tolvo\": {\n"
                 "        \"command\": \"%s\"\n"
                 "      }\n"
                 "    }\n"
                 "  }\n"
                 "\n"
                 "  Requires the Tolvo app to be installed and running.\n"
                 "\n"
                 "Flags:\n"
                 "  --verbose, -v   Enable detailed logging (for troubleshooting)\n"
                 "  --help, -h      Show this help\n",
                 self, self);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp(argv[0]);
            return 0;
        }
    }
    return 0;
}
