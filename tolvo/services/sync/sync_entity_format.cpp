/*
 * Turns tree nodes into change records for the backend and pulled request records into local
 * request JSON. On push, each builder writes the node's own fields, adds parent ids and auth
 * fields where they apply, and passes lists through converters that reshape rows, replace
 * credentials in headers and leave out variable values. A request whose stored JSON can't be read
 * is still pushed, with default request fields. On pull, buildRequestJson assembles the local form
 * from the record's columns. No state is kept between calls, apart from constant tables and a
 * compiled pattern.
 */
#include "services/sync/sync_entity_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <re2/re2.h>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "core/validation/url_param_utils.h"
#include "model/text_case.h"
#include "services/sync/sync_auth_conversion.h"
#include "services/sync/sync_body_helpers.h"

namespace tolvo {

namespace {

using ojson = tolvo::common::OrderedJson;

std::string trim(const std::string& s) {
    return trimAsciiWhitespace(s);
}

// A restored node is sent as a create; any other pending operation becomes an update.
std::string operationOf(const db::Node& node) {
    const auto& op = node.pendingSyncOperation;
    return op == "create" || op == "restore" ? "create" : "update";
}

ojson idOrNull(const std::optional<std::int64_t>& id) {
    return id ? ojson(*id) : ojson(nullptr);
}

// Compiled once, on first use. A name starts with a letter or underscore and goes on with letters,
// digits or underscores, so {{a_1}} matches, while {{1a}} and {{ a }} don't.
const RE2& validVariablePattern() {
    static const RE2 pattern(R"(\{\{[a-zA-Z_][a-zA-Z0-9_]*\}\})");
    return pattern;
}

// Matches don't overlap: the search resumes after the whole needle, so "{{{" holds "{{" once and
// "{{{{" holds it twice.
std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// Compares the number of well-formed references with the number of brace pairs. "Bearer {{token}}"
// gives 1, 1 and 1 and is accepted; "{{a}} {{b-c}}" gives one match against two "{{" and is
// refused. A value with no reference is refused too.
bool onlyVariableReferences(const std::string& value) {
    std::size_t matches = 0;
    re2::StringPiece input(value);
    while (RE2::FindAndConsume(&input, validVariablePattern())) ++matches;
    return matches > 0 && countOf(value, "{{") == matches && countOf(value, "}}") == matches;
}

// Compares whole names, so the caller must pass the name in lower case.
bool isSensitiveHeader(const std::string& lowerName) {
    static const std::array<const char*, 9> names = {"authorization", "x-api-key",           "api-key",
                                                     "x-auth-token",  "x-access-token",      "cookie",
                                                     "set-cookie",    "proxy-authorization", "www-authenticate"};
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return lowerName == n; });
}

// Keeps the scheme readable and drops what follows it: "bearer abc" becomes "Bearer
// <your_bearer_token>". The prefixes end in a space, so a bare "Bearer" or an unlisted scheme gets
// the general placeholder.
std::string authorizationPlaceholder(const std::string& value) {
    static const std::array<std::pair<const char*, const char*>, 11> schemes = {{
        {"bearer ", "Bearer <your_bearer_token>"},
        {"basic ", "Basic <your_credentials>"},
        {"digest ", "Digest <your_credentials>"},
        {"hoba ", "HOBA <your_credentials>"},
        {"mutual ", "Mutual <your_credentials>"},
        {"negotiate ", "Negotiate <your_credentials>"},
        {"oauth ", "OAuth <your_token>"},
        {"scram-sha-1 ", "SCRAM-SHA-1 <your_credentials>"},
        {"scram-sha-256 ", "SCRAM-SHA-256 <your_credentials>"},
        {"vapid ", "VAPID <your_credentials>"},
        {"aws4-hmac-sha256 ", "AWS4-HMAC-SHA256 <your_credentials>"},
    }};
    auto lowered = common::asciiLower(value);
    for (const auto& [prefix, placeholder] : schemes) {
        if (lowered.starts_with(prefix)) return placeholder;
    }
    return "<redacted_auth>";
}

