#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tolvo::cli::config {

// Largest file a directory run reads.
inline constexpr std::uintmax_t kMaxFileBytes = 50u * 1024u * 1024u;

struct ReadError {
    std::string text;  // "open <path>: <reason>"
};

// A file's text, or the reading error.
std::variant<std::string, ReadError> readFileText(const std::filesystem::path& path);

struct DirEntry {
    std::string name;
    bool isDirectory = false;
};

// The entries of a directory in byte order of their names, or the listing error.
std::variant<std::vector<DirEntry>, std::string> sortedEntries(const std::filesystem::path& dir);

// Process environment variables "TOLVO_VAR_<NAME>=value" as NAME -> value;
// with `lowerCase` the name is lower-cased.
std::map<std::string, std::string> prefixedEnvironmentVariables(bool lowerCase);

}  // namespace tolvo::cli::config
