#include "services/environment_sync/environment_sync_records.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "model/date_time.h"

namespace tolvo {

using api::Json;

namespace {

std::string textOr(const Json& object, std::string_view key, std::string fallback) {
    return api::optionalText(object, key).value_or(std::move(fallback));
}

std::string timestampMember(const Json& object, std::string_view key) {
    return environmentTimestampToIso(api::present(object, key));
}

// The items of an array member, read one by one; absent is empty.
template <class T>
std::vector<T> listOf(const Json& object, std::string_view key) {
    std::vector<T> out;
    const Json* items = api::present(object, key);
    if (!items) return out;
    if (!items->is_array()) throw api::ApiRecordError("\"" + std::string(key) + "\" is not an array");
    for (const auto& item : *items) out.push_back(T::fromJson(api::requireObject(item, std::string(key) + " item")));
    return out;
}

std::vector<std::int64_t> deletedIdsOf(const std::vector<EnvironmentDeletedEntityDTO>& deleted, const char* type) {
    std::vector<std::int64_t> ids;
    for (const auto& d : deleted) {
        if (d.entityType == type) ids.push_back(d.id);
    }
    return ids;
}

}  // namespace

std::string environmentTimestampToIso(const Json* value) {
    if (value == nullptr) return "";
    if (value->is_string()) return value->get<std::string>();
    if (!value->is_number_integer() && !value->is_number_unsigned()) return "";
    const std::int64_t ms = value->get<std::int64_t>();
    std::int64_t seconds = ms / 1000, millis = ms % 1000;
    if (millis < 0) millis += 1000, seconds -= 1;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[96];  // room for any int in every field, so the text is never cut
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return text;
}

std::chrono::system_clock::time_point parseEnvironmentTimestamp(const std::string& text) {
    auto at = parseIsoTimestamp(text);
    if (!at) throw std::invalid_argument("Invalid date format: \"" + text + "\"");
    return *at;
}

// ---- push ----

Json EnvironmentSyncChange::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["entity_type"] = entityType;
    out["operation"] = operation;
    if (data) {
        Json sent = *data;
        if (entityType == "variable" && environmentId && sent.is_object() && !sent.contains("environment_id")) {
            sent["environment_id"] = *environmentId;
        }
        out["data"] = std::move(sent);
    }
    return out;
}

int EnvironmentSyncChange::sortPriority() const {
    if (entityType == "environment") {
        if (operation == "create") return 0;
        if (operation == "update") return 1;
        if (operation == "delete") return 5;
    } else if (entityType == "variable") {
        if (operation == "create") return 2;
        if (operation == "update") return 3;
        if (operation == "delete") return 4;
    }
    return 99;
}

Json EnvironmentBatchSyncRequest::toJson() const {
    Json list = Json::array();
    for (const auto& c : changes) list.push_back(c.toJson());
    return Json{{"changes", std::move(list)}};
}

EnvironmentSyncError EnvironmentSyncError::fromJson(const Json& json) {
    return {textOr(json, "code", "unknown"), textOr(json, "message", "Unknown error")};
}

EnvironmentBatchSyncAppliedData EnvironmentBatchSyncAppliedData::fromJson(const Json& json) {
    return {api::optionalText(json, "name"), api::optionalText(json, "key")};
}

EnvironmentBatchSyncResult EnvironmentBatchSyncResult::fromJson(const Json& json) {
    EnvironmentBatchSyncResult r;
    r.id = api::optionalInt(json, "id");
    r.entityType = api::optionalText(json, "entity_type");
    r.status = textOr(json, "status", "rejected");
    api::optionalInt(json, "updated_at");  // accepted, checked for its type, not kept
    r.reason = api::optionalText(json, "reason");
    if (const Json* error = api::present(json, "error")) {
        r.error = EnvironmentSyncError::fromJson(api::requireObject(*error, "\"error\""));
    }
    if (const Json* applied = api::present(json, "applied_data"); applied && applied->is_object()) {
        r.appliedData = EnvironmentBatchSyncAppliedData::fromJson(*applied);
    }
    return r;
}

std::int64_t EnvironmentBatchSyncResponse::successCount() const {
    std::int64_t n = 0;
    for (const auto& r : results) n += r.applied() ? 1 : 0;
    return n;
}

std::int64_t EnvironmentBatchSyncResponse::failureCount() const {
    return static_cast<std::int64_t>(results.size()) - successCount();
}

EnvironmentBatchSyncResponse EnvironmentBatchSyncResponse::fromJson(const Json& json) {
    api::requireObject(json, "push answer");
    EnvironmentBatchSyncResponse r;
    r.results = listOf<EnvironmentBatchSyncResult>(json, "results");
    r.serverTimestamp = api::optionalInt(json, "server_timestamp");
    r.syncMode = api::optionalText(json, "sync_mode");
    return r;
}

const EnvironmentBatchSyncResponse& EnvironmentBatchSyncResponse::empty() {
    static const EnvironmentBatchSyncResponse none;
    return none;
}

