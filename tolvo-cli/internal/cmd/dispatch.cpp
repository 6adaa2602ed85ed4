/*
 * Maps the first argument to a handler through kCommands, which also supplies the names for
 * commandNames and for the unknown-command message. Help words are tested first, then the table,
 * then the check for a mistyped command; whatever is left goes to defaultRun. A command therefore
 * wins over a directory of the same name, which can still be reached as a path such as ./run.
 */
#include "internal/cmd/dispatch.h"

#include <filesystem>
#include <ostream>
#include <string_view>

#include "internal/cmd/commands.h"
#include "internal/cmd/usage.h"
#include "internal/config/version.h"
#include "internal/convert/commands.h"
#include "internal/gitfs/commands.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::cmd {

namespace {

using Handler = int (*)(const std::vector<std::string>&, convert::CommandContext&);

struct CommandEntry {
    std::string_view name;
    Handler run;
};

constexpr CommandEntry kCommands[] = {
    {"run", runPresetCommand},
    {"inspect", runInspectCommand},
    {"validate", runValidate},
    {"init-ci", runInitCICommand},
    {"convert", convert::runConvert},
    {"analyze", convert::runAnalyze},
    {"parse-curl", convert::runParseCurl},
    {"export-curl", runExportCurlCommand},
    {"export-tolvo", convert::runExportTolvo},
    {"export-tolvo-env", convert::runExportTolvoEnv},
    {"git-export", gitfs::runGitExport},
    {"git-import", gitfs::runGitImport},
    {"git-diff", gitfs::runGitDiff},
    {"git-status", gitfs::runGitStatus},
    {"export", runPresetExportCommand},
};

// Tested on the first argument only, so `run --help` goes to the handler of run with --help among
// its arguments.
bool isHelpWord(std::string_view a) {
    return a == "-h" || a == "help" || a == "--help";
}

// A first argument that is no flag, no path and nothing on disk is a mistyped command rather
// than a directory.
bool looksLikeUnknownCommand(const std::string& first) {
    // The test for empty has to come first, as front() on an empty string is undefined.
    if (first.empty() || first.front() == '-' || first.find('/') != std::string::npos) return false;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present. With the error
    // code overload a failed lookup does not throw, and only a definite not_found makes the name
    // unknown.
    return std::filesystem::symlink_status(first, ec).type() == std::filesystem::file_type::not_found;
}

int unknownCommand(const std::string& name, std::ostream& err) {
    std::string names;
    for (const auto& entry : kCommands) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    err << "Error: unknown command " << tolvo::cli::quoted(name) << " (and no directory of that name)\n"
        << "Commands: " << names << "\nRun 'tolvo-cli --help' for usage.\n";
    return 2;
}

}  // namespace

std::vector<std::string> commandNames() {
    std::vector<std::string> names;
    for (const auto& entry : kCommands) names.emplace_back(entry.name);
    return names;
}

int dispatch(const std::vector<std::string>& args, convert::CommandContext& ctx, bool inputInteractive) {
    if (!args.empty()) {
        if (isHelpWord(args.front())) {
            ctx.err << usageText(kVersion);
            return 0;
        }
        for (const auto& entry : kCommands) {
            if (args.front() == entry.name) return entry.run({args.begin() + 1, args.end()}, ctx);
        }
        if (looksLikeUnknownCommand(args.front())) return unknownCommand(args.front(), ctx.err);
    }
    // The arguments are passed whole, since the first one is a flag or a directory here and not a
    // command name to strip.
    return defaultRun(args, ctx, inputInteractive);
}

}  // namespace tolvo::cli::cmd
