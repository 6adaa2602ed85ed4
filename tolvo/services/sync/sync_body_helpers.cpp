/*
 * Converts request bodies between the local map, which has one active type, and the backend's
 * wrapper, which has a slot for each kind of content. On push, wrapBodyForServer starts from a
 * wrapper of defaults and fills the slots of the active type alone, so content left over from
 * other types is not sent. On pull, buildLocalBody starts from an empty "none" body and overwrites
 * the fields of the pulled type. The two directions treat bad data differently: a local key, value
 * or content that is not text throws, while a pulled one falls back to a default.
 */
#include "services/sync/sync_body_helpers.h"

#include "common/crypto/digest.h"
#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "common/text/ascii_case.h"
#include "model/text_case.h"

#include <algorithm>
#include <cctype>
#include <random>

#include <openssl/rand.h>
#include <re2/re2.h>

namespace tolvo {

namespace {

using ojson = tolvo::common::OrderedJson;

std::string trim(const std::string& s) {
    return trimAsciiWhitespace(s);
}

// Reduces the type to a lower-case word, "BodyType.formData" to "formdata", which is why the
// comparisons in this code use lower case. A missing or non-text type counts as "none".
std::string localKind(const nlohmann::json& body) {
    std::string type = "BodyType.none";
    if (auto it = body.find("type"); it != body.end() && it->is_string()) type = it->get<std::string>();
    static const std::string prefix = "BodyType.";
    if (auto at = type.find(prefix); at != std::string::npos) type.erase(at, prefix.size());
    return common::asciiLower(type);
}

// Null is treated like a missing key. Any other value that is not text makes get() throw a JSON
// type error, which passes through wrapBodyForServer to its caller.
std::string textOr(const nlohmann::json& map, const char* key, const std::string& fallback) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    return it->get<std::string>();
}

std::string rawModeOf(const nlohmann::json& body) {
    return common::asciiLower(textOr(body, "rawMode", "JSON"));
}

// Compiled once and shared. It checks the 8-4-4-4-12 hex layout in either case, not the version
// digits.
const RE2& uuidPattern() {
    static const RE2 pattern("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return pattern;
}

std::string randomUuidV4() {
    return common::asciiUpper(common::uuidV4());
}

// A well-formed id keeps its value but is put in upper case, like the generated ones. Other rows
// get a new random id on every call, so wrapping the same body twice can give different texts.
std::string ensureRowId(const nlohmann::json& row) {
    auto it = row.find("id");
    if (it != row.end() && it->is_string() && RE2::FullMatch(it->get<std::string>(), uuidPattern())) {
        return common::asciiUpper(it->get<std::string>());
    }
    return randomUuidV4();
}

// A row is blank only if key and value are both empty after trimming; a row with a value and no
// key is kept.
bool isBlankKvRow(const nlohmann::json& row) {
    return trim(textOr(row, "key", "")).empty() && trim(textOr(row, "value", "")).empty();
}

// Rows of a local form-data or URL-encoded list in the backend's form; a list
// that is not an array, or a key or value that is not text, throws.
ojson wrapRows(const nlohmann::json& body, const char* listKey, bool withType) {
    auto rows = ojson::array();
    auto it = body.find(listKey);
    if (it == body.end() || it->is_null()) return rows;
    if (!it->is_array())
        throw nlohmann::json::type_error::create(302, std::string(listKey) + " is not an array", nullptr);
    for (const auto& row : *it) {
        if (!row.is_object()) continue;
        if (isBlankKvRow(row)) continue;
        ojson out;
        out["id"] = ensureRowId(row);
        out["key"] = textOr(row, "key", "");
        out["value"] = textOr(row, "value", "");
        // "File" is sent as "file"; localRow restores the capital on the way back.
        if (withType) out["type"] = common::asciiLower(textOr(row, "type", "text"));
        auto active = row.find("active");
        // Only a boolean true enables the row; a missing or differently typed "active" sends
        // false.
        out["isEnabled"] = active != row.end() && active->is_boolean() && active->get<bool>();
        out["isSecret"] = false;
        if (withType) {
            if (std::string type = textOr(row, "contentType", ""); !type.empty()) out["contentType"] = std::move(type);
        }
        rows.push_back(std::move(out));
    }
    return rows;
}

// Each slot is present even when unused. unwrapBodyContent relies on names such as
// "activeRawContentType" and "rawJSON" to tell a wrapper from a plain body, so renaming one means
// changing both.
ojson wrappedDefaults() {
    ojson w;
    for (const char* key : {"rawText", "rawJavaScript", "rawJSON", "rawHTML", "rawXML"}) w[key] = "";
    w["formDataFields"] = ojson::array();
    w["urlEncodedFields"] = ojson::array();
    w["binaryFileName"] = "";
    w["binaryContentType"] = "";
    w["graphqlQuery"] = "";
    w["graphqlVariables"] = "{}";
    w["activeRawContentType"] = "json";
    return w;
}

// Expects a lower-case mode; "json" and any unlisted mode share the rawJSON slot.
const char* rawSlotFor(const std::string& mode) {
    if (mode == "xml") return "rawXML";
    if (mode == "html") return "rawHTML";
    if (mode == "javascript") return "rawJavaScript";
    if (mode == "text") return "rawText";
    return "rawJSON";
}

// Holds the complete set of local fields, so a body of any type has them all and buildLocalBody
// needs to replace only some.
ojson noneBody() {
    ojson b;
    b["type"] = "BodyType.none";
    b["rawContent"] = "";
    b["rawMode"] = "JSON";
    b["binaryFilePath"] = "";
    b["formData"] = ojson::array();
    b["urlEncoded"] = ojson::array();
    b["graphqlQuery"] = "";
    b["graphqlVariables"] = "{}";
    return b;
}

// A discarded value is neither object nor array, so callers handle absent text with the same type
// checks they use for parsed text.
ojson parseText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return ojson(nlohmann::json::value_t::discarded);
    return common::parseJson<ojson>(*text, false);
}

// The flag may come as a boolean or as a number: true, 1 and 1.0 enable the row, while 0, 2 and
// the text "true" do not.
bool enabledFlag(const ojson& row) {
    auto it = row.find("isEnabled");
    if (it == row.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    return it->is_number() && it->get<double>() == 1;
}

// The pull-side counterpart of textOr: a value of the wrong type gives the empty text instead of
// throwing.
std::string textOrEmpty(const ojson& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

ojson localRow(const ojson& row, bool withType) {
    ojson out;
    if (!row.is_object()) return out;
    out["id"] = textOrEmpty(row, "id");
    out["key"] = textOrEmpty(row, "key");
    out["value"] = textOrEmpty(row, "value");
    if (withType) {
        auto type = row.contains("type") && row["type"].is_string() ? row["type"].get<std::string>() : "text";
        // Turns "file" into "File". The check for emptiness matters because there is no first
        // letter to change in an empty type.
        if (!type.empty()) type[0] = common::asciiUpper(type[0]);
        out["type"] = type;
    }
    out["active"] = enabledFlag(row);
    if (withType) {
        if (std::string type = textOrEmpty(row, "contentType"); !type.empty()) out["contentType"] = std::move(type);
    }
    return out;
}

// Accepts two shapes. In a wrapper object, the rows under `fieldsKey` are converted by localRow; a
// bare array is taken over unchanged, but only if all its entries are objects, since a single
// other entry leaves the result empty.
ojson parseRows(const std::optional<std::string>& bodyData, const char* fieldsKey, bool withType) {
    auto rows = ojson::array();
    auto parsed = parseText(bodyData);
    if (parsed.is_object() && parsed.contains(fieldsKey)) {
        const auto& fields = parsed[fieldsKey];
        if (fields.is_array()) {
            for (const auto& row : fields) rows.push_back(localRow(row, withType));
        }
    } else if (parsed.is_array()) {
        if (std::all_of(parsed.begin(), parsed.end(), [](const ojson& r) { return r.is_object(); })) rows = parsed;
    }
    return rows;
}

std::string parseBinaryFilePath(const std::optional<std::string>& bodyData) {
    if (!bodyData || bodyData->empty()) return "";
    auto parsed = parseText(bodyData);
    if (parsed.is_object() && parsed.contains("binaryFileName")) return textOrEmpty(parsed, "binaryFileName");
    // Text that is not a wrapper with "binaryFileName" is itself taken as the path.
    return *bodyData;
}

// The empty result means an unknown mode and tells deriveRawMode to go on to the content type.
std::string modeName(const std::string& lowered) {
    if (lowered == "json") return "JSON";
    if (lowered == "xml") return "XML";
    if (lowered == "html") return "HTML";
    if (lowered == "javascript") return "JavaScript";
    if (lowered == "text") return "Text";
    return "";
}

}  // namespace

// Only two names differ between the sides. Other types pass through in lower case, so
// "BodyType.graphql" becomes "graphql".
std::string SyncBodyHelpers::mapBodyTypeToServer(const std::optional<std::string>& localType) {
    if (!localType) return "none";
    auto kind = localKind(nlohmann::json{{"type", *localType}});
    if (kind == "formdata") return "form_data";
    if (kind == "urlencoded") return "x_www_form_urlencoded";
    return kind;
}

// Empty for anything but a raw body. A raw mode outside the four listed ones is reported as
// "text".
std::string SyncBodyHelpers::extractBodyContentType(const nlohmann::json& body) {
    if (localKind(body) != "raw") return "";
    auto mode = rawModeOf(body);
    return mode == "json" || mode == "xml" || mode == "html" || mode == "javascript" ? mode : "text";
}

std::optional<std::string> SyncBodyHelpers::wrapBodyForServer(const nlohmann::json& body) {
    auto kind = localKind(body);
    // A body of type "none" has no wrapper at all, which is different from a wrapper whose slots
    // are empty.
    if (kind == "none") return std::nullopt;
    auto wrapped = wrappedDefaults();
    if (kind == "raw") {
        auto mode = rawModeOf(body);
        // The mode is stored even if it has no slot of its own. With "yaml" the text goes to
        // rawJSON, and unwrapBodyContent, finding no slot for "yaml", still reaches it through its
        // search of all slots.
        wrapped["activeRawContentType"] = mode;
        wrapped[rawSlotFor(mode)] = textOr(body, "rawContent", "");
    } else if (kind == "formdata") {
        wrapped["formDataFields"] = wrapRows(body, "formData", true);
    } else if (kind == "urlencoded") {
        wrapped["urlEncodedFields"] = wrapRows(body, "urlEncoded", false);
    } else if (kind == "binary") {
        wrapped["binaryFileName"] = textOr(body, "binaryFilePath", "");
    } else if (kind == "graphql") {
        wrapped["graphqlQuery"] = textOr(body, "graphqlQuery", "");
        wrapped["graphqlVariables"] = textOr(body, "graphqlVariables", "{}");
    }
    return wrapped.dump();
}

ojson SyncBodyHelpers::buildLocalBody(const std::optional<std::string>& bodyData,
                                      const std::optional<std::string>& bodyContentType,
                                      const std::optional<std::string>& bodyType) {
    // The comparisons below accept the local and the backend spelling of a type in any case. An
    // absent or unknown type leaves the "none" body as it is.
    auto kind = common::asciiLower(bodyType.value_or("none"));
    auto body = noneBody();
    if (kind == "raw") {
        auto mode = deriveRawMode(bodyData, bodyContentType);
        body["type"] = "BodyType.raw";
        // The text as the user wrote it: a sync never lays a body out again.
        body["rawContent"] = unwrapBodyContent(bodyData);
        body["rawMode"] = mode;
    } else if (kind == "formdata" || kind == "form_data") {
        body["type"] = "BodyType.formData";
        body["formData"] = parseRows(bodyData, "formDataFields", true);
    } else if (kind == "urlencoded" || kind == "url_encoded" || kind == "x_www_form_urlencoded") {
        body["type"] = "BodyType.urlEncoded";
        body["urlEncoded"] = parseRows(bodyData, "urlEncodedFields", false);
    } else if (kind == "binary") {
        body["type"] = "BodyType.binary";
        body["binaryFilePath"] = parseBinaryFilePath(bodyData);
    } else if (kind == "graphql") {
        body["type"] = "BodyType.graphql";
        auto parsed = parseText(bodyData);
        if (parsed.is_object()) {
            auto query = parsed.find("graphqlQuery");
            // A missing query becomes empty and the variables are still read; a query that is not
            // text leaves both fields at their defaults.
            if (query == parsed.end() || query->is_string()) {
                body["graphqlQuery"] = query == parsed.end() ? "" : query->get<std::string>();
                auto vars = parsed.find("graphqlVariables");
                body["graphqlVariables"] = vars != parsed.end() && vars->is_string() ? vars->get<std::string>() : "{}";
            }
        }
    }
    return body;
}

std::string SyncBodyHelpers::unwrapBodyContent(const std::optional<std::string>& bodyData) {
    if (!bodyData || bodyData->empty()) return "";
    auto parsed = parseText(bodyData);
    bool wrapped = parsed.is_object() && (parsed.contains("activeRawContentType") || parsed.contains("rawJSON") ||
                                          parsed.contains("rawText") || parsed.contains("rawXML"));
    // A plain body is returned character for character: {"a": 1} parses as an object but has none
    // of the wrapper's keys, so its spacing survives.
    if (!wrapped) return *bodyData;
    std::string active = "json";
    if (auto it = parsed.find("activeRawContentType"); it != parsed.end() && it->is_string())
        active = common::asciiLower(it->get<std::string>());
    std::string slot = active == "xml"          ? "rawXML"
                       : active == "html"       ? "rawHTML"
                       : active == "javascript" ? "rawJavaScript"
                       : active == "text"       ? "rawText"
                       : active == "json"       ? "rawJSON"
                                                : "";
    // An empty active slot does not end the search; the first filled slot in the order below is
    // used instead.
    if (!slot.empty() && !textOrEmpty(parsed, slot.c_str()).empty()) return textOrEmpty(parsed, slot.c_str());
    for (const char* key : {"rawJSON", "rawXML", "rawHTML", "rawText", "rawJavaScript"}) {
        if (auto text = textOrEmpty(parsed, key); !text.empty()) return text;
    }
    return "";
}

// The mode named in the wrapper takes precedence, and the content type is consulted only if that
// is missing or unknown.
std::string SyncBodyHelpers::deriveRawMode(const std::optional<std::string>& bodyData,
                                           const std::optional<std::string>& bodyContentType) {
    auto parsed = parseText(bodyData);
    if (parsed.is_object()) {
        if (auto it = parsed.find("activeRawContentType"); it != parsed.end() && it->is_string()) {
            if (auto name = modeName(common::asciiLower(it->get<std::string>())); !name.empty()) return name;
        }
    }
    if (!bodyContentType) return "Text";
    auto type = common::asciiLower(*bodyContentType);
    // Substring tests let "application/json; charset=utf-8" give "JSON". Their order counts where
    // two match: "application/xhtml+xml" gives "XML", because xml is tested before html.
    if (type.find("json") != std::string::npos) return "JSON";
    if (type.find("xml") != std::string::npos) return "XML";
    if (type.find("html") != std::string::npos) return "HTML";
    if (type.find("javascript") != std::string::npos) return "JavaScript";
    return "Text";
}

}  // namespace tolvo
