#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvo {

// One change sent in a batch push.
struct BatchPushChange {
    std::int64_t id = 0;
    std::string entityType;  // "collection", "folder" or "request"
    std::string operation;   // "create", "update" or "delete"
    nlohmann::ordered_json data = nlohmann::ordered_json::object();

    nlohmann::ordered_json toJson() const {
        return {{"id", id}, {"entity_type", entityType}, {"operation", operation}, {"data", data}};
    }
    bool operator==(const BatchPushChange&) const = default;
};

}  // namespace tolvo
