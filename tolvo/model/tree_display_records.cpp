#include "model/tree_display_records.h"

namespace tolvo {

Json AuthDisplayInfo::toJson() const {
    Json map = Json::object();
    map["auth"] = auth.toMap();
    map["isInherited"] = isInherited;
    map["inheritanceSource"] = inheritanceSource ? Json(*inheritanceSource) : Json(nullptr);
    map["sourceType"] = nodeTypeName(sourceType);
    map["sourceName"] = sourceName;
    return map;
}

std::string AuthDisplayInfo::toString() const {
    return "AuthDisplayInfo{auth: " + authTypeText(auth.type) + ", isInherited: " + (isInherited ? "true" : "false") +
           ", source: " + inheritanceSource.value_or("null") + "}";
}

std::string CollectionSelectionResult::toString() const {
    return "CollectionSelectionResult(selectedParentId: " + std::to_string(selectedParentId) +
           ", selectedParentName: " + selectedParentName + ", selectedParentType: NodeType." +
           std::string(nodeTypeName(selectedParentType)) + ", requestName: " + requestName +
           ", breadcrumb: " + breadcrumb + ")";
}

}  // namespace tolvo
