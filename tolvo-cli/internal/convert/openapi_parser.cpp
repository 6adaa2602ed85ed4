/*
 * Turns an OpenAPI 3 or Swagger 2 text into a collection of folders and requests, environments for
 * its servers, and warnings. CanParse only probes the text; Parse loads the document and hands it
 * to parseDocument, which builds one Context and passes it down through the conversion helpers.
 * Those helpers read the document through its reference-resolving lookups and append to the shared
 * warnings. The external references are reported last, because the document collects them while
 * the rest is converted. A DecodeError thrown anywhere below parseDocument, such as when the node
 * budget runs out, ends in Parse as a failed result.
 */
#include "internal/convert/openapi_parser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <vector>

#include "common/text/ascii_case.h"
#include "internal/convert/openapi_document.h"
#include "internal/convert/text_util.h"
#include "internal/output/json_text.h"
#include "internal/output/number_text.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::convert {

namespace {

using nlohmann::json;

// The order here is the order of the requests made from one path. Other keys of a path item, such
// as "parameters", make no request.
constexpr const char* kMethods[] = {"get", "post", "put", "patch", "delete", "head", "options"};
// Bodies start at depth 0, so depths 0 to 10 produce values and depth 11 gives nothing. This is
// what ends a schema that contains itself.
constexpr int kMaxExampleDepth = 10;

// The members of an object in the byte order of their keys. Each is sorted by the first eight
// bytes of its key held beside it, so that most comparisons read no key: a wide object's keys lie
// all over the memory, and fetching two for each comparison was most of the sort.
std::vector<const Json::object_t::value_type*> inKeyOrder(const Json::object_t& members) {
    struct Entry {
        std::uint64_t prefix;  // the first eight bytes, big-endian, zeros after a shorter key
        const Json::object_t::value_type* member;
    };
    std::vector<Entry> entries;
    entries.reserve(members.size());
    for (const auto& member : members) {
        std::uint64_t prefix = 0;
        const std::string& key = member.first;
        // The key "ab" becomes 0x6162 followed by six zero bytes. The cast to unsigned char
        // matters: a negative char would be sign-extended and overwrite the bytes already shifted
        // in.
        for (std::size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        entries.push_back({prefix, &member});
    }
    // Equal prefixes fall back to the whole keys, which decides between keys that share their
    // first eight bytes, such as "description" and "descriptor".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.member->first < b.member->first;
    });
    // The result points into `members`, so it holds only while that object lives and is not
    // changed.
    std::vector<const Json::object_t::value_type*> order;
    order.reserve(entries.size());
    for (const auto& entry : entries) order.push_back(entry.member);
    return order;
}

// The value with the keys of its objects in byte order, as the body's text is written. The keys of
// each object are sorted once and appended at the map's end: converting member by member would
// search the map for each key.
json sortedCopy(const Json& value) {
    if (value.is_array()) {
        json out = json::array();
        auto& elements = out.get_ref<json::array_t&>();
        elements.reserve(value.size());
        for (const auto& element : value) elements.push_back(sortedCopy(element));
        return out;
    }
    // Texts, numbers, booleans and null have no keys to sort and are only converted to the other
    // JSON type.
    if (!value.is_object()) return json(value);
    json out = json::object();
    // Works on the underlying map directly. The end is the right hint only because inKeyOrder
    // delivers the keys in ascending order.
    auto& sorted = out.get_ref<json::object_t&>();
    for (const auto* member : inKeyOrder(value.get_ref<const Json::object_t&>()))
        sorted.emplace_hint(sorted.end(), member->first, sortedCopy(member->second));
    return out;
}

// The same copy in the order-keeping type: a wide object is a vector, not a tree of a node for
// each member.
Json sortedOrderedCopy(const Json& value) {
    if (value.is_array()) {
        Json out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        elements.reserve(value.size());
        for (const auto& element : value) elements.push_back(sortedOrderedCopy(element));
        return out;
    }
    if (!value.is_object()) return value;
    const auto order = inKeyOrder(value.get_ref<const Json::object_t&>());
    // The children are copied and sorted first, so the pairs are complete and in key order when
    // the object takes them over.
    std::vector<std::pair<std::string, Json>> members;
    members.reserve(order.size());
    for (const auto* member : order) members.emplace_back(member->first, sortedOrderedCopy(member->second));
    Json out = Json::object();
    out.get_ref<Json::object_t&>().assignInOrder(members.begin(), members.end());
    return out;
}

// The pattern is compiled on the first call and shared by later ones, as building a std::regex
// costs far more than a short search with it.
const std::regex& yamlKeyPattern() {
    static const std::regex pattern(R"(^\s*\w+:\s*)");
    return pattern;
}

