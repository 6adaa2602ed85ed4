#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "internal/convert/parse_result.h"

// The state of the git repository that holds a directory, as git reports it.
namespace tolvo::cli::gitfs {

struct GitStatusResult {
    bool isGitRepo = false;
    std::string branch;
    std::vector<std::string> modified, staged, untracked, deleted;
    std::int64_t ahead = 0, behind = 0;
    std::string lastCommitHash, lastCommitMessage, lastCommitDate;
    bool clean = false;
    std::string error;
};

// `deadline` is shared by all git runs of the call.
convert::Result<GitStatusResult> RunGitStatus(const std::string& dir,
                                              std::chrono::milliseconds deadline = std::chrono::seconds(10));
tolvo::common::OrderedJson gitStatusResultJson(const GitStatusResult& result);

// Reads `git status --porcelain=v2 --branch` output into the result.
void parsePorcelainStatus(const std::string& output, GitStatusResult& result);

}  // namespace tolvo::cli::gitfs
