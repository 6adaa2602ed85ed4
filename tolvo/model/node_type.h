#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// The kind of a tree node; the tree table stores the value name.
enum class NodeType { collection, folder, request };

std::string_view nodeTypeName(NodeType type);

// Turns a node-type text into a NodeType, ignoring case.
struct NodeTypeParser {
    static std::optional<NodeType> toNodeType(std::string_view text);
    static NodeType toNodeTypeOrDefault(std::string_view text, NodeType fallback);
};

}  // namespace tolvo
