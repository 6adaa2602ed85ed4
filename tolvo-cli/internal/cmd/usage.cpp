/*
 * Assembles the help text into one string and returns it without printing. Command groups are
 * written inside usageText, while examples and global flags come from two constant tables of
 * string pairs. No command registry is consulted, so a new command or flag shows up here once it
 * is added by hand. Column alignment rests on padded and on the widths its callers pass.
 */
#include "internal/cmd/usage.h"

#include <initializer_list>
#include <utility>

namespace tolvo::cli::cmd {

namespace {

using Line = std::pair<std::string_view, std::string_view>;

// Fills with spaces on the right: "run" at width 19 gains 16 of them. Width is counted in bytes,
// so a name with non-ASCII characters would come out too narrow on screen. Text that already
// reaches the width is returned unchanged, with no space to separate it from what follows.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    // The comparison also protects the subtraction, which is unsigned and would wrap to a huge
    // count for longer text.
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// Appends a title and its commands to out, without a blank line at the end; the caller places
// those.
void group(std::string& out, std::string_view title, std::initializer_list<Line> commands) {
    out += "  ";
    out += title;
    out += "\n";
    // Four spaces plus 19 put the descriptions after 23 characters. The longest name now,
    // export-tolvo-env with 16, leaves a gap of three. The view is converted because a std::string
    // can't be joined to a string_view with + before C++26.
    for (const auto& [name, text] : commands) out += "    " + padded(name, 19) + std::string(text) + "\n";
}

// Pairs of title and command line, printed in this order. The title ends up behind a "#", so a
// copied example still works in a shell, provided the title stays on one line.
constexpr Line kExamples[] = {
    {"Convert Postman to NDJSON (for import)", "tolvo-cli convert collection.postman.json --to ndjson"},
    {"Auto-detect and analyze a file", "tolvo-cli analyze collection.json"},
    {"Parse a cURL command",
     "echo 'curl -X POST https://api.example.com/users -H \"Authorization: Bearer <token>\"' | tolvo-cli parse-curl"},
    {"Export request as cURL",
     "echo '{\"method\":\"GET\",\"url\":\"https://api.example.com/users\",\"headers\":[{\"key\":\"Accept\","
     "\"value\":\"application/json\"}]}' | tolvo-cli export-curl --pretty"},
    {"Export to .tolvo.json", "echo '<payload>' | tolvo-cli export-tolvo"},
    {"Export environment", "echo '{\"name\":\"Dev\",\"variables\":[...]}' | tolvo-cli export-tolvo-env"},
    {"Git sync: export DB → YAML", "echo '<payload>' | tolvo-cli git-export --output ./tolvo --force"},
    {"Git sync: import YAML → NDJSON", "tolvo-cli git-import ./tolvo"},
    {"Git sync: incremental import (skip unchanged)", "tolvo-cli git-import --prev-hashes hashes.json ./tolvo"},
    {"Run preset from git sync directory",
     "tolvo-cli run --preset ./tolvo/runners/smoke.runner.yaml --dir ./tolvo --env staging --bail"},
    {"JUnit output for CI",
     "tolvo-cli run --preset ./tolvo/runners/smoke.runner.yaml --dir ./tolvo --format junit > results.xml"},
    {"Run API tests", "tolvo-cli --format terminal --bail ./tests"},
};

// Pairs of flag and description. The --debug description spans several lines and brings its own
// indentation, matching the two spaces plus width 20 used in usageText; a change to that width has
// to be repeated in this text.
constexpr Line kGlobalFlags[] = {
    {"--version", "Print version and exit"},
    {"--format <fmt>", "Output format: terminal, ndjson, junit, json (default: terminal)"},
    {"--env <name>", "Environment name for variable resolution"},
    {"--bail", "Stop on first test failure"},
    {"--debug <level>",
     "Log level: debug, info, warning, error (to stderr + Loki)\n"
     "                      Also: console (stderr only), remote (alias for info)\n"
     "                      Remote requires: TOLVO_LOKI_URL, TOLVO_LOKI_AUTH env vars"},
    {"--var key=value", "Variable override (repeatable)"},
    {"--help, -h", "Show this help"},
};

}  // namespace

// The version is inserted as given, with no "v" or other prefix added.
std::string usageText(std::string_view version) {
    std::string out = "tolvo-cli " + std::string(version) + " — Tolvo API client CLI\n\n";
    out +=
        "Usage:\n"
        "  tolvo-cli <command> [flags] [args]\n"
        "  tolvo-cli [flags] <directory>\n"
        "  echo '<json>' | tolvo-cli <command> [flags]\n\n";
    out += "Commands:\n";
    group(out, "Import & Export:",
          {{"convert", "Convert between formats (Postman, OpenAPI, Insomnia, HAR, cURL, Tolvo)"},
           {"analyze", "Analyze a collection file (detect format, count entities)"},
           {"export", "Export collection to directory structure"},
           {"export-tolvo", "Export to .tolvo.json or .tolvo-workspace.json format"},
           {"export-tolvo-env", "Export environment to .tolvo_env.json format"}});
    // Separates the groups, since group ends right after its last command.
    out += "\n";
    group(out, "cURL:",
          {{"parse-curl", "Parse a cURL command from stdin into structured JSON"},
           {"export-curl", "Export a request as a cURL command"}});
    out += "\n";
    group(out, "Git Sync:",
          {{"git-export", "Export collections to YAML directory tree (with SHA-256 hashing)"},
           {"git-import", "Import YAML directory back to NDJSON entities"},
           {"git-diff", "Show diff between current data and YAML directory"},
           {"git-status", "Show git status of a sync directory"},
           {"validate", "Validate Tolvo YAML files for errors"}});
    out += "\n";
    // The second entry is not a subcommand but the form without one, listed here so that it lines
    // up with run.
    group(out, "Runner:",
          {{"run", "Run API tests using a preset from a git sync directory"},
           {"tolvo-cli <dir>", "Run API tests from a directory (default command)"}});
    out += "\n";
    group(out, "CI/CD:",
          {{"inspect", "Audit a runner preset — show variables, auth, scripts, CI secrets"},
           {"init-ci", "Scaffold a CI/CD workflow for GitHub Actions or GitLab CI"}});
    // The leading line break supplies the blank line after the last group.
    out += "\nRun 'tolvo-cli <command> --help' for details on a specific command.\n\n";
    out += "Examples:\n";
    // An example ends with a blank line, which also sets off the "Global Flags:" heading below.
    for (const auto& [title, command] : kExamples) {
        out += "  # " + std::string(title) + "\n  " + std::string(command) + "\n\n";
    }
    out += "Global Flags:\n";
    // The longest flags, such as "--var key=value" with 15 characters, leave five spaces before
    // the text.
    for (const auto& [flag, text] : kGlobalFlags) out += "  " + padded(flag, 20) + std::string(text) + "\n";
    return out;
}

}  // namespace tolvo::cli::cmd