// Null, a non-object, a missing key and a value that is not a string all give the empty string, so
// callers can pass the result of a failed lookup straight in. They cannot tell a missing text from
// an empty one.
std::string text(const Json* o, const char* key) {
    if (!o || !o->is_object()) return {};
    const auto it = o->find(key);
    return it != o->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts null so that lookups can be nested. It returns a "$ref" object as it stands; where a
// reference may be written, callers use the document's resolvedMember instead.
const Json* field(const Json* o, const char* key) {
    if (!o || !o->is_object()) return nullptr;
    const auto it = o->find(key);
    return it == o->end() ? nullptr : &*it;
}

// A "$ref" to another file: the document already warns about those.
bool isExternalReference(const Json& value) {
    const std::string ref = text(&value, "$ref");
    return !ref.empty() && !ref.starts_with("#");
}

// "type" may be a list, as in ["string", "null"], which gives "string". A missing type, an empty
// list or a first element that is not a string gives the empty string, which matches none of the
// type branches of the callers.
std::string firstType(const Json* schema) {
    const Json* type = field(schema, "type");
    if (!type) return {};
    if (type->is_string()) return type->get<std::string>();
    if (type->is_array() && !type->empty() && (*type)[0].is_string()) return (*type)[0].get<std::string>();
    return {};
}

// Gives the text that goes into a parameter, form field or variable: strings without quotes, null
// as nothing, and arrays and objects as JSON with sorted keys so that the text does not depend on
// the order in the document.
std::string renderValue(const Json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return generalNumberText(v.get<double>());
    return jsonText(v, {.sortKeys = true});
}

// Looks for a few character classes inside the pattern instead of matching it. Digits are tested
// first, so "[a-z][0-9]" gives "123", not "abc".
std::string generateFromPattern(const std::string& pattern) {
    if (contains(pattern, "[0-9]") || contains(pattern, "\\d")) return "123";
    if (contains(pattern, "[a-z]")) return "abc";
    if (contains(pattern, "[A-Z]")) return "ABC";
    return "string";
}

// A known format wins over the pattern. An unknown format falls through to the pattern, and with
// neither the value is "string".
std::string generateStringExample(const Json* schema) {
    const std::string format = text(schema, "format");
    static const std::map<std::string, std::string> byFormat = {{"uri", "https://example.com"},
                                                                {"url", "https://example.com"},
                                                                {"byte", "dGVzdA=="},
                                                                {"date", "2024-01-01"},
                                                                {"time", "12:00:00"},
                                                                {"date-time", "2024-01-01T00:00:00Z"},
                                                                {"ipv4", "192.168.1.1"},
                                                                {"ipv6", "::1"},
                                                                {"uuid", "00000000-0000-0000-0000-000000000000"},
                                                                {"email", "user@example.com"},
                                                                {"hostname", "example.com"},
                                                                {"password", "********"},
                                                                {"binary", ""}};
    if (const auto it = byFormat.find(format); it != byFormat.end()) return it->second;
    const std::string pattern = text(schema, "pattern");
    return pattern.empty() ? "string" : generateFromPattern(pattern);
}

// What the helpers share during one parse. The references point to objects that parseDocument
// owns, so a Context must not outlive that call. They also let helpers that take a const Context
// add warnings and scheme names.
struct Context {
    const OpenAPIDocument& doc;
    bool groupByTags;
    ParseResult& result;
    bool swagger;                          // a Swagger 2.0 document
    std::set<std::string>& warnedSchemes;  // security schemes already reported as unread
};

void warn(const Context& ctx, const char* type, const std::string& path, const std::string& message) {
    ctx.result.Warnings.push_back({type, "", path, message, nullptr});
}

// Builds a sample value for a schema whose own "$ref" the caller has already resolved. What the
// document states comes first (an example, then an enum), then the combinations, and only then a
// value made up from the type. An empty result means there is nothing to show: no schema, too
// deep, or a type without a branch here.
std::optional<json> generateExample(const Context& ctx, const Json* schema, int depth) {
    if (depth > kMaxExampleDepth || !schema) return std::nullopt;
    // The depth limit alone does not bound the work: a schema with ten properties that each refer
    // back to it would reach 10^10 calls at depth 10. Charging each call stops that early.
    ctx.doc.spend();
    if (const Json* example = field(schema, "example")) return sortedCopy(ctx.doc.spendOnCopy(*example));
    // The first listed value stands for the enum; an empty list is ignored and the steps below
    // decide.
    if (const Json* e = field(schema, "enum"); e && e->is_array() && !e->empty())
        return json(ctx.doc.spendOnCopy((*e)[0]));
    // Members are merged in order, and a later one replaces an equal key as a whole: {"a": {"x":
    // 1}} followed by {"a": {"y": 2}} leaves {"a": {"y": 2}}. Members that give no object add
    // nothing, so the result is an object in any case.
    if (const Json* all = field(schema, "allOf"); all && all->is_array() && !all->empty()) {
        json merged = json::object();
        for (const auto& member : *all) {
            auto value = generateExample(ctx, ctx.doc.resolve(&member), depth + 1);
            if (value && value->is_object()) merged.update(*value);
        }
        return merged;
    }
    // Only the first alternative is used. When it cannot be resolved, the loop moves on from
    // "oneOf" to "anyOf", and after that the schema's own type decides.
    for (const char* choice : {"oneOf", "anyOf"}) {
        if (const Json* list = field(schema, choice); list && list->is_array() && !list->empty()) {
            if (const Json* first = ctx.doc.resolve(&(*list)[0])) return generateExample(ctx, first, depth + 1);
        }
    }
    const std::string type = firstType(schema);
    if (type == "object") {
        json object = json::object();
        if (const Json* props = field(schema, "properties"); props && props->is_object()) {
            for (auto it = props->begin(); it != props->end(); ++it) {
                // A property whose reference leads nowhere is left out, while one that resolves
                // but yields no value stays as null, so its name still shows in the body.
                const Json* s = ctx.doc.resolve(&it.value());
                if (!s) continue;
                auto v = generateExample(ctx, s, depth + 1);
                object[it.key()] = v ? std::move(*v) : json(nullptr);
            }
        }
        return object;
    }
    if (type == "array") {
        // Without a usable "items" the array stays empty; otherwise it gets exactly one element,
        // null when the item schema yields no value.
        const Json* items = ctx.doc.resolvedMember(*schema, "items");
        if (!items) return json::array();
        auto v = generateExample(ctx, items, depth + 1);
        return json::array({v ? std::move(*v) : json(nullptr)});
    }
    if (type == "string") return json(generateStringExample(schema));
    // A minimum of 5 gives 5.0 for "number" and 5 for "integer"; without a numeric minimum both
    // start from zero.
    const Json* minimum = field(schema, "minimum");
    const bool hasMinimum = minimum && minimum->is_number();
    if (type == "number") return json(hasMinimum ? minimum->get<double>() : 0.0);
    if (type == "integer") return json(hasMinimum ? static_cast<std::int64_t>(std::trunc(minimum->get<double>())) : 0);
    if (type == "boolean") return json(true);
    return std::nullopt;
}

// The value of the first entry of a parameter's "examples" map (each entry an Example object,
// or a reference to one), when it has one.
const Json* firstNamedExample(const Context& ctx, const Json& param) {
    // Entries keep the document's order, so the first is the one written first. A reference that
    // leads nowhere passes null to field, which returns null in turn.
    const Json* examples = field(&param, "examples");
    if (!examples || !examples->is_object() || examples->empty()) return nullptr;
    return field(ctx.doc.resolve(&examples->begin().value()), "value");
}

// The parameter's own example: "example", else the first of its "examples".
const Json* ownExample(const Context& ctx, const Json& param) {
    if (const Json* example = field(&param, "example")) return example;
    return firstNamedExample(ctx, param);
}

// The value the document itself gives a parameter (its example, or its schema's example or
// default), empty where it gives none.
std::string documentedValue(const Context& ctx, const Json& param) {
    // The order of these lookups is the precedence. Nothing is made up here, and an empty result
    // tells convertOperation to put a variable in its place.
    if (const Json* example = ownExample(ctx, param)) return renderValue(ctx.doc.spendOnCopy(*example));
    const Json* schema = ctx.doc.resolvedMember(param, "schema");
    // Swagger 2.0 puts the type of a parameter that is not the body on the parameter itself.
    if (!schema && ctx.swagger) schema = &param;
    if (const Json* example = field(schema, "example")) return renderValue(ctx.doc.spendOnCopy(*example));
    if (const Json* fallback = field(schema, "default")) return renderValue(ctx.doc.spendOnCopy(*fallback));
    return {};
}

// Differs from documentedValue in its last steps: it does not read "default", and without an
// example it makes up a value from the type. A string gets one only for the four formats below;
// otherwise the value stays empty.
std::string getExampleValue(const Context& ctx, const Json& param) {
    if (const Json* example = ownExample(ctx, param)) return renderValue(ctx.doc.spendOnCopy(*example));
    const Json* schema = ctx.doc.resolvedMember(param, "schema");
    if (!schema && ctx.swagger) schema = &param;
    if (const Json* example = field(schema, "example")) return renderValue(ctx.doc.spendOnCopy(*example));
    const std::string type = firstType(schema);
    if (type == "number") return "0.0";
    if (type == "integer") return "0";
    if (type == "boolean") return "true";
    if (type == "string") {
        const std::string format = text(schema, "format");
        if (format == "date") return "2024-01-01";
        if (format == "date-time") return "2024-01-01T00:00:00Z";
        if (format == "uuid") return "00000000-0000-0000-0000-000000000000";
        if (format == "email") return "user@example.com";
    }
    return {};
}

// An OAuth endpoint may be written relative to the server ("/oauth/token"): it then goes to the
// server the requests go to, so it keeps working when the environment switches servers.
std::string endpointUrl(const Json* owner, const char* key) {
    std::string url = text(owner, key);
    // An absolute address and one that already begins with a variable are kept. An empty one must
    // return here too, or a missing endpoint would turn into "{{baseUrl}}/".
    if (url.empty() || url.find("://") != std::string::npos || url.starts_with("{{")) return url;
    return url.starts_with('/') ? "{{baseUrl}}" + url : "{{baseUrl}}/" + url;
}

// Credentials become variables such as "{{token}}", because the document describes the kind of
// auth and not the secrets. An empty result marks a kind that has no counterpart here, which
// authOfRequirements reports.
std::optional<IntermediateAuth> convertSecurityScheme(const Json& scheme) {
    const std::string type = text(&scheme, "type");
    IntermediateAuth a;
    if (type == "apiKey") {
        a.Type = "apikey";
        a.APIKey = AuthAPIKey{text(&scheme, "name"), "{{apiKey}}", text(&scheme, "in") == "query" ? "query" : "header"};
        return a;
    }
    if (type == "http") {
        // HTTP auth scheme names are case-insensitive, so "Bearer" and "bearer" must take the same
        // branch.
        const std::string s = common::asciiLower(text(&scheme, "scheme"));
        if (s == "bearer") {
            a.Type = "bearer", a.Bearer = AuthBearer{"{{token}}"};
            return a;
        }
        if (s == "basic") {
            a.Type = "basic", a.Basic = AuthBasic{"{{username}}", "{{password}}"};
            return a;
        }
        return std::nullopt;
    }
    if (type == "basic") {  // Swagger 2.0
        a.Type = "basic", a.Basic = AuthBasic{"{{username}}", "{{password}}"};
        return a;
    }
    // This test must stay ahead of the plain "oauth2" one below, which would also match such a
    // scheme but looks for "flows" and would find no endpoints.
    if (type == "oauth2" && field(&scheme, "flow")) {  // Swagger 2.0: one flow per scheme
        a.Type = "oauth2";
        AuthOAuth2 o;
        const std::string flow = text(&scheme, "flow");
        o.AuthURL = endpointUrl(&scheme, "authorizationUrl"), o.TokenURL = endpointUrl(&scheme, "tokenUrl");
        // Swagger 2.0 has its own flow names, so two of them are translated. Any other flow, such
        // as "implicit", leaves the grant type as AuthOAuth2 sets it.
        if (flow == "accessCode") o.GrantType = "authorization_code";
        if (flow == "application") o.GrantType = "client_credentials";
        if (flow == "password") o.GrantType = "password";
        a.OAuth2 = o;
        return a;
    }
    if (type == "oauth2") {
        a.Type = "oauth2";
        AuthOAuth2 o;
        // One auth holds one flow, so the first present in the order authorization code, client
        // credentials, password is taken and the rest are ignored. Only the first of these has an
        // authorization address.
        const Json* flows = field(&scheme, "flows");
        if (const Json* code = field(flows, "authorizationCode")) {
            o.AuthURL = endpointUrl(code, "authorizationUrl"), o.TokenURL = endpointUrl(code, "tokenUrl"),
            o.GrantType = "authorization_code";
        } else if (const Json* cc = field(flows, "clientCredentials")) {
            o.TokenURL = endpointUrl(cc, "tokenUrl"), o.GrantType = "client_credentials";
        } else if (const Json* pw = field(flows, "password")) {
            o.TokenURL = endpointUrl(pw, "tokenUrl"), o.GrantType = "password";
        }
        a.OAuth2 = o;
        return a;
    }
    if (type == "openIdConnect") {
        a.Type = "oauth2";
        a.OAuth2 = AuthOAuth2{};
        a.OAuth2->AuthURL = text(&scheme, "openIdConnectUrl");
        return a;
    }
    return std::nullopt;
}

// The two versions keep their schemes in different places. Null means the document defines none,
// and then no requirement can be turned into an auth.
const Json* securitySchemes(const Context& ctx) {
    if (ctx.swagger) return field(&ctx.doc.root(), "securityDefinitions");
    return field(field(&ctx.doc.root(), "components"), "securitySchemes");
}

// The auth of the first security requirement: its first scheme name that
// the document defines. A scheme of a kind no auth stands for is reported once.
std::optional<IntermediateAuth> authOfRequirements(const Context& ctx, const Json& requirements) {
    const Json* schemes = securitySchemes(ctx);
    if (!schemes || !schemes->is_object() || schemes->empty()) return std::nullopt;
    if (!requirements.is_array() || requirements.empty() || !requirements[0].is_object()) return std::nullopt;
    // Names that the document does not define are passed over. The first defined one decides, even
    // when its kind is unsupported and the result is therefore empty; later names are not tried.
    for (auto it = requirements[0].begin(); it != requirements[0].end(); ++it) {
        const Json* scheme = ctx.doc.resolvedMember(*schemes, it.key().c_str());
        if (!scheme) continue;
        auto auth = convertSecurityScheme(*scheme);
        // insert reports true only for a new name, so a scheme named by a hundred operations gives
        // one warning. The test on auth comes first, which keeps supported schemes out of the set.
        if (!auth && ctx.warnedSchemes.insert(it.key()).second) {
            warn(ctx, "unsupported_feature", it.key(),
                 "Security scheme " + tolvo::cli::quoted(it.key()) + " of type " +
                     tolvo::cli::quoted(text(scheme, "type")) + " is not supported and was skipped");
        }
        return auth;
    }
    return std::nullopt;
}

// Three cases are kept apart. Without "security" the request gets no auth of its own, and the
// document's requirement sits on the collection. An empty list says that the operation needs no
// auth, which becomes the explicit type "none". Anything else is read as a list of requirements.
std::optional<IntermediateAuth> extractOperationAuth(const Context& ctx, const Json& op) {
    const Json* security = field(&op, "security");
    if (!security) return std::nullopt;
    if (security->is_array() && security->empty()) {
        IntermediateAuth none;
        none.Type = "none";
        return none;
    }
    return authOfRequirements(ctx, *security);
}

// Joins the parameters of the path item and the operation, the operation's replacing equal ones.
// With "id" and "page" on the path and another "page" in the same place on the operation, the
// result is "id", then the operation's "page". The pointers lead into the document and hold as
// long as it does.
std::vector<const Json*> parameterSequence(const Context& ctx, const Json& pathItem, const Json& op) {
    std::vector<const Json*> own, out;
    if (const Json* list = field(&op, "parameters"); list && list->is_array()) {
        for (const auto& p : *list) {
            if (const Json* resolved = ctx.doc.resolve(&p); resolved && resolved->is_object()) own.push_back(resolved);
        }
    }
    if (const Json* list = field(&pathItem, "parameters"); list && list->is_array()) {
        for (const auto& p : *list) {
            const Json* resolved = ctx.doc.resolve(&p);
            if (!resolved || !resolved->is_object()) continue;
            // A parameter is identified by its name together with its place, so an "id" in the
            // path and an "id" in the query both remain.
            const bool redefined = std::any_of(own.begin(), own.end(), [&](const Json* o) {
                return text(o, "name") == text(resolved, "name") && text(o, "in") == text(resolved, "in");
            });
            if (!redefined) out.push_back(resolved);
        }
    }
    out.insert(out.end(), own.begin(), own.end());
    return out;
}

// Only a JSON true counts; a missing flag or the text "true" reads as not required.
bool requiredFlag(const Json* p) {
    const Json* r = field(p, "required");
    return r && r->is_boolean() && r->get<bool>();
}

// Makes one form field per property of an object schema. A missing schema or one of another type
// gives an empty list, so the body keeps its mode but has no fields.
std::vector<IntermediateFormItem> extractFormFields(const Context& ctx, const Json* schema) {
    std::vector<IntermediateFormItem> out;
    if (firstType(schema) != "object") return out;
    const Json* props = field(schema, "properties");
    if (!props || !props->is_object()) return out;
    std::vector<std::string> names;
    for (auto it = props->begin(); it != props->end(); ++it) names.push_back(it.key());
    // Sorting makes the field order independent of the order in the document.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const Json* prop = ctx.doc.resolvedMember(*props, name.c_str());
        if (!prop) continue;
        IntermediateFormItem f;
        f.Key = name;
        // Only an example on the property itself fills the field; no value is made up from the
        // type, unlike for Swagger form parameters.
        if (const Json* example = field(prop, "example")) f.Value = renderValue(ctx.doc.spendOnCopy(*example));
        const std::string format = text(prop, "format");
        f.Type = format == "binary" || format == "base64" ? "file" : "text";
        // Every field arrives ticked: a form left empty is not what the operation takes.
        f.Enabled = true;
        f.Description = text(prop, "description");
        out.push_back(std::move(f));
    }
    return out;
}

