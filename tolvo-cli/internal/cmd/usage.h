#pragma once

#include <string>
#include <string_view>

namespace tolvo::cli::cmd {

// The program's overview of commands, flags and examples.
std::string usageText(std::string_view version);

}  // namespace tolvo::cli::cmd
