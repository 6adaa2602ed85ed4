/*
 * Checks a sync directory or a single file and prints the findings to ctx.out as text or JSON. The
 * validators put what they find into a shared Collector, and the output is taken from it once they
 * are done. Exit code 0 means no errors were collected, 1 that there were some, and 2 that the
 * arguments, the path or the check itself failed.
 */
#include <filesystem>
#include <system_error>

#include "internal/cmd/command_flags.h"
#include "internal/cmd/commands.h"
#include "internal/output/json_text.h"
#include "internal/validate/validator.h"

namespace tolvo::cli::cmd {

namespace {

// Files without findings are not listed and appear just in the totals. Within a file, errors come
// before warnings.
void printValidationTerminal(std::ostream& out, const validate::ValidateOutput& o) {
    for (const auto& f : o.Files) {
        if (f.Errors.empty() && f.Warnings.empty()) continue;
        out << "\n" << f.Path << " (" << f.EntityType << "):\n";
        for (const auto& e : f.Errors) out << "  ✗ [" << e.Code << "] line " << e.Line << ": " << e.Message << "\n";
        for (const auto& w : f.Warnings) out << "  ⚠ [" << w.Code << "] line " << w.Line << ": " << w.Message << "\n";
    }
    // Totals of 3, 2, 1, 2 and 0 print as "3 files checked: 2 valid, 1 with errors (2 errors, 0
    // warnings)".
    const auto& s = o.Summary;
    out << "\n"
        << s.TotalFiles << " files checked: " << s.ValidFiles << " valid, " << s.ErrorFiles << " with errors ("
        << s.TotalErrors << " errors, " << s.TotalWarnings << " warnings)\n";
}

}  // namespace

int runValidate(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags("validate",
                           "a git sync directory, one of its YAML files, or an exchange file that the\n"
                           "    application's Export writes (.tolvo.json, .tolvo-workspace.json, .tolvo_env.json)");
    flags.describe("  tolvo-cli validate [--format json|terminal] <file|directory>");
    flags.choice("format", "terminal", {"terminal", "json"}, "Output format: terminal, json");
    // A request for help also ends with code 2. Other parse errors show their message twice,
    // before the flag list and after it; help shows it once, after the list.
    if (auto stop = parseQuietly(flags, args)) {
        const std::string message = stop->help ? "flag: help requested" : stop->message;
        if (!stop->help) ctx.err << message << "\n";
        ctx.err << flags.flagList() << "Error: " << message << "\n";
        return 2;
    }
    // The first positional argument is the path and further ones are ignored; an empty argument
    // counts as missing.
    const std::string path = flags.arguments().empty() ? "" : flags.arguments().front();
    if (path.empty()) {
        ctx.err
            << "Error: path argument required\nUsage: tolvo-cli validate <file|directory> [--format json|terminal]\n";
        return 2;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        // A missing path can be reported through the status alone with ec clear; without this, the
        // message would carry the text for success.
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        ctx.err << "Error: cannot access '" << path << "': " << ec.message() << "\n";
        return 2;
    }
    validate::Collector collector;
    // Reuses the status from above instead of asking the file system again. An error returned by
    // either validator means that the check could not be completed, as opposed to findings in the
    // collector.
    if (std::filesystem::is_directory(status)) {
        if (auto e = validate::ValidateDirectory(path, collector)) {
            ctx.err << "Error validating directory: " << *e << "\n";
            return 2;
        }
    } else if (auto e = validate::ValidateFile(path, collector)) {
        ctx.err << "Error validating file: " << *e << "\n";
        return 2;
    }
    const auto output = collector.Output();
    if (flags.value("format") == "json")
        ctx.out << jsonDocument(validate::toJson(output));
    else
        printValidationTerminal(ctx.out, output);
    return collector.HasErrors() ? 1 : 0;
}

}  // namespace tolvo::cli::cmd
