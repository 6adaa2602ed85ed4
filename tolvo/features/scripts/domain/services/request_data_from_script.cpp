/*
 * Merges what a script changed back into the request that is to be sent. The carrier holds the
 * request as the script left it; the removal lists name what must go, and the auth and body
 * settings say how to rebuild those parts. URL, method, headers, parameters and body are taken
 * over from the carrier in that order, then auth is replaced on its own. Body text is parsed
 * according to the declared type, and text that does not fit a form type is kept whole as a raw
 * body.
 */
#include "features/scripts/domain/services/request_data_from_script.h"

#include "common/json/bounded_json.h"
#include "common/text/ascii_case.h"
#include "core/validation/url_param_utils.h"
#include "features/scripts/domain/services/built_in_functions_service.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

Body rawBody(const std::string& text, std::string mode) {
    Body b;
    b.type = BodyType::raw;
    b.rawContent = text;
    b.rawMode = std::move(mode);
    return b;
}

// Updates rows in place so that their position and other fields survive, and appends names that
// have no row. A match is switched on again even if it was inactive. Only the first row with a
// given name is changed; later duplicates keep their values.
template <class Row>
void upsertRows(std::vector<Row>& rows, const OrderedTextMap& entries, bool ignoreCase) {
    for (const auto& [name, value] : entries) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
            return ignoreCase ? common::equalsIgnoringAsciiCase(r.key, name) : r.key == name;
        });
        if (it != rows.end()) {
            it->value = value;
            it->active = true;
            continue;
        }
        Row row;
        row.key = name;
        row.value = value;
        row.active = true;
        row.order = 0;
        rows.push_back(std::move(row));
    }
}

// The fallback applies when the lookup yields nothing for the key.
std::string field(const OrderedTextMap& data, const char* key, const char* fallback = "") {
    return data.get(key).value_or(fallback);
}

}  // namespace

// An exact kind wins over the content type. Otherwise the first table entry found inside the
// content type decides, so order matters: "application/xhtml+xml" contains both "xml" and "html"
// and becomes "XML". The search is case-sensitive and relies on the caller's lower-casing.
std::string RequestDataFromScript::contentTypeToRawMode(const std::string& contentType, const std::string& kind) {
    static const std::pair<const char*, const char*> kinds[] = {{"json", "JSON"}, {"xml", "XML"},
                                                                {"html", "HTML"}, {"javascript", "JavaScript"},
                                                                {"css", "CSS"},   {"text", "Text"}};
    for (const auto& [k, mode] : kinds)
        if (kind == k) return mode;
    for (const auto& [k, mode] : kinds)
        if (std::string(k) != "text" && contains(contentType, k)) return mode;
    return "Text";
}

