/*
 * Turns loosely typed JSON arguments into auth, body, param, header and variable data.
 * Authentication takes two steps: the scheme name is resolved to a type, then a table of member
 * pointers for that type says which configuration key fills which field. A body is laid over the
 * existing one, and its type is settled first because that decides which row list the form fields
 * go to. Params, headers, form rows and variables share the same small readers for key, value and
 * enabled flag. Apart from constant tables built on first use, no state is kept between calls.
 */
#include "services/mcp_tools/field_mappers.h"

#include <chrono>
#include <map>

#include "common/text/ascii_case.h"
#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp {
namespace {

using Json = McpFieldMappers::Json;

// A missing key, an explicit null and a non-object all come back as null, so callers have one case
// to handle. The contains test must come first, because operator[] on a const object requires the
// key to exist.
Json member(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object[key] : Json();
}

std::string text(const Json& config, const char* key, const std::string& fallback = {}) {
    return McpFieldMappers::asString(member(config, key), fallback);
}

// Gate for every row builder below: later code reads item["key"] as a string without checking
// again. An empty key passes here.
bool hasTextKey(const Json& item) {
    return item.is_object() && item.contains("key") && item["key"].is_string();
}

// Only a string counts as a value; a number or object gives an empty string and the row is still
// kept.
std::string valueText(const Json& item) {
    return item.contains("value") && item["value"].is_string() ? item["value"].get<std::string>() : std::string();
}

}  // namespace

// Any nonzero integer is true. Strings match without regard to case, and whatever is not
// recognised, such as "yes", 1.5 or null, gives the fallback instead of an error.
bool McpFieldMappers::asBool(const Json& value, bool fallback) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_string()) {
        const auto lowered = common::asciiLower(value.get<std::string>());
        if (lowered == "true" || lowered == "1") return true;
        if (lowered == "false" || lowered == "0") return false;
    }
    return fallback;
}

std::string McpFieldMappers::asString(const Json& value, const std::string& fallback) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return fallback;
    // Numbers, booleans, arrays and objects become their JSON text, so a JWT payload may be passed
    // as an object as well as a string.
    return wireText(value);
}

// An unknown name resolves to none, so it cannot be told apart from a request for no
// authentication.
AuthType McpFieldMappers::resolveAuthType(const std::string& name) {
    const auto n = common::asciiLower(name);
    if (n == "bearer") return AuthType::bearer;
    if (n == "basic") return AuthType::basic;
    if (n == "apikey") return AuthType::apiKey;
    if (n == "jwt") return AuthType::jwt;
    if (n == "oauth2") return AuthType::oauth2;
    if (n == "digest") return AuthType::digest;
    if (n == "awssigv4" || n == "aws_sigv4" || n == "awssignaturev4") return AuthType::awsSigV4;
    if (n == "oauth1") return AuthType::oauth1;
    if (n == "hawk") return AuthType::hawk;
    if (n == "ntlm") return AuthType::ntlm;
    if (n == "inherit" || n == "inheritfromparent") return AuthType::inheritFromParent;
    return AuthType::none;
}

