/*
 * Converts the stored body of a request into the RequestBody of a run, and works out which query
 * parameters are flags. convertStoredBody parses the body data once, picks the content by the body
 * type and the document's keys, and renames the type last. The form helpers return nullopt when
 * the document has no list of fields, and the stored text then stands in. flagsFromUrl is
 * separate: it walks the parameters and the rows of the URL's query side by side.
 */
#include "internal/config/stored_body.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "common/http/request_wire.h"
#include "common/json/bounded_json.h"

namespace tolvo::cli::config {

namespace {

using nlohmann::json;

std::string textAt(const json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool fieldEnabled(const json& field) {
    // The first of these keys that holds a boolean decides. Other values are passed over, so a
    // field with only "enabled":"false", a text, counts as on.
    for (const char* key : {"enabled", "isEnabled"}) {
        if (const auto it = field.find(key); it != field.end() && it->is_boolean()) return it->get<bool>();
    }
    return true;
}

// The raw text, or the GraphQL document, of a body document.
std::optional<std::string> contentOfDocument(const json& doc, std::string& type) {
    for (const char* key : {"rawJSON", "rawXML", "rawHTML", "rawText", "rawJavaScript"}) {
        if (auto text = textAt(doc, key); !text.empty()) return text;
    }
    if (const std::string query = textAt(doc, "graphqlQuery"); !query.empty()) {
        json gql{{"query", query}};
        // The variables stay a text inside the object; they are not parsed into nested JSON.
        if (const std::string vars = textAt(doc, "graphqlVariables"); !vars.empty()) gql["variables"] = vars;
        // This is the caller's body.type, so the change carries on into its renaming step.
        type = "graphql";
        return gql.dump();
    }
    return std::nullopt;
}

// Both separators count on every platform: "docs\a.pdf" and "docs/a.pdf" both give "a.pdf".
std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Form fields of a body document in the runner's multipart form: a text field as its value, a
// file as its path, whose bytes go when the request is sent.
std::optional<std::string> formDataContent(const json& doc) {
    const auto it = doc.find("formDataFields");
    if (it == doc.end() || !it->is_array()) return std::nullopt;
    json fields = json::array();
    for (const auto& f : *it) {
        if (!f.is_object() || !fieldEnabled(f)) continue;
        const std::string key = textAt(f, "key");
        const std::string value = textAt(f, "value");
        std::string type = textAt(f, "type");
        // The cast to unsigned char matters: std::tolower is undefined for the negative values a
        // plain char may hold.
        for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // As on Send: a row needs its key, a file row its file.
        if (key.empty() || (type == "file" && value.empty())) continue;
        json field = type == "file" ? json{{"key", key}, {"fileName", fileNameOf(value)}, {"filePath", value}}
                                    : json{{"key", key}, {"value", value}};
        if (const std::string media = textAt(f, "contentType"); !media.empty()) field["contentType"] = media;
        fields.push_back(std::move(field));
    }
    // The replace handler substitutes invalid UTF-8, where the default one would throw. If no row
    // is usable the result is "[]", which is still a value, so the caller does not fall back to
    // the stored text.
    return fields.dump(-1, ' ', false, json::error_handler_t::replace);
}

// URL-encoded fields as the runner's list of {"key","value"}, encoded when the request is sent.
std::optional<std::string> urlEncodedContent(const json& doc) {
    const auto it = doc.find("urlEncodedFields");
    if (it == doc.end() || !it->is_array()) return std::nullopt;
    json fields = json::array();
    for (const auto& f : *it) {
        // Only a missing key drops a row; an empty value is kept.
        if (!f.is_object() || !fieldEnabled(f) || textAt(f, "key").empty()) continue;
        fields.push_back({{"key", textAt(f, "key")}, {"value", textAt(f, "value")}});
    }
    return fields.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string mediaType(const std::string& contentType) {
    if (contentType == "json") return "application/json";
    if (contentType == "xml") return "application/xml";
    if (contentType == "html") return "text/html";
    if (contentType == "text") return "text/plain";
    if (contentType == "javascript") return "application/javascript";
    return contentType;
}

}  // namespace

std::optional<RequestBody> convertStoredBody(const std::string& bodyType, const std::string& contentType,
                                             const std::string& bodyData) {
    if (bodyType.empty() || bodyType == "none") return std::nullopt;
    // The stored text is the content until a branch below finds a better one, so plain text that
    // is not a JSON object passes through.
    RequestBody body{bodyType, bodyData, contentType};
    const json doc = common::parseJson<json>(bodyData, false);
    if ((bodyType == "binary" || bodyType == "file") && doc.is_object() && doc.contains("contentBase64")) {
        // The bytes themselves (an exported suite keeps them so).
        body.content = textAt(doc, "contentBase64");
    } else if (bodyType == "binary" || bodyType == "file") {
        // The file to send (a git sync directory keeps it so): its path, or a document's
        // "binaryFileName".
        body.filePath = doc.is_object() ? textAt(doc, "binaryFileName") : bodyData;
        // The content still holds the path or the document's text, neither of which is the file's
        // bytes.
        body.content.clear();
        if (doc.is_object() && body.contentType.empty()) body.contentType = textAt(doc, "binaryContentType");
    } else if (doc.is_object()) {
        if (auto content = contentOfDocument(doc, body.type))
            body.content = *content;
        else if (bodyType == "form_data")
            body.content = formDataContent(doc).value_or(bodyData);
        else if (bodyType == "x_www_form_urlencoded")
            body.content = urlEncodedContent(doc).value_or(bodyData);
    }
    // Tests body.type, not bodyType, because a GraphQL document may have changed it:
    // "x_www_form_urlencoded" with a "graphqlQuery" stays "graphql" and does not become "form".
    if (body.type == "form_data")
        body.type = "formdata";
    else if (body.type == "x_www_form_urlencoded" || body.type == "urlencoded")
        body.type = "form";
    else if (body.type == "text")
        body.type = "raw";
    else if (body.type == "file")
        body.type = "binary";
    // Must follow the renaming: a stored "text" body is "raw" only by now, and its "json" then
    // becomes "application/json".
    if (body.type == "raw") body.contentType = mediaType(body.contentType);
    return body;
}

void flagsFromUrl(const std::string& url, std::vector<Parameter>& parameters, const std::vector<bool>& flagged) {
    if (url.find('?') == std::string::npos) return;
    const auto query = http_wire::splitUrl(url).rows;
    std::size_t next = 0;
    for (std::size_t i = 0; i < parameters.size() && next < query.size(); ++i) {
        Parameter& p = parameters[i];
        if (!p.enabled || p.key.empty()) continue;
        while (next < query.size() && query[next].key.empty()) ++next;
        // The first difference ends the matching, but flags already set remain. For "?debug&x=1"
        // and the parameters debug, y, x, debug takes its flag from the URL, then y does not match
        // x and the rest stay as they were.
        if (next == query.size() || query[next].key != p.key || query[next].value != p.value) return;
        // A parameter that states its own flag keeps it, yet still uses up its query row, so the
        // next ones stay aligned.
        if (!(i < flagged.size() && flagged[i])) p.flag = query[next].isFlag;
        ++next;
    }
}

}  // namespace tolvo::cli::config