// Builds the placeholder from the header's name: x-api-key gives "<redacted_x_api_key>".
std::string redactedValue(const std::string& lowerName, const std::string& value) {
    if (lowerName == "authorization") return authorizationPlaceholder(value);
    auto name = lowerName;
    std::replace(name.begin(), name.end(), '-', '_');
    return "<redacted_" + name + ">";
}

// A text entry where present; throws nlohmann type_error when it is another type.
std::optional<std::string> optionalText(const nlohmann::json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

// The request fields read from a parsed request JSON; throws on a value of the wrong type.
void addRequestFields(ojson& data, const nlohmann::json& json, const db::Node& node) {
    // find() on a non-object just reports nothing found, which would pass off bad JSON as a
    // request full of defaults. Throwing sends the caller to its fallback instead.
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "request JSON is not an object", nullptr);
    // Missing and null both give the fallback; a value that is present is copied as it stands,
    // without a type check.
    auto valueOr = [&](const char* key, ojson fallback) {
        auto it = json.find(key);
        return it == json.end() || it->is_null() ? fallback : ojson(*it);
    };
    // Null stands for "not there", which the caller can tell from an empty array; another type
    // throws.
    auto arrayAt = [&](const char* key) -> nlohmann::json {
        auto it = json.find(key);
        if (it == json.end() || it->is_null()) return nullptr;
        if (!it->is_array())
            throw nlohmann::json::type_error::create(302, std::string(key) + " is not an array", nullptr);
        return *it;
    };
    data["method"] = valueOr("method", "GET");
    data["url"] = valueOr("url", "");
    auto params = arrayAt("params");
    // queryParams is read only when params is missing or null. An empty params array counts as
    // present and is kept.
    if (params.is_null()) params = arrayAt("queryParams");
    data["parameters"] = SyncEntityFormat::convertToServerFormat(params);
    // Conversion comes first because it trims the keys: " Authorization " would not match the list
    // of sensitive names otherwise.
    data["headers"] =
        SyncEntityFormat::sanitizeHeadersForPush(SyncEntityFormat::convertToServerFormat(arrayAt("headers")));

    auto body = json.find("body");
    if (body != json.end() && !body->is_null()) {
        if (!body->is_object()) throw nlohmann::json::type_error::create(302, "body is not an object", nullptr);
        data["body_type"] = SyncBodyHelpers::mapBodyTypeToServer(optionalText(*body, "type"));
        auto wrapped = SyncBodyHelpers::wrapBodyForServer(*body);
        data["body_data"] = wrapped ? ojson(*wrapped) : ojson(nullptr);
        data["body_content_type"] = SyncBodyHelpers::extractBodyContentType(*body);
    } else {
        data["body_type"] = "none";
        data["body_data"] = nullptr;
        data["body_content_type"] = "";
    }
    data["request_type"] = valueOr("requestType", "collection");
    // A script in the JSON wins even when it is empty; the node's own column is used only when the
    // key is missing or null.
    data["prescript"] = optionalText(json, "prescript").value_or(node.prescript);
    data["postscript"] = optionalText(json, "postscript").value_or(node.postscript);
    auto skip = json.find("skipParentScripts");
    // A value that isn't a boolean throws here, and the whole request then gets the fallback
    // fields.
    data["skip_parent_scripts"] = skip != json.end() && !skip->is_null() ? skip->get<bool>() : false;
    data["variables_data"] =
        SyncEntityFormat::stripAndParseVariables(optionalText(json, "variablesData").value_or(node.variablesData));
}

// Extracts the auth object as text for SyncAuthConversion. It is read apart from the other request
// fields, so auth can still be pushed when one of those has the wrong type. A missing or
// non-object auth gives no text.
std::optional<std::string> requestAuthSource(const std::optional<std::string>& requestJson) {
    if (!requestJson) return std::nullopt;
    auto parsed = common::parseJson<ojson>(*requestJson, false);
    if (!parsed.is_object()) return std::nullopt;
    auto auth = parsed.find("auth");
    if (auth == parsed.end() || !auth->is_object()) return std::nullopt;
    return auth->dump();
}

