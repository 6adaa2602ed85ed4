/*
 * Converts authentication settings to and from stored JSON, and compares them, by walking one
 * table of fields per scheme. Each table row ties a key to a member of Auth through a member
 * pointer, so reading, writing and comparing share the same list and a new setting needs one new
 * row. Reading accepts several spellings and a nested layout, while writing produces a single flat
 * form. The list of credential members is separate from these tables and has to be extended on its
 * own.
 */
#include "model/auth.h"

#include "common/http/oauth2_client_auth.h"
#include "common/text/ascii_case.h"
#include "model/enum_names.h"
#include "model/text_case.h"

#include <variant>
#include <vector>

namespace tolvo {
namespace {

constexpr auto kAuthTypeNames = enumNames<AuthType>("none", "basic", "bearer", "apiKey", "jwt", "oauth2", "digest",
                                                    "awsSigV4", "oauth1", "hawk", "ntlm", "inheritFromParent");

// One setting of a scheme: where it is written, its alternative key when read,
// and whether a content comparison looks at it.
struct AuthField {
    // The key used for writing, and the first one tried when reading.
    std::string_view key;
    // Empty when the setting has only one spelling.
    std::string_view alternative;
    // Points at the member of Auth that holds the setting; the alternative held here also fixes
    // which JSON kind readField accepts, text or boolean.
    std::variant<std::string Auth::*, bool Auth::*> member;
    // False keeps a setting out of sameSchemeContent, though it is still read and written.
    bool compared = true;
};

// The settings of one authentication type, in the order toMap writes them.
struct AuthScheme {
    std::string_view nestedKey;  // empty: the scheme has no nested form
    std::vector<AuthField> fields;
};

// Gives the field table for a type. The tables are function statics, built once on the first call,
// so the returned reference stays valid for later use.
const AuthScheme& schemeOf(AuthType type) {
    static const AuthScheme kNoFields{};
    static const AuthScheme kBasic{
        {}, {{"username", "basicUsername", &Auth::username}, {"password", "basicPassword", &Auth::password}}};
    static const AuthScheme kBearer{{}, {{"token", "bearerToken", &Auth::token}}};
    // Here the keys differ from the member names: "key" fills apiKey, "value" fills apiValue and
    // "in" fills apiIn.
    static const AuthScheme kApiKey{{},
                                    {{"key", "apiKeyName", &Auth::apiKey},
                                     {"value", "apiKeyValue", &Auth::apiValue},
                                     {"in", "apiKeyLocation", &Auth::apiIn}}};
    static const AuthScheme kJwt{{},
                                 {{"jwtAlgorithm", {}, &Auth::jwtAlgorithm},
                                  {"jwtSecret", {}, &Auth::jwtSecret},
                                  {"jwtSecretBase64", "jwtSecretIsBase64", &Auth::jwtSecretBase64},
                                  {"jwtPayload", {}, &Auth::jwtPayload},
                                  {"jwtHeaderName", {}, &Auth::jwtHeaderName},
                                  {"jwtPrefix", {}, &Auth::jwtPrefix}}};
    // The access token, refresh token, expiry and token type are marked as not compared, so
    // obtaining or renewing a token does not make two settings differ. The short alternatives such
    // as "username" are also used by other schemes; that causes no clash because only the table of
    // the chosen type is consulted.
    static const AuthScheme kOAuth2{
        "oauth2",
        {{"oauth2GrantType", "grantType", &Auth::oauth2GrantType},
         {"oauth2ClientId", "clientId", &Auth::oauth2ClientId},
         {"oauth2ClientSecret", "clientSecret", &Auth::oauth2ClientSecret},
         {"oauth2AuthorizationURL", "authorizationURL", &Auth::oauth2AuthorizationURL},
         {"oauth2TokenURL", "tokenURL", &Auth::oauth2TokenURL},
         {"oauth2RedirectURI", "redirectURI", &Auth::oauth2RedirectURI},
         {"oauth2Scope", "scope", &Auth::oauth2Scope},
         {"oauth2Username", "username", &Auth::oauth2Username},
         {"oauth2Password", "password", &Auth::oauth2Password},
         {"oauth2ClientAuthentication", "clientAuthentication", &Auth::oauth2ClientAuthentication},
         {"oauth2AccessToken", "accessToken", &Auth::oauth2AccessToken, false},
         {"oauth2RefreshToken", "refreshToken", &Auth::oauth2RefreshToken, false},
         {"oauth2TokenExpiresAt", "tokenExpiresAt", &Auth::oauth2TokenExpiresAt, false},
         {"oauth2TokenType", "tokenType", &Auth::oauth2TokenType, false}}};
    static const AuthScheme kDigest{"digest",
                                    {{"digestUsername", "username", &Auth::digestUsername},
                                     {"digestPassword", "password", &Auth::digestPassword},
                                     {"digestRealm", "realm", &Auth::digestRealm},
                                     {"digestAlgorithm", "algorithm", &Auth::digestAlgorithm}}};
    static const AuthScheme kAws{"awsSigV4",
                                 {{"awsSigV4AccessKey", "accessKey", &Auth::awsSigV4AccessKey},
                                  {"awsSigV4SecretKey", "secretKey", &Auth::awsSigV4SecretKey},
                                  {"awsSigV4Region", "region", &Auth::awsSigV4Region},
                                  {"awsSigV4Service", "service", &Auth::awsSigV4Service},
                                  {"awsSigV4SessionToken", "sessionToken", &Auth::awsSigV4SessionToken}}};
    static const AuthScheme kOAuth1{"oauth1",
                                    {{"oauth1ConsumerKey", "consumerKey", &Auth::oauth1ConsumerKey},
                                     {"oauth1ConsumerSecret", "consumerSecret", &Auth::oauth1ConsumerSecret},
                                     {"oauth1Token", "token", &Auth::oauth1Token},
                                     {"oauth1TokenSecret", "tokenSecret", &Auth::oauth1TokenSecret},
                                     {"oauth1SignatureMethod", "signatureMethod", &Auth::oauth1SignatureMethod},
                                     {"oauth1Realm", "realm", &Auth::oauth1Realm}}};
    // The id and key have no alternative spelling, and app and dlg are stored but left out of the
    // comparison.
    static const AuthScheme kHawk{"hawk",
                                  {{"hawkId", {}, &Auth::hawkId},
                                   {"hawkKey", {}, &Auth::hawkKey},
                                   {"hawkAlgorithm", "algorithm", &Auth::hawkAlgorithm},
                                   {"hawkExt", "ext", &Auth::hawkExt},
                                   {"hawkApp", "app", &Auth::hawkApp, false},
                                   {"hawkDlg", "dlg", &Auth::hawkDlg, false}}};
    static const AuthScheme kNtlm{"ntlm",
                                  {{"ntlmUsername", "username", &Auth::ntlmUsername},
                                   {"ntlmPassword", "password", &Auth::ntlmPassword},
                                   {"ntlmDomain", "domain", &Auth::ntlmDomain}}};
    switch (type) {
        case AuthType::basic:
            return kBasic;
        case AuthType::bearer:
            return kBearer;
        case AuthType::apiKey:
            return kApiKey;
        case AuthType::jwt:
            return kJwt;
        case AuthType::oauth2:
            return kOAuth2;
        case AuthType::digest:
            return kDigest;
        case AuthType::awsSigV4:
            return kAws;
        case AuthType::oauth1:
            return kOAuth1;
        case AuthType::hawk:
            return kHawk;
        case AuthType::ntlm:
            return kNtlm;
        // These two types have no settings of their own, so they share the empty table: toMap then
        // writes just the type, and two such values of the same type compare equal.
        case AuthType::none:
        case AuthType::inheritFromParent:
            break;
    }
    return kNoFields;
}

// Tries the qualified form that authTypeText writes, then the short names below. Text that matches
// neither becomes none instead of failing, so an unknown scheme loses its settings on reading.
AuthType typeFromStoredText(std::string_view text) {
    if (auto exact = authTypeFromText(text)) return *exact;
    struct ShortName {
        std::string_view name;
        AuthType type;
    };
    // Matching is exact and case-sensitive: "api-key" gives apiKey, while "Basic" finds no entry
    // here.
    static constexpr ShortName kShortNames[] = {
        {"basic", AuthType::basic},
        {"bearer", AuthType::bearer},
        {"apiKey", AuthType::apiKey},
        {"api_key", AuthType::apiKey},
        {"api-key", AuthType::apiKey},
        {"jwt", AuthType::jwt},
        {"oauth2", AuthType::oauth2},
        {"digest", AuthType::digest},
        {"awsSigV4", AuthType::awsSigV4},
        {"oauth1", AuthType::oauth1},
        {"hawk", AuthType::hawk},
        {"ntlm", AuthType::ntlm},
        {"inherit", AuthType::inheritFromParent},
        {"inheritFromParent", AuthType::inheritFromParent},
    };
    for (const auto& entry : kShortNames)
        if (entry.name == text) return entry.type;
    return AuthType::none;
}

// The value under the field's key, else under its alternative key; nullptr
// when both are missing or null.
const Json* lookUp(const Json& map, const AuthField& field) {
    // A null under the main key counts as missing, so {"username": null, "basicUsername": "u1"}
    // yields "u1". When both keys hold a value, the main one wins.
    if (const Json* value = json_read::present(map, field.key)) return value;
    if (!field.alternative.empty()) return json_read::present(map, field.alternative);
    return nullptr;
}

// Copies one setting into auth. An absent setting leaves the default that Auth was constructed
// with; a value of the wrong kind is an error.
void readField(const Json& map, const AuthField& field, Auth& auth) {
    const Json* value = lookUp(map, field);
    if (!value) return;
    if (auto text = std::get_if<std::string Auth::*>(&field.member)) {
        // The error names the main key even when the value was found under the alternative.
        if (!value->is_string()) json_read::typeError(field.key, "a string");
        // The variant holds a member pointer and get_if returns a pointer to it, hence the two
        // stars: one to reach the member pointer, one to apply it to auth.
        auth.** text = value->get<std::string>();
    } else {
        if (!value->is_boolean()) json_read::typeError(field.key, "a boolean");
        auth.*std::get<bool Auth::*>(field.member) = value->get<bool>();
    }
}

}  // namespace

std::string_view authTypeName(AuthType type) {
    return kAuthTypeNames.name(type);
}

std::string authTypeText(AuthType type) {
    return kAuthTypeNames.qualified("AuthType", type);
}

std::optional<AuthType> authTypeFromText(std::string_view text) {
    return kAuthTypeNames.fromQualified("AuthType", text);
}

// Rows are found by the enum's numeric value, so their order has to follow the declaration order
// of JwtAlgorithm.
const JwtAlgorithmInfo& jwtAlgorithmInfo(JwtAlgorithm algorithm) {
    static const JwtAlgorithmInfo kInfos[] = {
        {JwtAlgorithm::hs256, "HS256", "HMAC SHA-256", 32},
        {JwtAlgorithm::hs384, "HS384", "HMAC SHA-384", 48},
        {JwtAlgorithm::hs512, "HS512", "HMAC SHA-512", 64},
    };
    return kInfos[static_cast<std::size_t>(algorithm)];
}

// Ignores ASCII case, so "hs384" and "HS384" both give hs384. Unrecognised or empty text falls
// back to hs256 without an error.
JwtAlgorithm jwtAlgorithmFromString(std::string_view text) {
    for (JwtAlgorithm algorithm : {JwtAlgorithm::hs256, JwtAlgorithm::hs384, JwtAlgorithm::hs512})
        if (common::equalsIgnoringAsciiCase(jwtAlgorithmInfo(algorithm).algorithm, text)) return algorithm;
    return JwtAlgorithm::hs256;
}

// Names the members that hold secrets, across all schemes. User names, client ids and the AWS
// access key are not among them. A secret member added to Auth must be added here as well, or
// credentialsOf will not return it.
const std::vector<AuthCredentialField>& authCredentialFields() {
    static const std::vector<AuthCredentialField> fields = {
        {"password", &Auth::password},
        {"token", &Auth::token},
        {"apiValue", &Auth::apiValue},
        {"jwtSecret", &Auth::jwtSecret},
        {"oauth2ClientSecret", &Auth::oauth2ClientSecret},
        {"oauth2Password", &Auth::oauth2Password},
        {"oauth2AccessToken", &Auth::oauth2AccessToken},
        {"oauth2RefreshToken", &Auth::oauth2RefreshToken},
        {"digestPassword", &Auth::digestPassword},
        {"awsSigV4SecretKey", &Auth::awsSigV4SecretKey},
        {"awsSigV4SessionToken", &Auth::awsSigV4SessionToken},
        {"oauth1ConsumerSecret", &Auth::oauth1ConsumerSecret},
        {"oauth1TokenSecret", &Auth::oauth1TokenSecret},
        {"hawkKey", &Auth::hawkKey},
        {"ntlmPassword", &Auth::ntlmPassword},
    };
    return fields;
}

// Collects the secrets that are filled in, whatever the current type is, so a password left over
// from another scheme is included. Empty values are skipped, and a value held by two members
// appears twice.
std::vector<std::string> credentialsOf(const Auth& auth) {
    std::vector<std::string> out;
    for (const auto& field : authCredentialFields())
        if (!(auth.*field.member).empty()) out.push_back(auth.*field.member);
    return out;
}

// Writes the type and the settings of that type alone, so values kept for other schemes are not
// stored. The result is flat even for schemes that can be read from a nested object, and empty
// texts are written too. For oauth2 this means the client-authentication key is present in what it
// writes, which fromMap relies on to recognise older records.
Json Auth::toMap() const {
    Json map = Json::object();
    map["type"] = authTypeText(type);
    for (const AuthField& field : schemeOf(type).fields) {
        if (auto text = std::get_if<std::string Auth::*>(&field.member))
            map[std::string(field.key)] = this->**text;
        else
            map[std::string(field.key)] = this->*std::get<bool Auth::*>(field.member);
    }
    return map;
}

// Rebuilds the settings from a stored record: the type selects the table, the table's keys are
// looked up in either the nested object or the record itself, and oauth2 then gets two
// adjustments. Input that is not an object is refused.
Auth Auth::fromMap(const Json& input) {
    json_read::requireObject(input, "auth");
    Auth auth;
    // A record without a type is read as none, and its other keys are ignored.
    auth.type = typeFromStoredText(json_read::text(input, "type", "AuthType.none"));
    const AuthScheme& scheme = schemeOf(auth.type);
    const Json* map = &input;
    // With {"type": "oauth2", "oauth2": {"clientId": "c1"}} the fields come from the inner object,
    // and "clientId" fills oauth2ClientId as the alternative key. The choice is for the whole
    // record: once the nested object is used, settings beside it at the top level are not looked
    // at. A nested value that is not an object is passed over and the flat form is read.
    if (!scheme.nestedKey.empty()) {
        const Json* nested = json_read::present(input, scheme.nestedKey);
        if (nested && nested->is_object()) map = nested;
    }
    for (const AuthField& field : scheme.fields) readField(*map, field, auth);
    // Another tool's name of a grant is stored under ours, so that the editor shows the grant
    // a token request sends.
    if (auth.type == AuthType::oauth2) auth.oauth2GrantType = common::oauth2CanonicalGrant(auth.oauth2GrantType);
    // Stored before the client-authentication choice existed: its client went in the body.
    if (auth.type == AuthType::oauth2 && !json_read::present(*map, "oauth2ClientAuthentication") &&
        !json_read::present(*map, "clientAuthentication"))
        auth.oauth2ClientAuthentication = std::string(common::kOAuth2ClientAuthBody);
    return auth;
}

// Compares only what the shared type uses: two basic settings with different leftover bearer
// tokens are equal, and so are two oauth2 settings that differ just in their access token.
bool Auth::sameSchemeContent(const Auth& other) const {
    if (type != other.type) return false;
    for (const AuthField& field : schemeOf(type).fields) {
        if (!field.compared) continue;
        // The visit unpacks the member pointer, so one line compares both texts and booleans.
        bool equal = std::visit([&](auto member) { return this->*member == other.*member; }, field.member);
        if (!equal) return false;
    }
    return true;
}

}  // namespace tolvo
