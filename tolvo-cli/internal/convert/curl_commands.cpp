#include "internal/convert/command_flags.h"
#include "internal/convert/commands.h"
#include "internal/convert/curl_exporter.h"
#include "internal/convert/curl_parser.h"
#include "internal/convert/text_util.h"
#include "internal/output/json_text.h"

namespace tolvo::cli::convert {

int runParseCurl(const std::vector<std::string>& args, CommandContext& ctx) {
    // The command takes no flags and reads past any argument; only a request for help is heard.
    for (const auto& a : args) {
        if (a == "-h" || a == "-help" || a == "--help") {
            ctx.err << FlagSet("parse-curl",
                               "one cURL command on standard input; its parts go to standard output as JSON")
                           .flagList();
            return 0;
        }
    }
    const auto input = readStdinOrReport(ctx);
    if (!input) return 1;
    const std::string text = trim(*input);
    if (text.empty()) {
        ctx.err << "Error: empty curl command\n";
        return 1;
    }
    auto parsed = ParseCurl(text);
    if (!parsed) {
        ctx.err << "Error: " << parsed.error() << "\n";
        return 1;
    }
    ctx.out << jsonDocument(parsed->toJson());
    if (!ctx.out) {
        ctx.err << "Error encoding result: write error\n";
        return 1;
    }
    return 0;
}

int runExportCurl(const std::vector<std::string>& args, CommandContext& ctx) {
    FlagSet flags("export-curl", kExportCurlInput);
    flags.boolean("pretty", false, "Pretty-print with line continuation");
    flags.boolean("verbose", false, "Include -v flag");
    flags.boolean("timing", false, "Include timing output (-w)");
    flags.text("file", "", "Path to a request YAML file (alternative to stdin JSON)");
    flags.text("env", "", "Path to environment YAML for variable resolution (used with --file)");
    if (auto code = flags.parse(args, ctx.err)) return *code;
    const CurlExportFlags options{flags.isOn("pretty"), flags.isOn("verbose"), flags.isOn("timing")};
    if (!flags.value("file").empty()) {
        // Request files are git-directory YAML files, read by the git workspace package.
        ctx.err << "Error reading request file: reading request files is not supported by this build\n";
        return 2;
    }
    const auto input = readStdinOrReport(ctx);
    if (!input) return 1;
    auto request = ParseCurlExportRequest(*input);
    if (!request) {
        ctx.err << "Error: " << request.error() << "\n";
        return 1;
    }
    ctx.out << jsonDocument(Json{{"curl", ExportCurl(*request, &options).Curl}});
    return 0;
}

}  // namespace tolvo::cli::convert
