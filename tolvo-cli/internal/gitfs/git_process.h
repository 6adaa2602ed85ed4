#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/convert/parse_result.h"

// Running a program from the search path with a deadline.
namespace tolvo::cli::gitfs {

// The full path of `name` on PATH, if there is one.
std::optional<std::string> findOnPath(const std::string& name);

struct ProcessOutput {
    std::string out, err;
};

// Runs `program` (a full path) with `args`, no standard input, until it ends
// or `until` passes (then it is killed). A start failure, a non-zero exit or
// the deadline gives an error text; the output collected so far is kept in `output`.
convert::Result<void> runUntil(const std::string& program, const std::vector<std::string>& args,
                               std::chrono::steady_clock::time_point until, ProcessOutput& output);

}  // namespace tolvo::cli::gitfs
