/*
 * Writes form rows as a JSON document and reads them back. The writers build one object per row
 * through a shared helper, and the readers first look for the list under its key and then take
 * each field leniently. Only a missing list rejects the document; an odd field inside it falls
 * back to a default. A document of one kind is not accepted by the reader of the other, as the
 * list keys differ.
 */
#include "model/body_fields.h"

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"

namespace tolvo {
namespace {

Json field(const std::string& key, const std::string& value, bool active) {
    return Json{{"key", key}, {"value", value}, {"isEnabled", active}};
}

// The field list under `key` of a document, or none.
const Json* fieldsOf(const Json& doc, const char* key) {
    // The returned pointer points into doc, so doc must stay alive and unchanged while it is used;
    // both readers keep it in a local.
    if (!doc.is_object()) return nullptr;
    const auto it = doc.find(key);
    return it != doc.end() && it->is_array() ? &*it : nullptr;
}

// Numbers and booleans are taken as their JSON text, so a value of 8080 reads as "8080" and true
// as "true". Null, a list, an object or a missing key gives "".
std::string textOf(const Json& f, const char* key) {
    const auto it = f.find(key);
    if (it == f.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return it->dump();
    return {};
}

// The first of the three keys that holds a boolean wins. With {"isEnabled": "no", "active": false}
// the text is passed over and the result is false; with none of them the field counts as enabled.
bool enabledOf(const Json& f) {
    for (const char* key : {"isEnabled", "enabled", "active"}) {
        const auto it = f.find(key);
        if (it != f.end() && it->is_boolean()) return it->get<bool>();
    }
    return true;
}

}  // namespace

std::string formDataFieldsDocument(const std::vector<BodyFormData>& rows) {
    Json fields = Json::array();
    for (const auto& r : rows) {
        Json f = field(r.key, r.value, r.active);
        // Any spelling of "file" becomes lower case, and everything else, including an empty type,
        // becomes "text".
        f["type"] = common::asciiLower(r.type) == "file" ? "file" : "text";
        // Left out when empty; the reader turns the missing key back into "".
        if (!r.contentType.empty()) f["contentType"] = r.contentType;
        fields.push_back(std::move(f));
    }
    // The replace handler puts the Unicode replacement character in place of invalid UTF-8, where
    // the default handler would throw. The -1 keeps the document on one line.
    return Json{{"formDataFields", std::move(fields)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string urlEncodedFieldsDocument(const std::vector<URLEncoded>& rows) {
    Json fields = Json::array();
    for (const auto& r : rows) fields.push_back(field(r.key, r.value, r.active));
    return Json{{"urlEncodedFields", std::move(fields)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::vector<BodyFormData>> formDataRowsOfDocument(const std::string& text) {
    const Json doc = common::parseJson<Json>(text, false);
    const Json* fields = fieldsOf(doc, "formDataFields");
    // No list means nullopt, while an empty list gives an empty vector, so a caller can tell "not
    // such a document" from "no rows".
    if (!fields) return std::nullopt;
    std::vector<BodyFormData> rows;
    for (const Json& f : *fields) {
        // Without this check a stray element such as 5 would become an enabled row with empty key
        // and value.
        if (!f.is_object()) continue;
        BodyFormData row;
        row.key = textOf(f, "key");
        row.value = textOf(f, "value");
        // Rows use "File" and "Text" with a capital, the document uses lower case, so the spelling
        // is changed in both directions.
        row.type = common::asciiLower(textOf(f, "type")) == "file" ? "File" : "Text";
        row.active = enabledOf(f);
        row.contentType = textOf(f, "contentType");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<URLEncoded>> urlEncodedRowsOfDocument(const std::string& text) {
    const Json doc = common::parseJson<Json>(text, false);
    const Json* fields = fieldsOf(doc, "urlEncodedFields");
    if (!fields) return std::nullopt;
    std::vector<URLEncoded> rows;
    for (const Json& f : *fields) {
        if (!f.is_object()) continue;
        URLEncoded row;
        row.key = textOf(f, "key");
        row.value = textOf(f, "value");
        row.active = enabledOf(f);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tolvo