// Writes both keys in each case, with null for an id that doesn't apply.
void addParentIds(ojson& data, const db::Node& node, const NodesById& known) {
    auto parents = SyncEntityFormat::resolveParentIds(node, known);
    data["parent_collection_id"] = idOrNull(parents.collectionId);
    data["parent_folder_id"] = idOrNull(parents.parentFolderId);
}

}  // namespace

// For a request in folder 20 inside collection 10 the result is collection 10 and folder 20;
// directly under the collection it is 10 and no folder. A parent that isn't in the map is taken to
// be a collection, and a node without a parent gets neither id.
ParentIds SyncEntityFormat::resolveParentIds(const db::Node& node, const NodesById& known) {
    if (!node.parentId) return {};
    auto parent = known.find(*node.parentId);
    if (parent != known.end() && parent->second.type == "collection") return {parent->second.id, std::nullopt};
    if (parent != known.end() && parent->second.type == "folder") {
        return {findRootCollectionId(parent->second, known), parent->second.id};
    }
    return {*node.parentId, std::nullopt};
}

std::optional<std::int64_t> SyncEntityFormat::findRootCollectionId(const db::Node& start, const NodesById& known) {
    const db::Node* node = &start;
    // The step limit ends the walk if parent links form a loop. Where the chain leaves the map,
    // the last parent id is taken as the collection; a chain that ends in a node other than a
    // collection gives none.
    for (int step = 0; step < 100; ++step) {
        if (node->type == "collection") return node->id;
        if (!node->parentId) return std::nullopt;
        auto parent = known.find(*node->parentId);
        if (parent == known.end()) return *node->parentId;
        node = &parent->second;
    }
    return std::nullopt;
}

BatchPushChange SyncEntityFormat::buildRequestChange(const db::Node& node, const NodesById& known) {
    ojson data;
    data["name"] = node.name;
    data["sort_order"] = node.sortOrder;
    data["description"] = node.description.value_or("");
    addParentIds(data, node, known);
    // Auth is written before the JSON is read in full, and neither path below touches these three
    // keys.
    auto auth = requestAuthSource(node.requestJson);
    data["auth_type"] = SyncAuthConversion::extractAuthType(auth);
    data["auth_config"] = SyncAuthConversion::extractAuthConfig(auth);
    data["is_auth_overridden"] = SyncAuthConversion::extractIsAuthOverridden(auth);
    if (!node.requestJson) {
        setFallbackRequestFields(data, node);
    } else {
        // addRequestFields can throw after it has written some keys. Working on a copy means the
        // fallback starts from the common fields alone, not from a half-filled record.
        ojson withFields = data;
        try {
            addRequestFields(withFields, common::parseJson<nlohmann::json>(*node.requestJson), node);
            data = std::move(withFields);
        } catch (const nlohmann::json::exception&) {
            setFallbackRequestFields(data, node);
        }
    }
    return {node.id, "request", operationOf(node), std::move(data)};
}

// Folders take auth, scripts and variables from the node's own columns, where a request looks in
// its JSON first.
BatchPushChange SyncEntityFormat::buildFolderChange(const db::Node& node, const NodesById& known) {
    ojson data;
    data["name"] = node.name;
    data["sort_order"] = node.sortOrder;
    addParentIds(data, node, known);
    data["is_auth_overridden"] = SyncAuthConversion::extractIsAuthOverridden(node.authData);
    data["auth_type"] = SyncAuthConversion::extractAuthType(node.authData);
    data["auth_config"] = SyncAuthConversion::extractAuthConfig(node.authData);
    data["prescript"] = node.prescript;
    data["postscript"] = node.postscript;
    data["variables_data"] = stripAndParseVariables(node.variablesData);
    return {node.id, "folder", operationOf(node), std::move(data)};
}

