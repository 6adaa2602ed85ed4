/*
 * Declares a comparison that takes a payload stream and a directory and gives either an error or a
 * result sorted into one-sided, modified and unchanged entities, plus its JSON form.
 */
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "common/json/ordered_json.h"
#include "internal/convert/parse_result.h"

// Comparing a workspace payload with a git sync directory, entity by entity.
namespace tolvo::cli::gitfs {

struct DiffEntity {
    std::string entityType;
    std::int64_t id = 0;
    std::string name, filePath;
};

struct ModifiedEntity {
    std::string entityType;
    std::int64_t id = 0;
    std::string name, filePath;
    std::vector<std::string> changedFields;
};

struct GitDiffResult {
    std::vector<DiffEntity> dbOnly, fileOnly;
    std::vector<ModifiedEntity> modified;
    // Just a number: unlike the other outcomes, this one keeps no entity list.
    std::int64_t unchanged = 0;
};

convert::Result<GitDiffResult> RunGitDiff(std::istream& input, const std::string& dir);
tolvo::common::OrderedJson gitDiffResultJson(const GitDiffResult& result);

}  // namespace tolvo::cli::gitfs
