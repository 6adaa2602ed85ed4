/*
 * Reads a runner preset, scans the sync directory, lets inspect::Run combine the two and prints
 * the result as terminal text or JSON. Each step needs the one before it, so the first failure
 * writes to err and returns 2. Exit code 1 is kept for an inspection that finished but found
 * unresolved secrets, which lets a calling script tell the two apart.
 */
#include "internal/cmd/command_flags.h"
#include "internal/cmd/commands.h"
#include "internal/cmd/var_flags.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/inspect/inspect.h"
#include "internal/preset/scan.h"

namespace tolvo::cli::cmd {

int runInspectCommand(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags("inspect",
                           "a runner preset file (--preset) and the git sync directory (--dir) that holds it");
    flags.text("preset", "", "Path to runner preset YAML file");
    flags.text("dir", "", "Path to git sync directory");
    flags.text("env", "", "Environment name for variable resolution");
    flags.choice("format", "terminal", {"terminal", "json"}, "Output format: terminal or json");
    flags.repeated("var", "Variable override in key=value format (repeatable)");
    const std::string usage = commandUsage(
        "Usage: tolvo-cli inspect --preset <file> --dir <dir> [--env <name>] [--format terminal|json]", flags);
    VarFlags vars;
    if (auto code = parseCommandFlags(flags, args, usage, ctx.err, &vars)) return *code;
    const std::string presetPath = flags.value("preset");
    const std::string dir = flags.value("dir");
    // Both flags default to empty, so empty means not given. The test follows parsing so that -h
    // is answered without them.
    if (presetPath.empty() || dir.empty()) {
        ctx.err << "Error: both --preset and --dir flags are required\n" << usage;
        return 2;
    }
    auto preset = gitfs::ReadRunnerPreset(presetPath);
    if (!preset) {
        ctx.err << "✗ " << CLIError::make("TOLVO-E002", "Invalid preset YAML: " + preset.error()).text() << "\n";
        return 2;
    }
    auto scanned = preset::ScanDirectory(dir);
    if (!scanned) {
        ctx.err << "✗ " << CLIError::make("TOLVO-E003", "Error scanning directory: " + scanned.error()).text() << "\n";
        return 2;
    }
    auto result = inspect::Run(*preset, *scanned, flags.value("env"), presetPath, vars.values());
    // The error alternative is ruled out here, which is what makes the std::get below valid.
    if (auto* e = std::get_if<CLIError>(&result)) {
        ctx.err << "✗ " << e->text() << "\n";
        return 2;
    }
    const auto& r = std::get<inspect::InspectResult>(result);
    if (flags.value("format") == "json") {
        if (auto e = inspect::FormatJSON(ctx.out, r)) {
            ctx.err << "Error writing JSON: " << *e << "\n";
            return 2;
        }
    } else {
        // Reached for "terminal", the default and the only other listed choice.
        inspect::FormatTerminal(ctx.out, r);
    }
    // The report has been written by now, so a result of 1 still comes with full output.
    return r.HasUnresolvedSecrets() ? 1 : 0;
}

}  // namespace tolvo::cli::cmd
