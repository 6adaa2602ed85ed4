#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/auth.h"
#include "model/date_time.h"
#include "model/node_type.h"
#include "model/request_data.h"
#include "model/shared_optional.h"

namespace tolvo {

struct CollectionItemChanges;

// One item of the collection tree (a collection, folder or request) with its children.
struct CollectionItemModel {
    static constexpr std::int64_t kPlaceholderId = -1;  // caches and lookups skip it

    std::int64_t id{};
    std::string name{};
    std::optional<std::string> description{};
    NodeType type = NodeType::collection;
    bool isExpand = false;
    bool isSelected = false;
    bool isEditing = false;  // inline rename open; only the tree view sets it
    double sortOrder = 0;
    std::optional<std::int64_t> parentId{};  // absent for collections
    std::optional<TimePoint> createdAt{};
    // Shared between copies of the item (a tree copy copies no request or auth).
    SharedOptional<RequestData> requestData{};  // requests: at least method and auth type
    SharedOptional<Auth> authData{};            // collections and folders: their own auth
    std::vector<CollectionItemModel> collectionItemList{};

    bool operator==(const CollectionItemModel&) const = default;

    // Builds an item and its children from a summary map of the hierarchy
    // builder. Fails with RecordReadError on a missing or non-integer "id" and
    // on wrong kinds under the keys it reads; broken auth text leaves authData absent.
    static CollectionItemModel fromSummary(const Json& summary);

    // id, description, type, authData, createdAt, isSelected and isEditing are kept.
    CollectionItemModel copyWith(CollectionItemChanges changes) const;
};

// The changes that CollectionItemModel::copyWith applies; an absent field keeps its value.
struct CollectionItemChanges {
    std::optional<std::string> name{};
    std::optional<bool> isExpand{};
    std::optional<double> sortOrder{};
    std::optional<std::int64_t> parentId{};
    std::optional<RequestData> requestData{};
    std::optional<std::vector<CollectionItemModel>> collectionItemList{};
};

}  // namespace tolvo
