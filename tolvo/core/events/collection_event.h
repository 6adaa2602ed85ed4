#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/request_data.h"

namespace tolvo {

// Change notices of the collection tree and of cookies. Each record carries
// the time its emitter made it.
struct NodeCreated {
    std::int64_t nodeId{};
    std::optional<std::int64_t> parentId{};  // absent for a collection
    std::string type{};                      // "collection", "folder" or "request"
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct NodeRenamed {
    std::int64_t nodeId{};
    std::string newName{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct NodeDeleted {
    std::int64_t nodeId{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct NodesDeleted {
    std::vector<std::int64_t> nodeIds{};
    std::optional<std::string> source{};  // "batch_pull", "discard", or absent for a deletion in the tree
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct NodeSyncDataUpdated {
    std::int64_t nodeId{};
    std::string nodeType{};
    std::string source = "batch_pull";
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct NodeAuthChanged {
    std::int64_t nodeId{};
    std::string nodeType{};  // "collection" or "folder"
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct NodeVariablesChanged {
    std::int64_t nodeId{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct NodeRequestTypeChanged {
    std::int64_t nodeId{};
    std::string newMethod{};
    RequestData requestData{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct RequestCreated {
    std::int64_t nodeId{};
    std::optional<std::int64_t> parentId{};
    std::string requestName{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

struct CookieUpdated {
    std::string domain{};
    std::string cookieName{};
    std::int64_t workspaceId{};
    std::string action{};  // "saved", "updated", "enabled" or "disabled"
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

using CollectionEvent =
    std::variant<NodeCreated, NodeRenamed, NodeDeleted, NodesDeleted, NodeSyncDataUpdated, NodeAuthChanged,
                 NodeVariablesChanged, NodeRequestTypeChanged, RequestCreated, CookieUpdated>;

// "NodeCreated(nodeId: 5, parentId: null, type: collection)" and the like.
std::string toString(const CollectionEvent& event);

}  // namespace tolvo