// The media types an operation accepts: its own "consumes", else the document's.
std::vector<std::string> consumedTypes(const Context& ctx, const Json& op) {
    const Json* list = field(&op, "consumes");
    // The fallback applies when the operation has no list at all. An empty list on the operation
    // is still a list and hides the document's.
    if (!list || !list->is_array()) list = field(&ctx.doc.root(), "consumes");
    std::vector<std::string> out;
    if (list && list->is_array()) {
        for (const auto& t : *list) {
            // Lower case lets the plain substring tests in anyContains work on media types, which
            // are case-insensitive.
            if (t.is_string()) out.push_back(common::asciiLower(t.get<std::string>()));
        }
    }
    return out;
}

// A substring test, so that "application/vnd.api+json" counts as "json" and parameters after the
// type do no harm.
bool anyContains(const std::vector<std::string>& types, std::string_view part) {
    return std::any_of(types.begin(), types.end(), [&](const std::string& t) { return contains(t, part); });
}

// A Swagger 2.0 body: the "in: body" parameter's schema, or the "formData"
// parameters as form fields.
std::optional<IntermediateBody> extractSwaggerBody(const Context& ctx, const std::vector<const Json*>& params,
                                                   const Json& op) {
    const Json* bodyParam = nullptr;
    std::vector<const Json*> formParams;
    for (const Json* p : params) {
        const std::string in = text(p, "in");
        // The first body parameter is kept. When there is one, the form parameters collected
        // beside it are not used, since the body branch returns before they are read.
        if (in == "body" && !bodyParam) bodyParam = p;
        if (in == "formData") formParams.push_back(p);
    }
    const auto consumes = consumedTypes(ctx, op);
    IntermediateBody b;
    if (bodyParam) {
        // A document that names no media type is taken to accept JSON.
        if (consumes.empty() || anyContains(consumes, "json")) {
            b.Mode = "json";
            if (const Json* schema = ctx.doc.resolvedMember(*bodyParam, "schema")) {
                if (auto value = generateExample(ctx, schema, 0)) {
                    // Raw and JSON are made from the same value, so the text and the structured
                    // form agree. When no value can be generated, both stay unset and only the
                    // mode says JSON.
                    b.Raw = readableJsonText(*value, {.indent = 2});
                    b.JSON = Json(*value);
                }
            }
        } else if (anyContains(consumes, "xml")) {
            b.Mode = "xml";
            warn(ctx, "unsupported_feature", "", "XML body schema to example generation is limited");
        } else {
            b.Mode = "text";
        }
        return b;
    }
    // Neither a body nor form parameters means the request has no body at all, which differs from
    // a body with empty content.
    if (formParams.empty()) return std::nullopt;
    const bool hasFile =
        std::any_of(formParams.begin(), formParams.end(), [](const Json* p) { return text(p, "type") == "file"; });
    // A file parameter forces multipart whatever "consumes" says, because a URL-encoded form has
    // no way to carry a file part.
    const bool multipart = hasFile || anyContains(consumes, "multipart/form-data");
    std::vector<IntermediateFormItem> fields;
    for (const Json* p : formParams) {
        IntermediateFormItem f;
        f.Key = text(p, "name");
        f.Value = getExampleValue(ctx, *p);
        f.Type = text(p, "type") == "file" ? "file" : "text";
        f.Enabled = true;
        f.Description = text(p, "description");
        fields.push_back(std::move(f));
    }
    // The mode and the list that receives the fields are chosen by the same flag and must stay
    // paired.
    b.Mode = multipart ? "formdata" : "urlencoded";
    (multipart ? b.FormData : b.URLEncoded) = std::move(fields);
    return b;
}

