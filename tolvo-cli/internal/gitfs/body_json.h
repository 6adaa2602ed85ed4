#pragma once

#include <yaml-cpp/yaml.h>

#include <string>

#include "internal/convert/yaml_tree.h"

// A request body between its JSON text (as the desktop application keeps it)
// and the `bodyData` mapping of a request file.
namespace tolvo::cli::gitfs {

// The body JSON rebuilt from a `bodyData` mapping: every body member with its
// default, overlaid by the mapping's keys; compact, keys in byte order.
// Empty for an empty mapping or one that cannot be encoded.
std::string buildRequestBodyContentJSON(const YAML::Node& mapping, const std::string& bodyType,
                                        const std::string& bodyContentType);
std::string buildRequestBodyContentJSON(const convert::YamlRef& mapping, const std::string& bodyType,
                                        const std::string& bodyContentType);

}  // namespace tolvo::cli::gitfs
