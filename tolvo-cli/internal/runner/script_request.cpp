/*
 * Turns a run's request into the record its scripts read, and writes the changes they made back
 * into the request. scriptView copies out the enabled rows, the body through showBody and the
 * authentication through shownAuth; applyModifications edits a request in place from a
 * RequestModifier, through changedBody, upsertRows and runAuth. The two directions use different
 * words for one kind ("apikey" and "api-key", "form" and "x-www-form-urlencoded"), so shownAuth
 * and runAuth, like showBody and changedBody, have to be kept in step. No state outlives a call.
 */
#include "internal/runner/script_request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"

namespace tolvo::cli::runner {
namespace {

using Json = nlohmann::json;

// The whole text must be one decimal number: "42" gives 42, while "", "42a" and a number beyond 64
// bits give none. The comparison with the end refuses "42a", because from_chars stops at the "a"
// without an error.
std::optional<std::int64_t> idOf(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

// Gives a field as text whatever its JSON type: 5 becomes "5" and true becomes "true" through
// dump, while a string comes without its quotes. A missing key, a null and an item that is no
// object all give "", so callers cannot tell them apart.
std::string fieldText(const Json& item, const char* key) {
    const auto it = item.is_object() ? item.find(key) : item.end();
    if (it == item.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The body as the desktop application shows it to scripts: form fields as a JSON object of
// their values, a multipart form as one of {value, type}.
void showBody(lumo::ScriptRequest& view, const std::optional<config::RequestBody>& body) {
    if (!body || body->type.empty() || body->type == "none") return;
    const std::string& type = body->type;
    if (type == "form" || type == "formdata" || type == "multipart") {
        const Json items = common::parseJson<Json>(body->content, false);
        const bool multipart = type != "form";
        view.BodyType = multipart ? "form-data" : "x-www-form-urlencoded";
        view.BodyContentType = multipart ? "multipart/form-data" : "application/x-www-form-urlencoded";
        // Content that is no array of rows is passed on as plain text, with the form's type and
        // content type already set.
        if (!items.is_array()) {
            view.Body = body->content;
            return;
        }
        // Assigning by key lets the later of two rows with one key win: a=1 and a=2 in a plain
        // form are shown as {"a":"2"}.
        Json fields = Json::object();
        for (const Json& item : items) {
            const std::string key = fieldText(item, "key");
            if (key.empty()) continue;
            // The presence of contentBase64 marks a file row, even when it is empty; scripts then
            // get the file's name and not its content.
            const bool file = item.is_object() && item.contains("contentBase64");
            if (multipart)
                fields[key] = {{"value", file ? fieldText(item, "fileName") : fieldText(item, "value")},
                               {"type", file ? "File" : "Text"}};
            else
                fields[key] = fieldText(item, "value");
        }
        // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would
        // throw.
        view.Body = fields.dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    // Body is left unset, so a script learns that the body is binary without getting its bytes.
    if (type == "binary") {
        view.BodyType = "binary";
        view.BodyContentType = "application/octet-stream";
        return;
    }
    view.Body = body->content;
    if (type == "graphql") {
        view.BodyType = "graphql";
        view.BodyContentType = "application/json";
        return;
    }
    view.BodyType = "raw";
    view.BodyContentType = type == "json"              ? "application/json"
                           : body->contentType.empty() ? "text/plain"
                                                       : body->contentType;
}

// The type is compared in lower case and several spellings stand for one kind, so "API_KEY" and
// "apikey" are both shown as "api-key". A kind not listed here is shown as "none" with no data.
lumo::ScriptAuth shownAuth(const config::AuthConfig& a) {
    const std::string type = common::asciiLower(a.type);
    if (type == "bearer") return {"bearer", {{"token", a.token}}};
    if (type == "basic") return {"basic", {{"username", a.username}, {"password", a.password}}};
    if (type == "apikey" || type == "api-key" || type == "api_key")
        return {"api-key", {{"key", a.key}, {"value", a.value}, {"location", a.in == "query" ? "query" : "header"}}};
    // Blanks are shown as the values put in their place, so an authentication that a script hands
    // back unchanged returns with "HS256" and "{}" filled in.
    if (type == "jwt")
        return {"jwt",
                {{"jwtAlgorithm", a.algorithm.empty() ? "HS256" : a.algorithm},
                 {"jwtSecret", a.secret},
                 {"jwtPayload", a.payload.empty() ? "{}" : a.payload},
                 {"jwtHeaderName", "Authorization"},
                 {"jwtPrefix", "Bearer"},
                 {"jwtSecretBase64", "false"}}};
    if (type == "oauth2") return {"oauth2", {{"oauth2AccessToken", a.token}, {"oauth2GrantType", a.grantType}}};
    if (type == "digest") return {"digest", {{"digestUsername", a.username}, {"digestPassword", a.password}}};
    if (type == "aws_v4" || type == "awsv4" || type == "aws")
        return {"awsSigV4",
                {{"awsSigV4AccessKey", a.accessKey},
                 {"awsSigV4SecretKey", a.secretKey},
                 {"awsSigV4Region", a.region},
                 {"awsSigV4Service", a.service},
                 {"awsSigV4SessionToken", a.sessionToken}}};
    return {"none", {}};
}

// An absent key reads as "", which lets runAuth fill its fields without testing for each one.
std::string dataOf(const lumo::ScriptAuth& auth, const char* key) {
    for (const auto& [k, v] : auth.Data)
        if (k == key) return v;
    return "";
}

template <class Row>
void upsertRows(std::vector<Row>& rows, const lumo::TextPairs& set, bool ignoreCase) {
    // Only the first row that matches is changed, and it is switched on; a name without a row is
    // appended. Since appended rows are searched too, a name that stands twice in the set ends
    // with its later value in one row.
    for (const auto& [name, value] : set) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return ignoreCase ? common::equalsIgnoringAsciiCase(r.key, name) : r.key == name;
        });
        if (it != rows.end()) {
            it->value = value;
            it->enabled = true;
        } else {
            rows.push_back({name, value, true});
        }
    }
}

// The run's content type of a raw body whose kind a script chose.
std::string rawContentType(const std::string& kind) {
    if (kind == "json") return "application/json";
    if (kind == "xml") return "application/xml";
    if (kind == "html") return "text/html";
    if (kind == "javascript") return "application/javascript";
    if (kind == "css") return "text/css";
    if (kind == "text" || kind.empty()) return "text/plain";
    // Any other text is taken as a full content type, so "application/yaml" passes through as it
    // is.
    return kind;
}

// Called only when the script set a body text. An empty result means that the request is to have
// no body, which is not the same as a body with empty text.
std::optional<config::RequestBody> changedBody(const std::optional<config::RequestBody>& current,
                                               const lumo::RequestModifier& mod) {
    const std::string text = mod.Body.value_or("");
    if (!mod.BodyType) {
        // The text alone changed: the request keeps its kind of body.
        config::RequestBody body = current ? *current : config::RequestBody{"raw", "", ""};
        if (body.type.empty() || body.type == "none") body.type = "raw";
        body.content = text;
        return body;
    }
    const std::string kind = common::asciiLower(*mod.BodyType);
    if (kind == "none") return std::nullopt;
    if (kind == "formdata" || kind == "form-data") return config::RequestBody{"formdata", text, ""};
    if (kind == "urlencoded" || kind == "x-www-form-urlencoded") return config::RequestBody{"form", text, ""};
    if (kind == "graphql") return config::RequestBody{"graphql", text, ""};
    // Every kind not matched above becomes a raw body: "raw" with a content type of "JSON" gives
    // "application/json", and without a content type it gives "text/plain".
    return config::RequestBody{"raw", text, rawContentType(common::asciiLower(mod.BodyContentType.value_or("")))};
}

}  // namespace

lumo::ScriptRequest scriptView(const config::Request& request) {
    lumo::ScriptRequest view;
    view.Url = request.url;
    view.Method = request.method;
    for (const auto& h : request.headers)
        if (h.enabled && !h.key.empty()) {
            // A repeated key keeps its first position and takes its last value: rows A=1, B=2, A=3
            // are shown as A=3, B=2. The comparison is exact, so "Accept" and "accept" stay two
            // entries here, although upsertRows would match either.
            const auto it =
                std::find_if(view.Headers.begin(), view.Headers.end(), [&](const auto& p) { return p.first == h.key; });
            if (it != view.Headers.end())
                it->second = h.value;
            else
                view.Headers.emplace_back(h.key, h.value);
        }
    for (const auto& p : request.parameters)
        if (p.enabled && !p.key.empty()) {
            const auto it = std::find_if(view.QueryParams.begin(), view.QueryParams.end(),
                                         [&](const auto& q) { return q.first == p.key; });
            if (it != view.QueryParams.end())
                it->second = p.value;
            else
                view.QueryParams.emplace_back(p.key, p.value);
        }
    showBody(view, request.body);
    if (request.auth) view.Auth = shownAuth(*request.auth);
    // An id that is no whole number is shown as 0.
    view.RequestId = idOf(request.id).value_or(0);
    if (!request.folderId.empty()) view.FolderId = idOf(request.folderId).value_or(0);
    return view;
}

// The type must be spelled exactly as shownAuth writes it, since it is not put in lower case here.
// "none" gives a real config that replaces the request's authentication, while an unknown type
// gives no config at all.
std::optional<config::AuthConfig> runAuth(const lumo::ScriptAuth& auth) {
    config::AuthConfig a;
    const std::string& type = auth.Type;
    if (type == "none") {
        a.type = "none";
    } else if (type == "bearer") {
        a.type = "bearer";
        a.token = dataOf(auth, "token");
    } else if (type == "basic") {
        a.type = "basic";
        a.username = dataOf(auth, "username");
        a.password = dataOf(auth, "password");
    } else if (type == "api-key") {
        a.type = "apikey";
        a.key = dataOf(auth, "key");
        a.value = dataOf(auth, "value");
        a.in = dataOf(auth, "location") == "query" ? "query" : "header";
    } else if (type == "jwt") {
        a.type = "jwt";
        a.secret = dataOf(auth, "jwtSecret");
        a.algorithm = dataOf(auth, "jwtAlgorithm");
        a.payload = dataOf(auth, "jwtPayload");
    } else if (type == "oauth2") {
        a.type = "oauth2";
        a.token = dataOf(auth, "oauth2AccessToken");
    } else if (type == "digest") {
        a.type = "digest";
        a.username = dataOf(auth, "digestUsername");
        a.password = dataOf(auth, "digestPassword");
    } else if (type == "awsSigV4") {
        a.type = "aws_v4";
        a.accessKey = dataOf(auth, "awsSigV4AccessKey");
        a.secretKey = dataOf(auth, "awsSigV4SecretKey");
        a.region = dataOf(auth, "awsSigV4Region");
        a.service = dataOf(auth, "awsSigV4Service");
        a.sessionToken = dataOf(auth, "awsSigV4SessionToken");
    } else {
        return std::nullopt;
    }
    return a;
}

void applyModifications(config::Request& request, const lumo::RequestModifier& mod) {
    if (!mod.HasModifications()) return;
    if (mod.URL) request.url = *mod.URL;
    if (mod.Method) request.method = *mod.Method;
    if (mod.Body) request.body = changedBody(request.body, mod);
    // Setting comes before removing, so a name that stands in both lists ends up removed. Header
    // names match without regard to case and parameter names exactly, in both steps.
    upsertRows(request.headers, mod.SetHeaders, true);
    upsertRows(request.parameters, mod.SetParams, false);
    for (const auto& name : mod.RemoveHeaders)
        std::erase_if(request.headers,
                      [&](const config::Header& h) { return common::equalsIgnoringAsciiCase(h.key, name); });
    for (const auto& name : mod.RemoveParams)
        std::erase_if(request.parameters, [&](const config::Parameter& p) { return p.key == name; });
    // An authentication that runAuth does not know leaves the request's own in place.
    if (mod.Auth)
        if (auto auth = runAuth(*mod.Auth)) request.auth = std::move(*auth);
}

}  // namespace tolvo::cli::runner
