#include "model/batch_sync_dtos.h"

namespace tolvo {
namespace {

// The tolerant reader of "auth_config" and "variables_data": null or an empty
// text gives none, a text itself, anything else its compact JSON text (so an
// object or a list sent in place of its JSON text reads the same).
std::optional<std::string> flexibleText(const Json& object, std::string_view key) {
    const Json* value = json_read::present(object, key);
    if (!value) return std::nullopt;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    return json_read::dump(*value);
}

std::optional<std::vector<Json>> optionalList(const Json& object, std::string_view key) {
    const Json* value = json_read::present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) json_read::typeError(key, "a list");
    return std::vector<Json>(value->begin(), value->end());
}

Json orNull(const auto& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::string withName(const char* record, std::int64_t id, const std::string& name) {
    return std::string(record) + "(id: " + std::to_string(id) + ", name: " + name;
}

}  // namespace

BatchCollectionDTO BatchCollectionDTO::fromJson(const Json& map) {
    using namespace json_read;
    requireObject(map, "collection");
    return {requiredInteger(map, "id"),          text(map, "name"),
            optionalText(map, "auth_type"),      flexibleText(map, "auth_config"),
            flag(map, "is_hidden", false),       real(map, "sort_order", 0),
            optionalText(map, "prescript"),      optionalText(map, "postscript"),
            flexibleText(map, "variables_data"), integer(map, "updated_at", 0),
            integer(map, "created_at", 0)};
}

Json BatchCollectionDTO::toJson() const {
    Json map = Json::object();
    map["id"] = id;
    map["name"] = name;
    map["auth_type"] = orNull(authType);
    map["auth_config"] = orNull(authConfig);
    map["is_hidden"] = isHidden;
    map["sort_order"] = sortOrder;
    map["prescript"] = orNull(prescript);
    map["postscript"] = orNull(postscript);
    map["variables_data"] = orNull(variablesData);
    map["updated_at"] = updatedAt;
    map["created_at"] = createdAt;
    return map;
}

std::string BatchCollectionDTO::toString() const {
    return withName("BatchCollectionDTO", id, name) + ", updatedAt: " + std::to_string(updatedAt) + ")";
}

BatchFolderDTO BatchFolderDTO::fromJson(const Json& map) {
    using namespace json_read;
    requireObject(map, "folder");
    return {requiredInteger(map, "id"),
            text(map, "name"),
            optionalInteger(map, "parent_collection_id"),
            optionalInteger(map, "parent_folder_id"),
            real(map, "sort_order", 0),
            optionalText(map, "auth_type"),
            flexibleText(map, "auth_config"),
            optionalFlag(map, "is_auth_overridden"),
            optionalText(map, "prescript"),
            optionalText(map, "postscript"),
            flexibleText(map, "variables_data"),
            integer(map, "updated_at", 0),
            integer(map, "created_at", 0)};
}

Json BatchFolderDTO::toJson() const {
    Json map = Json::object();
    map["id"] = id;
    map["name"] = name;
    map["parent_collection_id"] = orNull(parentCollectionId);
    map["parent_folder_id"] = orNull(parentFolderId);
    map["sort_order"] = sortOrder;
    map["auth_type"] = orNull(authType);
    map["auth_config"] = orNull(authConfig);
    map["is_auth_overridden"] = orNull(isAuthOverridden);
    map["prescript"] = orNull(prescript);
    map["postscript"] = orNull(postscript);
    map["variables_data"] = orNull(variablesData);
    map["updated_at"] = updatedAt;
    map["created_at"] = createdAt;
    return map;
}

std::string BatchFolderDTO::toString() const {
    return withName("BatchFolderDTO", id, name) + ", updatedAt: " + std::to_string(updatedAt) + ")";
}

BatchRequestDTO BatchRequestDTO::fromJson(const Json& map) {
    using namespace json_read;
    requireObject(map, "request");
    return {requiredInteger(map, "id"),
            text(map, "name"),
            optionalText(map, "url"),
            optionalText(map, "method"),
            optionalInteger(map, "parent_collection_id"),
            optionalInteger(map, "parent_folder_id"),
            real(map, "sort_order", 0),
            optionalText(map, "request_type"),
            optionalList(map, "parameters"),
            optionalList(map, "headers"),
            optionalText(map, "body_type"),
            optionalText(map, "body_content_type"),
            optionalText(map, "body_data"),
            optionalText(map, "auth_type"),
            flexibleText(map, "auth_config"),
            optionalFlag(map, "is_auth_overridden"),
            optionalText(map, "prescript"),
            optionalText(map, "postscript"),
            optionalFlag(map, "skip_parent_scripts"),
            flexibleText(map, "variables_data"),
            optionalText(map, "description"),
            integer(map, "updated_at", 0),
            integer(map, "created_at", 0)};
}

Json BatchRequestDTO::toJson() const {
    Json map = Json::object();
    map["id"] = id;
    map["name"] = name;
    map["url"] = orNull(url);
    map["method"] = orNull(method);
    map["parent_collection_id"] = orNull(parentCollectionId);
    map["parent_folder_id"] = orNull(parentFolderId);
    map["sort_order"] = sortOrder;
    map["request_type"] = orNull(requestType);
    map["parameters"] = orNull(parameters);
    map["headers"] = orNull(headers);
    map["body_type"] = orNull(bodyType);
    map["body_content_type"] = orNull(bodyContentType);
    map["body_data"] = orNull(bodyData);
    map["auth_type"] = orNull(authType);
    map["auth_config"] = orNull(authConfig);
    map["is_auth_overridden"] = orNull(isAuthOverridden);
    map["prescript"] = orNull(prescript);
    map["postscript"] = orNull(postscript);
    map["skip_parent_scripts"] = orNull(skipParentScripts);
    map["variables_data"] = orNull(variablesData);
    map["description"] = orNull(description);
    map["updated_at"] = updatedAt;
    map["created_at"] = createdAt;
    return map;
}

std::string BatchRequestDTO::toString() const {
    return withName("BatchRequestDTO", id, name) + ", method: " + method.value_or("null") +
           ", updatedAt: " + std::to_string(updatedAt) + ")";
}

}  // namespace tolvo
