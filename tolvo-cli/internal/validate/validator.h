#pragma once

#include <optional>
#include <string>

#include "internal/validate/collector.h"

namespace tolvo::cli::validate {

// Checks one YAML file of a sync directory; the result is recorded under
// `path` as given. The error text only when the file cannot be read.
std::optional<std::string> ValidateFile(const std::string& path, Collector& collector);

// Checks every ".yaml" file under `dir` (dot-directories below it skipped),
// then ids used twice and request parents that name no known id. Results are
// recorded under paths relative to `dir`.
std::optional<std::string> ValidateDirectory(const std::string& dir, Collector& collector);

}  // namespace tolvo::cli::validate
