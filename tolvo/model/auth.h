#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_read.h"

namespace tolvo {

// The authentication schemes; the order is the stored index of each value.
enum class AuthType {
    none,
    basic,
    bearer,
    apiKey,
    jwt,
    oauth2,
    digest,
    awsSigV4,
    oauth1,
    hawk,
    ntlm,
    inheritFromParent,
};

inline constexpr std::array kAllAuthTypes{
    AuthType::none,   AuthType::basic,  AuthType::bearer, AuthType::apiKey,
    AuthType::jwt,    AuthType::oauth2, AuthType::digest, AuthType::awsSigV4,
    AuthType::oauth1, AuthType::hawk,   AuthType::ntlm,   AuthType::inheritFromParent,
};

// The bare value name, such as "apiKey".
std::string_view authTypeName(AuthType type);
// The stored text form "AuthType.<name>".
std::string authTypeText(AuthType type);
// The value whose text form is exactly `text`, if any.
std::optional<AuthType> authTypeFromText(std::string_view text);

// The HMAC algorithms a JWT scheme can name.
enum class JwtAlgorithm { hs256, hs384, hs512 };

struct JwtAlgorithmInfo {
    JwtAlgorithm value;
    std::string_view algorithm{};  // "HS256"
    std::string_view label{};      // "HMAC SHA-256"
    int recommendedMinSecretBytes{};
};

const JwtAlgorithmInfo& jwtAlgorithmInfo(JwtAlgorithm algorithm);
// hs256 for an empty text or a text that names none; otherwise matched ignoring case.
JwtAlgorithm jwtAlgorithmFromString(std::string_view text);

inline constexpr std::string_view kDefaultOAuth2RedirectUri = "http://localhost:8080/callback";

// The flat authentication settings of a request, folder or collection: the
// scheme in force and the settings of every scheme side by side. The map form
// keeps only the scheme in force.
struct Auth {
    AuthType type = AuthType::none;
    std::string username{};
    std::string password{};
    std::string token{};
    std::string apiKey{};
    std::string apiValue{};
    std::string apiIn = "header";
    std::string jwtAlgorithm = "HS256";
    std::string jwtSecret{};
    bool jwtSecretBase64 = false;
    std::string jwtPayload = "{}";
    std::string jwtHeaderName = "Authorization";
    std::string jwtPrefix = "Bearer";
    std::string oauth2GrantType = "client_credentials";
    std::string oauth2ClientId{};
    std::string oauth2ClientSecret{};
    std::string oauth2AuthorizationURL{};
    std::string oauth2TokenURL{};
    std::string oauth2RedirectURI = std::string(kDefaultOAuth2RedirectUri);
    std::string oauth2Scope{};
    std::string oauth2Username{};
    std::string oauth2Password{};
    std::string oauth2AccessToken{};
    std::string oauth2RefreshToken{};
    std::string oauth2TokenExpiresAt{};
    std::string oauth2TokenType{};  // the type an imported token was stored with ("Bearer")
    // How the token request carries the client: "header" (HTTP Basic) or "body" (form fields).
    std::string oauth2ClientAuthentication = "header";
    std::string digestUsername{};
    std::string digestPassword{};
    std::string digestRealm{};
    std::string digestAlgorithm = "MD5";
    std::string awsSigV4AccessKey{};
    std::string awsSigV4SecretKey{};
    std::string awsSigV4Region{};
    std::string awsSigV4Service{};
    std::string awsSigV4SessionToken{};
    std::string oauth1ConsumerKey{};
    std::string oauth1ConsumerSecret{};
    std::string oauth1Token{};
    std::string oauth1TokenSecret{};
    std::string oauth1SignatureMethod = "HMAC-SHA1";
    std::string oauth1Realm{};
    std::string hawkId{};
    std::string hawkKey{};
    std::string hawkAlgorithm = "sha256";
    std::string hawkExt{};
    std::string hawkApp{};
    std::string hawkDlg{};
    std::string ntlmUsername{};
    std::string ntlmPassword{};
    std::string ntlmDomain{};

    bool operator==(const Auth&) const = default;

    // "type" first, then every key of the scheme in force, in a fixed order.
    Json toMap() const;
    // Reads the map form and the shorter shapes other tools write (short type
    // names, alternative keys, a nested scheme object). Fails with
    // RecordReadError on a value of the wrong kind.
    static Auth fromMap(const Json& map);

    // True when both have the same type and equal settings of that scheme, as
    // the editors compare them (tokens obtained at run time do not count).
    bool sameSchemeContent(const Auth& other) const;
};

// A field of the auth record that holds a credential, by the name of its stored form.
struct AuthCredentialField {
    const char* name;
    std::string Auth::*member;
};
// Those fields of every scheme: the passwords, tokens, secrets and keys a user types in.
const std::vector<AuthCredentialField>& authCredentialFields();
// The non-empty values of those fields, as typed.
std::vector<std::string> credentialsOf(const Auth& auth);

// Walking up from a request that inherits, the first folder or collection with a stored auth
// other than "inherit" decides what is sent: its scheme, or no credentials when "No auth" was
// chosen on it. A folder without a stored auth inherits.
inline bool decidesInheritedAuth(const Auth& containerAuth) {
    return containerAuth.type != AuthType::inheritFromParent;
}

}  // namespace tolvo
