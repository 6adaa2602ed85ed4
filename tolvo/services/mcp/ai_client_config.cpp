/*
 * Registers the tolvo-bridge program as an MCP server with three AI clients, in two ways. Claude
 * Code is registered by running its own command line through a ProgramRunner, while Claude Desktop
 * and Cursor have their JSON config file edited by mergeServer. Each way first checks that the
 * bridge file exists, and the outcome comes back as an AddResult with a message for the user. The
 * paths come from AiClientPaths, which is filled from environment variables. The copy-paste
 * snippets are built from the same bridgeEntry as the merged files.
 */
#include "services/mcp/ai_client_config.h"

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/mcp/mcp_protocol.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace tolvo::mcp {

namespace {

using Json = tolvo::common::OrderedJson;

// An unset variable and one set to nothing both give an empty path, so callers choose their
// fallback with a single empty() test.
std::filesystem::path fromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

// The entry every client gets: the bridge it starts finds the port itself.
Json bridgeEntry(const std::filesystem::path& bridge, bool typed) {
    Json entry = Json::object();
    // Only the Claude Code snippet asks for the "type" key; the Claude Desktop and Cursor entries
    // hold just the command.
    if (typed) entry["type"] = "stdio";
    entry["command"] = bridge.string();
    return entry;
}

std::string snippet(Json entry) {
    Json doc = Json::object();
    doc["mcpServers"]["tolvo"] = std::move(entry);
    return wireText(doc, 2);
}

std::string bridgeMissing(const std::filesystem::path& bridge) {
    return "Bridge binary not found at:\n" + bridge.string() +
           "\n\nRebuild the application so that its build puts tolvo-bridge next to it.";
}

// The messages that differ from client to client. notJson and writeFailed are prefixes that get
// the cause appended; notObject and done are used as they are.
struct MergeTexts {
    std::string notObject, notJson, writeFailed, done;
};

// Reads the client's file, sets "mcpServers"/"tolvo", and writes the whole document through a
// temporary file renamed over it, so a failed write never leaves half a file.
AddResult mergeServer(const std::filesystem::path& path, Json entry, const MergeTexts& texts) {
    // Starting from an empty object lets a missing file and a blank one take the same path as a
    // file holding {}.
    Json doc = Json::object();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        // Inserting from an empty file sets the fail bit on buffer, not on in, so an empty file
        // passes the read check below and is treated as blank.
        if (in) buffer << in.rdbuf();
        // A file that cannot be read is never replaced by a fresh one.
        if (!in || in.bad() || !std::filesystem::is_regular_file(path, ec))
            return {AddResultKind::failed, texts.writeFailed + "cannot read " + path.string()};
        const auto text = buffer.str();
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
            try {
                doc = common::parseJson<Json>(text);
            } catch (const nlohmann::json::parse_error& e) {
                return {AddResultKind::failed, texts.notJson + e.what()};
            }
            // Valid JSON such as [] or 42 has no place for a named key, so the file is left
            // untouched and the user is told.
            if (!doc.is_object()) return {AddResultKind::failed, texts.notObject};
        }
    }
    // Three cases: an object is kept along with its other servers; a missing or null value becomes
    // an empty object; anything else, such as a list, ends the merge before a byte is written.
    if (!doc.contains("mcpServers") || !doc["mcpServers"].is_object()) {
        if (doc.contains("mcpServers") && !doc["mcpServers"].is_null()) return {AddResultKind::failed, texts.notObject};
        doc["mcpServers"] = Json::object();
    }
    // Assigning by key replaces an earlier "tolvo" entry, so running the merge twice leaves one
    // entry holding the latest bridge path.
    doc["mcpServers"]["tolvo"] = std::move(entry);
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return {AddResultKind::failed, texts.writeFailed + ec.message()};
    auto temporary = path;
    // "mcp.json" becomes "mcp.json.tmp" in the same folder, which keeps the rename within one
    // directory.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << wireText(doc, 2);
        // Written text may still sit in the stream's buffer; flushing first makes a late write
        // error, such as a full disk, visible to the check below. The enclosing block then closes
        // the file before the rename, which Windows needs.
        out.flush();
        if (!out) return {AddResultKind::failed, texts.writeFailed + "cannot write " + temporary.string()};
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return {AddResultKind::failed, texts.writeFailed + ec.message()};
    }
    return {AddResultKind::ok, texts.done};
}

bool folderExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

AiClientPaths AiClientPaths::fromEnvironment(const std::filesystem::path& executableDirectory) {
    AiClientPaths paths;
    // Normalizing is done on the text alone, without touching the disk: "/opt/app/./tolvo-bridge"
    // becomes "/opt/app/tolvo-bridge".
    paths.bridge = (executableDirectory / "tolvo-bridge").lexically_normal();
    paths.userProfile = fromEnv("USERPROFILE");
    if (paths.userProfile.empty()) paths.userProfile = fromEnv("HOME");
    paths.appData = fromEnv("APPDATA");
    if (paths.appData.empty()) paths.appData = fromEnv("XDG_CONFIG_HOME");
    // Without the HOME test, an unset HOME would give the relative path ".config", which depends
    // on the working directory.
    if (paths.appData.empty() && !fromEnv("HOME").empty()) paths.appData = fromEnv("HOME") / ".config";
    return paths;
}