// Splits at "&" and then at the first "=", so "a=b=c" gives key "a" with value "b=c". For "a=1&&b"
// the pieces are "a=1", "" and "b": the empty one is dropped and "b" gets an empty value.
Body RequestDataFromScript::parseUrlEncodedBody(const std::string& text) {
    Body b;
    b.type = BodyType::urlEncoded;
    std::size_t start = 0;
    // Start may equal the size after a trailing "&"; substr accepts that position and returns an
    // empty piece, which adds no row.
    while (start <= text.size()) {
        const auto amp = text.find('&', start);
        const std::string piece = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const auto eq = piece.find('=');
        const auto name = percentDecodeUtf8(piece.substr(0, eq));
        const auto value =
            eq == std::string::npos ? std::optional<std::string>("") : percentDecodeUtf8(piece.substr(eq + 1));
        // One malformed name or value discards the rows gathered so far, and the original text is
        // kept undecoded.
        if (!name || !value) return rawBody(text, "JSON");
        if (!name->empty()) {
            URLEncoded row;
            row.key = *name;
            row.value = *value;
            b.urlEncoded.push_back(std::move(row));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return b;
}

Body RequestDataFromScript::parseFormDataBody(const std::string& text) {
    const Json list = common::parseJson<Json>(text, false);
    if (!list.is_array()) return rawBody(text, "JSON");
    Body b;
    b.type = BodyType::formData;
    // Values that are not text are written as JSON, so 5 becomes "5"; a missing or null member
    // takes the fallback.
    const auto textOf = [](const Json& o, const char* key, const char* fallback) {
        const auto it = o.find(key);
        if (it == o.end() || it->is_null()) return std::string(fallback);
        return it->is_string() ? it->get<std::string>() : it->dump();
    };
    for (const Json& e : list) {
        if (!e.is_object()) continue;
        BodyFormData row;
        row.key = textOf(e, "key", "");
        row.value = textOf(e, "value", "");
        row.type = textOf(e, "type", "Text");
        // An absent flag leaves the row's default. Anything present that is not a boolean, null
        // included, turns the whole text into a raw body.
        if (const auto it = e.find("enabled"); it != e.end()) {
            if (!it->is_boolean()) return rawBody(text, "JSON");
            row.active = it->get<bool>();
        }
        if (!row.key.empty()) b.formData.push_back(std::move(row));
    }
    return b;
}

Body RequestDataFromScript::applyBodyModification(const std::optional<ModifiedBody>& config, const Body& current,
                                                  const std::string& text) {
    const std::string configType = config && config->bodyType ? *config->bodyType : "";
    // Empty text is no replacement: the current body stays, unless the type is "none", which
    // clears it.
    if (text.empty()) return configType == "none" ? Body{} : current;
    const std::string kind = configType.empty() ? "raw" : common::asciiLower(configType);
    const std::string contentType = config && config->contentType ? common::asciiLower(*config->contentType) : "";
    if (kind == "formdata" || kind == "form-data") return parseFormDataBody(text);
    if (kind == "urlencoded" || kind == "x-www-form-urlencoded") return parseUrlEncodedBody(text);
    if (kind == "none") return Body{};
    if (kind == "graphql") {
        Body b;
        b.type = BodyType::graphql;
        const Json parsed = common::parseJson<Json>(text, false);
        // When the JSON is not an object this end iterator is only a placeholder; the test below
        // checks for an object first and so does not compare it.
        const auto query = parsed.is_object() ? parsed.find("query") : parsed.end();
        // Plain GraphQL such as "{ user { id } }" is not a JSON object, so the whole text becomes
        // the query. The same happens when "query" is present but not text.
        if (!parsed.is_object() || (query != parsed.end() && !query->is_string())) {
            b.graphqlQuery = text;
            return b;
        }
        if (query != parsed.end()) b.graphqlQuery = query->get<std::string>();
        const auto vars = parsed.find("variables");
        // Variables are stored as JSON text: {"variables": {"id": 1}} gives {"id":1}, and a
        // missing or null member gives an empty object.
        b.graphqlVariables = vars == parsed.end() || vars->is_null() ? "{}" : vars->dump();
        return b;
    }
    return rawBody(text, contentTypeToRawMode(contentType, kind));
}

// Builds from a fresh Auth, so nothing of the previous one carries over. The type must match in
// exact case; an unknown one returns the default Auth. Members the script left out become empty or
// take the default given here, such as "HS256" for the JWT algorithm.
Auth RequestDataFromScript::buildAuthFromModifiedAuth(const ModifiedAuth& modified) {
    const std::string kind = modified.authType.value_or("none");
    const OrderedTextMap data = modified.authData.value_or(OrderedTextMap{});
    Auth a;
    if (kind == "bearer") {
        a.type = AuthType::bearer;
        a.token = field(data, "token");
    } else if (kind == "basic") {
        a.type = AuthType::basic;
        a.username = field(data, "username");
        a.password = field(data, "password");
    } else if (kind == "api-key") {
        a.type = AuthType::apiKey;
        a.apiKey = field(data, "key");
        a.apiValue = field(data, "value");
        a.apiIn = field(data, "location", "header");
    } else if (kind == "jwt") {
        a.type = AuthType::jwt;
        a.jwtAlgorithm = field(data, "jwtAlgorithm", "HS256");
        a.jwtSecret = field(data, "jwtSecret");
        a.jwtPayload = field(data, "jwtPayload", "{}");
        a.jwtHeaderName = field(data, "jwtHeaderName", "Authorization");
        a.jwtPrefix = field(data, "jwtPrefix", "Bearer");
        // The map holds text, so only the exact word "true" turns this on.
        a.jwtSecretBase64 = field(data, "jwtSecretBase64") == "true";
    } else if (kind == "oauth2") {
        a.type = AuthType::oauth2;
        a.oauth2AccessToken = field(data, "oauth2AccessToken");
    } else if (kind == "digest") {
        a.type = AuthType::digest;
        a.digestUsername = field(data, "digestUsername");
        a.digestPassword = field(data, "digestPassword");
        a.digestRealm = field(data, "digestRealm");
        a.digestAlgorithm = field(data, "digestAlgorithm", "MD5");
    } else if (kind == "awsSigV4") {
        a.type = AuthType::awsSigV4;
        a.awsSigV4AccessKey = field(data, "awsSigV4AccessKey");
        a.awsSigV4SecretKey = field(data, "awsSigV4SecretKey");
        a.awsSigV4Region = field(data, "awsSigV4Region");
        a.awsSigV4Service = field(data, "awsSigV4Service");
        a.awsSigV4SessionToken = field(data, "awsSigV4SessionToken");
    } else if (kind == "oauth1") {
        a.type = AuthType::oauth1;
        a.oauth1ConsumerKey = field(data, "oauth1ConsumerKey");
        a.oauth1ConsumerSecret = field(data, "oauth1ConsumerSecret");
        a.oauth1Token = field(data, "oauth1Token");
        a.oauth1TokenSecret = field(data, "oauth1TokenSecret");
        a.oauth1Realm = field(data, "oauth1Realm");
        a.oauth1SignatureMethod = field(data, "oauth1SignatureMethod", "HMAC-SHA1");
    } else if (kind == "hawk") {
        a.type = AuthType::hawk;
        a.hawkId = field(data, "hawkId");
        a.hawkKey = field(data, "hawkKey");
        a.hawkExt = field(data, "hawkExt");
        a.hawkApp = field(data, "hawkApp");
        a.hawkDlg = field(data, "hawkDlg");
        a.hawkAlgorithm = field(data, "hawkAlgorithm", "sha256");
    } else if (kind == "ntlm") {
        a.type = AuthType::ntlm;
        a.ntlmUsername = field(data, "ntlmUsername");
        a.ntlmPassword = field(data, "ntlmPassword");
        a.ntlmDomain = field(data, "ntlmDomain");
    }
    return a;
}

RequestData RequestDataFromScript::applyScriptModifications(const RequestData& request,
                                                            const std::optional<ModifiedAuth>& auth,
                                                            const std::optional<ModifiedBody>& body,
                                                            const std::optional<RequestForScript>& carrier,
                                                            const ModifiedRequest& removed) {
    // Body settings alone change nothing, since the text they describe arrives in the carrier.
    if (!carrier && !auth) return request;
    RequestData out = request;
    if (carrier) {
        out.url = carrier->url;
        out.method = carrier->method;
        upsertRows(out.headers, carrier->headers, true);
        // Removal follows the merge, so a name that is both set and removed ends up gone. Header
        // names match without regard to case.
        for (const auto& name : removed.removedHeaders)
            std::erase_if(out.headers, [&](const Header& h) { return common::equalsIgnoringAsciiCase(h.key, name); });
        // The URL's query and the parameter rows are one value: rows the scripts changed go into
        // the URL's text as well, which otherwise would still send what they replaced.
        if (removed.queryParams || !removed.removedParams.empty()) out = UrlParamUtils::withQueryAsParams(out);
        // Parameter names, unlike header names, are matched in exact case: "Id" and "id" are two
        // rows.
        upsertRows(out.params, carrier->queryParams, false);
        for (const auto& name : removed.removedParams)
            std::erase_if(out.params, [&](const Param& p) { return p.key == name; });
        // The URL is rebuilt last, from the final rows; done before the merge or the removals, it
        // would miss those changes.
        if (removed.queryParams || !removed.removedParams.empty())
            out.url = UrlParamUtils::constructUrlWithParams(out.url, out.params);
        // A carrier without a body leaves the request's body as it was.
        if (carrier->body) out.body = applyBodyModification(body, request.body, *carrier->body);
    }
    // Auth settings without a type are ignored and the existing auth stays.
    if (auth && auth->authType) out.auth = buildAuthFromModifiedAuth(*auth);
    return out;
}

}  // namespace tolvo
