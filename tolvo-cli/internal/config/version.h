#pragma once

#include <string_view>

namespace tolvo::cli {

// The program's version, the project's own (set once, in the build): printed by --version, shown
// in the usage text, attached to every log entry and sent in the runs' User-Agent.
extern const std::string_view kVersion;

}  // namespace tolvo::cli