namespace {

// One text of an auth scheme: the record's field, the configuration key, the value when the
// key is missing, and whether the value is written in capitals.
struct AuthText {
    // A pointer to member, so one loop in buildAuth can fill the fields of every scheme.
    std::string Auth::*field;
    const char* key;
    const char* fallback = "";
    bool upperCase = false;
};

// The table is built once, on the first call. Types without an entry get the shared empty list,
// which has to be static because a reference to it is returned.
const std::vector<AuthText>& authTexts(AuthType type) {
    static const std::map<AuthType, std::vector<AuthText>> kTexts{
        {AuthType::basic, {{&Auth::username, "username"}, {&Auth::password, "password"}}},
        {AuthType::bearer, {{&Auth::token, "token"}}},
        {AuthType::apiKey, {{&Auth::apiKey, "key"}, {&Auth::apiValue, "value"}}},
        {AuthType::jwt,
         {{&Auth::jwtAlgorithm, "algorithm", "HS256", true},
          {&Auth::jwtSecret, "secret"},
          {&Auth::jwtPayload, "payload", "{}"},
          {&Auth::jwtHeaderName, "headerName", "Authorization"},
          {&Auth::jwtPrefix, "headerPrefix", "Bearer"}}},
        {AuthType::oauth2,
         {{&Auth::oauth2GrantType, "grantType", "client_credentials"},
          {&Auth::oauth2ClientId, "clientId"},
          {&Auth::oauth2ClientSecret, "clientSecret"},
          {&Auth::oauth2AuthorizationURL, "authorizationURL"},
          {&Auth::oauth2TokenURL, "tokenURL"},
          {&Auth::oauth2RedirectURI, "redirectURI", kDefaultOAuth2RedirectUri.data()},
          {&Auth::oauth2Scope, "scope"},
          {&Auth::oauth2Username, "username"},
          {&Auth::oauth2Password, "password"}}},
        {AuthType::digest,
         {{&Auth::digestUsername, "username"},
          {&Auth::digestPassword, "password"},
          {&Auth::digestRealm, "realm"},
          {&Auth::digestAlgorithm, "algorithm", "MD5", true}}},
        {AuthType::awsSigV4,
         {{&Auth::awsSigV4AccessKey, "accessKey"},
          {&Auth::awsSigV4SecretKey, "secretKey"},
          {&Auth::awsSigV4Region, "region"},
          {&Auth::awsSigV4Service, "service"},
          {&Auth::awsSigV4SessionToken, "sessionToken"}}},
        {AuthType::oauth1,
         {{&Auth::oauth1ConsumerKey, "consumerKey"},
          {&Auth::oauth1ConsumerSecret, "consumerSecret"},
          {&Auth::oauth1Token, "token"},
          {&Auth::oauth1TokenSecret, "tokenSecret"},
          {&Auth::oauth1SignatureMethod, "signatureMethod", "HMAC-SHA1"},
          {&Auth::oauth1Realm, "realm"}}},
        {AuthType::hawk,
         {{&Auth::hawkId, "id"},
          {&Auth::hawkKey, "key"},
          {&Auth::hawkAlgorithm, "algorithm", "sha256"},
          {&Auth::hawkExt, "ext"},
          {&Auth::hawkApp, "app"},
          {&Auth::hawkDlg, "dlg"}}},
        {AuthType::ntlm,
         {{&Auth::ntlmUsername, "username"}, {&Auth::ntlmPassword, "password"}, {&Auth::ntlmDomain, "domain"}}},
    };
    static const std::vector<AuthText> kNone;
    const auto found = kTexts.find(type);
    return found == kTexts.end() ? kNone : found->second;
}

}  // namespace

// No type means no change. With a type, a fresh record is built and nothing is carried over from a
// stored one. A config that is not an object counts as empty: "jwt" alone gives HS256, payload {},
// header Authorization and prefix Bearer.
std::optional<Auth> McpFieldMappers::buildAuth(const Json& config, const std::optional<std::string>& type) {
    if (!type) return std::nullopt;
    Auth auth;
    auth.type = resolveAuthType(*type);
    const Json c = config.is_object() ? config : Json::object();
    for (const auto& t : authTexts(auth.type)) {
        auto value = text(c, t.key, t.fallback);
        // Capitals are applied after the fallback is chosen, so "hs512" is stored as "HS512". An
        // empty string given explicitly is kept and does not bring the fallback back.
        auth.*t.field = t.upperCase ? common::asciiUpper(value) : std::move(value);
    }
    // Anything but "query", including a missing addTo, puts the key in a header.
    if (auth.type == AuthType::apiKey)
        auth.apiIn = common::asciiLower(text(c, "addTo")) == "query" ? "query" : "header";
    if (auth.type == AuthType::jwt) auth.jwtSecretBase64 = asBool(member(c, "secretBase64"), false);
    return auth;
}

// Absent and unknown names both give nothing, which buildBody reads as "keep the current type".
// "json" and "raw" share one type; resolveRawMode tells them apart.
std::optional<BodyType> McpFieldMappers::mapBodyType(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const auto n = common::asciiLower(*name);
    if (n == "none") return BodyType::none;
    if (n == "json" || n == "raw") return BodyType::raw;
    if (n == "form") return BodyType::urlEncoded;
    if (n == "multipart") return BodyType::formData;
    if (n == "graphql") return BodyType::graphql;
    return std::nullopt;
}

