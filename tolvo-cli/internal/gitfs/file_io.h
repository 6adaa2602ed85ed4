#pragma once

#include <sys/types.h>
#include <functional>
#include <string>
#include <string_view>

#include "internal/convert/parse_result.h"

// Whole-file reads and writes of the git sync directory.
namespace tolvo::cli::gitfs {

// The file's bytes, or the operating system's text of why it failed.
convert::Result<std::string> readWholeFile(const std::string& path);
// Hands the file's bytes to `sink` piece by piece, through a fixed buffer.
convert::Result<void> readFileChunks(const std::string& path, const std::function<void(std::string_view)>& sink);

// Writes `path` + ".tmp" (created with `mode`, or truncated) and renames it
// onto `path`. A ".tmp" file left by a failed write is not removed.
convert::Result<void> atomicWriteFile(const std::string& path, std::string_view bytes, mode_t mode);

// Creates the directory and its missing parents with mode 0755.
convert::Result<void> makeDirs(const std::string& path);

// The error text of a failed system call, as the system words it.
std::string systemError(int error);

}  // namespace tolvo::cli::gitfs
