#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/batch_sync_dtos.h"
#include "model/json_read.h"

namespace tolvo {

// One entity the backend deleted since the last pull.
struct BatchDeletedEntityDTO {
    std::int64_t id{};
    std::string entityType{};
    std::int64_t deletedAt{};

    bool operator==(const BatchDeletedEntityDTO&) const = default;
    // "id" and "entity_type" are required; "deleted_at" is 0 when absent.
    static BatchDeletedEntityDTO fromJson(const Json& map);
    Json toJson() const;
};

// The decoded answer of a batch pull: the changed tree entities and the deleted ids.
struct BatchPullResponse {
    std::vector<BatchCollectionDTO> collections{};
    std::vector<BatchFolderDTO> folders{};
    std::vector<BatchRequestDTO> requests{};
    std::vector<BatchDeletedEntityDTO> deleted{};
    std::int64_t serverTimestamp{};
    std::optional<std::string> workspaceData{};

    bool operator==(const BatchPullResponse&) const = default;
    bool empty() const { return collections.empty() && folders.empty() && requests.empty() && deleted.empty(); }
    std::size_t recordCount() const { return collections.size() + folders.size() + requests.size() + deleted.size(); }

    // The body itself, or its "data" member when that is an object. Absent lists are empty.
    static BatchPullResponse fromJson(const Json& body);
};

}  // namespace tolvo
