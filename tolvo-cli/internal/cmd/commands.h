#pragma once

#include <string>
#include <vector>

#include "internal/convert/command_io.h"

namespace tolvo::cli::cmd {

// Handlers of the commands; each takes the arguments after its name and
// returns the exit code.
int runValidate(const std::vector<std::string>& args, convert::CommandContext& ctx);

}  // namespace tolvo::cli::cmd
