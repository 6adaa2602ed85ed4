#include "model/node_type.h"

#include "common/text/ascii_case.h"
#include "model/enum_names.h"

#include "model/text_case.h"

namespace tolvo {
namespace {
constexpr auto kNodeTypeNames = enumNames<NodeType>("collection", "folder", "request");
}

std::string_view nodeTypeName(NodeType type) {
    return kNodeTypeNames.name(type);
}

std::optional<NodeType> NodeTypeParser::toNodeType(std::string_view text) {
    return kNodeTypeNames.fromName(common::asciiLower(text));
}

NodeType NodeTypeParser::toNodeTypeOrDefault(std::string_view text, NodeType fallback) {
    return toNodeType(text).value_or(fallback);
}

}  // namespace tolvo
