#pragma once

// Registering the MCP server with AI clients. Claude Code, Claude Desktop and Cursor all start
// tolvo-bridge, which reads the port file at each start: a server that comes back on another
// port never leaves a client pointing at nothing.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::mcp {

enum class AddResultKind { ok, failed, cliMissing };

struct AddResult {
    AddResultKind kind = AddResultKind::failed;
    std::string message;
};

// Where the clients and the bridge are, read from the environment the way the clients do:
// the user profile is USERPROFILE, else HOME; the roaming application data APPDATA, else
// XDG_CONFIG_HOME, else ~/.config.
struct AiClientPaths {
    std::filesystem::path bridge;  // tolvo-bridge beside the running executable
    std::filesystem::path userProfile;
    std::filesystem::path appData;

    static AiClientPaths fromEnvironment(const std::filesystem::path& executableDirectory);
};

// One program run: exit code, standard error, and whether it could be started at all.
struct ProgramRun {
    bool started = false;
    bool notFound = false;  // the program does not exist
    int exitCode = -1;
    std::string standardError;
    std::string startError;
};
// Runs `program` with `arguments` as they are (no shell between), waits for its end.
using ProgramRunner = std::function<ProgramRun(const std::string& program, const std::vector<std::string>& arguments)>;
ProgramRunner processRunner();

class ClaudeCodeConfig {
public:
    explicit ClaudeCodeConfig(AiClientPaths paths, ProgramRunner run = processRunner());
    std::filesystem::path resolveBridgePath() const { return paths_.bridge; }
    bool bridgeExists() const;
    std::filesystem::path claudeCodeConfigPath() const { return paths_.userProfile / ".claude.json"; }
    std::string configSnippet() const;
    // `claude mcp add --transport stdio --scope user tolvo -- <bridge>`. Blocks.
    AddResult tryClaudeMcpAdd() const;

private:
    AiClientPaths paths_;
    ProgramRunner run_;
};

class ClaudeDesktopConfig {
public:
    explicit ClaudeDesktopConfig(AiClientPaths paths) : paths_(std::move(paths)) {}
    std::filesystem::path configFilePath() const { return paths_.appData / "Claude" / "claude_desktop_config.json"; }
    bool isInstalled() const;
    std::string configSnippet() const;
    // Merges the "tolvo" server into the client's file, keeping everything else. Blocks.
    AddResult install() const;

private:
    AiClientPaths paths_;
};

class CursorConfig {
public:
    explicit CursorConfig(AiClientPaths paths) : paths_(std::move(paths)) {}
    std::filesystem::path configFilePath() const { return paths_.userProfile / ".cursor" / "mcp.json"; }
    bool isInstalled() const;
    std::string configSnippet() const;
    // Merges the "tolvo" server into Cursor's mcp.json, keeping everything else. Blocks.
    AddResult install() const;

private:
    AiClientPaths paths_;
};

}  // namespace tolvo::mcp
