/*
 * Converts push requests and the backend's verdicts to and from JSON, and sorts the verdicts into
 * applied and rejected. Reading leans towards rejection: a verdict counts as applied only when its
 * status says exactly that. The text forms give counts or verdict details for logging.
 */
#include "services/sync_batch/batch_push_records.h"

namespace tolvo {

using namespace json_read;

Json BatchPushRequest::toJson() const {
    Json list = Json::array();
    for (const auto& change : changes) list.push_back(change.toJson());
    return {{"changes", std::move(list)}};
}

std::string BatchPushRequest::toString() const {
    return "BatchPushRequest(changes: " + std::to_string(changes.size()) + ")";
}

BatchPushEntityResult BatchPushEntityResult::fromJson(const Json& map) {
    requireObject(map, "result");
    BatchPushEntityResult r;
    r.id = requiredInteger(map, "id");
    // A verdict without a status is taken as rejected, so a change is never treated as accepted by
    // default.
    r.status = text(map, "status", "rejected");
    r.updatedAt = optionalInteger(map, "updated_at");
    r.reason = optionalText(map, "reason");
    return r;
}

Json BatchPushEntityResult::toJson() const {
    Json j{{"id", id}, {"status", status}};
    // Both optional fields are written even when empty, as null, so the object has the same four
    // keys for applied and rejected verdicts.
    j["updated_at"] = updatedAt ? Json(*updatedAt) : Json(nullptr);
    j["reason"] = reason ? Json(*reason) : Json(nullptr);
    return j;
}

std::string BatchPushEntityResult::toString() const {
    if (isApplied()) {
        return "BatchPushEntityResult.applied(id: " + std::to_string(id) +
               ", updatedAt: " + (updatedAt ? std::to_string(*updatedAt) : "null") + ")";
    }
    return "BatchPushEntityResult.rejected(id: " + std::to_string(id) + ", reason: " + reason.value_or("null") + ")";
}

BatchPushResponse BatchPushResponse::fromJson(const Json& body) {
    requireObject(body, "push answer");
    const Json* data = present(body, "data");
    // The same unwrapping as for a pull answer: "data" is used only if it is an object, so a body
    // such as {"data": null, "results": []} is read at its top level.
    const Json& payload = data != nullptr && data->is_object() ? *data : body;
    BatchPushResponse r;
    // Missing results leave the list empty instead of failing; a value that is not a list is an
    // error.
    if (const Json* results = present(payload, "results")) {
        if (!results->is_array()) typeError("results", "list");
        for (const Json& item : *results) r.results.push_back(BatchPushEntityResult::fromJson(item));
    }
    r.serverTimestamp = integer(payload, "server_timestamp", 0);
    return r;
}

// Returns copies in the order of `results`. Together with rejected() it covers each verdict once,
// as both use the same test.
std::vector<BatchPushEntityResult> BatchPushResponse::applied() const {
    std::vector<BatchPushEntityResult> out;
    for (const auto& r : results)
        if (r.isApplied()) out.push_back(r);
    return out;
}

std::vector<BatchPushEntityResult> BatchPushResponse::rejected() const {
    std::vector<BatchPushEntityResult> out;
    for (const auto& r : results)
        if (!r.isApplied()) out.push_back(r);
    return out;
}

std::string BatchPushResponse::toString() const {
    return "BatchPushResponse(results: " + std::to_string(results.size()) +
           ", applied: " + std::to_string(applied().size()) + ", rejected: " + std::to_string(rejected().size()) +
           ", serverTimestamp: " + std::to_string(serverTimestamp) + ")";
}

}  // namespace tolvo
