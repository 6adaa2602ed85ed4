#pragma once

#include <string>
#include <vector>

#include "internal/convert/command_io.h"

namespace tolvo::cli::cmd {

// Runs the command named by the first argument, or else the default run:
// a collection directory or a run payload on standard input. `inputInteractive`
// tells whether standard input is a terminal (or cannot be inspected).
// Returns the process exit code.
int dispatch(const std::vector<std::string>& args, convert::CommandContext& ctx, bool inputInteractive);

// The names of the commands, in the order the dispatcher tries them.
std::vector<std::string> commandNames();

// The default run with its global flags (args are all process arguments).
int defaultRun(const std::vector<std::string>& args, convert::CommandContext& ctx, bool inputInteractive);

}  // namespace tolvo::cli::cmd