// Takes one media type out of those the operation offers. The fixed order below decides, not the
// order in the document: with both "text/plain" and "application/json" present the body is JSON.
std::optional<IntermediateBody> extractBody(const Context& ctx, const Json& op) {
    const Json* body = ctx.doc.resolvedMember(op, "requestBody");
    const Json* content = field(body, "content");
    if (!content || !content->is_object()) return std::nullopt;
    for (const char* media : {"application/json", "application/xml", "application/x-www-form-urlencoded",
                              "multipart/form-data", "text/plain"}) {
        const Json* mediaType = ctx.doc.resolvedMember(*content, media);
        // Presence is tested on the content map and not on mediaType. An entry whose reference
        // leads nowhere is therefore still chosen: it gives a body with the right mode and no
        // content.
        if (!content->contains(media)) continue;
        IntermediateBody b;
        const Json* schema = mediaType ? ctx.doc.resolvedMember(*mediaType, "schema") : nullptr;
        const std::string m = media;
        if (m == "application/json") {
            b.Mode = "json";
            // The generated body is a fallback. An example of the media type itself, read next,
            // overwrites both Raw and JSON.
            if (schema) {
                if (auto value = generateExample(ctx, schema, 0)) {
                    b.Raw = readableJsonText(*value, {.indent = 2});
                    b.JSON = Json(*value);
                }
            }
            // The media type's own example: "example", else the first of its "examples".
            if (const Json* example = mediaType ? ownExample(ctx, *mediaType) : nullptr) {
                // The budget is charged before the copy is made. Raw is then written from the
                // sorted copy, so both show the keys in the same order.
                b.JSON = sortedOrderedCopy(ctx.doc.spendOnCopy(*example));
                b.Raw = readableJsonText(b.JSON, {.indent = 2});
            }
        } else if (m == "application/xml") {
            b.Mode = "xml";
            ctx.result.Warnings.push_back(
                {"unsupported_feature", "", "", "XML body schema to example generation is limited", nullptr});
        } else if (m == "application/x-www-form-urlencoded") {
            b.Mode = "urlencoded", b.URLEncoded = extractFormFields(ctx, schema);
        } else if (m == "multipart/form-data") {
            b.Mode = "formdata", b.FormData = extractFormFields(ctx, schema);
            // A part goes with the content type its "encoding" entry gives it.
            const Json* encoding = mediaType ? field(mediaType, "encoding") : nullptr;
            // Runs after the fields exist, because the entries are looked up by field name. A
            // field without an entry passes null to text and gets an empty content type.
            for (auto& f : b.FormData) {
                const Json* entry =
                    encoding && encoding->is_object() ? ctx.doc.resolvedMember(*encoding, f.Key.c_str()) : nullptr;
                f.ContentType = text(entry, "contentType");
            }
        } else {
            b.Mode = "text";
        }
        return b;
    }
    return std::nullopt;
}

