#include "model/node_type.h"

#include <array>

#include "model/text_case.h"

namespace tolvo {
namespace {
constexpr std::array<std::string_view, 3> kNodeTypeNames{"collection", "folder", "request"};
}

std::string_view nodeTypeName(NodeType type) {
    return kNodeTypeNames[static_cast<std::size_t>(type)];
}

std::optional<NodeType> NodeTypeParser::toNodeType(std::string_view text) {
    std::string lower = toLowerAscii(text);
    for (std::size_t i = 0; i < kNodeTypeNames.size(); ++i)
        if (kNodeTypeNames[i] == lower) return static_cast<NodeType>(i);
    return std::nullopt;
}

NodeType NodeTypeParser::toNodeTypeOrDefault(std::string_view text, NodeType fallback) {
    return toNodeType(text).value_or(fallback);
}

}  // namespace tolvo
