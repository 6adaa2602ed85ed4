#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/convert/command_io.h"

namespace tolvo::cli::cmd {

// Handlers of the commands; each takes the arguments after its name and
// returns the exit code.
int runValidate(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runPresetCommand(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runInspectCommand(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runInitCICommand(const std::vector<std::string>& args, convert::CommandContext& ctx);
// export-curl: a request file with --file, else the request on standard input.
int runExportCurlCommand(const std::vector<std::string>& args, convert::CommandContext& ctx);

// One request file of the YAML directory run on its own.
int runSingleFileCommand(const std::string& file, const std::string& envFile, const std::string& format, bool bail,
                         const std::string& debug, const std::map<std::string, std::string>& vars,
                         convert::CommandContext& ctx);

// "0.8" of "0.8.1"; "0.8" when the version has fewer than two parts.
std::string extractMajorMinor(const std::string& version);
// `export`, which also writes the GitHub Actions and GitLab CI files of the exported preset,
// exactly as `init-ci --force --dir <output>` run in the output folder writes them.
int runPresetExportCommand(const std::vector<std::string>& args, convert::CommandContext& ctx);

}  // namespace tolvo::cli::cmd
