#pragma once

#include <optional>
#include <string>

namespace tolvo {

// What decides whether an edit of a node's content counts for sync.
struct NodeContentRules {
    // The variables list with every value removed: per element `id`, `key`, `order` and
    // `enabled`, in list order. Any text that is not such a list gives "[]".
    static std::string stripVariableValues(const std::optional<std::string>& variablesJson);
    // Only a change of structure (keys, order, enabled flags, ids, count) marks a node.
    static bool hasVariableStructureChanged(const std::optional<std::string>& stored,
                                            const std::optional<std::string>& next);
    // Equal texts, or equal once both are read as auth records and written back.
    static bool isAuthDataEqual(const std::optional<std::string>& stored, const std::optional<std::string>& next);
};

}  // namespace tolvo
