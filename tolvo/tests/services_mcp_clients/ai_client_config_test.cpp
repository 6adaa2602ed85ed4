/*
 * Checks that the application can enter its bridge into the settings of three AI clients, and that
 * the entry works when run. A test prepares files under a temporary home, installs, and compares
 * the result kind, the message and the text left on disk. For the two clients with a settings
 * file, the handshake helper then starts the written command against a fake server that shares the
 * same AppData folder. The command-line client is replaced by a shell script that records its
 * arguments.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "services/mcp/ai_client_config.h"
#include "testing/fake_mcp_server.h"
#include "testing/interactive_process.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

namespace tolvo::mcp {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A file that cannot be opened gives empty text and no error, so it shows up only in the
// comparison that follows.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creating the parent folder is also what makes a client count as detected, since install() fails
// while that folder is absent. The temporary stream closes at the end of its statement, so the
// text is on disk before the next read.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The paths are computed from the home folder, so home has to be declared first.
struct ClientHome {
    testkit::TempDir home;
    AiClientPaths paths{
        .bridge = testkit::programPath("tolvo-bridge"), .userProfile = home.path(), .appData = home.path() / "AppData"};
};

// The configured command, run the way the AI client runs it, answers an MCP handshake through
// the server that the port file names.
void expectHandshakeThrough(const json& entry, const fs::path& appData) {
    // The entry is const, and operator[] on a const json has no defined result for a missing key,
    // so the key is required before it is read.
    ASSERT_TRUE(entry.contains("command"));
    EXPECT_FALSE(entry.contains("url"));  // no port is written down
    // The argument list holds nothing but the command, so the bridge has to find the server
    // through the port file under APPDATA.
    testkit::InteractiveProcess bridge({entry["command"].get<std::string>()},
                                       {{"APPDATA", appData.string()}, {"http_proxy", std::nullopt}});
    // dump() without an indent puts the message on one line, which the line-based stdio exchange
    // needs.
    bridge.writeLine(json{{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "initialize"},
                          {"params",
                           {{"protocolVersion", "2024-11-05"},
                            {"capabilities", json::object()},
                            {"clientInfo", {{"name", "client"}, {"version", "1"}}}}}}
                         .dump());
    const auto line = bridge.readLine();
    ASSERT_TRUE(line) << bridge.errorText();
    EXPECT_EQ(json::parse(*line)["id"], 1);
    // End of input is the bridge's signal to finish, and it has to exit with 0 on it.
    bridge.closeInput();
    EXPECT_EQ(bridge.wait(), 0) << bridge.errorText();
}

TEST(AiClientConfig, ClaudeDesktopMergesTheBridgeAndTheBridgeRunsWithIt) {
    ClientHome h;
    const ClaudeDesktopConfig desktop(h.paths);
    // rfind with position 0 works as a starts-with test: it gives 0 on a match and npos otherwise.
    // The rest of the message is a path and is not compared.
    EXPECT_EQ(desktop.install().message.rfind("Claude Desktop not detected (no folder at ", 0), 0u);
    // A second try still fails, which shows that the first one did not create the missing folder
    // and so make the client look installed.
    EXPECT_EQ(desktop.install().kind, AddResultKind::failed);
    writeText(desktop.configFilePath(),
              R"({"theme":"dark","mcpServers":{"other":{"command":"x"},"tolvo":{"command":"old"}}})");
    const auto result = desktop.install();
    ASSERT_EQ(result.kind, AddResultKind::ok) << result.message;
    EXPECT_EQ(result.message, "Added to Claude Desktop. Restart Claude Desktop to pick up the new server.");
    const auto doc = json::parse(readText(desktop.configFilePath()));
    EXPECT_EQ(doc["theme"], "dark");
    EXPECT_EQ(doc["mcpServers"]["other"]["command"], "x");
    // The whole object is compared, so any field left over from the old entry would fail the test.
    EXPECT_EQ(doc["mcpServers"]["tolvo"], (json{{"command", h.paths.bridge.string()}}));
    EXPECT_FALSE(fs::exists(desktop.configFilePath().string() + ".tmp"));

    testkit::FakeMcpServer server(h.paths.appData);
    server.start();
    expectHandshakeThrough(doc["mcpServers"]["tolvo"], h.paths.appData);
}

// Cursor starts the bridge too: what it was given keeps working after the application comes
// back on another port (another instance took the first one). Its entry is replaced whole and
// everything else in the file stays where it was.
TEST(AiClientConfig, CursorsConfigurationOutlivesAPortChange) {
    ClientHome h;
    const CursorConfig cursor(h.paths);
    EXPECT_EQ(cursor.install().message, "Cursor not detected (no folder at " + cursor.configFilePath().string() +
                                            "). Install and launch Cursor once, then retry.");
    // The old entry has a url and no command; a merge into it would leave the url behind.
    writeText(
        cursor.configFilePath(),
        R"({"mcpServers":{"other":{"command":"x"},"tolvo":{"url":"http://127.0.0.1:52455/mcp"}},"theme":"dark"})");
    const auto result = cursor.install();
    ASSERT_EQ(result.kind, AddResultKind::ok) << result.message;
    EXPECT_EQ(result.message, "Added to Cursor. Reload Cursor to pick up the new server.");
    const auto entry = json{{"command", h.paths.bridge.string()}};
    // This compares text, so the two-space indent counts. nlohmann::json sorts its keys, and the
    // starting file already has them in that order: mcpServers before theme, other before tolvo.
    EXPECT_EQ(readText(cursor.configFilePath()),
              (json{{"mcpServers", {{"other", {{"command", "x"}}}, {"tolvo", entry}}}, {"theme", "dark"}}).dump(2));
    EXPECT_EQ(json::parse(cursor.configSnippet()), (json{{"mcpServers", {{"tolvo", entry}}}}));

    testkit::FakeMcpServer server(h.paths.appData);
    server.start();
    // The entry was written before the port changed and is not installed again, so the handshake
    // succeeds only if the bridge looks up the port when it starts.
    server.restartOnNewPort();
    expectHandshakeThrough(entry, h.paths.appData);

    // A path that cannot be read as a file is reported, not replaced.
    fs::remove(cursor.configFilePath());
    // A folder with content takes the place of the file. Its inner folder must still be there
    // afterwards, which proves that install() did not clear the path to write its own file.
    fs::create_directories(cursor.configFilePath() / "inner");
    const auto unreadable = cursor.install();
    EXPECT_EQ(unreadable.kind, AddResultKind::failed);
    EXPECT_EQ(unreadable.message.rfind("Failed to update Cursor mcp.json: ", 0), 0u) << unreadable.message;
    EXPECT_TRUE(fs::is_directory(cursor.configFilePath() / "inner"));

    ClientHome noBridge;
    noBridge.paths.bridge = noBridge.home.path() / "missing" / "tolvo-bridge";
    // With the client's folder present, detection passes and the missing bridge is what makes
    // install() fail.
    fs::create_directories(noBridge.home.path() / ".cursor");
    EXPECT_EQ(CursorConfig(noBridge.paths).install().kind, AddResultKind::failed);
    EXPECT_FALSE(fs::exists(noBridge.home.path() / ".cursor" / "mcp.json"));
}

TEST(AiClientConfig, FilesThatCannotBeMergedAreLeftAlone) {
    ClientHome h;
    const ClaudeDesktopConfig desktop(h.paths);
    // Each case pairs a file's text with the start of its message: valid JSON that is no object,
    // an object whose mcpServers is an array, and text that does not parse. The first two share a
    // message.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[1, 2]", "Existing Claude Desktop config is not a JSON object. Open "},
        {R"({"mcpServers": []})", "Existing Claude Desktop config is not a JSON object. Open "},
        {"{not json", "Claude Desktop config at "},
    };
    for (const auto& [text, message] : cases) {
        writeText(desktop.configFilePath(), text);
        const auto result = desktop.install();
        EXPECT_EQ(result.kind, AddResultKind::failed) << text;
        EXPECT_EQ(result.message.rfind(message, 0), 0u) << result.message;
        EXPECT_EQ(readText(desktop.configFilePath()), text);
    }
    // The unparsable text of the last case is still in the file, yet the message is about the
    // bridge: a missing bridge is reported ahead of a bad config.
    auto noBridge = h.paths;
    noBridge.bridge = h.home.path() / "missing" / "tolvo-bridge";
    EXPECT_EQ(ClaudeDesktopConfig(noBridge).install().message.rfind("Bridge binary not found at:\n", 0), 0u);
}

TEST(AiClientConfig, ClaudeCodeGetsTheBridgeAsOneArgumentWithoutAShell) {
    ClientHome h;
    // A bridge path that a shell would split and run.
    const auto odd = h.home.path() / "my bridge $(touch pwned)" / "tolvo-bridge";
    fs::create_directories(odd.parent_path());
    // Copying the real program makes the odd path name an existing file.
    fs::copy_file(h.paths.bridge, odd);
    const auto script = h.home.path() / "claude";
    // The script writes one argument per line, so a path split at its spaces would take several
    // lines. It then fails with code 3 and a line on stderr, both of which the message has to
    // carry.
    writeText(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + (h.home.path() / "args").string() +
                          "\"\necho 'already exists' >&2\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    auto paths = h.paths;
    paths.bridge = odd;
    // The injected runner checks the program name, then runs the script in its place with the
    // arguments unchanged.
    const ClaudeCodeConfig code(paths, [&](const std::string& program, const std::vector<std::string>& args) {
        EXPECT_EQ(program, "claude");
        return processRunner()(script.string(), args);
    });
    const auto result = code.tryClaudeMcpAdd();
    EXPECT_EQ(result.kind, AddResultKind::failed);
    EXPECT_EQ(result.message, "claude mcp add exited with code 3.\nstderr: already exists");
    // Eight fixed arguments come first, and the whole bridge path follows the -- as the ninth, on
    // a single line.
    EXPECT_EQ(readText(h.home.path() / "args"),
              "mcp\nadd\n--transport\nstdio\n--scope\nuser\ntolvo\n--\n" + odd.string() + "\n");
    // A shell would have run the touch inside the path and left this file in the current folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

    const auto missing = ClaudeCodeConfig(h.paths, [](const std::string&, const std::vector<std::string>& args) {
                             return processRunner()("/nonexistent/claude", args);
                         }).tryClaudeMcpAdd();
    // A program that cannot be started has a result kind of its own, apart from one that ran and
    // failed.
    EXPECT_EQ(missing.kind, AddResultKind::cliMissing);
}

}  // namespace
}  // namespace tolvo::mcp
