/*
 * Turns the sidebar's flat rows into nested items by telling the generic build how to read, order
 * and make each one. The selected id and the per-method summaries reach the items through the
 * makeItem lambda.
 */
#include "repository/collections/collection_tree_builder.h"

#include <map>

#include "model/date_time.h"

namespace tolvo {

std::vector<CollectionItemModel> CollectionTreeBuilder::buildFullTree(const std::vector<FlatTreeNode>& rows,
                                                                      std::int64_t selectedId) {
    // Requests with one method share one summary.
    std::map<std::string, SharedOptional<RequestData>> summaries;
    Spec<FlatTreeNode> spec{
        .parentOf = [](const FlatTreeNode& r) { return r.parentId; },
        .idOf = [](const FlatTreeNode& r) { return r.id; },
        .keyOf =
            [](const FlatTreeNode& r) {
                return SiblingKey{r.type, r.sortOrder, r.createdAt};
            },
        .makeItem =
            [selectedId, &summaries](const FlatTreeNode& r) {
                CollectionItemModel item;
                item.id = r.id;
                item.name = r.name;
                // Unknown type text becomes a collection, so the row still appears in the tree.
                item.type = NodeTypeParser::toNodeTypeOrDefault(r.type, NodeType::collection);
                item.isExpand = r.isExpand;
                item.isSelected = r.id == selectedId;
                item.sortOrder = r.sortOrder;
                item.parentId = r.parentId;
                // Seconds to milliseconds: 1700000000 becomes 1700000000000.
                item.createdAt = fromEpochMilliseconds(r.createdAt * 1000);
                if (item.type == NodeType::request && r.method) {
                    auto& summary = summaries[*r.method];
                    // Filled by the first request with this method, so 300 GET requests build one
                    // RequestData. A request without a method keeps requestData unset.
                    if (!summary) summary = RequestData{.method = *r.method};
                    item.requestData = summary;
                }
                return item;
            },
    };
    return build(rows, spec);
}

}  // namespace tolvo
