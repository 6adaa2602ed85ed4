#pragma once

// Small records the collection tree and its dialogs pass around.

#include <cstdint>
#include <optional>
#include <string>

#include "model/auth.h"
#include "model/node_type.h"

namespace tolvo {

// The authentication that the tree shows for a node, with where it comes from.
struct AuthDisplayInfo {
    Auth auth{};
    bool isInherited = false;
    std::optional<std::string> inheritanceSource{};  // "Parent" when the ancestor is not found
    NodeType sourceType = NodeType::collection;
    std::string sourceName{};

    bool operator==(const AuthDisplayInfo&) const = default;
    Json toJson() const;
    // "AuthDisplayInfo{auth: AuthType.<name>, isInherited: …, source: …}"
    std::string toString() const;
};

// Where the user chose to save a request.
struct CollectionSelectionResult {
    std::int64_t selectedParentId{};
    std::string selectedParentName{};
    NodeType selectedParentType = NodeType::collection;
    std::string requestName{};  // trimmed
    std::string breadcrumb{};

    bool operator==(const CollectionSelectionResult&) const = default;
    std::string toString() const;
};

// The selected node of a workspace.
struct SelectedNodeModel {
    std::int64_t nodeId{};

    bool operator==(const SelectedNodeModel&) const = default;
};

// One row of a popup menu.
struct PopupMenuItemData {
    std::string label{};

    bool operator==(const PopupMenuItemData&) const = default;
};

}  // namespace tolvo
