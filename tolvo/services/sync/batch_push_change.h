#pragma once

#include "common/json/ordered_json.h"

#include <cstdint>
#include <string>

namespace tolvo {

// One change sent in a batch push.
struct BatchPushChange {
    std::int64_t id = 0;
    std::string entityType;  // "collection", "folder" or "request"
    std::string operation;   // "create", "update" or "delete"
    tolvo::common::OrderedJson data = tolvo::common::OrderedJson::object();

    tolvo::common::OrderedJson toJson() const {
        return {{"id", id}, {"entity_type", entityType}, {"operation", operation}, {"data", data}};
    }
    bool operator==(const BatchPushChange&) const = default;
};

}  // namespace tolvo
