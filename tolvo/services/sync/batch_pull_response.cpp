/*
 * Decodes the answer of a batch pull into typed entity lists, deletions, a server timestamp and
 * optional workspace data. The decoder settles on one source object, and the lists all go through
 * one template that hands each item to its record type.
 */
#include "services/sync/batch_pull_response.h"

namespace tolvo {
namespace {

// Each item passes through requireObject under the list's key, so a stray non-object is not
// silently skipped; an absent list gives an empty vector.
template <typename Record>
std::vector<Record> records(const Json& object, std::string_view key) {
    std::vector<Record> result;
    const Json* list = json_read::present(object, key);
    if (!list) return result;
    if (!list->is_array()) json_read::typeError(key, "a list");
    for (const Json& item : *list) result.push_back(Record::fromJson(json_read::requireObject(item, key)));
    return result;
}

}  // namespace

BatchDeletedEntityDTO BatchDeletedEntityDTO::fromJson(const Json& map) {
    return {.id = json_read::requiredInteger(map, "id"),
            .entityType = json_read::requiredText(map, "entity_type"),
            .deletedAt = json_read::integer(map, "deleted_at", 0)};
}

Json BatchDeletedEntityDTO::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["entity_type"] = entityType;
    out["deleted_at"] = deletedAt;
    return out;
}

BatchPullResponse BatchPullResponse::fromJson(const Json& body) {
    const Json& object = json_read::requireObject(body, "batch pull answer");
    const auto data = object.find("data");
    // Both branches are references into `body`, so nothing is copied; a "data" member of another
    // kind falls back to the top level.
    const Json& source = data != object.end() && data->is_object() ? *data : object;
    BatchPullResponse response;
    response.collections = records<BatchCollectionDTO>(source, "collections");
    response.folders = records<BatchFolderDTO>(source, "folders");
    response.requests = records<BatchRequestDTO>(source, "requests");
    response.deleted = records<BatchDeletedEntityDTO>(source, "deleted");
    response.serverTimestamp = json_read::integer(source, "server_timestamp", 0);
    response.workspaceData = json_read::optionalText(source, "workspace_data");
    return response;
}

}  // namespace tolvo
