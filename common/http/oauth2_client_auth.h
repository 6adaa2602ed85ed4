#pragma once

#include <string>
#include <string_view>

namespace tolvo::common {

// Where an OAuth 2.0 client's id and secret go on a token request: an HTTP Basic
// "Authorization" header (what every authorization server must accept, and the default), or
// the "client_id" and "client_secret" fields of the form body.
enum class OAuth2ClientAuthentication { basicHeader, body };

// The stored texts: "header" and "body".
inline constexpr std::string_view kOAuth2ClientAuthHeader = "header";
inline constexpr std::string_view kOAuth2ClientAuthBody = "body";

// "body" is the body; every other text (the empty one of records saved before the choice
// existed included) is the Basic header.
OAuth2ClientAuthentication oauth2ClientAuthenticationFrom(std::string_view text);

// The "Authorization" value of the Basic client authentication: id and secret are each
// form-urlencoded first, then joined by ":" and base64-encoded.
std::string oauth2BasicClientAuthorization(std::string_view clientId, std::string_view clientSecret);

}  // namespace tolvo::common