// A collection is a root, so it carries no parent ids and no override flag for auth.
BatchPushChange SyncEntityFormat::buildCollectionChange(const db::Node& node) {
    ojson data;
    data["name"] = node.name;
    data["sort_order"] = node.sortOrder;
    data["is_hidden"] = false;
    data["auth_type"] = SyncAuthConversion::extractAuthType(node.authData);
    data["auth_config"] = SyncAuthConversion::extractAuthConfig(node.authData);
    data["prescript"] = node.prescript;
    data["postscript"] = node.postscript;
    data["variables_data"] = stripAndParseVariables(node.variablesData);
    return {node.id, "collection", operationOf(node), std::move(data)};
}

// Writes the same keys as addRequestFields, so a request change has one shape whichever path built
// it. A key added to one must be added to the other. The scripts still come from the node.
void SyncEntityFormat::setFallbackRequestFields(ojson& data, const db::Node& node) {
    data["method"] = "GET";
    data["url"] = "";
    data["parameters"] = ojson::array();
    data["headers"] = ojson::array();
    data["body_type"] = "none";
    data["body_data"] = nullptr;
    data["body_content_type"] = "";
    data["request_type"] = "collection";
    data["prescript"] = node.prescript;
    data["postscript"] = node.postscript;
    data["skip_parent_scripts"] = false;
    data["variables_data"] = ojson::array();
}

// Anything but an array gives an empty list, which is how an absent params or headers field
// arrives here. Items that aren't objects are skipped, but a key or value that isn't text throws.
ojson SyncEntityFormat::convertToServerFormat(const nlohmann::json& items) {
    auto rows = ojson::array();
    if (!items.is_array()) return rows;
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        auto key = trim(optionalText(item, "key").value_or(""));
        auto value = trim(optionalText(item, "value").value_or(""));
        // A row is dropped only when both sides are blank after trimming; a key without a value is
        // kept.
        if (key.empty() && value.empty()) continue;
        ojson row;
        auto id = item.find("id");
        row["id"] = id != item.end() && !id->is_null() ? ojson(*id) : ojson("");
        row["key"] = key;
        row["value"] = value;
        auto active = item.find("active");
        // Only a boolean true counts as enabled; a missing flag gives 0.
        row["isEnabled"] = active != item.end() && active->is_boolean() && active->get<bool>() ? 1 : 0;
        row["isSecret"] = 0;
        auto order = item.find("order");
        // Without a number, the order is the row's place among the rows kept so far: if the second
        // of three rows is blank, the third gets 1.
        row["order"] =
            order != item.end() && order->is_number() ? order->get<double>() : static_cast<double>(rows.size());
        rows.push_back(std::move(row));
    }
    return rows;
}

