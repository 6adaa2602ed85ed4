#pragma once

#include <string_view>

// What a test-suite directory holds besides its folders.
namespace tolvo::cli::config {

// The folder of a collection's directory that holds copies of the files its requests send.
inline constexpr std::string_view kCopiedFilesDirectory = "files";

// True for the sub-directories of a suite directory that are not request
// folders: "environments", the "runners" directory of the preset file, the
// "files" the requests send, and every directory whose name begins with "."
// (.git, .github and the like).
inline bool isSuiteSupportDirectory(std::string_view name) {
    return name == "environments" || name == "runners" || name == kCopiedFilesDirectory || name.starts_with(".");
}

}  // namespace tolvo::cli::config
