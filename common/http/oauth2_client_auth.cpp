/*
 * Reads the stored choice of where client credentials go and builds the Basic header value.
 */
#include "common/http/oauth2_client_auth.h"

#include "common/text/base64.h"
#include "common/text/percent.h"

namespace tolvo::common {

OAuth2ClientAuthentication oauth2ClientAuthenticationFrom(std::string_view text) {
    return text == kOAuth2ClientAuthHeader ? OAuth2ClientAuthentication::basicHeader : OAuth2ClientAuthentication::body;
}

std::string oauth2BasicClientAuthorization(std::string_view clientId, std::string_view clientSecret) {
    const PercentEncodeOptions form{.spaceAsPlus = true};
    // Encoding comes first, so a ":" within the id becomes %3A and cannot pass for the separator.
    return "Basic " + base64Encode(percentEncode(clientId, form) + ":" + percentEncode(clientSecret, form));
}

}  // namespace tolvo::common