ojson SyncEntityFormat::sanitizeHeadersForPush(const ojson& rows) {
    auto out = ojson::array();
    // Rows are taken by value, so the input list stays as it was.
    for (auto row : rows) {
        auto value = row.value("value", std::string());
        auto name = common::asciiLower(row.value("key", std::string()));
        // An empty value has nothing to hide and stays empty. A Cookie header with "a=b" becomes
        // "<redacted_cookie>", while "{{session}}" passes unchanged.
        if (!value.empty() && isSensitiveHeader(name) && !onlyVariableReferences(value)) {
            row["value"] = redactedValue(name, value);
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Builds each row anew from a short list of keys, so the value never gets into it. Don't replace
// this with copying the item and erasing fields: an unexpected field would then be sent along.
// Text that isn't a JSON array gives an empty list.
ojson SyncEntityFormat::stripAndParseVariables(const std::string& text) {
    auto rows = ojson::array();
    if (text.empty() || text == "[]") return rows;
    auto parsed = common::parseJson<nlohmann::json>(text, false);
    if (!parsed.is_array()) return rows;
    for (const auto& item : parsed) {
        if (!item.is_object()) continue;
        ojson row = ojson::object();
        for (const char* key : {"id", "order", "key"}) {
            if (auto it = item.find(key); it != item.end() && !it->is_null()) row[key] = *it;
        }
        auto present = [&](const char* key) { return item.contains(key) && !item[key].is_null(); };
        // The first of the three spellings that isn't null decides. "enabled" is normalized, so
        // true or 1 gives 1 and the rest 0; the other two are copied as they stand. With none of
        // them the row has no flag.
        if (present("enabled")) {
            const auto& e = item["enabled"];
            bool on = (e.is_boolean() && e.get<bool>()) || (e.is_number() && e.get<double>() == 1);
            row["isEnabled"] = on ? 1 : 0;
        } else if (present("isEnabled")) {
            row["isEnabled"] = item["isEnabled"];
        } else if (present("is_enabled")) {
            row["isEnabled"] = item["is_enabled"];
        }
        auto key = row.find("key");
        // A key that isn't text discards the whole list, not just this row.
        if (key != row.end() && !key->is_string()) return ojson::array();
        // Rows with a missing or blank key are dropped. Trimming is only for the test; the key is
        // sent with its spaces.
        if (key != row.end() && !trim(key->get<std::string>()).empty()) rows.push_back(std::move(row));
    }
    return rows;
}

ojson SyncEntityFormat::convertServerItems(const std::optional<std::vector<ojson>>& items) {
    auto out = ojson::array();
    if (!items) return out;
    for (const auto& row : *items) {
        ojson item = ojson::object();
        if (!row.is_object()) {
            // An entry that isn't an object still yields an empty item, so the output has as many
            // items as the input.
            out.push_back(std::move(item));
            continue;
        }
        auto id = row.find("id");
        // Local ids are text: a numeric 42 becomes "42".
        if (id != row.end() && !id->is_null()) item["id"] = id->is_string() ? id->get<std::string>() : id->dump();
        item["key"] = optionalText(row, "key").value_or("");
        item["value"] = optionalText(row, "value").value_or("");
        // The row is const, so indexing it by a missing key is not allowed; check contains()
        // before calling this.
        auto flag = [&](const char* key) {
            const auto& v = row[key];
            return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1);
        };
        // "active" decides when present, even if null, which reads as false. Next comes
        // "isEnabled", where 1 or true means active. A row with neither is active.
        item["active"] = row.contains("active") ? flag("active") : !row.contains("isEnabled") || flag("isEnabled");
        auto order = row.find("order");
        item["order"] = order != row.end() && order->is_number() ? order->get<double>() : 0.0;
        out.push_back(std::move(item));
    }
    return out;
}

namespace {

// A request pushed with end-to-end encryption carries its address without the query's values,
// which come in its parameters: the address gets them back from there.
std::string addressWithQueryValues(const std::string& url, const ojson& params) {
    std::vector<Param> rows;
    if (params.is_array()) {
        for (const auto& item : params) {
            try {
                rows.push_back(Param::fromMap(item));
            } catch (const nlohmann::json::exception&) {
                // One unreadable row leaves the address as it came, rather than filling in part of
                // its query.
                return url;
            }
        }
    }
    return UrlParamUtils::withQueryValuesOf(url, rows);
}

}  // namespace

std::string SyncEntityFormat::buildRequestJson(const BatchRequestDTO& r) {
    ojson json;
    // Converted first because the address needs the rows; they are moved into the JSON only after
    // that.
    auto params = convertServerItems(r.parameters);
    json["url"] = addressWithQueryValues(r.url.value_or(""), params);
    json["method"] = r.method.value_or("GET");
    json["params"] = std::move(params);
    json["headers"] = convertServerItems(r.headers);
    json["body"] = SyncBodyHelpers::buildLocalBody(r.bodyData, r.bodyContentType, r.bodyType);
    json["auth"] = SyncAuthConversion::buildRequestAuth(r.authType, r.authConfig, r.isAuthOverridden);
    json["environmentId"] = nullptr;
    json["prescript"] = r.prescript.value_or("");
    json["postscript"] = r.postscript.value_or("");
    // Stays JSON text inside the JSON, the form addRequestFields reads back on push.
    json["variablesData"] = r.variablesData.value_or("[]");
    json["skipParentScripts"] = r.skipParentScripts.value_or(false);
    return json.dump();
}

}  // namespace tolvo
