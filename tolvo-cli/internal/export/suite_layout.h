#pragma once

#include <string_view>

// What a test-suite directory holds besides its folders.
namespace tolvo::cli::exporter {

// True for the sub-directories of a suite directory that are not request
// folders: "environments", the "runners" directory of the preset file, and
// every directory whose name begins with "." (.git, .github and the like).
inline bool isSuiteSupportDirectory(std::string_view name) {
    return name == "environments" || name == "runners" || name.starts_with(".");
}

}  // namespace tolvo::cli::exporter
