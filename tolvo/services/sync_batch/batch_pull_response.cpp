/*
 * Turns the answer of a batch pull into typed records. fromJson first finds the payload object,
 * then reads the four entity lists through one shared template, and last the cursor and workspace
 * data. A list of the wrong kind or an unreadable item stops the whole read, so no partly filled
 * response is returned.
 */
#include "services/sync_batch/batch_pull_response.h"

namespace tolvo {

using namespace json_read;

namespace {

// A list that is not there reads as empty. The key is passed on to both checks, so an error names
// the list it arose in.
template <class Record>
std::vector<Record> readList(const Json& payload, std::string_view key) {
    std::vector<Record> out;
    const Json* list = present(payload, key);
    if (list == nullptr) return out;
    if (!list->is_array()) typeError(key, "list");
    for (const Json& item : *list) out.push_back(Record::fromJson(requireObject(item, key)));
    return out;
}

}  // namespace

BatchDeletedEntityDTO BatchDeletedEntityDTO::fromJson(const Json& map) {
    requireObject(map, "deleted");
    // The id and the entity type must be present, since a deletion cannot be matched to a row
    // without them; a missing time becomes 0.
    return {requiredInteger(map, "id"), requiredText(map, "entity_type"), integer(map, "deleted_at", 0)};
}

Json BatchDeletedEntityDTO::toJson() const {
    return {{"id", id}, {"entity_type", entityType}, {"deleted_at", deletedAt}};
}

std::string BatchDeletedEntityDTO::toString() const {
    return "BatchDeletedEntityDTO(id: " + std::to_string(id) + ", entityType: " + entityType +
           ", deletedAt: " + std::to_string(deletedAt) + ")";
}

// Returns a reference into `body`, so the body must outlive it. A "data" value that is not an
// object is ignored and the body itself is read.
const Json& BatchPullResponse::payloadOf(const Json& body) {
    requireObject(body, "pull answer");
    if (const Json* data = present(body, "data"); data != nullptr && data->is_object()) return *data;
    return body;
}

BatchPullResponse BatchPullResponse::fromJson(const Json& body) {
    const Json& payload = payloadOf(body);
    BatchPullResponse r;
    r.collections = readList<BatchCollectionDTO>(payload, "collections");
    r.folders = readList<BatchFolderDTO>(payload, "folders");
    r.requests = readList<BatchRequestDTO>(payload, "requests");
    r.deleted = readList<BatchDeletedEntityDTO>(payload, "deleted");
    r.serverTimestamp = integer(payload, "server_timestamp", 0);
    r.workspaceData = optionalText(payload, "workspace_data");
    return r;
}

std::string BatchPullResponse::toString() const {
    return "BatchPullResponse(collections: " + std::to_string(collections.size()) +
           ", folders: " + std::to_string(folders.size()) + ", requests: " + std::to_string(requests.size()) +
           ", deleted: " + std::to_string(deleted.size()) + ", serverTimestamp: " + std::to_string(serverTimestamp) +
           ")";
}

}  // namespace tolvo
