/*
 * Builds the JSON snapshot texts that later serve as the merge base for pulled collections,
 * folders and requests, and carries local variable values over into pulled data. The three
 * builders share the placement and the auth, script and variable helpers, and variable values are
 * blanked on the way into "variables_data". The preserve methods go the other way: they take
 * non-empty local values by key and write them into the pulled text.
 * updateSnapshotWithPreservedValues then puts such filled-in texts back into a finished snapshot.
 * Unreadable JSON never raises an error from the parsing done here; the caller gets a fallback or
 * its input back.
 */
#include "services/sync_apply/pulled_snapshots.h"

#include <unordered_map>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"

namespace tolvo {
namespace {

using ojson = tolvo::common::OrderedJson;

// An absent field is written as an explicit null, so the key still appears in the snapshot.
template <typename T>
ojson orNull(const std::optional<T>& value) {
    return value ? ojson(*value) : ojson(nullptr);
}

// Keeps an absent list apart from an empty one: no value gives null, while a list without items
// gives [].
ojson listOrNull(const std::optional<std::vector<Json>>& items) {
    if (!items) return nullptr;
    ojson out = ojson::array();
    for (const auto& item : *items) out.push_back(item);
    return out;
}

// The folder wins because it is the nearer parent: folder 7 inside collection 3 gives parent_id 7,
// and without a folder the result is 3. Both absent gives null.
std::optional<std::int64_t> parentOf(const std::optional<std::int64_t>& folder,
                                     const std::optional<std::int64_t>& collection) {
    return folder ? folder : collection;
}

bool blankVariablesText(const std::string& text) {
    return text.empty() || text == "[]";
}

// Parses without exceptions; text that is not valid JSON comes back as the discarded marker, which
// is swapped for the fallback here.
ojson parseOr(const std::string& text, ojson fallback) {
    auto parsed = common::parseJson<ojson>(text, false);
    return parsed.is_discarded() ? fallback : parsed;
}

// Collects the values worth keeping. Items without a string "key" and a string "value" are
// skipped, as are empty ones. With a repeated key the last non-empty value wins: A=1, A=2, A=""
// gives A=2.
std::unordered_map<std::string, std::string> nonEmptyValuesByKey(const std::string& text) {
    std::unordered_map<std::string, std::string> values;
    if (blankVariablesText(text)) return values;
    auto items = parseOr(text, nullptr);
    if (!items.is_array()) return values;
    for (const auto& item : items) {
        if (!item.is_object()) continue;
        auto key = item.find("key");
        auto value = item.find("value");
        if (key == item.end() || value == item.end() || !key->is_string() || !value->is_string()) continue;
        const auto& k = key->get_ref<const std::string&>();
        const auto& v = value->get_ref<const std::string&>();
        if (!k.empty() && !v.empty()) values[k] = v;
    }
    return values;
}

// "name" to "updated_at" of a folder or request: where it sits in the tree.
template <typename Record>
void putPlacement(ojson& s, const Record& r) {
    s["name"] = r.name;
    s["parent_id"] = orNull(parentOf(r.parentFolderId, r.parentCollectionId));
    s["parent_collection_id"] = orNull(r.parentCollectionId);
    s["parent_folder_id"] = orNull(r.parentFolderId);
    s["sort_order"] = r.sortOrder;
    s["updated_at"] = r.updatedAt;
}

// "auth_type" to "variables_data"; collections carry no overridden flag.
template <typename Record>
void putAuthScriptsAndVariables(ojson& s, const Record& r) {
    s["auth_type"] = orNull(r.authType);
    s["auth_config"] = orNull(r.authConfig);
    // The check runs at compile time, so a record type without this member still compiles and its
    // snapshot simply lacks the key.
    if constexpr (requires { r.isAuthOverridden; }) s["is_auth_overridden"] = orNull(r.isAuthOverridden);
    s["prescript"] = orNull(r.prescript);
    s["postscript"] = orNull(r.postscript);
    s["variables_data"] = orNull(PulledSnapshots::stripVariableValues(r.variablesData));
}

}  // namespace

std::string PulledSnapshots::buildCollectionSnapshot(const BatchCollectionDTO& r) {
    ojson s;
    s["name"] = r.name;
    s["sort_order"] = r.sortOrder;
    s["updated_at"] = r.updatedAt;
    s["is_hidden"] = r.isHidden;
    putAuthScriptsAndVariables(s, r);
    return s.dump();
}

std::string PulledSnapshots::buildFolderSnapshot(const BatchFolderDTO& r) {
    ojson s;
    putPlacement(s, r);
    putAuthScriptsAndVariables(s, r);
    return s.dump();
}

// Variable values are stripped from "variables_data" only; requestJson is stored as given, as a
// string and not as a nested object.
std::string PulledSnapshots::buildRequestSnapshot(const BatchRequestDTO& r, const std::string& requestJson) {
    ojson s;
    putPlacement(s, r);
    s["description"] = orNull(r.description);
    s["method"] = orNull(r.method);
    s["url"] = orNull(r.url);
    s["parameters"] = listOrNull(r.parameters);
    s["headers"] = listOrNull(r.headers);
    s["body_type"] = orNull(r.bodyType);
    s["body_data"] = orNull(r.bodyData);
    s["body_content_type"] = orNull(r.bodyContentType);
    s["request_type"] = orNull(r.requestType);
    putAuthScriptsAndVariables(s, r);
    s["skip_parent_scripts"] = orNull(r.skipParentScripts);
    s["request_json"] = requestJson;
    return s.dump();
}

// Falls back to an empty object rather than null, so callers can look up keys without checking the
// kind first.
tolvo::common::OrderedJson PulledSnapshots::parseSnapshot(const std::optional<std::string>& text) {
    if (!text || text->empty()) return ojson::object();
    auto parsed = parseOr(*text, nullptr);
    return parsed.is_object() ? parsed : ojson::object();
}

std::optional<std::string> PulledSnapshots::stripVariableValues(const std::optional<std::string>& text) {
    if (!text || blankVariablesText(*text)) return text;
    auto items = parseOr(*text, nullptr);
    if (!items.is_array()) return text;
    for (auto& item : items) {
        if (!item.is_object()) continue;
        // Assigning through the key also adds "value" to an item that lacked it, whereas
        // "currentValue" is blanked only where it already exists.
        item["value"] = "";
        if (item.contains("currentValue")) item["currentValue"] = "";
    }
    return items.dump();
}

// The pulled list decides which variables exist; the local one supplies values only. With local
// A=1, B=2 and pulled A="", C=3 the result is A=1, C=3. A non-empty local value also replaces a
// non-empty pulled one.
std::string PulledSnapshots::preserveLocalVariableValues(const std::string& localText, const std::string& pulledText) {
    if (blankVariablesText(pulledText)) return pulledText;
    auto kept = nonEmptyValuesByKey(localText);
    // With nothing to keep, the pulled text is returned as it came, not parsed and written out
    // again.
    if (kept.empty()) return pulledText;
    auto items = parseOr(pulledText, nullptr);
    if (!items.is_array()) return pulledText;
    for (auto& item : items) {
        if (!item.is_object()) continue;
        auto key = item.find("key");
        if (key == item.end() || !key->is_string()) continue;
        auto value = kept.find(key->get<std::string>());
        if (value != kept.end()) item["value"] = value->second;
    }
    return items.dump();
}

std::string PulledSnapshots::preserveLocalVariableValuesInRequestJson(
    const std::optional<std::string>& localRequestJson, const std::string& serverRequestJson) {
    if (!localRequestJson || localRequestJson->empty()) return serverRequestJson;
    auto local = parseOr(*localRequestJson, nullptr);
    auto server = parseOr(serverRequestJson, nullptr);
    if (!local.is_object() || !server.is_object()) return serverRequestJson;
    auto variablesText = [](const ojson& request) -> std::optional<std::string> {
        auto it = request.find("variablesData");
        // A missing or null field counts as an empty list, whereas a value of another kind yields
        // nullopt and makes the method return the server text.
        if (it == request.end() || it->is_null()) return std::string("[]");
        if (!it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto localVariables = variablesText(local);
    auto serverVariables = variablesText(server);
    if (!localVariables || !serverVariables) return serverRequestJson;
    server["variablesData"] = preserveLocalVariableValues(*localVariables, *serverVariables);
    return server.dump();
}

// Writes variablesData in unstripped, unlike the builders. A snapshot that is not a JSON object is
// returned unchanged, and without a requestJson the stored "request_json" stays.
std::string PulledSnapshots::updateSnapshotWithPreservedValues(const std::string& snapshot,
                                                               const std::optional<std::string>& requestJson,
                                                               const std::string& variablesData) {
    auto parsed = parseOr(snapshot, nullptr);
    if (!parsed.is_object()) return snapshot;
    parsed["variables_data"] = variablesData;
    if (requestJson) parsed["request_json"] = *requestJson;
    return parsed.dump();
}

}  // namespace tolvo
