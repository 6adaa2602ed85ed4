#pragma once

#include <string_view>

namespace tolvo::cli {

// The program's version: printed by --version, shown in the usage text and
// attached to every log entry.
inline constexpr std::string_view kVersion = "0.8.1";

}  // namespace tolvo::cli
