#pragma once

#include <string>
#include <vector>

#include "internal/convert/command_io.h"

// The git directory commands and the test-suite export command; each takes
// the arguments after its name and returns the exit code.
namespace tolvo::cli::gitfs {

int runGitExport(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runGitImport(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runGitDiff(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runGitStatus(const std::vector<std::string>& args, convert::CommandContext& ctx);
int runExport(const std::vector<std::string>& args, convert::CommandContext& ctx);

}  // namespace tolvo::cli::gitfs
