#pragma once

#include <string>
#include <string_view>

namespace tolvo::common {

// Where an OAuth 2.0 client's id and secret go on a token request: an HTTP Basic
// "Authorization" header (what every authorization server must accept, and what a new request
// chooses), or the "client_id" and "client_secret" fields of the form body.
enum class OAuth2ClientAuthentication { basicHeader, body };

// The stored texts: "header" and "body".
inline constexpr std::string_view kOAuth2ClientAuthHeader = "header";
inline constexpr std::string_view kOAuth2ClientAuthBody = "body";

// "header" is the Basic header; every other text is the body. A record saved before the choice
// existed has none and sent its client in the body, as a server registered for it expects: it
// keeps doing so. A new record names "header" itself.
OAuth2ClientAuthentication oauth2ClientAuthenticationFrom(std::string_view text);

// The "Authorization" value of the Basic client authentication: id and secret are each
// form-urlencoded first, then joined by ":" and base64-encoded.
std::string oauth2BasicClientAuthorization(std::string_view clientId, std::string_view clientSecret);

// The grant names a request stores: "client_credentials", "authorization_code", "pkce" and
// "password". Other tools name some of them otherwise ("password_credentials",
// "authorization_code_with_pkce"); those come back as the stored name. Any other text comes back
// as it is: a grant no token request is made for (Postman's "implicit").
inline std::string oauth2CanonicalGrant(std::string_view text) {
    if (text == "password_credentials") return "password";
    if (text == "authorization_code_with_pkce") return "pkce";
    return std::string(text);
}
// The label of a stored grant name as the editor shows it ("Password"); the text itself, quoted,
// for a name it does not know.
inline std::string oauth2GrantLabel(std::string_view grant) {
    if (grant == "client_credentials") return "Client Credentials";
    if (grant == "authorization_code") return "Authorization Code";
    if (grant == "pkce") return "Authorization Code (PKCE)";
    if (grant == "password") return "Password";
    return "\"" + std::string(grant) + "\"";
}
// Whether `text` is one of the stored names above.
inline bool isKnownOAuth2Grant(std::string_view text) {
    return text == "client_credentials" || text == "authorization_code" || text == "pkce" || text == "password";
}

}  // namespace tolvo::common
