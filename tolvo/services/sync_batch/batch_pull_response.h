#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/batch_sync_dtos.h"
#include "model/json_read.h"

namespace tolvo {

// An entity the backend deleted since the pull cursor.
struct BatchDeletedEntityDTO {
    std::int64_t id = 0;
    std::string entityType;
    std::int64_t deletedAt = 0;

    static BatchDeletedEntityDTO fromJson(const Json& map);
    Json toJson() const;
    std::string toString() const;
    bool operator==(const BatchDeletedEntityDTO&) const = default;
};

// What one batch pull brought: changed entities, deletions and the cursor for the next pull.
struct BatchPullResponse {
    std::vector<BatchCollectionDTO> collections;
    std::vector<BatchFolderDTO> folders;
    std::vector<BatchRequestDTO> requests;
    std::vector<BatchDeletedEntityDTO> deleted;
    std::int64_t serverTimestamp = 0;
    std::optional<std::string> workspaceData;

    // The payload object of a pull answer: its "data" object when it has one, else the body.
    static const Json& payloadOf(const Json& body);
    // Throws RecordReadError on a body that is not an object or on unreadable items.
    static BatchPullResponse fromJson(const Json& body);
    bool isEmpty() const { return collections.empty() && folders.empty() && requests.empty() && deleted.empty(); }
    std::size_t entityCount() const { return collections.size() + folders.size() + requests.size() + deleted.size(); }
    std::string toString() const;
    bool operator==(const BatchPullResponse&) const = default;
};

}  // namespace tolvo
