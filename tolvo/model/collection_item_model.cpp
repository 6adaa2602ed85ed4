#include "model/collection_item_model.h"

#include <re2/re2.h>

#include "model/text_case.h"

namespace tolvo {
namespace {

std::optional<TimePoint> readCreatedAt(const Json& summary) {
    const Json* value = json_read::present(summary, "createdAt");
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
    return parseIsoTimestamp(value->get_ref<const std::string&>());
}

std::optional<Auth> readOwnAuth(const Json& summary) {
    auto text = json_read::optionalText(summary, "authData");
    if (!text || isBlank(*text)) return std::nullopt;
    try {
        Json decoded = json_read::parse(*text);
        if (!decoded.is_object()) return std::nullopt;
        return Auth::fromMap(decoded);
    } catch (const RecordReadError&) {
        return std::nullopt;
    }
}

// The request is not parsed in full: the tree only needs the method and the
// auth type, and request texts can be large.
std::optional<RequestData> readRequestSummary(const Json& summary) {
    auto text = json_read::optionalText(summary, "requestJson");
    if (!text || isBlank(*text)) return std::nullopt;
    static const RE2 kMethod(R"re("method"\s*:\s*"(\w+)")re");
    static const RE2 kAuthType(R"re("auth"\s*:\s*\{[^}]*"type"\s*:\s*"([^"]+)")re");
    std::string method = "GET";
    std::string authType;
    RE2::PartialMatch(*text, kMethod, &method);
    RE2::PartialMatch(*text, kAuthType, &authType);
    RequestData request{.method = method};
    request.auth.type = authTypeFromText(authType).value_or(AuthType::none);
    return request;
}

std::vector<CollectionItemModel> readChildren(const Json& summary) {
    std::vector<CollectionItemModel> children;
    const Json* list = json_read::present(summary, "children");
    if (!list) return children;
    if (!list->is_array()) json_read::typeError("children", "a list");
    for (const Json& element : *list)
        if (element.is_object()) children.push_back(CollectionItemModel::fromSummary(element));
    return children;
}

double readSortOrder(const Json& summary) {
    if (json_read::present(summary, "sortOrder")) return json_read::real(summary, "sortOrder", 0);
    return json_read::real(summary, "index", 0);
}

}  // namespace

CollectionItemModel CollectionItemModel::fromSummary(const Json& summary) {
    json_read::requireObject(summary, "tree item");
    CollectionItemModel item;
    item.collectionItemList = readChildren(summary);
    item.type = NodeTypeParser::toNodeTypeOrDefault(json_read::text(summary, "type"), NodeType::collection);
    item.createdAt = readCreatedAt(summary);
    if (item.type == NodeType::request)
        item.requestData = readRequestSummary(summary);
    else
        item.authData = readOwnAuth(summary);
    item.id = json_read::requiredInteger(summary, "id");
    item.name = json_read::text(summary, "name");
    item.sortOrder = readSortOrder(summary);
    item.parentId = json_read::optionalInteger(summary, "parentId");
    item.isExpand = json_read::flag(summary, "isExpand", false);
    item.isSelected = json_read::flag(summary, "isSelected", false);
    return item;
}

CollectionItemModel CollectionItemModel::copyWith(CollectionItemChanges changes) const {
    CollectionItemModel copy = *this;
    if (changes.name) copy.name = std::move(*changes.name);
    if (changes.isExpand) copy.isExpand = *changes.isExpand;
    if (changes.sortOrder) copy.sortOrder = *changes.sortOrder;
    if (changes.parentId) copy.parentId = changes.parentId;
    if (changes.requestData) copy.requestData = std::move(changes.requestData);
    if (changes.collectionItemList) copy.collectionItemList = std::move(*changes.collectionItemList);
    return copy;
}

}  // namespace tolvo
