/*
 * Turns a stored auth type and its settings text into the AuthConfig of a run. authFromSettings
 * parses the text and calls fill for the top-level object, then for the nested scheme objects.
 * fill follows the kFields table and writes only to fields that are still empty, so the order of
 * passes and keys sets the precedence. runAuthType maps type names separately; authFromSettings
 * does not call it.
 */
#include "internal/config/stored_auth.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "common/json/bounded_json.h"
#include "internal/config/json_decode.h"

namespace tolvo::cli::config {

namespace {

using nlohmann::json;

struct FieldSources {
    std::string AuthConfig::*field;
    // The list does not own its strings' array, and copying the list does not copy that array. It
    // stays valid here because the table lives as long as the program.
    std::initializer_list<const char*> keys;  // flat keys, first found wins
};

const FieldSources kFields[] = {
    {&AuthConfig::token, {"token", "bearerToken", "accessToken"}},
    {&AuthConfig::username, {"username", "basicUsername"}},
    {&AuthConfig::password, {"password", "basicPassword"}},
    {&AuthConfig::key, {"key", "apiKeyName"}},
    {&AuthConfig::value, {"value", "apiKeyValue"}},
    {&AuthConfig::in, {"in", "apiKeyLocation"}},
    {&AuthConfig::secret, {"secret", "jwtSecret"}},
    {&AuthConfig::algorithm, {"algorithm", "jwtAlgorithm"}},
    {&AuthConfig::payload, {"payload", "jwtPayload"}},
    {&AuthConfig::headers, {"headers"}},
    {&AuthConfig::clientId, {"clientId"}},
    {&AuthConfig::clientSecret, {"clientSecret"}},
    {&AuthConfig::tokenUrl, {"tokenUrl"}},
    {&AuthConfig::scope, {"scope"}},
    {&AuthConfig::grantType, {"grantType"}},
    {&AuthConfig::accessKey, {"accessKey"}},
    {&AuthConfig::secretKey, {"secretKey"}},
    {&AuthConfig::sessionToken, {"sessionToken"}},
    {&AuthConfig::region, {"region"}},
    {&AuthConfig::service, {"service"}},
    {&AuthConfig::clientAuthentication, {"clientAuthentication", "oauth2ClientAuthentication"}},
    {&AuthConfig::refreshToken, {"refreshToken", "oauth2RefreshToken"}},
    {&AuthConfig::tokenExpiresAt, {"tokenExpiresAt", "oauth2TokenExpiresAt"}},
};

// Schemes whose settings the desktop application nests under the scheme's name.
constexpr const char* kNestedSchemes[] = {"digest", "oauth2", "awsSigV4", "ntlm", "hawk", "oauth1"};

std::string textOf(const json& obj, const char* key) {
    const json* v = jsondecode::member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

void fill(AuthConfig& auth, const json& obj) {
    for (const auto& f : kFields) {
        // A field filled by an earlier call is kept; without this check, nested settings would
        // replace the flat ones.
        if (!(auth.*f.field).empty()) continue;
        for (const char* key : f.keys) {
            auth.*f.field = textOf(obj, key);
            // An empty text counts as not found: {"token":"","bearerToken":"abc"} gives "abc".
            if (!(auth.*f.field).empty()) break;
        }
    }
    if (auth.tokenUrl.empty()) auth.tokenUrl = textOf(obj, "tokenURL");
}

}  // namespace

std::string runAuthType(const std::string& storedType) {
    std::string t = storedType;
    // The prefix goes first, so "AuthType.awsSigV4" also reaches the comparisons below and becomes
    // "aws_v4". They are case-sensitive.
    if (t.starts_with("AuthType.")) t = t.substr(9);
    if (t == "apiKey" || t == "api_key" || t == "api-key") return "apikey";
    if (t == "awsSigV4" || t == "aws" || t == "awsV4") return "aws_v4";
    if (t == "inheritFromParent") return "inherit";
    return t;
}

AuthConfig authFromSettings(const std::string& type, const std::string& settings) {
    AuthConfig auth;
    auth.type = type;
    if (settings.empty()) return auth;
    const json doc = common::parseJson<json>(settings, false);
    if (!doc.is_object()) return auth;
    fill(auth, doc);
    for (const char* scheme : kNestedSchemes) {
        // Fills only the gaps: {"username":"a","digest":{"username":"b","password":"c"}} gives
        // username "a" and password "c".
        if (const json* nested = jsondecode::member(doc, scheme); nested && nested->is_object()) fill(auth, *nested);
    }
    return auth;
}

}  // namespace tolvo::cli::config
