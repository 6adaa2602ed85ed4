#include "internal/convert/commands.h"

#include "internal/convert/command_flags.h"
#include "internal/convert/entity_stream.h"
#include "internal/convert/format_detector.h"
#include "internal/convert/json_input.h"
#include "internal/convert/parser_registry.h"
#include "internal/convert/postman_parser.h"
#include "internal/convert/tolvo_exporter.h"
#include "internal/convert/tolvo_parser.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::convert {

namespace {

constexpr const char* kFromHelp = "Source format: postman, openapi, insomnia, har, or auto (default: auto)";

}  // namespace

std::variant<std::string, int> readConversionInput(const std::vector<std::string>& arguments, CommandContext& ctx,
                                                   const char* usage) {
    if (!arguments.empty()) {
        auto data = readFileLimited(arguments.front(), kMaxInputBytes);
        if (!data) {
            ctx.err << "Error reading file: " << data.error() << "\n";
            return 2;
        }
        return std::move(*data);
    }
    if (ctx.inputIsTerminal) {
        ctx.err << usage;
        return 2;
    }
    auto data = readLimited(ctx.in, kMaxInputBytes);
    if (!data) {
        ctx.err << "Error reading stdin: " << data.error() << "\n";
        return 2;
    }
    return std::move(*data);
}

namespace {

// The result as an exchange file on standard output.
int writeExchangeFile(const ParseResult& result, CommandContext& ctx, const char* errorPrefix, bool finalLineFeed) {
    auto file = TolvoExporter().ExportParsed(result);
    if (!file) {
        ctx.err << errorPrefix << file.error() << "\n";
        return 1;
    }
    ctx.out << file->Data;
    if (finalLineFeed) ctx.out << "\n";
    return 0;
}

int writeStream(const ParseResult& result, const std::string& input, CommandContext& ctx, const char* errorPrefix) {
    if (auto e = ToNDJSON(&result, ctx.out, idsDerivedFrom(input))) {
        ctx.err << errorPrefix << *e << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int runConvert(const std::vector<std::string>& args, CommandContext& ctx) {
    FlagSet flags("convert", kConvertInput);
    flags.text("from", "", kFromHelp);
    flags.choice("to", "ndjson", {"ndjson", "tolvo"}, "Output format: ndjson (for import) or tolvo (for sharing)");
    if (auto code = flags.parse(args, ctx.err)) return *code;
    auto input = readConversionInput(flags.arguments(), ctx,
                                     "Usage: tolvo-cli convert [--from format] <file>\n"
                                     "       cat collection.json | tolvo-cli convert [--from format]\n");
    if (auto* code = std::get_if<int>(&input)) return *code;
    const std::string& data = std::get<std::string>(input);

    std::string format = flags.value("from");
    std::optional<Json> document;  // the input read as JSON by the detection, read once
    if (format.empty() || format == "auto") {
        auto detected = FormatDetector().Detect(data, document);
        if (!detected) {
            ctx.err << "Error: could not auto-detect format: " << detected.error() << ". Use --from to specify.\n";
            return 2;
        }
        format = *detected;
        ctx.err << "Detected format: " << format << "\n";
    }
    const bool toTolvo = flags.value("to") == "tolvo";

    if (format == "postman_env") {
        auto parsed = PostmanParser().ParseEnvironment(data);
        if (!parsed) {
            ctx.err << "Error parsing environment: " << parsed.error() << "\n";
            return 1;
        }
        if (toTolvo) return writeExchangeFile(*parsed, ctx, "Error exporting: ", true);
        return writeStream(*parsed, data, ctx, "Error: ");
    }
    if (format == "tolvo_env") {
        auto parsed = TolvoEnvParser().Parse(data);
        if (!parsed) {
            ctx.err << "Error parsing tolvo environment: " << parsed.error() << "\n";
            return 1;
        }
        if (toTolvo) return writeExchangeFile(*parsed, ctx, "Error exporting: ", true);
        return writeStream(*parsed, data, ctx, "Error converting to NDJSON: ");
    }
    const auto parser = parserFor(format);
    if (!parser) {
        ctx.err << "Error: format " << tolvo::cli::quoted(format)
                << " not yet supported. Available: postman, openapi, insomnia, insomnia_v5, har, tolvo, curl\n";
        return 2;
    }
    auto parsed = document ? parser->ParseDocument(data, *document) : parser->Parse(data);
    document.reset();
    if (!parsed) {
        ctx.err << "Error parsing: " << parsed.error() << "\n";
        return 1;
    }
    for (const auto& w : parsed->Warnings) ctx.err << "Warning: " << w.Message << "\n";
    if (toTolvo) return writeExchangeFile(*parsed, ctx, "Error exporting to Tolvo format: ", true);
    return writeStream(*parsed, data, ctx, "Error writing output: ");
}

}  // namespace tolvo::cli::convert
