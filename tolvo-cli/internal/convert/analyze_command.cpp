/*
 * Runs the analyze command: parses the flags, reads the input, optionally loads a file of names
 * already in use, and prints the report. Each step can end the run with its own exit code before
 * the next one starts. The names file is read only after the main input, so a problem with the
 * input is reported first.
 */
#include "internal/convert/analyze.h"
#include "internal/convert/command_flags.h"
#include "internal/convert/commands.h"

namespace tolvo::cli::convert {

namespace {

struct ExistingNames {
    std::vector<std::string> collections, environments;
};

// Turns decoding errors thrown while reading into a failed Result, so the caller deals with one
// kind of error. A document of JSON null passes without the object check.
Result<ExistingNames> parseExistingNames(const std::string& text) {
    try {
        const Json doc = parseJsonOrThrow(text);
        if (!doc.is_null()) requireObject(doc, "existing names");
        ExistingNames names;
        // Pairs each key with the vector it fills, so one loop serves both. A key for which listOf
        // gives no list leaves its vector empty.
        for (const auto& [key, list] :
             {std::pair{"collections", &names.collections}, std::pair{"environments", &names.environments}}) {
            if (const Json* values = listOf(doc, key)) {
                for (const auto& v : *values) list->push_back(requireText(v, key));
            }
        }
        return names;
    } catch (const DecodeError& e) {
        return fail(e.what());
    }
}

}  // namespace

int runAnalyze(const std::vector<std::string>& args, CommandContext& ctx) {
    FlagSet flags("analyze", kConvertInput);
    flags.text("from", "", "Source format: postman, openapi, insomnia, har, or auto (default: auto)");
    flags.text(
        "existing-names-file", "",
        "Path to a JSON file listing existing collection/environment names \xE2\x80\x94 enables conflict detection. "
        "Schema: {\"collections\":[\"...\"],\"environments\":[\"...\"]}");
    // The optional is tested, not the number in it: a help request yields code 0 and must still
    // stop here.
    if (auto code = flags.parse(args, ctx.err)) return *code;
    auto input = readConversionInput(
        flags.arguments(), ctx, "Usage: tolvo-cli analyze [--from format] [--existing-names-file <path>] <file>\n");
    if (auto* code = std::get_if<int>(&input)) return *code;
    // Stays empty without the flag, and the report then has no conflicts section.
    ExistingNames names;
    if (const std::string& path = flags.value("existing-names-file"); !path.empty()) {
        auto text = readFileLimited(path, kMaxInputBytes);
        if (!text) {
            ctx.err << "Error reading existing-names-file: " << text.error() << "\n";
            return 2;
        }
        auto parsed = parseExistingNames(*text);
        if (!parsed) {
            ctx.err << "Error parsing existing-names-file: " << parsed.error() << "\n";
            return 2;
        }
        names = std::move(*parsed);
    }
    const auto result =
        AnalyzeWithOptions(std::get<std::string>(input), flags.value("from"), names.collections, names.environments);
    if (auto e = WriteAnalyzeResult(result, ctx.out)) {
        ctx.err << "Error writing result: " << *e << "\n";
        return 1;
    }
    // Input that could not be analyzed also ends with 0, because the report itself was written.
    // Scripts have to read its "valid" field.
    return 0;
}

}  // namespace tolvo::cli::convert