// Builds one request from an operation. Parameters are spread by their place over the path
// variables, the query and the headers; the body and the auth come from their own helpers.
IntermediateItem convertOperation(const Context& ctx, const std::string& path, const std::string& method,
                                  const Json& pathItem, const Json& op) {
    IntermediateItem item;
    item.Type = "request";
    const std::string upper = common::asciiUpper(method);
    // The first text that is not empty wins: the summary, then the operation id, then a name such
    // as "GET /pets".
    item.Name = !text(&op, "summary").empty()       ? text(&op, "summary")
                : !text(&op, "operationId").empty() ? text(&op, "operationId")
                                                    : upper + " " + path;
    item.Description = text(&op, "description");
    item.Method = upper;
    IntermediateURL url;
    url.Raw = "{{baseUrl}}" + path;
    // The leading slash is dropped first so that it makes no empty segment: "/pets/{id}" gives
    // "pets" and "{id}".
    url.Path = split(path.starts_with("/") ? path.substr(1) : path, "/");
    for (const Json* p : parameterSequence(ctx, pathItem, op)) {
        const std::string in = text(p, "in");
        if (in == "path") {
            // A path parameter takes only a value the document gives: a made-up one (0 for
            // an integer) would send a request to a resource nobody named. Without one it becomes
            // a reference to a variable of its name, which the request shows unresolved until the
            // user gives it a value (its braces alone would go out as "%7Bid%7D").
            const std::string name = text(p, "name");
            std::string value = documentedValue(ctx, *p);
            if (value.empty() && !name.empty()) value = "{{" + name + "}}";
            url.Variables.push_back({"", 0, name, std::move(value), text(p, "description")});
        }
        // Unlike path parameters, these may carry a made-up value. Places other than the three
        // handled here are skipped; Swagger's "body" and "formData" are picked up by
        // extractSwaggerBody below.
        if (in == "query")
            url.Query.push_back(
                {"", 0, text(p, "name"), getExampleValue(ctx, *p), requiredFlag(p), text(p, "description")});
        if (in == "header")
            item.Headers.push_back(
                {"", 0, text(p, "name"), getExampleValue(ctx, *p), requiredFlag(p), text(p, "description")});
    }
    item.URL = std::move(url);
    // Swagger 2.0 describes the body among the parameters, so that branch needs the joined list;
    // OpenAPI 3 has a separate "requestBody" on the operation.
    item.Body = ctx.swagger ? extractSwaggerBody(ctx, parameterSequence(ctx, pathItem, op), op) : extractBody(ctx, op);
    item.Auth = extractOperationAuth(ctx, op);
    if (const Json* d = field(&op, "deprecated"); d && d->is_boolean() && d->get<bool>()) {
        ctx.result.Warnings.push_back(
            {"deprecated", item.Name, "", "Operation '" + item.Name + "' is deprecated", nullptr});
    }
    return item;
}

