#pragma once

#include <string>

// Progress lines of the git commands on standard error, each after the local
// date and time ("2026/01/31 14:05:09 ").
namespace tolvo::cli::gitfs {

void plainLog(const std::string& line);

}  // namespace tolvo::cli::gitfs