std::string McpFieldMappers::resolveRawMode(const std::optional<std::string>& bodyType,
                                            const std::optional<std::string>& contentType, const std::string& current) {
    // A body type of "json" wins over the content type, so "json" with "xml" still gives JSON.
    // Otherwise only the short names below change the mode.
    if (bodyType && common::asciiLower(*bodyType) == "json") return "JSON";
    if (!contentType) return current;
    const auto c = common::asciiLower(*contentType);
    if (c == "json") return "JSON";
    if (c == "xml") return "XML";
    if (c == "html") return "HTML";
    if (c == "javascript") return "JavaScript";
    if (c == "text") return "Text";
    return current;
}

std::optional<Body> McpFieldMappers::buildBody(const std::optional<std::string>& body,
                                               const std::optional<std::string>& contentType,
                                               const std::optional<std::string>& bodyType, const Json& formFields,
                                               const std::optional<Body>& existing) {
    if (!body && !contentType && !bodyType && formFields.is_null()) return std::nullopt;
    // Starts from the existing body, so whatever the arguments leave out survives an update.
    Body out = existing.value_or(Body{});
    out.type = mapBodyType(bodyType).value_or(out.type);
    if (body) out.rawContent = *body;
    out.rawMode = resolveRawMode(bodyType, contentType, out.rawMode);
    // This tests the resulting type, so form fields sent without a body type still reach a stored
    // multipart body. An array replaces the whole list, and an empty one clears it.
    if (formFields.is_array() && out.type == BodyType::formData) {
        out.formData.clear();
        for (const auto& item : formFields) {
            if (!hasTextKey(item)) continue;
            BodyFormData row;
            row.key = item["key"].get<std::string>();
            row.value = valueText(item);
            row.type = asBool(member(item, "isFile"), false) ? "File" : "Text";
            row.active = asBool(member(item, "enabled"), true);
            out.formData.push_back(std::move(row));
        }
    }
    if (formFields.is_array() && out.type == BodyType::urlEncoded) {
        out.urlEncoded.clear();
        for (const auto& item : formFields) {
            if (!hasTextKey(item)) continue;
            URLEncoded row;
            row.key = item["key"].get<std::string>();
            row.value = valueText(item);
            row.active = asBool(member(item, "enabled"), true);
            out.urlEncoded.push_back(std::move(row));
        }
    }
    // For GraphQL the same text is held twice, in rawContent and as the query.
    if (out.type == BodyType::graphql && body) out.graphqlQuery = *body;
    return out;
}

namespace {

// Param and Header rows alike: keyed items in the order given, enabled unless said otherwise.
template <class Row>
std::optional<std::vector<Row>> keyedRows(const Json& value) {
    // A non-array means "no change", while an empty array gives an empty list, which is a real
    // value.
    if (!value.is_array()) return std::nullopt;
    std::vector<Row> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto& item = value[i];
        if (!hasTextKey(item)) continue;
        Row row;
        row.key = item["key"].get<std::string>();
        row.value = valueText(item);
        row.active = McpFieldMappers::asBool(member(item, "enabled"), true);
        // The order is the position in the input, so a skipped item leaves a gap: with a malformed
        // first item, the next two rows get 1 and 2.
        row.order = static_cast<double>(i);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace

std::optional<std::vector<Param>> McpFieldMappers::buildParams(const Json& value) {
    return keyedRows<Param>(value);
}

std::optional<std::vector<Header>> McpFieldMappers::buildHeaders(const Json& value) {
    return keyedRows<Header>(value);
}

std::optional<std::string> McpFieldMappers::buildVariablesJson(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    Json out = Json::array();
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto& item = value[i];
        // Unlike the param and header rows, variables with an empty key are dropped.
        if (!hasTextKey(item) || item["key"].get<std::string>().empty()) continue;
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        Json variable = Json::object();
        // Items in one call can share a microsecond, so the index is appended to keep their ids
        // apart, as in 1700000000000000_0 and 1700000000000000_1.
        variable["id"] = std::to_string(micros) + "_" + std::to_string(i);
        variable["key"] = item["key"];
        variable["value"] = valueText(item);
        variable["enabled"] = asBool(member(item, "enabled"), true);
        variable["order"] = static_cast<double>(i);
        out.push_back(std::move(variable));
    }
    return wireText(out);
}

}  // namespace tolvo::mcp
