#pragma once

#include <string>
#include <vector>

#include "internal/convert/command_io.h"

// Command handlers of the conversion commands. Each takes the arguments
// after its name and returns the process exit code.
namespace tolvo::cli::convert {

int runConvert(const std::vector<std::string>& args, CommandContext& ctx);
int runAnalyze(const std::vector<std::string>& args, CommandContext& ctx);
int runParseCurl(const std::vector<std::string>& args, CommandContext& ctx);
int runExportCurl(const std::vector<std::string>& args, CommandContext& ctx);
int runExportTolvo(const std::vector<std::string>& args, CommandContext& ctx);
int runExportTolvoEnv(const std::vector<std::string>& args, CommandContext& ctx);

}  // namespace tolvo::cli::convert
