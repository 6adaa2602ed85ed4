#pragma once

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The same document as its entries in file order, without the node tree, which costs most of
// the reading: a collection directory reads each request file twice (checked, then run).
struct PlainEntry {
    enum class Kind { Plain, Quoted, Null };  // tagged "?", "!" or a null node
    std::string key;
    std::string value;
    Kind kind = Kind::Null;
};
std::optional<std::vector<PlainEntry>> ReadPlainYaml(std::string_view text);
// The node of one entry's value, as the parser gives it.
YAML::Node PlainNode(const PlainEntry& entry);

}  // namespace tolvo::cli::config
