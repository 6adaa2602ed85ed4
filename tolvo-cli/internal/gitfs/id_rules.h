#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <optional>
#include <string>

#include "internal/convert/parse_result.h"
#include "internal/convert/yaml_tree.h"

// How ids are read from git sync YAML: numbers or decimal texts for the
// 64-bit ids, anything for the text ids of variables, headers and parameters.
namespace tolvo::cli::gitfs {

convert::Result<std::int64_t> parseInt64(const YAML::Node& value, const std::string& field);
convert::Result<std::int64_t> parseRequiredInt64ID(const YAML::Node& value, const std::string& field);
convert::Result<std::optional<std::int64_t>> parseOptionalInt64ID(const YAML::Node& value, const std::string& field);
std::string parseStringID(const YAML::Node& value);

// The same rules on a node of the quick tree.
convert::Result<std::int64_t> parseInt64(const convert::YamlRef& value, const std::string& field);
convert::Result<std::int64_t> parseRequiredInt64ID(const convert::YamlRef& value, const std::string& field);
convert::Result<std::optional<std::int64_t>> parseOptionalInt64ID(const convert::YamlRef& value,
                                                                  const std::string& field);
std::string parseStringID(const convert::YamlRef& value);

// The member of a mapping, or an undefined node when the document is not a mapping.
YAML::Node memberOf(const YAML::Node& map, const char* key);
convert::YamlRef memberOf(const convert::YamlRef& map, const char* key);

}  // namespace tolvo::cli::gitfs
