/*
 * Runs the git-export, git-import, git-diff, git-status and export subcommands. Each parses its
 * flags, checks its required argument, hands the work to a function of another module, and writes
 * the result to the context's output, while errors go to its error stream. Missing arguments give
 * exit code 2 and failed work gives 1; export also gives 2 for an existing output directory or
 * input it cannot take. Nothing is kept between calls.
 */
#include "internal/gitfs/commands.h"

#include "common/json/ordered_json.h"
#include "internal/convert/command_flags.h"
#include "internal/convert/command_io.h"
#include "internal/convert/git_export_input.h"
#include "internal/convert/imported_entity.h"
#include "internal/export/suite_export.h"
#include "internal/gitfs/entity_writer.h"
#include "internal/gitfs/git_diff.h"
#include "internal/gitfs/git_export.h"
#include "internal/gitfs/git_import.h"
#include "internal/gitfs/git_status.h"
#include "internal/gitfs/suite_directory.h"
#include "internal/output/json_text.h"
#include "internal/output/quote_text.h"

#include <sys/stat.h>

#include <sstream>

namespace tolvo::cli::gitfs {

namespace {

constexpr const char* kSuiteExportInput =
    "on standard input, the JSON payload that the application sends for a runner preset's \"Export to\n"
    "    YAML\" (a developer build's CI export). From a release build's exchange file (.tolvo.json) or\n"
    "    from convert's entity stream, write the directory with 'tolvo-cli git-export --output <dir>',\n"
    "    run a preset of it with 'tolvo-cli run --preset <dir>/<collection>/runners/<name>.runner.yaml\n"
    "    --dir <dir>', and add a CI workflow with 'tolvo-cli init-ci'";

constexpr const char* kPrevHashesHelp = "Path to previous hash map JSON (optional)";

// An absent flag and an empty value are the same here: both mean there are no earlier hashes to
// compare with.
std::optional<HashMapData> previousHashes(const convert::FlagSet& flags) {
    const std::string& path = flags.value("prev-hashes");
    if (path.empty()) return std::nullopt;
    return ReadHashMap(path);
}

bool printDocument(convert::CommandContext& ctx, const tolvo::common::OrderedJson& doc) {
    ctx.out << jsonDocument(doc);
    // Flushed before the stream is tested, so that a failure to write buffered text shows in the
    // returned flag.
    ctx.out.flush();
    return static_cast<bool>(ctx.out);
}

// The directory argument, or nothing after printing the usage error.
const std::string* directoryArgument(const convert::FlagSet& flags, convert::CommandContext& ctx) {
    // Only the first argument is used, and an empty one counts as missing. The returned pointer
    // refers into `flags`, which must outlive it.
    if (flags.arguments().empty() || flags.arguments().front().empty()) {
        ctx.err << "Error: directory path required\n";
        return nullptr;
    }
    return &flags.arguments().front();
}

}  // namespace

int runGitExport(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags("git-export", convert::kGitExportInputHelp);
    flags.describe(
        "  tolvo-cli git-export --output <directory> [--force] [--prev-hashes <file>] < workspace.tolvo.json");
    flags.text("output", "", "Output directory (required)");
    flags.boolean("force", false, "Overwrite existing YAML content");
    flags.text("prev-hashes", "", kPrevHashesHelp);
    // A code from parse ends the command at once, before standard input is read or anything is
    // written.
    if (auto code = flags.parse(args, ctx.err)) return *code;
    if (flags.value("output").empty()) {
        ctx.err << "Error: --output flag is required\n";
        return 2;
    }
    const auto previous = previousHashes(flags);
    auto result = RunGitExportIncremental(ctx.in, flags.value("output"), flags.isOn("force"), previous);
    if (!result) {
        ctx.err << "Error: " << result.error() << "\n";
        return 1;
    }
    if (!printDocument(ctx, gitExportResultJson(*result))) {
        ctx.err << "Error writing result: write error\n";
        return 1;
    }
    return 0;
}

int runGitImport(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags("git-import",
                           "the git sync directory named as the argument (with its environments/ and the\n"
                           "    secrets of its .env); the entity stream goes to standard output");
    flags.describe("  tolvo-cli git-import [--env <name>] [--prev-hashes <file>] <directory>");
    flags.text("env", "", "Environment name for .env loading");
    flags.text("prev-hashes", "", kPrevHashesHelp);
    if (auto code = flags.parse(args, ctx.err)) return *code;
    const std::string* dir = directoryArgument(flags, ctx);
    if (!dir) return 2;
    const auto previous = previousHashes(flags);
    // Writes one entity as one piece of output and flushes it, so a reader of the stream can work
    // on entities as they arrive. An entity that cannot be encoded is reported and left out, and
    // the import goes on without it. The lambda holds `ctx` by reference, so it must not be kept
    // beyond this call.
    const EmitFunction emit = [&ctx](const convert::ImportedEntity& entity) {
        std::string line;
        if (auto error = convert::entityLine(entity, line)) {
            ctx.err << "Error writing entity: " << *error << "\n";
            return;
        }
        ctx.out << line;
        ctx.out.flush();
    };
    // Entities emitted before a failure have already been flushed and cannot be taken back; a
    // consumer has to look at the exit code to know whether the stream is complete.
    if (auto r = RunGitImportIncremental(*dir, flags.value("env"), previous, emit); !r) {
        ctx.err << "Error: " << r.error() << "\n";
        return 1;
    }
    return 0;
}

int runGitDiff(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags("git-diff", std::string(convert::kGitExportInputHelp) +
                                           ",\n    and the git sync directory named as the argument");
    flags.describe(
        "  tolvo-cli git-diff <directory> < workspace.tolvo.json\n"
        "    Compares the workspace's data, read from standard input, with the YAML files under\n"
        "    <directory>, and prints one JSON object: what only the data has, what only the files have,\n"
        "    what differs, and how many are unchanged.");
    if (auto code = flags.parse(args, ctx.err)) return *code;
    const std::string* dir = directoryArgument(flags, ctx);
    if (!dir) return 2;
    // The two sides come from different places: the workspace's data from standard input, the
    // files from the directory argument.
    auto result = RunGitDiff(ctx.in, *dir);
    if (!result) {
        ctx.err << "Error: " << result.error() << "\n";
        return 1;
    }
    printDocument(ctx, gitDiffResultJson(*result));
    return 0;
}

int runGitStatus(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    convert::FlagSet flags("git-status", "the git sync directory named as the argument, inside a git work tree");
    flags.describe(
        "  tolvo-cli git-status <directory>\n"
        "    Prints the git status of the sync directory <directory> as one JSON object.");
    if (auto code = flags.parse(args, ctx.err)) return *code;
    const std::string* dir = directoryArgument(flags, ctx);
    if (!dir) return 2;
    auto result = RunGitStatus(*dir);
    if (!result) {
        ctx.err << "Error: " << result.error() << "\n";
        return 1;
    }
    printDocument(ctx, gitStatusResultJson(*result));
    return 0;
}

// Empty hooks are valid: runExportWith tests each one before calling it, and then uses the
// payload's own variable lists and adds no warnings.
int runExport(const std::vector<std::string>& args, convert::CommandContext& ctx) {
    return runExportWith(args, ctx, ExportHooks{});
}

// The order of steps matters. All checks on flags, output path and payload come first and return 2
// with nothing written. Then the suite, the runner preset and the parts from FinishExport are
// written in turn, and a failure there returns 1 and leaves on disk what the earlier steps wrote.
int runExportWith(const std::vector<std::string>& args, convert::CommandContext& ctx, const ExportHooks& hooks) {
    convert::FlagSet flags("export", kSuiteExportInput);
    flags.describe("  tolvo-cli export --output <directory> [--force] < payload.json");
    flags.text("output", "", "Output directory (required)");
    flags.boolean("force", false, "Overwrite existing output directory");
    if (auto code = flags.parse(args, ctx.err)) return *code;
    const std::string& output = flags.value("output");
    if (output.empty()) {
        ctx.err << "Error: --output flag is required\n";
        return 2;
    }
    struct stat st {};
    // lstat does not follow links, so a symbolic link at the output path counts as existing even
    // when its target is gone. The test comes before standard input is read, so a refused export
    // does not wait for its payload.
    if (!flags.isOn("force") && ::lstat(output.c_str(), &st) == 0) {
        ctx.err << "Error: output directory " << cli::quoted(output) << " already exists (use --force to overwrite)\n";
        return 2;
    }
    // The bound is one byte above the largest payload, so input of exactly kMaxExportPayload bytes
    // stays below it.
    auto bytes = convert::readLimited(ctx.in, exporter::kMaxExportPayload + 1);
    if (!bytes) {
        ctx.err << "Error: read stdin: " << bytes.error() << "\n";
        return 2;
    }
    // What a release build exports is no preset's payload: the error says which way leads to a
    // directory that runs.
    if (const auto kind = convert::workspaceInputKind(*bytes)) {
        ctx.err << "Error: standard input holds " << *kind
                << ", not the payload of a runner preset's \"Export to YAML\".\n"
                << "Write its git sync directory with 'tolvo-cli git-export --output <dir>', run a preset of it with\n"
                << "'tolvo-cli run --preset <dir>/<collection>/runners/<name>.runner.yaml --dir <dir>' (or the whole\n"
                << "collection with 'tolvo-cli <dir>/<collection>'), and add a CI workflow with 'tolvo-cli init-ci'.\n";
        return 2;
    }
    // Standard input is used up by now, so the parser gets a stream over the bytes already read
    // for the check above.
    std::istringstream in(*bytes);
    auto payload = exporter::ParseExportPayload(in);
    if (!payload) {
        ctx.err << "Error: " << payload.error() << "\n";
        return 2;
    }
    auto written = WriteSuite(output, *payload);
    if (!written) {
        ctx.err << "Error: " << written.error() << "\n";
        return 1;
    }
    // Must be worked out before `written->environments` is moved into the result further down.
    const std::string active = ActiveSuiteEnvironment(*payload, written->environments);
    std::string presetFile;
    if (payload->runnerPreset) {
        if (auto r = WriteRunnerPreset(joinPath(output, "runners"), *payload->runnerPreset); !r) {
            ctx.err << "Error writing runner preset: " << r.error() << "\n";
            return 1;
        }
        // Only the path is taken from this second marshalling. `presetFile` stays empty when the
        // payload has no preset, and the code below uses that as its sign.
        presetFile = MarshalRunnerPreset("", *payload->runnerPreset).path;
    }
    std::optional<exporter::VariableLists> lists;
    // The hook runs once the suite and preset have been written, and only when there is a preset.
    // If `lists` stays empty, the lists come from the payload and the secrets WriteSuite returned.
    if (hooks.variableLists && !presetFile.empty()) lists = hooks.variableLists(output, *payload, presetFile, active);
    auto result = exporter::FinishExport(output, *payload,
                                         lists ? *lists : exporter::PayloadVariableLists(*payload, written->secrets));
    if (!result) {
        ctx.err << "Error: " << result.error() << "\n";
        return 1;
    }
    result->environments = std::move(written->environments);
    result->activeEnvironment = active;
    result->presetFile = presetFile;
    // Called after the result's fields are filled in, so the hook sees the finished export, and
    // before printing, so its warnings appear in the printed document.
    if (hooks.afterWrite)
        for (auto& warning : hooks.afterWrite(output, *result)) result->warnings.push_back(std::move(warning));
    if (!printDocument(ctx, exporter::exportResultJson(*result))) {
        ctx.err << "Error writing result: write error\n";
        return 1;
    }
    return 0;
}

}  // namespace tolvo::cli::gitfs
