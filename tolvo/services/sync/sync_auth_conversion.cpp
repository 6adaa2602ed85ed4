/*
 * Translates auth settings in both directions, driven by two static tables that pair local key
 * names with backend ones. On push, the extract methods each parse the local text anew, and
 * extractAuthConfig renames the keys of the matching scheme. On pull, buildAuthData and
 * buildRequestAuth write the type and the override flag first, then look the scheme up and let
 * addLocalKeys rename its settings. Text that does not hold a JSON object counts as absent
 * throughout, so bad input leads to defaults instead of an error.
 */
#include "services/sync/sync_auth_conversion.h"

#include <vector>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"

namespace tolvo {

namespace {

using ojson = tolvo::common::OrderedJson;

// Both tables use this value, so a missing redirect URI gets the same default on push and on pull.
const char* const kDefaultRedirectUri = "http://localhost:8080/callback";

// One setting on its way to the backend. The fallback is sent only when the local key is missing;
// a key that is present with an empty or null value is sent as it stands.
struct PushField {
    const char* backendKey;
    const char* localKey;
    ojson fallback;
};

// With `nested` set, the settings go into an object under the scheme's name, as in {"digest":
// {"username": ...}}; otherwise they form the top level, as in {"bearerToken": ...}. The name is
// compared exactly, so its case matters.
struct PushScheme {
    const char* name;
    bool nested;
    std::vector<PushField> fields;
};

// Built once, on first use. Each local key here also appears in pullSchemes() with the same
// fallback; a setting added to one table alone would be lost or left under the wrong name after a
// push and a pull.
const std::vector<PushScheme>& pushSchemes() {
    static const std::vector<PushScheme> schemes = {
        {"bearer", false, {{"bearerToken", "token", ""}}},
        {"basic", false, {{"basicUsername", "username", ""}, {"basicPassword", "password", ""}}},
        {"apiKey",
         false,
         {{"apiKeyName", "key", ""}, {"apiKeyValue", "value", ""}, {"apiKeyLocation", "in", "header"}}},
        {"jwt",
         false,
         {{"jwtAlgorithm", "jwtAlgorithm", "HS256"},
          {"jwtSecret", "jwtSecret", ""},
          {"jwtSecretIsBase64", "jwtSecretBase64", false},
          {"jwtPayload", "jwtPayload", "{}"},
          {"jwtHeaderName", "jwtHeaderName", "Authorization"},
          {"jwtPrefix", "jwtPrefix", "Bearer"}}},
        {"digest",
         true,
         {{"username", "digestUsername", ""},
          {"password", "digestPassword", ""},
          {"realm", "digestRealm", ""},
          {"algorithm", "digestAlgorithm", "MD5"}}},
        {"awsSigV4",
         true,
         {{"accessKey", "awsSigV4AccessKey", ""},
          {"secretKey", "awsSigV4SecretKey", ""},
          {"region", "awsSigV4Region", ""},
          {"service", "awsSigV4Service", ""},
          {"sessionToken", "awsSigV4SessionToken", ""}}},
        {"oauth2",
         true,
         {{"grantType", "oauth2GrantType", "client_credentials"},
          {"clientId", "oauth2ClientId", ""},
          {"clientSecret", "oauth2ClientSecret", ""},
          {"authorizationURL", "oauth2AuthorizationURL", ""},
          {"tokenURL", "oauth2TokenURL", ""},
          {"redirectURI", "oauth2RedirectURI", kDefaultRedirectUri},
          {"scope", "oauth2Scope", ""},
          {"username", "oauth2Username", ""},
          {"password", "oauth2Password", ""},
          {"accessToken", "oauth2AccessToken", ""},
          {"refreshToken", "oauth2RefreshToken", ""},
          {"tokenExpiresAt", "oauth2TokenExpiresAt", ""},
          {"clientAuthentication", "oauth2ClientAuthentication", "body"}}},
        {"oauth1",
         true,
         {{"consumerKey", "oauth1ConsumerKey", ""},
          {"consumerSecret", "oauth1ConsumerSecret", ""},
          {"token", "oauth1Token", ""},
          {"tokenSecret", "oauth1TokenSecret", ""},
          {"signatureMethod", "oauth1SignatureMethod", "HMAC-SHA1"},
          {"realm", "oauth1Realm", ""}}},
        {"hawk",
         true,
         {{"hawkId", "hawkId", ""},
          {"hawkKey", "hawkKey", ""},
          {"algorithm", "hawkAlgorithm", "sha256"},
          {"ext", "hawkExt", ""},
          {"app", "hawkApp", ""},
          {"dlg", "hawkDlg", ""}}},
        {"ntlm",
         true,
         {{"username", "ntlmUsername", ""}, {"password", "ntlmPassword", ""}, {"domain", "ntlmDomain", ""}}},
    };
    return schemes;
}

// One setting on its way back. The backend keys are tried from left to right, and the local name
// comes first in each list, so a config that already uses local names is understood too.
struct PullField {
    const char* localKey;
    std::vector<const char*> backendKeys;
    ojson fallback;
};

// `names` holds the accepted spellings of the pulled type. `nestedKey` is read only when `nested`
// is true, which is why flat schemes leave it empty.
struct PullScheme {
    std::vector<const char*> names;
    bool nested;
    const char* nestedKey;
    std::vector<PullField> fields;
};

// Also built once and never changed afterwards, so pointers to its entries stay valid until the
// program's static objects are destroyed.
const std::vector<PullScheme>& pullSchemes() {
    static const std::vector<PullScheme> schemes = {
        {{"basic"},
         false,
         "",
         {{"username", {"username", "basicUsername"}, ""}, {"password", {"password", "basicPassword"}, ""}}},
        {{"bearer"}, false, "", {{"token", {"token", "bearerToken"}, ""}}},
        {{"apiKey", "api_key"},
         false,
         "",
         {{"key", {"key", "apiKey", "apiKeyName"}, ""},
          {"value", {"value", "apiValue", "apiKeyValue"}, ""},
          {"in", {"in", "apiIn", "apiKeyLocation"}, "header"}}},
        {{"jwt"},
         false,
         "",
         {{"jwtAlgorithm", {"jwtAlgorithm", "algorithm"}, "HS256"},
          {"jwtSecret", {"jwtSecret", "secret"}, ""},
          {"jwtSecretBase64", {"jwtSecretBase64", "jwtSecretIsBase64", "secretBase64"}, false},
          {"jwtPayload", {"jwtPayload", "payload"}, "{}"},
          {"jwtHeaderName", {"jwtHeaderName", "headerName"}, "Authorization"},
          {"jwtPrefix", {"jwtPrefix", "prefix"}, "Bearer"}}},
        {{"oauth2"},
         true,
         "oauth2",
         {{"oauth2GrantType", {"oauth2GrantType", "grantType"}, "client_credentials"},
          {"oauth2ClientId", {"oauth2ClientId", "clientId"}, ""},
          {"oauth2ClientSecret", {"oauth2ClientSecret", "clientSecret"}, ""},
          {"oauth2AuthorizationURL", {"oauth2AuthorizationURL", "authorizationURL"}, ""},
          {"oauth2TokenURL", {"oauth2TokenURL", "tokenURL"}, ""},
          {"oauth2RedirectURI", {"oauth2RedirectURI", "redirectURI"}, kDefaultRedirectUri},
          {"oauth2Scope", {"oauth2Scope", "scope"}, ""},
          {"oauth2Username", {"oauth2Username", "username"}, ""},
          {"oauth2Password", {"oauth2Password", "password"}, ""},
          {"oauth2AccessToken", {"oauth2AccessToken", "accessToken"}, ""},
          {"oauth2RefreshToken", {"oauth2RefreshToken", "refreshToken"}, ""},
          {"oauth2TokenExpiresAt", {"oauth2TokenExpiresAt", "tokenExpiresAt"}, ""},
          {"oauth2ClientAuthentication", {"oauth2ClientAuthentication", "clientAuthentication"}, "body"}}},
        {{"digest"},
         true,
         "digest",
         {{"digestUsername", {"digestUsername", "username"}, ""},
          {"digestPassword", {"digestPassword", "password"}, ""},
          {"digestRealm", {"digestRealm", "realm"}, ""},
          {"digestAlgorithm", {"digestAlgorithm", "algorithm"}, "MD5"}}},
        {{"awsSigV4"},
         true,
         "awsSigV4",
         {{"awsSigV4AccessKey", {"awsSigV4AccessKey", "accessKey"}, ""},
          {"awsSigV4SecretKey", {"awsSigV4SecretKey", "secretKey"}, ""},
          {"awsSigV4Region", {"awsSigV4Region", "region"}, ""},
          {"awsSigV4Service", {"awsSigV4Service", "service"}, ""},
          {"awsSigV4SessionToken", {"awsSigV4SessionToken", "sessionToken"}, ""}}},
        {{"oauth1"},
         true,
         "oauth1",
         {{"oauth1ConsumerKey", {"oauth1ConsumerKey", "consumerKey"}, ""},
          {"oauth1ConsumerSecret", {"oauth1ConsumerSecret", "consumerSecret"}, ""},
          {"oauth1Token", {"oauth1Token", "token"}, ""},
          {"oauth1TokenSecret", {"oauth1TokenSecret", "tokenSecret"}, ""},
          {"oauth1SignatureMethod", {"oauth1SignatureMethod", "signatureMethod"}, "HMAC-SHA1"},
          {"oauth1Realm", {"oauth1Realm", "realm"}, ""}}},
        {{"hawk"},
         true,
         "hawk",
         {{"hawkId", {"hawkId"}, ""},
          {"hawkKey", {"hawkKey"}, ""},
          {"hawkAlgorithm", {"hawkAlgorithm", "algorithm"}, "sha256"},
          {"hawkExt", {"hawkExt", "ext"}, ""},
          {"hawkApp", {"hawkApp", "app"}, ""},
          {"hawkDlg", {"hawkDlg", "dlg"}, ""}}},
        {{"ntlm"},
         true,
         "ntlm",
         {{"ntlmUsername", {"ntlmUsername", "username"}, ""},
          {"ntlmPassword", {"ntlmPassword", "password"}, ""},
          {"ntlmDomain", {"ntlmDomain", "domain"}, ""}}},
    };
    return schemes;
}

// Compares exactly, including case, and gives null for a type without an entry, such as "none" or
// "inherit". Callers must test for null: buildAuthData then copies the config as it is, while
// buildRequestAuth leaves it out.
const PullScheme* pullSchemeFor(const std::string& type) {
    for (const auto& scheme : pullSchemes()) {
        for (const char* name : scheme.names) {
            if (type == name) return &scheme;
        }
    }
    return nullptr;
}

// Turns "AuthType.basic" into "basic" and leaves "basic" alone. Only the first occurrence is
// erased, wherever in the text it stands.
std::string withoutTypePrefix(std::string type) {
    static const std::string prefix = "AuthType.";
    if (auto at = type.find(prefix); at != std::string::npos) type.erase(at, prefix.size());
    return type;
}

// The object a JSON text holds, or none when the text is absent, empty or not an object.
std::optional<ojson> parseObjectText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    auto parsed = common::parseJson<ojson>(*text, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

// Writes the scheme's settings into `into` under their local names, replacing keys of the same
// name. The config is a copy, so narrowing it to the nested object leaves the caller's value
// untouched.
void addLocalKeys(ojson& into, const PullScheme& scheme, ojson config) {
    if (scheme.nested) {
        // A nested scheme may also arrive flat: {"digest": {"realm": "a"}} and {"realm": "a"} both
        // end as digestRealm "a", because the outer object is searched when the inner one is
        // missing or is not an object.
        if (auto it = config.find(scheme.nestedKey); it != config.end() && it->is_object()) config = *it;
    }
    // The loop follows the table, not the config, so each local key of the scheme gets a value and
    // config keys unknown to the table are dropped.
    for (const auto& field : scheme.fields) {
        ojson value = field.fallback;
        for (const char* key : field.backendKeys) {
            // Presence decides, not content: with "value" empty and "apiKeyValue" filled, the
            // empty "value" is taken and the search stops.
            if (auto it = config.find(key); it != config.end()) {
                value = *it;
                break;
            }
        }
        into[field.localKey] = value;
    }
}

// Expects a type without the "AuthType." prefix; extractIsAuthOverridden strips it before asking.
bool inherits(const std::string& type) {
    return type == "inherit" || type == "inheritFromParent";
}

}  // namespace

// Only the prefix is removed, so a type that neither table lists still reaches the backend under
// its own name. A missing or non-text type reads as "none".
std::string SyncAuthConversion::extractAuthType(const std::optional<std::string>& authJson) {
    auto map = parseObjectText(authJson);
    if (!map) return "none";
    auto type = map->find("type");
    if (type == map->end()) return "none";
    if (!type->is_string()) return "none";
    return withoutTypePrefix(type->get<std::string>());
}

// A stored boolean flag wins over anything the type suggests. Without one, "AuthType.basic" and
// "AuthType.none" both count as overridden, and "AuthType.inheritFromParent" does not.
bool SyncAuthConversion::extractIsAuthOverridden(const std::optional<std::string>& authJson) {
    auto map = parseObjectText(authJson);
    if (!map) return false;
    if (auto flag = map->find("is_auth_overridden"); flag != map->end() && flag->is_boolean()) return flag->get<bool>();
    auto type = map->find("type");
    if (type == map->end() || !type->is_string()) return false;
    return !inherits(withoutTypePrefix(type->get<std::string>()));
}

// Gives the config as JSON text, or the empty text when there is nothing to send. The type itself
// is not part of the result; extractAuthType supplies it separately.
std::string SyncAuthConversion::extractAuthConfig(const std::optional<std::string>& authJson) {
    auto map = parseObjectText(authJson);
    if (!map) return "";
    auto typeIt = map->find("type");
    if (typeIt == map->end() || !typeIt->is_string()) return "";
    const auto type = typeIt->get<std::string>();
    if (type == "none" || type == "AuthType.none" || type == "inherit" || type == "AuthType.inherit") return "";
    for (const auto& scheme : pushSchemes()) {
        // The stored type may carry the prefix or not; both forms select the same scheme.
        if (type != scheme.name && type != std::string("AuthType.") + scheme.name) continue;
        ojson settings = ojson::object();
        // Walking the scheme's fields keeps settings of other schemes in the same local map from
        // being sent. A basic map with username "u" and no password gives
        // {"basicUsername":"u","basicPassword":""}.
        for (const auto& field : scheme.fields) {
            auto it = map->find(field.localKey);
            settings[field.backendKey] = it != map->end() ? *it : field.fallback;
        }
        if (!scheme.nested) return settings.dump();
        ojson wrapped;
        wrapped[scheme.name] = std::move(settings);
        return wrapped.dump();
    }
    // No scheme matched, so the remaining keys are sent under their local names. A map with just
    // "type" and "is_auth_overridden" leaves nothing and gives the empty text.
    ojson rest = ojson::object();
    for (const auto& [key, value] : map->items()) {
        if (key != "type" && key != "is_auth_overridden") rest[key] = value;
    }
    return rest.empty() ? "" : rest.dump();
}

// Takes the backend's spelling and returns the local one with its prefix. Several spellings may
// share a result, and an unknown type becomes "AuthType.none" instead of failing.
std::string SyncAuthConversion::mapAuthType(const std::string& t) {
    if (t == "basic") return "AuthType.basic";
    if (t == "bearer") return "AuthType.bearer";
    if (t == "apiKey" || t == "api_key" || t == "api-key") return "AuthType.apiKey";
    if (t == "jwt") return "AuthType.jwt";
    if (t == "oauth2") return "AuthType.oauth2";
    if (t == "digest") return "AuthType.digest";
    if (t == "awsSigV4") return "AuthType.awsSigV4";
    if (t == "oauth1") return "AuthType.oauth1";
    if (t == "hawk") return "AuthType.hawk";
    if (t == "ntlm") return "AuthType.ntlm";
    if (t == "inherit" || t == "inheritFromParent" || t == "inherit_from_parent") return "AuthType.inheritFromParent";
    return "AuthType.none";
}

std::optional<std::string> SyncAuthConversion::buildAuthData(const std::optional<std::string>& authType,
                                                             const std::optional<std::string>& authConfig,
                                                             std::optional<bool> isAuthOverridden) {
    // No type means nothing to store, whatever the config or the flag says.
    if (!authType) return std::nullopt;
    if (*authType == "none") {
        // "No auth" chosen on a folder ends the inheritance of its requests and is kept; a "none"
        // that is not overridden is how an inheriting node is pushed.
        if (!isAuthOverridden.value_or(false)) return std::nullopt;
        ojson noAuth;
        noAuth["type"] = "AuthType.none";
        noAuth["is_auth_overridden"] = true;
        return noAuth.dump();
    }
    ojson result;
    result["type"] = mapAuthType(*authType);
    // An explicit flag is kept as pulled. Otherwise the type decides: "basic" gives true,
    // "inherit" gives false.
    result["is_auth_overridden"] = isAuthOverridden.value_or(!inherits(*authType));
    auto config = parseObjectText(authConfig).value_or(ojson::object());
    // An absent, unusable or empty config stops here, so the scheme's fallbacks are not written
    // and the text holds just the type and the flag.
    if (config.empty()) return result.dump();
    if (const auto* scheme = pullSchemeFor(*authType)) {
        addLocalKeys(result, *scheme, config);
    } else {
        // Without a table entry there are no names to translate, so the config's keys are kept
        // unchanged.
        for (const auto& [key, value] : config.items()) result[key] = value;
    }
    return result.dump();
}

// Unlike buildAuthData, this returns an object in every case, holding at least the type and the
// flag. An absent type is read as "inherit", which gives "AuthType.inheritFromParent" and, without
// a pulled flag, false.
ojson SyncAuthConversion::buildRequestAuth(const std::optional<std::string>& authType,
                                           const std::optional<std::string>& authConfig,
                                           std::optional<bool> isAuthOverridden) {
    ojson auth;
    auth["type"] = mapAuthType(authType.value_or("inherit"));
    bool inheritsOrNone = !authType || *authType == "inherit" || *authType == "none";
    auth["is_auth_overridden"] = isAuthOverridden.value_or(!inheritsOrNone);
    // Returning here also guarantees that authType holds a value where it is dereferenced below.
    if (inheritsOrNone) return auth;
    auto config = parseObjectText(authConfig);
    if (!config) return auth;
    // An empty config object still gets this far and is filled with all the scheme's fallbacks,
    // whereas buildAuthData stops at an empty one.
    if (const auto* scheme = pullSchemeFor(*authType)) addLocalKeys(auth, *scheme, *config);
    return auth;
}

}  // namespace tolvo