// ---- pull ----

EnvironmentDeletedEntityDTO EnvironmentDeletedEntityDTO::fromJson(const Json& json) {
    api::optionalInt(json, "deleted_at");  // accepted, not kept
    return {api::requiredInt(json, "id"), textOr(json, "entity_type", "environment")};
}

BatchPullVariable BatchPullVariable::fromJson(const Json& json) {
    BatchPullVariable v;
    v.id = api::requiredInt(json, "id");
    v.environmentId = api::intOr(json, "environment_id", 0);
    v.key = textOr(json, "key", "");
    v.value = textOr(json, "value", "");
    v.type = textOr(json, "type", "default");
    v.enabled = api::boolOr(json, "enabled", true);
    v.displayOrder = api::intOr(json, "display_order", 0);
    v.version = api::intOr(json, "version", 1);
    v.createdAt = timestampMember(json, "created_at");
    v.updatedAt = timestampMember(json, "updated_at");
    return v;
}

BatchPullEnvironment BatchPullEnvironment::fromJson(const Json& json) {
    BatchPullEnvironment e;
    e.id = api::requiredInt(json, "id");
    e.workspaceId = api::intOr(json, "workspace_id", 0);
    api::optionalInt(json, "created_by");  // accepted, not kept
    e.name = textOr(json, "name", "");
    e.description = api::optionalText(json, "description");
    e.version = api::intOr(json, "version", 1);
    e.createdAt = timestampMember(json, "created_at");
    e.updatedAt = timestampMember(json, "updated_at");
    e.variables = listOf<BatchPullVariable>(json, "variables");
    return e;
}

std::vector<std::int64_t> EnvironmentBatchPullResponse::deletedEnvironmentIds() const {
    return deletedIdsOf(deleted, "environment");
}

std::vector<std::int64_t> EnvironmentBatchPullResponse::deletedVariableIds() const {
    return deletedIdsOf(deleted, "variable");
}

EnvironmentBatchPullResponse EnvironmentBatchPullResponse::fromJson(const Json& json) {
    api::requireObject(json, "pull answer");
    EnvironmentBatchPullResponse r;
    r.environments = listOf<BatchPullEnvironment>(json, "environments");
    r.deleted = listOf<EnvironmentDeletedEntityDTO>(json, "deleted");
    r.serverTimestamp = api::intOr(json, "server_timestamp", 0);
    api::optionalText(json, "sync_mode");  // accepted, not kept
    return r;
}

// ---- server records ----

ServerEnvironmentVariable ServerEnvironmentVariable::from(const BatchPullVariable& p) {
    return {p.id,      p.environmentId, p.key,     p.value,     p.type,
            p.enabled, p.displayOrder,  p.version, p.createdAt, p.updatedAt};
}

Json ServerEnvironmentVariable::toJson() const {
    return Json{{"id", id},
                {"environment_id", envId},
                {"key", key},
                {"value", value},
                {"type", type},
                {"enabled", enabled},
                {"display_order", displayOrder},
                {"version", version},
                {"created_at", createdAt},
                {"updated_at", updatedAt}};
}

std::string ServerEnvironmentVariable::toString() const {
    return "ServerEnvironmentVariable(id: " + std::to_string(id) + ", key: " + key + ", type: " + type +
           ", envId: " + std::to_string(envId) + ")";
}

ServerEnvironment ServerEnvironment::from(const BatchPullEnvironment& p) {
    ServerEnvironment e;
    e.id = p.id;
    e.name = p.name;
    e.description = p.description;
    e.workspaceId = p.workspaceId;
    e.variableCount = static_cast<std::int64_t>(p.variables.size());
    e.version = p.version;
    e.createdAt = p.createdAt;
    e.updatedAt = p.updatedAt;
    return e;
}

std::chrono::system_clock::time_point ServerEnvironment::createdAtDateTime() const {
    return parseEnvironmentTimestamp(createdAt);
}

std::chrono::system_clock::time_point ServerEnvironment::updatedAtDateTime() const {
    return parseEnvironmentTimestamp(updatedAt);
}

Json ServerEnvironment::toJson() const {
    Json vars = nullptr;
    if (variables) {
        vars = Json::array();
        for (const auto& v : *variables) vars.push_back(v.toJson());
    }
    return Json{{"id", id},
                {"name", name},
                {"description", api::orNull(description)},
                {"workspace_id", workspaceId},
                {"created_by", api::orNull(createdBy)},
                {"is_active", api::orNull(isActive)},
                {"variable_count", variableCount},
                {"version", version},
                {"created_at", createdAt},
                {"updated_at", updatedAt},
                {"variables", std::move(vars)}};
}

std::string ServerEnvironment::toString() const {
    return "ServerEnvironment(id: " + std::to_string(id) + ", name: " + name +
           ", workspaceId: " + std::to_string(workspaceId) + ", variableCount: " + std::to_string(variableCount) + ")";
}

}  // namespace tolvo
