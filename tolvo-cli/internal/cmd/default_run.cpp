/*
 * Runs the requests of a directory, or of a JSON payload on standard input. The global flags are
 * parsed first, into a GlobalFlags or an exit code, and the version and usage answers return
 * before any input is read. What remains is loaded into an InputPayload and handed to
 * runAndReport, whose result becomes the exit code.
 */
#include <ostream>
#include <variant>

#include "internal/cmd/dispatch.h"
#include "internal/cmd/run_report.h"
#include "internal/cmd/usage.h"
#include "internal/cmd/var_flags.h"
#include "internal/config/directory_loader.h"
#include "internal/config/payload_reader.h"
#include "internal/config/version.h"
#include "internal/convert/command_flags.h"
#include "internal/logger/logger.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::cmd {

namespace {

// Holds copies of the parsed values, because the FlagSet they come from is local to
// parseGlobalFlags.
struct GlobalFlags {
    std::string format;
    bool version = false;
    std::string env;
    bool bail = false;
    std::string debug;
    VarFlags vars;
    std::vector<std::string> arguments;
};

convert::FlagSet globalFlagSet() {
    convert::FlagSet flags(
        "tolvo-cli",
        "a git sync directory named as the argument (a collection's directory, or the\n"
        "    export's root when it holds one collection), or the run payload as JSON on standard input");
    flags.choice("format", "terminal", {"terminal", "ndjson", "junit", "json"},
                 "Output format: terminal, ndjson, junit, or json");
    flags.boolean("version", false, "Print version and exit");
    flags.text("env", "", "Environment name for selecting template");
    flags.boolean("bail", false, "Stop on first failure");
    flags.text("debug", "", "Log level: debug, info, warning, error (stderr + Loki)");
    flags.repeated("var", "Variable override in key=value format (repeatable)");
    return flags;
}

// The flags, or the exit code when parsing ended the process.
std::variant<GlobalFlags, int> parseGlobalFlags(const std::vector<std::string>& args, std::ostream& err) {
    convert::FlagSet flags = globalFlagSet();
    // A code is not always an error: the parser gives 0 when help was asked for, and the caller
    // returns it unchanged.
    if (auto code = flags.parse(args, err)) return *code;
    GlobalFlags g;
    for (const auto& v : flags.values("var")) {
        if (auto problem = g.vars.Set(v)) {
            err << "invalid value " << tolvo::cli::quoted(v) << " for flag -var: " << *problem << "\n"
                << flags.flagList();
            return 2;
        }
    }
    g.format = flags.value("format");
    g.version = flags.isOn("version");
    g.env = flags.value("env");
    g.bail = flags.isOn("bail");
    g.debug = flags.value("debug");
    g.arguments = flags.arguments();
    return g;
}

config::PayloadResult loadInput(const GlobalFlags& flags, convert::CommandContext& ctx, logger::Logger& log) {
    // The same test for arguments picks the variable help in defaultRun, so the two must change
    // together. The environment name and the overrides reach the loader on this path only; the
    // standard input reader is given neither.
    if (!flags.arguments.empty()) {
        return config::LoadFromDirectoryWithLogger(flags.arguments.front(), flags.env, flags.vars.values(), log);
    }
    return config::ParseStdinWithLogger(ctx.in, log);
}

}  // namespace

int defaultRun(const std::vector<std::string>& args, convert::CommandContext& ctx, bool inputInteractive) {
    auto parsed = parseGlobalFlags(args, ctx.err);
    if (const int* code = std::get_if<int>(&parsed)) return *code;
    // This refers into parsed, which therefore has to stay alive and unchanged until the run is
    // over.
    const GlobalFlags& flags = std::get<GlobalFlags>(parsed);
    if (flags.version) {
        ctx.out << "tolvo-cli " << kVersion << "\n";
        return 0;
    }
    // With no directory and a terminal as input, the payload reader would sit waiting for typed
    // JSON, so the usage is printed instead and counts as success.
    if (flags.arguments.empty() && inputInteractive) {
        ctx.err << usageText(kVersion);
        return 0;
    }
    // Loading and running both use the logger this object hands out, so it is declared before them
    // and lives until the return.
    CommandLogger log(flags.debug, ctx);
    auto input = loadInput(flags, ctx, *log.get());
    if (const auto* error = std::get_if<std::string>(&input)) {
        ctx.err << "Error: " << *error << "\n";
        return 2;
    }
    // The payload is moved out, so input must not be read after this call.
    return runAndReport(std::move(std::get<config::InputPayload>(input)), flags.format, flags.bail, ctx, log.get(),
                        DocumentProgress::TerminalBlocks,
                        flags.arguments.empty() ? runner::VariableHelp::payload : runner::VariableHelp::commandLine);
}

}  // namespace tolvo::cli::cmd
