/*
 * Turns the arguments of the run command into an InputPayload and hands it to runAndReport, whose
 * result becomes the exit code. Two routes lead there: --file reads one request, optionally with
 * an environment file, while --preset with --dir builds the payload from a runner preset. Both
 * validate the payload before a logger exists, so problems found up to that point go straight to
 * ctx.err and end with code 2.
 */
#include <filesystem>

#include "internal/cmd/command_flags.h"
#include "internal/cmd/commands.h"
#include "internal/cmd/run_report.h"
#include "internal/cmd/var_flags.h"
#include "internal/config/payload_reader.h"
#include "internal/gitfs/entity_reader.h"
#include "internal/preset/payload_builder.h"
#include "internal/preset/validation.h"

namespace tolvo::cli::cmd {

namespace {

constexpr const char* kRunUsage =
    "Usage: tolvo-cli run --preset <file> --dir <dir> [flags]\n"
    "       tolvo-cli run --file <request.yaml> [--env <env.yaml>] [flags]";

// The names given here must match the look-ups in runPresetCommand. An empty default doubles as
// "not given", so --file "" behaves as if the flag were absent.
convert::FlagSet runFlagSet() {
    convert::FlagSet flags(
        "run",
        "with --preset, a runner preset file and the git sync directory (--dir) that 'tolvo-cli git-export'\n"
        "  or the application's YAML export wrote; with --file, one request file of such a directory (and,\n"
        "  with --env, an environment file)");
    flags.text("preset", "", "Path to runner preset YAML file");
    flags.text("dir", "", "Path to git sync directory (required with --preset)");
    flags.text("file", "", "Path to a single request YAML file to execute");
    flags.text("env", "", "Environment name (with --preset/--dir) or path to environment YAML file (with --file)");
    flags.choice("format", "terminal", {"terminal", "ndjson", "junit", "json"},
                 "Output format: terminal, ndjson, junit, json");
    flags.boolean("bail", false, "Stop on first test failure");
    flags.text("debug", "", "Log level: debug, info, warning, error (stderr + Loki)");
    flags.repeated("var", "Variable override in key=value format (repeatable)");
    return flags;
}

// The parser is handed vars directly; the other members are copied from the FlagSet after a
// successful parse.
struct RunFlags {
    std::string preset, dir, file, env, format, debug;
    bool bail = false;
    VarFlags vars;
};

// Wraps one stored request as a payload of its own, so a single file goes through the same
// validation and runner as a preset.
config::InputPayload singleRequestPayload(const convert::RequestExport& r) {
    config::InputPayload p;
    p.version = "1.0";
    p.mode = "sequential";
    p.parallelLimit = 0;
    p.requests.push_back(preset::convertStoredRequest(r));
    p.requests.back().folderId.clear();  // run without its collection
    return p;
}

}  // namespace

// Precedence depends on separate maps: environment values go to environmentVariables and --var
// values to overrides, so neither overwrites the other here.
int runSingleFileCommand(const std::string& file, const std::string& envFile, const std::string& format, bool bail,
                         const std::string& debug, const std::map<std::string, std::string>& vars,
                         convert::CommandContext& ctx) {
    auto read = gitfs::ReadRequest(file);
    if (!read) {
        ctx.err << "Error reading request file: " << read.error() << "\n";
        return 2;
    }
    // Warnings from reading don't stop the run; a failed read does.
    for (const auto& w : read->warnings) ctx.err << "⚠ " << w << "\n";
    config::InputPayload payload = singleRequestPayload(read->request);
    // On this route --env is a file path, not an environment name.
    if (!envFile.empty()) {
        auto env = gitfs::ReadEnvironment(envFile);
        if (!env) {
            ctx.err << "Error reading environment file: " << env.error() << "\n";
            return 2;
        }
        // Disabled variables are left out. If two enabled ones share a key, the later one replaces
        // the earlier.
        for (const auto& v : env->Variables)
            if (v.Enabled) payload.environmentVariables[v.Key] = v.Value;
    }
    // The request's own variables over the environment's, as on Send; --var over both.
    for (const auto& [k, v] : vars) payload.overrides[k] = v;
    std::error_code ec;
    // Takes the request file's own directory as the root: reqs/login.yaml started from /work gives
    // /work/reqs. The error_code overload keeps a failed look-up of the current directory from
    // throwing.
    payload.filesRoot =
        std::filesystem::absolute(std::filesystem::path(file).parent_path(), ec).lexically_normal().string();
    // Runs before ApplyDefaults, so it sees the values as set above, such as a parallelLimit of 0.
    if (auto problem = config::Validate(payload)) {
        ctx.err << "✗ " << *problem << "\n";
        return 2;
    }
    config::ApplyDefaults(payload);
    // A local that lives until the exit code has been computed; its destructor then closes the
    // logger.
    CommandLogger log(debug, ctx);
    return runAndReport(std::move(payload), format, bail, ctx, log.get(), DocumentProgress::TerminalBlocks,
                        runner::VariableHelp::varFlag);
}

// Handles --file as well as --preset. The checks below depend on their order: the conflict first,
// then the --file route, which leaves the function, so that --preset and --dir are required just
// for what remains.
int runPresetCommand(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags = runFlagSet();
    const std::string usage = commandUsage(kRunUsage, flags);
    RunFlags f;
    // A code from the parser means the command ends here, and it is passed on unchanged.
    if (auto code = parseCommandFlags(flags, args, usage, ctx.err, &f.vars)) return *code;
    f.preset = flags.value("preset");
    f.dir = flags.value("dir");
    f.file = flags.value("file");
    f.env = flags.value("env");
    f.format = flags.value("format");
    f.debug = flags.value("debug");
    f.bail = flags.isOn("bail");
    if (!f.file.empty() && !f.preset.empty()) {
        ctx.err << "Error: use --file or --preset, not both\n" << usage;
        return 2;
    }
    if (!f.file.empty()) return runSingleFileCommand(f.file, f.env, f.format, f.bail, f.debug, f.vars.values(), ctx);
    if (f.preset.empty()) {
        ctx.err << "Error: either --preset or --file flag is required\n" << usage;
        return 2;
    }
    if (f.dir.empty()) {
        ctx.err << "Error: --dir flag is required when using --preset\n" << usage;
        return 2;
    }
    // Here f.env goes in as an environment name, to be resolved with the sync directory.
    auto built = preset::BuildPayloadFromPreset(f.preset, f.dir, f.env, f.vars.values(), ctx.err);
    if (auto* failure = std::get_if<preset::BuildFailure>(&built)) {
        ctx.err << "✗ " << failure->shown() << "\n";
        return 2;
    }
    // The failure case has already returned, so std::get finds the payload; moving it avoids
    // copying the requests.
    config::InputPayload payload = std::move(std::get<config::InputPayload>(built));
    // Warnings are printed even if errors follow, and the whole list of errors is shown before
    // giving up, so a user can correct them in one go.
    const preset::Findings findings = preset::ValidatePayloadPhase2(payload);
    for (const auto& w : findings.warnings) ctx.err << "⚠ " << w.text() << "\n";
    if (!findings.errors.empty()) {
        for (const auto& e : findings.errors) ctx.err << "✗ " << e.text() << "\n";
        return 2;
    }
    CommandLogger log(f.debug, ctx);
    return runAndReport(std::move(payload), f.format, f.bail, ctx, log.get(), DocumentProgress::ProgressLines,
                        runner::VariableHelp::commandLine);
}

}  // namespace tolvo::cli::cmd