// Groups by the first tag when asked to and when there is one, otherwise by the first path
// segment: "/pets/{id}" goes to "Pets".
std::string folderName(const Context& ctx, const std::string& path, const Json& op) {
    if (ctx.groupByTags) {
        if (const Json* tags = field(&op, "tags");
            tags && tags->is_array() && !tags->empty() && (*tags)[0].is_string()) {
            return (*tags)[0].get<std::string>();
        }
    }
    std::string first = split(path.starts_with("/") ? path.substr(1) : path, "/").front();
    // Must come before first[0] is changed, as an empty segment has no first letter.
    if (first.empty()) return "Default";
    first[0] = common::asciiUpper(first[0]);
    return first;
}

// Returns the description of the first tag with this name. A folder named after a path segment
// usually matches no tag and gets an empty description.
std::string tagDescription(const Context& ctx, const std::string& name) {
    if (const Json* tags = field(&ctx.doc.root(), "tags"); tags && tags->is_array()) {
        for (const auto& t : *tags) {
            if (text(&t, "name") == name) return text(&t, "description");
        }
    }
    return {};
}

// Builds the folders with their requests in three steps: walk the sorted paths and fill folders as
// their names turn up, move the folders into tag order, then number everything.
std::vector<IntermediateItem> convertPaths(const Context& ctx) {
    std::vector<IntermediateItem> folders;
    const Json* paths = field(&ctx.doc.root(), "paths");
    if (!paths || !paths->is_object()) return folders;
    std::vector<std::string> templates;
    for (auto it = paths->begin(); it != paths->end(); ++it) templates.push_back(it.key());
    std::sort(templates.begin(), templates.end());
    // Maps a folder's name to its index in `folders`. Indexes stay valid when push_back moves the
    // vector's elements, which pointers would not.
    std::map<std::string, std::size_t> folderIndex;
    for (const auto& path : templates) {
        const Json* pathItem = ctx.doc.resolvedMember(*paths, path.c_str());
        if (!pathItem || !pathItem->is_object()) {
            // Looks at the unresolved entry, because resolving has already replaced the reference
            // by null. An external reference is left to the warnings at the end of parseDocument,
            // so it is not reported twice.
            if (!isExternalReference(paths->at(path)))
                warn(ctx, "data_loss", path,
                     "Path " + tolvo::cli::quoted(path) + (pathItem ? " is not an object" : " could not be resolved") +
                         " and was skipped");
            continue;
        }
        for (const char* method : kMethods) {
            if (!pathItem->contains(method)) continue;
            const Json* op = ctx.doc.resolvedMember(*pathItem, method);
            if (!op || !op->is_object()) {
                // As for paths, an operation that refers to another file is skipped without a
                // second warning.
                if (!isExternalReference(pathItem->at(method)))
                    warn(ctx, "data_loss", path,
                         "Operation " + common::asciiUpper(method) + " " + tolvo::cli::quoted(path) +
                             " is not an object and was skipped");
                continue;
            }
            const std::string name = folderName(ctx, path, *op);
            // folders.size() is the index that a new folder is about to get, so the push_back
            // below must happen before anything else is added. For a known name try_emplace
            // changes nothing and returns the existing index.
            auto [at, isNew] = folderIndex.try_emplace(name, folders.size());
            if (isNew) {
                IntermediateItem folder;
                folder.Type = "folder";
                folder.Name = name;
                folder.Description = tagDescription(ctx, name);
                folders.push_back(std::move(folder));
            }
            folders[at->second].Items.push_back(convertOperation(ctx, path, method, *pathItem, *op));
        }
    }
    // The folders of the document's own tags in the order it lists them, then the others in the
    // order of their first use.
    std::map<std::string, std::size_t> tagPlace;
    if (const Json* tags = field(&ctx.doc.root(), "tags"); tags && tags->is_array()) {
        // The tags "pets", "store", "pets" give the places 0 and 1: a repeated name keeps its
        // first place and uses up no number.
        for (const auto& t : *tags) tagPlace.try_emplace(text(&t, "name"), tagPlace.size());
    }
    const auto placeOf = [&](const IntermediateItem& f) {
        const auto it = tagPlace.find(f.Name);
        // Every listed tag has a place below tagPlace.size(), so the other folders all share this
        // value and come after them.
        return it == tagPlace.end() ? tagPlace.size() : it->second;
    };
    // The sort must be stable, since folders with equal places keep their order of first use only
    // that way. The indexes in folderIndex no longer match afterwards.
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const IntermediateItem& a, const IntermediateItem& b) { return placeOf(a) < placeOf(b); });
    // Numbering comes after the sort, so SortOrder records the final order of the folders and,
    // within each folder, of its requests.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        folders[i].SortOrder = static_cast<double>(i);
        for (std::size_t j = 0; j < folders[i].Items.size(); ++j)
            folders[i].Items[j].SortOrder = static_cast<double>(j);
    }
    return folders;
}

