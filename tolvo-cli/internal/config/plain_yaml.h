#pragma once

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string_view>

namespace tolvo::cli::config {

// The document of a request file in the plain form the desktop application's export writes: a
// mapping of simple keys to plain scalars, double-quoted texts without escapes other than \" and
// \\, literal block texts ("|" or "|-") and empty values, one per line. The node is what the full
// parser gives for the same text (plain scalars tagged "?", quoted ones "!", empty values null),
// read some fifty times faster. nullopt for any other text, which the full parser reads then:
// other indentation, sequences, flow collections, comments after values, single quotes, other
// escapes, multi-line plain scalars, null words, repeated keys, tabs outside blocks, carriage
// returns, characters outside ASCII, anchors, tags, directives.
std::optional<YAML::Node> LoadPlainYaml(std::string_view text);

}  // namespace tolvo::cli::config
