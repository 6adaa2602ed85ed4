#include <algorithm>
#include <cctype>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "data/workspace_database.h"

namespace tolvo {

namespace {

using Json = tolvo::common::OrderedJson;

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(begin, end - begin + 1);
}

std::string withoutFirst(std::string text, std::string_view prefix) {
    if (const auto at = text.find(prefix); at != std::string::npos) text.erase(at, prefix.size());
    return text;
}

std::string textMember(const Json& entry, const char* name) {
    const auto found = entry.find(name);
    if (found == entry.end() || found->is_null()) return {};
    return found->get<std::string>();  // another kind throws: an unexpected member
}

// Parameters and headers in the server's shape; entries blank in key and value are left out.
Json serverFormat(const Json* list) {
    Json out = Json::array();
    if (list == nullptr || list->is_null()) return out;
    if (!list->is_array()) throw Json::type_error::create(302, "expected a list", list);
    for (const auto& entry : *list) {
        const std::string key = trimmed(textMember(entry, "key"));
        const std::string value = trimmed(textMember(entry, "value"));
        if (key.empty() && value.empty()) continue;
        Json item = Json::object();
        item["id"] = entry.contains("id") ? entry["id"] : Json("");
        item["key"] = key;
        item["value"] = value;
        item["isEnabled"] = entry.value("active", false) ? 1 : 0;
        item["isSecret"] = 0;
        const auto order = entry.find("order");
        item["order"] =
            order != entry.end() && order->is_number() ? order->get<double>() : static_cast<double>(out.size());
        out.push_back(std::move(item));
    }
    return out;
}

const Json* member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<Json> decodeObject(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    try {
        auto json = common::parseJson<Json>(*text);
        if (json.is_object()) return json;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void addAuthMembers(Json& snapshot, const db::Node& node, bool withOverride) {
    const auto auth = decodeObject(node.authData);
    const Json* type = auth ? member(*auth, "type") : nullptr;
    const bool typed = type != nullptr && type->is_string();
    const std::string authType = typed ? withoutFirst(type->get<std::string>(), "AuthType.") : "none";
    snapshot["auth_type"] = authType;
    Json config = nullptr;
    if (typed && authType != "none" && authType != "inherit") {
        Json copy = *auth;
        copy.erase("type");
        copy.erase("is_auth_overridden");
        if (!copy.empty()) config = std::move(copy);
    }
    snapshot["auth_config"] = std::move(config);
    if (withOverride) {
        const Json* overridden = auth ? member(*auth, "is_auth_overridden") : nullptr;
        snapshot["is_auth_overridden"] =
            overridden != nullptr && overridden->is_boolean() ? *overridden : Json(nullptr);
    }
}

void addScriptMembers(Json& snapshot, const db::Node& node) {
    snapshot["prescript"] = node.prescript;
    snapshot["postscript"] = node.postscript;
    snapshot["variables_data"] = node.variablesData;
}

// The request members read from request_json; what a broken or odd request_json leaves
// unread falls back to the node's own columns.
struct RequestExtras {
    std::optional<std::string> variablesData;
    std::optional<bool> skipParentScripts;
    std::optional<std::string> prescript;
    std::optional<std::string> postscript;
};

void addRequestMembers(Json& snapshot, const Json& request, RequestExtras& extras) {
    snapshot["method"] = request.contains("method") ? request["method"] : Json(nullptr);
    snapshot["url"] = request.contains("url") ? request["url"] : Json(nullptr);
    const Json* params = member(request, "params");
    snapshot["parameters"] = serverFormat(params != nullptr ? params : member(request, "queryParams"));
    snapshot["headers"] = serverFormat(member(request, "headers"));
    if (const Json* body = member(request, "body"); body != nullptr && body->is_object()) {
        const Json* type = member(*body, "type");
        snapshot["body_type"] =
            withoutFirst(type != nullptr && !type->is_null() ? type->get<std::string>() : "none", "BodyType.");
        const Json* raw = member(*body, "rawContent");
        const Json* content = member(*body, "content");
        snapshot["body_content"] = raw != nullptr && !raw->is_null()           ? *raw
                                   : content != nullptr && !content->is_null() ? *content
                                                                               : Json("");
        const Json* mode = member(*body, "rawMode");
        const Json* contentType = member(*body, "contentType");
        snapshot["body_content_type"] = mode != nullptr && !mode->is_null()                 ? *mode
                                        : contentType != nullptr && !contentType->is_null() ? *contentType
                                                                                            : Json(nullptr);
    }
    snapshot["request_type"] = request.contains("requestType") ? request["requestType"] : Json(nullptr);
    if (const Json* v = member(request, "variablesData")) extras.variablesData = v->get<std::string>();
    if (const Json* v = member(request, "skipParentScripts")) extras.skipParentScripts = v->get<bool>();
    if (const Json* v = member(request, "prescript")) extras.prescript = v->get<std::string>();
    if (const Json* v = member(request, "postscript")) extras.postscript = v->get<std::string>();
}

Json freshSnapshot(const db::Node& node, std::int64_t version) {
    Json snapshot = Json::object();
    snapshot["name"] = node.name;
    snapshot["sort_order"] = node.sortOrder;
    snapshot["version"] = version;
    const std::string type = common::asciiLower(node.type);
    if (type == "collection") {
        snapshot["is_hidden"] = false;
        addAuthMembers(snapshot, node, false);
        addScriptMembers(snapshot, node);
    } else if (type == "folder") {
        addAuthMembers(snapshot, node, true);
        addScriptMembers(snapshot, node);
    } else if (type == "request") {
        snapshot["description"] = node.description ? Json(*node.description) : Json(nullptr);
        RequestExtras extras;
        if (node.requestJson) {
            try {
                addRequestMembers(snapshot, common::parseJson<Json>(*node.requestJson), extras);
            } catch (const std::exception&) {
                // Keeps what was read; the rest comes from the node's columns.
            }
        }
        snapshot["variables_data"] = extras.variablesData.value_or(node.variablesData);
        snapshot["skip_parent_scripts"] = extras.skipParentScripts.value_or(false);
        snapshot["prescript"] = extras.prescript.value_or(node.prescript);
        snapshot["postscript"] = extras.postscript.value_or(node.postscript);
        addAuthMembers(snapshot, node, true);
    }
    return snapshot;
}

Json snapshotFromPushData(const db::Node& node, Json data, std::int64_t version) {
    if (!data.is_object()) data = Json::object();
    data.erase("workspace_id");
    data.erase("modifiedFieldsSinceLastSync");
    data.erase("modified_fields_since_last_sync");
    data["version"] = version;
    data["parent_id"] = node.parentId ? Json(*node.parentId) : Json(nullptr);
    data["auth_data"] = node.authData ? Json(*node.authData) : Json(nullptr);
    const bool request = common::asciiLower(node.type) == "request";
    const auto requestJson = request ? decodeObject(node.requestJson) : std::nullopt;
    std::string variables = node.variablesData;
    if (requestJson) {
        if (const Json* v = member(*requestJson, "variablesData"); v != nullptr && v->is_string()) variables = *v;
    }
    data["variables_data"] = variables;
    if (request) {
        data["request_json"] = node.requestJson ? Json(*node.requestJson) : Json(nullptr);
        if (requestJson) {
            try {
                data["headers"] = serverFormat(member(*requestJson, "headers"));
            } catch (const std::exception&) {
                // Headers of an unexpected kind: the pushed ones stay.
            }
        }
    }
    return data;
}

}  // namespace

std::string buildNodeSyncSnapshot(const db::Node& node, const std::optional<tolvo::common::OrderedJson>& changeData,
                                  std::int64_t version) {
    return (changeData ? snapshotFromPushData(node, *changeData, version) : freshSnapshot(node, version)).dump();
}

}  // namespace tolvo
