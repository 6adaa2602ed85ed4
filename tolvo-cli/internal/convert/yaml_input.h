#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/convert/json_input.h"
#include "internal/convert/yaml_tree.h"

// Reading YAML input. Plain scalars resolve by the YAML 1.2 core schema
// (null, booleans, integers, reals), quoted ones are texts; mapping keys keep
// their file order. A document whose aliases would expand past the node
// budget of its size is refused when loaded, so nested aliases cannot blow up
// in any reader of the tree. Failures throw DecodeError.
namespace tolvo::cli::convert {

YAML::Node loadYamlOrThrow(std::string_view text);
Json yamlToJson(const YAML::Node& node);
Json yamlToJson(const YamlRef& node);
Json parseYamlOrThrow(std::string_view text);

// Strict field readers on a mapping node: absent or null read as empty. Each reads a yaml-cpp
// node and a node of the quick tree (yaml_tree.h) alike.
YAML::Node yamlMember(const YAML::Node& map, const char* key);
YamlRef yamlMember(const YamlRef& map, const char* key);
std::string yamlText(const YAML::Node& map, const char* key);  // any scalar, as written
std::string yamlText(const YamlRef& map, const char* key);
bool yamlBool(const YAML::Node& map, const char* key);
bool yamlBool(const YamlRef& map, const char* key);
std::int64_t yamlInt(const YAML::Node& map, const char* key);  // a real is cut toward zero
std::int64_t yamlInt(const YamlRef& map, const char* key);
YAML::Node yamlMap(const YAML::Node& map, const char* key);  // null node when absent
YamlRef yamlMap(const YamlRef& map, const char* key);
YAML::Node yamlList(const YAML::Node& map, const char* key);  // null node when absent
YamlRef yamlList(const YamlRef& map, const char* key);

}  // namespace tolvo::cli::convert
