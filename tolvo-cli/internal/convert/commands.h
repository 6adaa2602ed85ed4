#pragma once

#include <string>
#include <vector>

#include "internal/convert/command_io.h"

// Command handlers of the conversion commands. Each takes the arguments
// after its name and returns the process exit code.
namespace tolvo::cli::convert {

// What convert and analyze read, for their help.
inline constexpr const char* kConvertInput =
    "the file named as the argument, or standard input without one, in one of these formats: a\n"
    "    Postman collection or environment, an Insomnia export (v4 JSON, v5 YAML), a HAR file, an OpenAPI 3\n"
    "    or Swagger 2 document, cURL commands, or a Tolvo exchange file (.tolvo.json,\n"
    "    .tolvo-workspace.json, .tolvo_env.json)";

// What export-curl reads from standard input, for its help.
inline constexpr const char* kExportCurlInput =
    "one request as JSON on standard input ({\"method\", \"url\", \"headers\", \"body\", \"auth\", ...}),\n"
    "    or with --file a request file of a git sync directory";

int runConvert(const std::vector<std::string>& args, CommandContext& ctx);
int runAnalyze(const std::vector<std::string>& args, CommandContext& ctx);
int runParseCurl(const std::vector<std::string>& args, CommandContext& ctx);
int runExportCurl(const std::vector<std::string>& args, CommandContext& ctx);
int runExportTolvo(const std::vector<std::string>& args, CommandContext& ctx);
int runExportTolvoEnv(const std::vector<std::string>& args, CommandContext& ctx);

}  // namespace tolvo::cli::convert