// Swagger 2.0 names its server with "schemes", "host" and "basePath".
std::vector<IntermediateVariable> extractSwaggerBaseUrl(const Context& ctx) {
    const Json& root = ctx.doc.root();
    const std::string host = text(&root, "host");
    // Trailing slashes are removed because paths are appended to baseUrl: "/v1/" with "/pets"
    // would otherwise give "/v1//pets".
    std::string basePath = text(&root, "basePath");
    while (basePath.ends_with("/")) basePath.pop_back();
    // The first listed scheme is used; "https" stands in when the list is missing, empty or does
    // not begin with a text.
    std::string scheme = "https";
    if (const Json* schemes = field(&root, "schemes");
        schemes && schemes->is_array() && !schemes->empty() && (*schemes)[0].is_string()) {
        scheme = (*schemes)[0].get<std::string>();
    }
    IntermediateVariable base;
    base.Key = "baseUrl", base.Enabled = true;
    // Without a host only the base path is known. The variable is still created, since every
    // request refers to it, and the warning asks the user to complete it.
    if (host.empty()) {
        base.Value = basePath;
        warn(ctx, "validation", "host",
             "The document names no host: set the baseUrl variable to the server's address before running requests");
    } else {
        base.Value = scheme + "://" + host + basePath;
    }
    return {base};
}

// The host of a server address ("api.example.com:8443"), or "" when it names none.
std::string hostOf(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const auto start = scheme + 3;
    // For an "https" address "://" is at 5, so the host starts at 8 and ends before the first "/",
    // "?" or "#". When none follows, the count is larger than the rest and substr stops at the end
    // of the text.
    return url.substr(start, url.find_first_of("/?#", start) - start);
}

// One server's variables: "baseUrl" = its address, then the defaults of its own variables.
std::vector<IntermediateVariable> serverVariables(const Json& server) {
    // baseUrl goes in first, ahead of the variables that the server declares.
    std::vector<IntermediateVariable> out;
    IntermediateVariable base;
    base.Key = "baseUrl", base.Value = text(&server, "url"), base.Description = text(&server, "description"),
    base.Enabled = true;
    out.push_back(std::move(base));
    if (const Json* vars = field(&server, "variables"); vars && vars->is_object()) {
        for (auto it = vars->begin(); it != vars->end(); ++it) {
            IntermediateVariable v;
            v.Key = it.key();
            if (const Json* d = field(&it.value(), "default")) v.Value = renderValue(*d);
            v.Description = text(&it.value(), "description");
            // The allowed values are kept as text in the description: "Version" with the enum v1
            // and v2 becomes "Version (allowed: v1, v2)".
            if (const Json* e = field(&it.value(), "enum"); e && e->is_array() && !e->empty()) {
                std::vector<std::string> allowed;
                for (const auto& x : *e) allowed.push_back(renderValue(x));
                v.Description += " (allowed: " + join(allowed, ", ") + ")";
            }
            v.Enabled = true;
            out.push_back(std::move(v));
        }
    }
    return out;
}

// One environment per server, named after its description or else its host, so that an
// imported API switches servers with the environment. A collection variable would hide every
// environment's "baseUrl".
std::vector<IntermediateEnvironment> serverEnvironments(const Context& ctx) {
    std::vector<IntermediateEnvironment> out;
    const Json* servers = field(&ctx.doc.root(), "servers");
    if (!servers || !servers->is_array()) return out;
    // Names already given out, used below to keep each environment's name unique.
    std::set<std::string> taken;
    for (const Json& server : *servers) {
        if (!server.is_object()) continue;
        IntermediateEnvironment env;
        // Trimming makes a description of blanks count as missing, so the host is tried next and a
        // number last.
        env.Name = trim(text(&server, "description"));
        if (env.Name.empty()) env.Name = hostOf(text(&server, "url"));
        // The number follows the environments made so far. An entry that is not an object was
        // skipped and does not count, so the first usable server is "Server 1".
        if (env.Name.empty()) env.Name = "Server " + std::to_string(out.size() + 1);
        const std::string name = env.Name;
        // The suffix is added to the saved name and not to the last attempt: three servers called
        // "Test" become "Test", "Test (2)" and "Test (3)".
        for (int n = 2; taken.contains(env.Name); ++n) env.Name = name + " (" + std::to_string(n) + ")";
        taken.insert(env.Name);
        env.Variables = serverVariables(server);
        out.push_back(std::move(env));
    }
    return out;
}

