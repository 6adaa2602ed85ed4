#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/payload_reader.h"
#include "internal/logger/logger.h"

namespace tolvo::cli::config {

using VarMap = std::map<std::string, std::string>;

// The run payload of a collection directory: a directory holding
// "collection.yaml" is read as a YAML collection, any other as the JSON
// layout ("collection.json", folder sub-directories, request files and
// "environments/*.env.json" templates). `envName` picks the environment,
// `vars` are the --var overrides. The payload gets its defaults but is not
// validated.
PayloadResult LoadFromDirectoryWithLogger(const std::string& dir, const std::string& envName, const VarMap& vars,
                                          logger::Logger& log);

// True when an entry named "collection.yaml" exists in `dir`.
bool isYAMLDirectory(const std::string& dir);

// The .env a run of `dir` reads (the workspace directory's above it first, a link that leads out
// of `dir` refused), or why it is refused.
std::variant<VarMap, std::string> dotEnvOf(const std::string& dir);

// The directory a git export of a whole workspace writes above its collections, when `dir` is
// one of them: it holds the workspace's environments/ (when it has any), .env and the .tolvo/
// documents. None when `dir` has an environments/ or .tolvo/ of its own, or the directory above
// it has neither.
std::optional<std::filesystem::path> exportRootAbove(const std::filesystem::path& dir);

PayloadResult loadFromYAMLDirectory(const std::string& dir, const std::string& envName, const VarMap& vars);

}  // namespace tolvo::cli::config
