#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Support files an export writes where the user may keep files of the same
// name: the lines the export needs are merged in, and every line the user
// wrote stays.
namespace tolvo::cli::exporter {

// The file's text, or nothing when it does not exist or cannot be read.
std::optional<std::string> readExistingFile(const std::string& path);

// `existing` with each of `needed` that it does not hold as a line appended.
std::string withLines(std::string existing, const std::vector<std::string>& needed);

// A "KEY=value" file (.env, .env.sample) with `entries` (key and the whole
// line for it) merged in: a line that assigns a key of `entries` is replaced
// by that entry's line when `replace`, else kept; entries whose key no line
// assigns are appended. Comments, blank lines and other keys stay as they are.
std::string withAssignments(const std::string& existing,
                            const std::vector<std::pair<std::string, std::string>>& entries, bool replace);

}  // namespace tolvo::cli::exporter
