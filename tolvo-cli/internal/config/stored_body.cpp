#include "internal/config/stored_body.h"

#include <nlohmann/json.hpp>

#include "common/json/bounded_json.h"

namespace tolvo::cli::config {

namespace {

using nlohmann::json;

std::string textAt(const json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool fieldEnabled(const json& field) {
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
        if (const std::string vars = textAt(doc, "graphqlVariables"); !vars.empty()) gql["variables"] = vars;
        type = "graphql";
        return gql.dump();
    }
    return std::nullopt;
}

// Form fields of a body document in the runner's multipart form.
std::optional<std::string> formDataContent(const json& doc) {
    const auto it = doc.find("formDataFields");
    if (it == doc.end() || !it->is_array()) return std::nullopt;
    json fields = json::array();
    for (const auto& f : *it) {
        if (!f.is_object() || !fieldEnabled(f)) continue;
        json item{{"key", textAt(f, "key")}, {"value", textAt(f, "value")}};
        if (const std::string t = textAt(f, "type"); !t.empty()) item["type"] = t;
        fields.push_back(std::move(item));
    }
    return fields.dump();
}

std::optional<std::string> urlEncodedContent(const json& doc) {
    const auto it = doc.find("urlEncodedFields");
    if (it == doc.end() || !it->is_array()) return std::nullopt;
    std::string out;
    for (const auto& f : *it) {
        if (!f.is_object() || !fieldEnabled(f)) continue;
        if (!out.empty()) out += '&';
        out += textAt(f, "key") + "=" + textAt(f, "value");
    }
    return out;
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
    RequestBody body{bodyType, bodyData, contentType};
    const json doc = common::parseJson<json>(bodyData, false);
    if (doc.is_object()) {
        if (auto content = contentOfDocument(doc, body.type))
            body.content = *content;
        else if (bodyType == "form_data")
            body.content = formDataContent(doc).value_or(bodyData);
        else if (bodyType == "x_www_form_urlencoded")
            body.content = urlEncodedContent(doc).value_or(bodyData);
    }
    if (body.type == "form_data")
        body.type = "formdata";
    else if (body.type == "x_www_form_urlencoded" || body.type == "urlencoded")
        body.type = "form";
    else if (body.type == "text")
        body.type = "raw";
    else if (body.type == "file")
        body.type = "binary";
    if (body.type == "raw") body.contentType = mediaType(body.contentType);
    return body;
}

}  // namespace tolvo::cli::config