// Swagger 2.0's one server as an environment of its own.
std::vector<IntermediateEnvironment> swaggerEnvironment(const Context& ctx) {
    IntermediateEnvironment env;
    env.Variables = extractSwaggerBaseUrl(ctx);
    // Variables[0] exists because extractSwaggerBaseUrl returns exactly one variable. Without a
    // host its value is only a path, hostOf finds no "://" in it, and the fixed name below is
    // used.
    env.Name = hostOf(env.Variables[0].Value);
    if (env.Name.empty()) env.Name = "Server 1";
    return {env};
}

}  // namespace

// Guesses from the start of the text without parsing it. The clear openings are tested first, and
// the pattern decides only for what is left: "info: x" passes, "hello world" does not.
bool looksLikeYAMLContent(std::string_view data) {
    const std::string t = trim(data);
    if (startsWith(t, "---") || startsWith(t, "openapi:") || startsWith(t, "swagger:")) return true;
    if (startsWith(t, "{") || startsWith(t, "[")) return false;
    // Only the first 256 bytes are searched, which keeps the cost independent of the size of the
    // input. match_continuous demands that the match begin at the first character.
    return std::regex_search(t.substr(0, std::min<std::size_t>(t.size(), 256)), yamlKeyPattern(),
                             std::regex_constants::match_continuous);
}

// Decides whether this parser should take the text. For JSON the version must start with "3."
// under "openapi" or "2." under "swagger". Other text is not parsed as YAML here: it has to look
// like YAML and contain one of the two keys, and its version is not checked.
bool OpenAPIParser::CanParse(std::string_view data) const {
    auto doc = parseJson(data);
    if (!doc || !doc->is_object()) {
        return looksLikeYAMLContent(data) && (contains(data, "openapi:") || contains(data, "swagger:"));
    }
    // A text under "openapi" settles the answer alone; "swagger" is looked at only when there is
    // none.
    if (const auto it = doc->find("openapi"); it != doc->end() && it->is_string())
        return it->get<std::string>().starts_with("3.");
    const auto swagger = doc->find("swagger");
    return swagger != doc->end() && swagger->is_string() && swagger->get<std::string>().starts_with("2.");
}

Result<ParseResult> OpenAPIParser::Parse(std::string_view data) const {
    auto loaded = OpenAPIDocument::load(data);
    if (!loaded) return fail("failed to parse OpenAPI spec: " + loaded.error());
    // load returns its errors as a result, but converting can still throw when references or
    // examples use up the node budget. Both kinds get the same prefix.
    try {
        return parseDocument(*loaded);
    } catch (const DecodeError& e) {
        return fail(std::string("failed to parse OpenAPI spec: ") + e.what());
    }
}

Result<ParseResult> OpenAPIParser::parseDocument(const OpenAPIDocument& doc) const {
    ParseResult result;
    // A validation problem only adds a warning and the conversion goes on. The one thing that
    // stops it below is a missing title, as it becomes the collection's name.
    if (auto problem = doc.validate()) {
        result.Warnings.push_back({"validation", "", "", "OpenAPI validation warning: " + *problem, nullptr});
    }
    const Json* info = field(&doc.root(), "info");
    const std::string title = text(info, "title");
    if (title.empty()) return fail("API title is required");
    // For a Swagger document "openapi_version" is empty, and its version is added under
    // "swagger_version" below.
    result.Metadata = {{"openapi_version", text(&doc.root(), "openapi")}, {"source_format", "openapi"}};
    if (const auto v = text(info, "version"); !v.empty()) result.Metadata["api_version"] = v;
    // Shared by the collection's auth and that of the operations, so a scheme is reported once for
    // the whole document. It must be declared before ctx, which refers to it.
    std::set<std::string> warnedSchemes;
    const Context ctx{doc, groupByTags_, result, doc.isSwagger(), warnedSchemes};
    if (ctx.swagger) result.Metadata["swagger_version"] = text(&doc.root(), "swagger");
    IntermediateCollection c;
    // Runs ahead of the paths, so warnings about the host come before those about single
    // operations.
    result.Environments = ctx.swagger ? swaggerEnvironment(ctx) : serverEnvironments(ctx);
    if (const Json* security = field(&doc.root(), "security")) c.Auth = authOfRequirements(ctx, *security);
    c.Items = convertPaths(ctx);
    c.Name = title;
    c.Description = text(info, "description");
    // field and text accept null, so a missing contact needs no test of its own. The blank line is
    // added only when there is a description to separate from.
    if (const Json* contact = field(info, "contact"); !text(contact, "name").empty()) {
        if (!c.Description.empty()) c.Description += "\n\n";
        c.Description += "Contact: " + text(contact, "name");
        if (const auto email = text(contact, "email"); !email.empty()) c.Description += " <" + email + ">";
    }
    // Must stay after the conversion above, because resolve fills this set as references are met.
    // Being a set, it gives one warning per target however often the target is used.
    for (const auto& ref : doc.externalReferences()) {
        result.Warnings.push_back(
            {"unsupported_feature", "", ref,
             "External reference " + tolvo::cli::quoted(ref) + " is not supported and was skipped", nullptr});
    }
    result.Collection = std::move(c);
    return result;
}

}  // namespace tolvo::cli::convert