ProgramRunner processRunner() {
    return [](const std::string& program, const std::vector<std::string>& arguments) {
        QStringList args;
        for (const auto& a : arguments) args << QString::fromStdString(a);
        QProcess process;
        process.setProgram(QString::fromStdString(program));
        process.setArguments(args);
        process.start();
        ProgramRun run;
        if (!process.waitForStarted()) {
            run.notFound = process.error() == QProcess::FailedToStart;
            run.startError = process.errorString().toStdString();
            return run;
        }
        run.started = true;
        // Closing the input gives the program end-of-file if it reads from it. Otherwise it could
        // wait for input forever, and so would the unlimited wait below.
        process.closeWriteChannel();
        process.waitForFinished(-1);
        // The exit code means something only after a normal exit, so a crash is reported as -1 and
        // cannot pass for success.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.standardError = QString::fromUtf8(process.readAllStandardError()).toStdString();
        return run;
    };
}

// ---- Claude Code

ClaudeCodeConfig::ClaudeCodeConfig(AiClientPaths paths, ProgramRunner run)
    : paths_(std::move(paths)), run_(std::move(run)) {}

bool ClaudeCodeConfig::bridgeExists() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(paths_.bridge, ec);
}

std::string ClaudeCodeConfig::configSnippet() const {
    return snippet(bridgeEntry(paths_.bridge, true));
}

// A program that could not be started and one that ran and failed are told apart: the first may
// give cliMissing, which points the user to the config block, while the second reports the exit
// code and the trimmed error output.
AddResult ClaudeCodeConfig::tryClaudeMcpAdd() const {
    if (!bridgeExists()) return {AddResultKind::failed, bridgeMissing(paths_.bridge)};
    // The bridge path goes to `claude` as one argument; no shell reads it.
    const auto run = run_(
        "claude", {"mcp", "add", "--transport", "stdio", "--scope", "user", "tolvo", "--", paths_.bridge.string()});
    if (!run.started) {
        // The error text is searched as well as the flag, because a runner passed in by the caller
        // may describe a missing program only in words.
        const auto lower = QString::fromStdString(run.startError).toLower();
        if (run.notFound || lower.contains(QStringLiteral("not found")))
            return {AddResultKind::cliMissing,
                    "Claude Code CLI (`claude`) was not found on PATH. Install it from "
                    "https://docs.anthropic.com/en/docs/claude-code, or use the copy-paste config block below."};
        return {AddResultKind::failed, "Failed to run claude: " + run.startError};
    }
    if (run.exitCode == 0) return {AddResultKind::ok, "Registered with Claude Code."};
    return {AddResultKind::failed, "claude mcp add exited with code " + std::to_string(run.exitCode) +
                                       ".\nstderr: " + trimmed(run.standardError)};
}

// ---- Claude Desktop

bool ClaudeDesktopConfig::isInstalled() const {
    // The folder is the sign, not the file: a client that has not written its config yet still
    // counts, and mergeServer then starts from an empty object.
    return folderExists(configFilePath().parent_path());
}

std::string ClaudeDesktopConfig::configSnippet() const {
    return snippet(bridgeEntry(paths_.bridge, false));
}

AddResult ClaudeDesktopConfig::install() const {
    // The temporary ClaudeCodeConfig serves only for its file check; its program runner is not
    // called.
    if (!ClaudeCodeConfig(paths_).bridgeExists()) return {AddResultKind::failed, bridgeMissing(paths_.bridge)};
    const auto path = configFilePath();
    if (!isInstalled())
        return {AddResultKind::failed, "Claude Desktop not detected (no folder at " + path.string() +
                                           "). Install and launch Claude Desktop once, then retry."};
    return mergeServer(path, bridgeEntry(paths_.bridge, false),
                       {.notObject = "Existing Claude Desktop config is not a JSON object. Open " + path.string() +
                                     " and fix it, then retry.",
                        .notJson = "Claude Desktop config at " + path.string() + " is not valid JSON: ",
                        .writeFailed = "Failed to update Claude Desktop config: ",
                        .done = "Added to Claude Desktop. Restart Claude Desktop to pick up the new server."});
}

// ---- Cursor

bool CursorConfig::isInstalled() const {
    return folderExists(configFilePath().parent_path());
}

std::string CursorConfig::configSnippet() const {
    return snippet(bridgeEntry(paths_.bridge, false));
}

// Cursor starts the bridge too, never a fixed URL: the port moves when another instance holds
// the first one, and the bridge reads the current one from the port file at each start.
AddResult CursorConfig::install() const {
    // Both checks come before the merge, so a missing bridge or an absent Cursor folder leaves the
    // disk unchanged.
    if (!ClaudeCodeConfig(paths_).bridgeExists()) return {AddResultKind::failed, bridgeMissing(paths_.bridge)};
    const auto path = configFilePath();
    if (!isInstalled())
        return {AddResultKind::failed, "Cursor not detected (no folder at " + path.string() +
                                           "). Install and launch Cursor once, then retry."};
    return mergeServer(path, bridgeEntry(paths_.bridge, false),
                       {.notObject = "Existing Cursor mcp.json is not a JSON object. Open " + path.string() +
                                     " and fix it, then retry.",
                        .notJson = "Cursor mcp.json at " + path.string() + " is not valid JSON: ",
                        .writeFailed = "Failed to update Cursor mcp.json: ",
                        .done = "Added to Cursor. Reload Cursor to pick up the new server."});
}

}  // namespace tolvo::mcp
